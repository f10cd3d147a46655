#include "views/AttachmentListCtrl.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

CAttachmentListCtrl::CAttachmentListCtrl(QWidget* parent)
    : QListWidget(parent)
{
    // A list of small icons in columns, filled top to bottom.
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(16, 16));
    setFrameShape(QFrame::NoFrame);
}

void CAttachmentListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Still selects like a single press, but nobody hears of the double-click.
    QListWidget::mousePressEvent(event);
    event->accept();
}

void CAttachmentListCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}
