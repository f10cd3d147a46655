#pragma once
// @short Pane of the main window's client area (filled in by its own road).

#include <QWidget>

class CVantrelListView : public QWidget
{
    Q_OBJECT
public:
    explicit CVantrelListView(QWidget* parent = nullptr);
};
