#include "views/VantrelOtherItemView.h"

CVantrelOtherItemView::CVantrelOtherItemView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CVantrelOtherItemView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}
