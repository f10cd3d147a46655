#pragma once
// @short Fills a tree with the folders of the user's mail store, depth first in store order.

#include "platform/MaildirStore.h"

#include <QString>

#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

class COeStoreBrowser
{
public:
    COeStoreBrowser();
    /// Lets go of the store.
    ~COeStoreBrowser();

    /// Opens the store for `tree`; false, with the last error set, when it cannot be opened.
    bool Initialize(QTreeWidget* tree);
    /// Adds the sub-folders of `folderId` below `parent` (the tree's top level when null), each
    /// with its own sub-folders, and its folder id as the item's data.
    void FillFolderTree(STOREFOLDERID folderId, QTreeWidgetItem* parent);
    void SetLastError(const QString& text) { m_lastError = text; }
    QString LastError() const { return m_lastError; }

    /// The item data role that holds a folder's id.
    static constexpr int kFolderIdRole = 0x0100; // Qt::UserRole

private:
    std::unique_ptr<IStoreNamespace> m_namespace;
    QString m_lastError;
    QTreeWidget* m_tree = nullptr;
};
