/*
 * A widget whose paint handler is empty, so it draws nothing.
 */
#include "app/TabrixHolvaneView.h"

CTabrixHolvaneView::CTabrixHolvaneView(QWidget* parent)
    : QWidget(parent)
{
}

void CTabrixHolvaneView::paintEvent(QPaintEvent*)
{
}
