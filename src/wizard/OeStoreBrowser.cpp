/*
 * Opens the mail store's namespace and walks its folders recursively into a QTreeWidget, tagging
 * each item with its folder id under kFolderIdRole.
 */
#include "wizard/OeStoreBrowser.h"

#include <QTreeWidget>

// The picker reads ids back with Qt::UserRole, so this constant must equal it.
static_assert(COeStoreBrowser::kFolderIdRole == Qt::UserRole);

COeStoreBrowser::COeStoreBrowser() = default;

COeStoreBrowser::~COeStoreBrowser() = default;

bool COeStoreBrowser::Initialize(QTreeWidget* tree)
{
    const QString root = StoreNamespaceRoot();
    if (root.isEmpty()) {
        SetLastError(QStringLiteral("Unable to initialize oe instance"));
        return false;
    }
    if (FAILED(CreateStoreNamespace(root, m_namespace))) {
        SetLastError(QStringLiteral("Unable to create oe instance"));
        return false;
    }
    if (FAILED(m_namespace->Initialize())) {
        m_namespace.reset();
        SetLastError(QStringLiteral("Fail to create oe instance"));
        return false;
    }
    // The tree is kept only on success, so FillFolderTree does nothing after a failed Initialize.
    m_tree = tree;
    return true;
}

void COeStoreBrowser::FillFolderTree(STOREFOLDERID folderId, QTreeWidgetItem* parent)
{
    if (!m_namespace || !m_tree)
        return;
    FOLDERPROPS props;
    props.cbSize = sizeof(FOLDERPROPS);
    HENUMSTORE handle = 0;
    HRESULT hr = m_namespace->GetFirstSubFolder(folderId, props, handle);
    if (FAILED(hr))
        return;
    // S_FALSE or a zero handle means there are no more sub-folders. A folder's whole subtree is
    // added before its next sibling, so for A (holding A1) and B the items come A, A1, B.
    while (hr != S_FALSE && handle != 0) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setText(0, QString::fromLocal8Bit(props.szName));
        item->setData(0, kFolderIdRole, props.dwFolderId);
        FillFolderTree(props.dwFolderId, item);
        hr = m_namespace->GetNextSubFolder(handle, props);
        if (FAILED(hr))
            break;
    }
    // The enumeration is closed also when a later step failed.
    if (handle != 0)
        m_namespace->GetSubFolderClose(handle);
}
