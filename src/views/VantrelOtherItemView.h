#pragma once
// @short Pane of the main window's client area (filled in by its own road).

#include <QWidget>

class CVantrelOtherItemView : public QWidget
{
    Q_OBJECT
public:
    explicit CVantrelOtherItemView(QWidget* parent = nullptr);
};
