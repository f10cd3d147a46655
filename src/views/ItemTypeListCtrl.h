#pragma once
// @short The other-items panel's folder list: rows standing for bold tree items are drawn bold.

#include <QTreeWidget>

class CItemTypeListCtrl : public QTreeWidget
{
    Q_OBJECT
public:
    explicit CItemTypeListCtrl(QWidget* parent = nullptr);

    /// Bold for a row whose second column holds "..", else the list's own font.
    QFont GetCellFont(const QModelIndex& index) const;
};
