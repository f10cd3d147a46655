#include "views/VantrelListView.h"

CVantrelListView::CVantrelListView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CVantrelListView"));
}
