#pragma once
// @short The preview's list of attachment names: seen, never opened (double- and right-clicks do nothing).

#include <QListWidget>

class CAttachmentListCtrl : public QListWidget
{
    Q_OBJECT
public:
    explicit CAttachmentListCtrl(QWidget* parent = nullptr);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
