#pragma once
// @short The folder pane: a "Folder List" caption over a tree of the file system's folders.

#include <QHash>
#include <QIcon>
#include <QWidget>

class CPaneCaption;
class QFileSystemModel;
class QModelIndex;
class QTreeView;

class CVantrelFolderView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTreeId = 4101;

    explicit CVantrelFolderView(QWidget* parent = nullptr);

    QTreeView* ShellTree() const { return m_pTree; }
    QFileSystemModel* FolderModel() const { return m_pModel; }
    CPaneCaption* Caption() const { return m_pCaption; }

    /// The file-system path of a tree item (empty for none).
    QString GetItemPath(const QModelIndex& index) const;
    /// What the listing shows for a requested folder: its label and icon as the tree shows them.
    QString GetFolderLabel(const QString& path) const;
    QIcon GetFolderIcon(const QString& path) const;
    /// Selects and shows a folder in the tree (no listing is requested).
    void SelectFolder(const QString& path);

    /// The mark of an item: its state image minus one, so an item never marked reads -1.
    int GetItemMark(const QModelIndex& index) const;
    void SetItemMark(const QModelIndex& index, bool marked);
    /// Gives every loaded descendant of an item the mark, deepest first.
    void SetDescendantMarks(const QModelIndex& index, bool marked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnTreeClick(const QPoint& viewportPos);
    /// Asks the main window to list a folder: posted for a click, sent for a key.
    void RequestListing(const QModelIndex& index, bool send);

    CPaneCaption* m_pCaption;
    QTreeView* m_pTree;
    QFileSystemModel* m_pModel;
    /// State images by path: 2 marked, 1 not marked; absent means none.
    QHash<QString, int> m_stateImages;
};
