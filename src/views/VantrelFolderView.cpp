/*
 * Folder pane: a caption strip over a tree of directories from a file-system model rooted at "/".
 * The view filters the tree's events. A left click on a folder's icon or label posts
 * WM_FOLDER_SELECTED to the top window, and releasing Up or Down sends it at once. Space toggles a
 * mark that is kept in m_stateImages by path, not by model index, and spread to the loaded
 * subfolders.
 */
#include "views/VantrelFolderView.h"

#include "frame/FrameMessages.h"
#include "frame/FrameState.h"
#include "platform/FileNames.h"
#include "views/FolderTreeHit.h"
#include "views/PaneCaption.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeView>

namespace {
constexpr int kCaptionHeight = 21;
}

CVantrelFolderView::CVantrelFolderView(QWidget* parent)
    : QWidget(parent)
    , m_pCaption(new CPaneCaption(this))
    , m_pTree(new QTreeView(this))
    , m_pModel(new QFileSystemModel(this))
{
    setObjectName(QStringLiteral("CVantrelFolderView"));
    // The tree shows directories only, with drives, and no "." or "..".
    m_pModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_pModel->setReadOnly(true);
    m_pModel->setRootPath(QStringLiteral("/"));

    m_pTree->setObjectName(QStringLiteral("ShellTree"));
    m_pTree->setModel(m_pModel);
    // Only the name column stays; the model's size, type and date columns are hidden.
    for (int c = 1; c < m_pModel->columnCount(); ++c)
        m_pTree->setColumnHidden(c, true);
    m_pTree->setHeaderHidden(true);
    m_pTree->setDragEnabled(false);
    m_pTree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTree->setFocusPolicy(Qt::StrongFocus);
    // The tree gets the key events and the viewport gets the mouse events, so both are filtered.
    m_pTree->installEventFilter(this);
    m_pTree->viewport()->installEventFilter(this);

    m_pCaption->setObjectName(QStringLiteral("FolderCaption"));
    m_pCaption->SetCaption(QStringLiteral("Folder List"));

    // The user's home is where most mail lies: open the tree there.
    SelectFolder(QDir::homePath());
}

void CVantrelFolderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_pCaption->setGeometry(0, 0, width(), kCaptionHeight);
    m_pTree->setGeometry(0, kCaptionHeight, width(), height() - kCaptionHeight);
}

QString CVantrelFolderView::GetItemPath(const QModelIndex& index) const
{
    return index.isValid() ? m_pModel->filePath(index) : QString();
}

QString CVantrelFolderView::GetFolderLabel(const QString& path) const
{
    const QModelIndex index = m_pModel->index(path);
    if (index.isValid())
        return m_pModel->fileName(index);
    const QString name = QDir(path).dirName();
    // For a path the model has no index for, the folder's last part is shown, or the whole path
    // when that part is empty, as for "/".
    return DisplayFileName(name.isEmpty() ? path : name);
}

QIcon CVantrelFolderView::GetFolderIcon(const QString& path) const
{
    const QModelIndex index = m_pModel->index(path);
    return index.isValid() ? m_pModel->fileIcon(index) : QIcon();
}

void CVantrelFolderView::SelectFolder(const QString& path)
{
    const QModelIndex index = m_pModel->index(path);
    if (!index.isValid())
        return;
    // Every ancestor is opened so the item is visible before it becomes current.
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        m_pTree->expand(p);
    m_pTree->setCurrentIndex(index);
    m_pTree->scrollTo(index);
}

int CVantrelFolderView::GetItemMark(const QModelIndex& index) const
{
    // An item never marked reads 0 from the hash and so returns -1, while stored values 1 and 2
    // return 0 and 1.
    return m_stateImages.value(GetItemPath(index), 0) - 1;
}

void CVantrelFolderView::SetItemMark(const QModelIndex& index, bool marked)
{
    if (index.isValid())
        m_stateImages.insert(GetItemPath(index), marked ? 2 : 1);
}

void CVantrelFolderView::SetDescendantMarks(const QModelIndex& index, bool marked)
{
    // Only the children the tree has loaded are reached.
    const int rows = m_pModel->rowCount(index);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex child = m_pModel->index(r, 0, index);
        if (m_pModel->rowCount(child) > 0)
            SetDescendantMarks(child, marked);
        SetItemMark(child, marked);
    }
}

void CVantrelFolderView::RequestListing(const QModelIndex& index, bool send)
{
    const QString path = GetItemPath(index);
    // A sent message is handled before this returns; a posted one waits for the event loop, so the
    // click's own handling finishes first.
    if (send) {
        CFrameMessage message(WM_FOLDER_SELECTED, path);
        QCoreApplication::sendEvent(window(), &message);
    } else {
        QCoreApplication::postEvent(window(), new CFrameMessage(WM_FOLDER_SELECTED, path));
    }
}

void CVantrelFolderView::OnTreeClick(const QPoint& viewportPos)
{
    const QModelIndex index = m_pTree->indexAt(viewportPos);
    if (index.isValid()) {
        // Only a click on the icon or the label counts: the arrow only opens the folder (with
        // "Recurse sub folders" on, listing every folder opened would walk whole trees).
        const QRect cell = m_pTree->visualRect(index);
        const bool hasIcon = !m_pModel->fileIcon(index).isNull();
        // The icon slot has no width without an icon, otherwise the tree's icon size, or the
        // style's small-icon size when that is unset.
        const int iconWidth = !hasIcon ? 0
            : m_pTree->iconSize().isValid() ? m_pTree->iconSize().width()
                                            : m_pTree->style()->pixelMetric(QStyle::PM_SmallIconSize);
        const int labelWidth = m_pTree->fontMetrics().horizontalAdvance(m_pModel->fileName(index));
        if (ClickListsFolder(HitTreeRow(viewportPos.x(), cell.left(), iconWidth, labelWidth)))
            RequestListing(index, false);
    }
    // Focus returns to the tree whether or not the click listed anything.
    m_pTree->setFocus();
}

bool CVantrelFolderView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pTree->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            OnTreeClick(static_cast<QMouseEvent*>(event)->position().toPoint());
        // Viewport events always go on to the tree, so clicks still select and expand.
        return false;
    }
    if (watched != m_pTree)
        return false;
    // Inside a listing's pump the tree's keys only move the selection.
    if (ProcessFlags::busy)
        return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space) {
            if (type == QEvent::KeyRelease && !key->isAutoRepeat()) {
                const QModelIndex caret = m_pTree->currentIndex();
                const bool marked = GetItemMark(caret) != 0;
                SetItemMark(caret, !marked);
                SetDescendantMarks(caret, !marked);
            }
            // Space is consumed in every form, ShortcutOverride included, so it never reaches the
            // tree or a shortcut. The mark flips only on a real release, so holding the key
            // toggles it once.
            return true;
        }
        if (type == QEvent::KeyRelease && !key->isAutoRepeat()
            && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            RequestListing(m_pTree->currentIndex(), true);
            m_pTree->setFocus();
            return true;
        }
    }
    // The range from MouseButtonPress to KeyRelease in QEvent::Type covers the mouse button, move
    // and key events.
    if (event->type() >= QEvent::MouseButtonPress && event->type() <= QEvent::KeyRelease && !m_pTree->hasFocus())
        m_pTree->setFocus();
    return false;
}
