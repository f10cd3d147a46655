#pragma once
// @short Pane of the main window's client area (filled in by its own road).

#include <QWidget>

class CVantrelMailPreviewView : public QWidget
{
    Q_OBJECT
public:
    explicit CVantrelMailPreviewView(QWidget* parent = nullptr);
};
