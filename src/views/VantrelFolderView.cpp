#include "views/VantrelFolderView.h"

CVantrelFolderView::CVantrelFolderView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CVantrelFolderView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}
