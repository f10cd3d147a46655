#include "views/VantrelOtherItemView.h"

CVantrelOtherItemView::CVantrelOtherItemView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CVantrelOtherItemView"));
}
