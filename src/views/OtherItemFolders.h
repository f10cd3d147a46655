#pragma once
// @short Finding the folder-tree items of one folder type, for the other-items panel, without a window.

#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QString>

class QAbstractItemModel;

/// Role of a folder-tree item's image number (its folder type), when its tree offers one.
inline constexpr int kTreeImageIndexRole = Qt::UserRole + 170;

struct OtherItemFolderRow
{
    QString path;                ///< the item's path in the tree, below its top-level item
    int image = 0;               ///< the folder type looked for
    bool bold = false;           ///< the item is shown bold in the tree
    QPersistentModelIndex item;  ///< the tree item the row stands for
};

/// The image number of a tree item; -1 when it has none.
int GetTreeItemImage(const QModelIndex& item);

/// The labels from below the top-level item down to `item`, each followed by "/"; top-level
/// items are the children of `root` (the tree's root).
QString GetTreeItemPath(const QModelIndex& item, const QModelIndex& root = {});

/// Walks the descendants of `item` depth first in tree order and puts every one whose image is
/// `number` at the front of `rows` (so the rows end up in the reverse of the walk's order).
void ListFoldersOfType(const QModelIndex& item, int number, QList<OtherItemFolderRow>& rows,
                       const QModelIndex& root = {});
