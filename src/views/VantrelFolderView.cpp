#include "views/VantrelFolderView.h"

CVantrelFolderView::CVantrelFolderView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CVantrelFolderView"));
}
