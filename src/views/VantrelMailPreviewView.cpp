#include "views/VantrelMailPreviewView.h"

CVantrelMailPreviewView::CVantrelMailPreviewView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CVantrelMailPreviewView"));
}
