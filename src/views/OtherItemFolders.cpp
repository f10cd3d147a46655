/*
 * Reads folder types and paths from a folder-tree model. A type is an integer under a custom role,
 * a path is the labels below the top-level item, and matching descendants are collected
 * recursively together with their bold state and a persistent index.
 */
#include "views/OtherItemFolders.h"

#include <QAbstractItemModel>
#include <QFont>

int GetTreeItemImage(const QModelIndex& item)
{
    const QVariant image = item.data(kTreeImageIndexRole);
    return image.isValid() ? image.toInt() : -1;
}

QString GetTreeItemPath(const QModelIndex& item, const QModelIndex& root)
{
    QString path;
    // Stops at the top-level item without adding its label: Work under Inbox under a top-level
    // item gives "Inbox/Work/".
    for (QModelIndex i = item; i.isValid() && i.parent() != root; i = i.parent())
        path = i.data(Qt::DisplayRole).toString() + QLatin1Char('/') + path;
    return path;
}

void ListFoldersOfType(const QModelIndex& item, int number, QList<OtherItemFolderRow>& rows,
                       const QModelIndex& root)
{
    const QAbstractItemModel* model = item.model();
    if (!model)
        return;
    const int count = model->rowCount(item);
    for (int r = 0; r < count; ++r) {
        const QModelIndex child = model->index(r, 0, item);
        if (GetTreeItemImage(child) == number) {
            const QVariant font = child.data(Qt::FontRole);
            const bool bold = font.isValid() && font.value<QFont>().bold();
            // A match is put in front before its descendants are walked, so the descendants end up
            // ahead of it.
            rows.prepend({ GetTreeItemPath(child, root), number, bold, QPersistentModelIndex(child) });
        }
        ListFoldersOfType(child, number, rows, root);
    }
}
