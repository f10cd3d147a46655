#include "views/VantrelListView.h"

CVantrelListView::CVantrelListView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CVantrelListView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}
