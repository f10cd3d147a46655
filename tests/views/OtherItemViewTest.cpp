/*
 * Exercises the folder side of the other-item view. The ListFoldersOfType test walks a small
 * QStandardItemModel tree whose items carry an image index, a path and sometimes a bold font. The
 * view tests then check that the type buttons of CDlgOtherItemTypes either list matching folders
 * or show a no-item text, and that picking a row selects the folder in a QTreeView and posts
 * WM_FOLDER_SELECTED to the parent window. They also check the Up/Down toggle and that Enter and
 * Escape are kept from the panel's child widgets.
 */
#include "frame/FrameMessages.h"
#include "views/DlgOtherItemTypes.h"
#include "views/ItemTypeListCtrl.h"
#include "views/OtherItemFolders.h"
#include "views/VantrelOtherItemView.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {
// Builds one folder item with its image index in kTreeImageIndexRole, a path under "/root/" in
// FilePathRole and, if asked, a bold font in FontRole; the model or parent item it is appended to
// takes ownership.
QStandardItem* Folder(const QString& name, int image, bool bold = false)
{
    auto* item = new QStandardItem(name);
    item->setData(image, kTreeImageIndexRole);
    // The folder-click test expects exactly this path, "/root/X", to arrive in the window's
    // request list.
    item->setData(QStringLiteral("/root/") + name, QFileSystemModel::FilePathRole);
    if (bold) {
        // A default font with only bold set is enough for the list's GetCellFont to report the C
        // row as bold.
        QFont f;
        f.setBold(true);
        item->setData(f, Qt::FontRole);
    }
    return item;
}

// Top-level A holds X (calendar) and B, B holds C (calendar, bold); the second top-level D is never looked at.
void BuildTree(QStandardItemModel& model)
{
    QStandardItem* a = Folder(QStringLiteral("A"), 0);
    a->appendRow(Folder(QStringLiteral("X"), 1));
    QStandardItem* b = Folder(QStringLiteral("B"), 10);
    b->appendRow(Folder(QStringLiteral("C"), 1, true));
    a->appendRow(b);
    model.appendRow(a);
    // D also holds an image-1 folder, Y, so a walk that went past the first top-level item would
    // yield a third row and fail the size check.
    QStandardItem* d = Folder(QStringLiteral("D"), 0);
    d->appendRow(Folder(QStringLiteral("Y"), 1));
    model.appendRow(d);
}

// Child widget that logs every key that reaches its own handler, so the test can see which keys
// the panel lets through.
class KeyRecorder : public QWidget
{
public:
    using QWidget::QWidget;
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* e) override { keys << e->key(); }
};

// Parent window for the view that records, as text, the wParam of each WM_FOLDER_SELECTED event it
// receives.
class MainWindowStandIn : public QWidget
{
public:
    QStringList requests;
    int expanded = 0;

protected:
    bool event(QEvent* e) override
    {
        // The cast relies on every event of this type being a CFrameMessage.
        if (e->type() == WM_FOLDER_SELECTED)
            requests << static_cast<CFrameMessage*>(e)->wParam.toString();
        // Hands every event, recorded or not, on to QWidget so normal handling still happens.
        return QWidget::event(e);
    }
};
}

// Starting at A with image 1, C (inside B) comes out before X even though X was appended first,
// and paths are relative to A with a trailing slash.
TEST(OtherItemFolders, DepthFirstReversedAndBelowTheFirstTopLevelItemOnly)
{
    QStandardItemModel model;
    BuildTree(model);
    QList<OtherItemFolderRow> rows;
    ListFoldersOfType(model.index(0, 0), 1, rows);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].path, QStringLiteral("B/C/"));
    EXPECT_TRUE(rows[0].bold);
    EXPECT_EQ(rows[1].path, QStringLiteral("X/"));
    EXPECT_FALSE(rows[1].bold);
    EXPECT_EQ(GetTreeItemImage(model.index(0, 0)), 0);
    // Clearing first makes the emptiness check judge only the image-4 call.
    rows.clear();
    ListFoldersOfType(model.index(0, 0), 4, rows);
    EXPECT_TRUE(rows.isEmpty());
}

TEST(OtherItemView, TypeButtonsListTheTreeFoldersOfTheirType)
{
    MainWindowStandIn window;
    auto* view = new CVantrelOtherItemView(&window);
    window.resize(300, 400);
    view->setGeometry(0, 0, 300, 400);
    window.show();
    CDlgOtherItemTypes* panel = view->Panel();
    // The panel fills the whole 300x400 view.
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 300, 400));
    EXPECT_EQ(panel->Button(CDlgOtherItemTypes::IDC_CALENDAR)->toolTip(), QStringLiteral("Calendar"));
    EXPECT_EQ(panel->Button(CDlgOtherItemTypes::IDC_NOTES)->toolTip(), QStringLiteral("Notes"));
    EXPECT_FALSE(panel->Button(CDlgOtherItemTypes::IDC_TASK)->icon().isNull());

    // Without a tree: nothing to show.
    panel->Button(CDlgOtherItemTypes::IDC_CALENDAR)->click();
    // With no tree set, a type click hides the list and shows the no-item text instead.
    EXPECT_FALSE(panel->FolderList()->isVisible());
    EXPECT_TRUE(panel->NoItemText()->isVisible());

    QStandardItemModel model;
    BuildTree(model);
    QTreeView tree;
    tree.setModel(&model);
    panel->SetFolderTree(&tree);
    panel->Button(CDlgOtherItemTypes::IDC_CALENDAR)->click();
    ASSERT_TRUE(panel->FolderList()->isVisible());
    EXPECT_FALSE(panel->NoItemText()->isVisible());
    // The list starts at y 35 and takes the remaining 400 - 35 = 365 pixels below the buttons.
    EXPECT_EQ(panel->FolderList()->geometry(), QRect(0, 35, 300, 365));
    ASSERT_EQ(panel->FolderList()->topLevelItemCount(), 2);
    EXPECT_EQ(panel->FolderList()->topLevelItem(0)->text(0), QStringLiteral("B/C/"));
    EXPECT_EQ(panel->FolderList()->topLevelItem(1)->text(0), QStringLiteral("X/"));
    const QModelIndex boldRow = panel->FolderList()->model()->index(0, 0);
    EXPECT_TRUE(panel->FolderList()->GetCellFont(boldRow).bold());
    EXPECT_FALSE(panel->FolderList()->GetCellFont(panel->FolderList()->model()->index(1, 0)).bold());

    // A click on a row selects the folder in the tree and asks the main window to list it.
    panel->FolderList()->setCurrentItem(panel->FolderList()->topLevelItem(1));
    panel->OnFolderClick();
    // Delivers any queued events before the tree's current index and the window's requests are
    // checked.
    QApplication::processEvents();
    EXPECT_EQ(tree.currentIndex().data().toString(), QStringLiteral("X"));
    EXPECT_EQ(window.requests, QStringList { QStringLiteral("/root/X") });

    // No folder in the tree matches the Task type, so the list hides again.
    panel->Button(CDlgOtherItemTypes::IDC_TASK)->click();
    EXPECT_FALSE(panel->FolderList()->isVisible());
    EXPECT_TRUE(panel->NoItemText()->isVisible());
}

TEST(OtherItemView, UpDownAndKeys)
{
    CDlgOtherItemTypes panel;
    panel.show();
    QToolButton* upDown = panel.Button(CDlgOtherItemTypes::IDC_UP_DOWN);
    EXPECT_EQ(upDown->toolTip(), QStringLiteral("Up"));
    // The icon's cache key tells whether the second click brings back the very same "Up" icon.
    const qint64 upKey = upDown->icon().cacheKey();
    upDown->click();
    EXPECT_TRUE(panel.UpDownState());
    EXPECT_EQ(upDown->toolTip(), QStringLiteral("Down"));
    EXPECT_NE(upDown->icon().cacheKey(), upKey);
    upDown->click();
    EXPECT_EQ(upDown->toolTip(), QStringLiteral("Up"));
    EXPECT_EQ(upDown->icon().cacheKey(), upKey);

    // Enter and Escape never reach the panel's controls; other keys do.
    auto* inside = new KeyRecorder(&panel);
    for (int key : { int(Qt::Key_Return), int(Qt::Key_Escape), int(Qt::Key_A) }) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(inside, &press);
    }
    EXPECT_EQ(inside->keys, QList<int> { Qt::Key_A });
}
