#include "views/VantrelMailPreviewView.h"

CVantrelMailPreviewView::CVantrelMailPreviewView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CVantrelMailPreviewView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}
