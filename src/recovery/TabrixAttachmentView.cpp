/*
 * Names the view after its class; its paint event draws nothing.
 */
#include "recovery/TabrixAttachmentView.h"

CTabrixAttachmentView::CTabrixAttachmentView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CTabrixAttachmentView"));
}

void CTabrixAttachmentView::paintEvent(QPaintEvent*)
{
}
