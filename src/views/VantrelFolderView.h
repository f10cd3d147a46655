#pragma once
// @short Pane of the main window's client area (filled in by its own road).

#include <QWidget>

class CVantrelFolderView : public QWidget
{
    Q_OBJECT
public:
    explicit CVantrelFolderView(QWidget* parent = nullptr);
};
