// The folder pane on the offscreen platform: caption, requests from clicks and keys, marks.
#include "frame/FrameMessages.h"
#include "frame/FrameState.h"
#include "views/FolderTreeHit.h"
#include "views/PaneCaption.h"
#include "views/VantrelFolderView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Records, in arrival order, the path carried in wParam of each WM_FOLDER_SELECTED event and
// consumes the event; every other event goes on to QWidget.
class RecordingWindow : public QWidget {
public:
    QStringList requests;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == WM_FOLDER_SELECTED) {
            requests << static_cast<CFrameMessage*>(e)->wParam.toString();
            return true;
        }
        return QWidget::event(e);
    }
};

// Press and release go straight to the widget through sendEvent, so both are handled before Click
// returns. pos is in the widget's own coordinates, and the global point is derived from it.
void Click(QWidget* w, QPoint pos)
{
    const QPointF global = w->mapToGlobal(QPointF(pos));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), global, Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), global, Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(w, &release);
}

void KeyClick(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, {});
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, {});
    QCoreApplication::sendEvent(w, &release);
}

// Keeps the event loop running for ms milliseconds, which QFileSystemModel needs in order to
// deliver directory contents it gathers in the background.
void Wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

// Asks for more rows up to 100 times, then waits in 10 ms steps, up to about 2 seconds, until the
// index has a row. On timeout it returns quietly, so callers assert the count themselves.
void WaitForLoad(QFileSystemModel* model, const QModelIndex& index)
{
    for (int i = 0; i < 100 && model->canFetchMore(index); ++i)
        model->fetchMore(index);
    for (int i = 0; i < 200 && model->rowCount(index) == 0; ++i)
        Wait(10);
}

class FolderView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Two folders under the root, one with a child. The setup expects exactly two rows under
        // root, and a/a1 gives the mark test a grandchild to load.
        QDir(dir.path()).mkpath(QStringLiteral("a/a1"));
        QDir(dir.path()).mkpath(QStringLiteral("b"));
        window.resize(300, 600);
        view = new CVantrelFolderView(&window);
        view->setGeometry(0, 0, 300, 600);
        window.show();
        tree = view->ShellTree();
        root = view->FolderModel()->index(dir.path());
        ASSERT_TRUE(root.isValid());
        view->SelectFolder(dir.path());
        // Expanding the root gives its children rows on screen, which the click tests need for
        // their visual rects.
        tree->expand(root);
        WaitForLoad(view->FolderModel(), root);
        ASSERT_EQ(view->FolderModel()->rowCount(root), 2);
    }
    QModelIndex Child(const char* name)
    {
        return view->FolderModel()->index(dir.path() + QLatin1Char('/') + QLatin1String(name));
    }

    QTemporaryDir dir;
    RecordingWindow window;
    CVantrelFolderView* view = nullptr;
    QTreeView* tree = nullptr;
    QModelIndex root;
};

TEST_F(FolderView, CaptionAndLayout)
{
    EXPECT_EQ(view->Caption()->Text(), QStringLiteral("Folder List"));
    EXPECT_EQ(view->Caption()->geometry(), QRect(0, 0, 300, 21));
    EXPECT_EQ(tree->geometry(), QRect(0, 21, 300, 579));
    EXPECT_EQ(view->GetFolderLabel(dir.path()), QDir(dir.path()).dirName());
}

TEST_F(FolderView, ClickOnTheLabelPostsARequestWithThePath)
{
    const QModelIndex a = Child("a");
    const QRect r = tree->visualRect(a);
    // The click lands two pixels inside the cell's left edge, at mid height, on the icon part,
    // which lists the folder.
    Click(tree->viewport(), r.topLeft() + QPoint(2, r.height() / 2));
    EXPECT_TRUE(window.requests.isEmpty()) << "posted, not sent";
    // Delivers to the window the request the click posted.
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_EQ(window.requests, QStringList{dir.path() + QStringLiteral("/a")});
    // Far right of the label, on the row's empty space: no request.
    Click(tree->viewport(), QPoint(tree->viewport()->width() - 3, r.center().y()));
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_EQ(window.requests.size(), 1);
}

// A click left of the cell, where the expand arrow lies, lists nothing: with recursion on,
// opening the tree at the root would otherwise walk the whole file system.
TEST_F(FolderView, ClickOnTheExpandArrowListsNothing)
{
    const QRect r = tree->visualRect(Child("a"));
    // The point half an indentation left of the cell must still lie inside the viewport, at a
    // positive x.
    ASSERT_GT(r.left(), tree->indentation() / 2);
    Click(tree->viewport(), QPoint(r.left() - tree->indentation() / 2, r.center().y()));
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_TRUE(window.requests.isEmpty());
}

TEST(FolderTreeHit, OnlyTheIconAndTheLabelList)
{
    struct Case { int x; int iconWidth; TreeRowPart part; };
    // A cell from x 40 with a 16-pixel icon and a 50-pixel label.
    const Case cases[] = {
        {0, 16, TreeRowPart::Indent}, {39, 16, TreeRowPart::Indent}, {40, 16, TreeRowPart::Icon},
        {63, 16, TreeRowPart::Icon},  {64, 16, TreeRowPart::Label},  {120, 16, TreeRowPart::Label},
        {121, 16, TreeRowPart::Beyond}, {40, 0, TreeRowPart::Label}, {97, 0, TreeRowPart::Beyond},
    };
    // With the cell at 40, the icon part runs from x 40 to 63 and the label from 64 to 120. With
    // no icon, the label starts at 40 and ends at 96. Left of 40 is the indent; past the label is
    // beyond.
    for (const Case& c : cases) {
        EXPECT_EQ(HitTreeRow(c.x, 40, c.iconWidth, 50), c.part) << c.x << " " << c.iconWidth;
        EXPECT_EQ(ClickListsFolder(c.part), c.part == TreeRowPart::Icon || c.part == TreeRowPart::Label);
    }
}

TEST_F(FolderView, UpDownKeyReleaseSendsARequestExceptDuringAListing)
{
    tree->setFocus();
    tree->setCurrentIndex(Child("a"));
    KeyClick(tree, Qt::Key_Down);
    // Unlike a click, the key request arrives without sendPostedEvents. It carries the path of the
    // row the Down key moved to.
    ASSERT_EQ(window.requests.size(), 1);
    EXPECT_EQ(window.requests[0], view->GetItemPath(tree->currentIndex()));

    // The flag is reset right after the key, because it is shared and would otherwise carry into
    // later tests.
    ProcessFlags::busy = true;
    KeyClick(tree, Qt::Key_Up);
    ProcessFlags::busy = false;
    EXPECT_EQ(window.requests.size(), 1) << "during a listing the keys only move the selection";
}

TEST_F(FolderView, SpaceFlipsTheMarkOfTheItemAndItsLoadedDescendants)
{
    const QModelIndex a = Child("a");
    // a is expanded and loaded first, since Space flips only the descendants the model has loaded.
    tree->expand(a);
    WaitForLoad(view->FolderModel(), a);
    const QModelIndex a1 = Child("a/a1");
    ASSERT_TRUE(a1.isValid());
    EXPECT_EQ(view->GetItemMark(root), -1) << "an item without a state image reads as marked";
    tree->setFocus();
    tree->setCurrentIndex(root);
    KeyClick(tree, Qt::Key_Space);
    EXPECT_EQ(view->GetItemMark(root), 0);
    EXPECT_EQ(view->GetItemMark(a), 0);
    EXPECT_EQ(view->GetItemMark(a1), 0);
    // A second Space flips the root and its loaded descendants to 1.
    KeyClick(tree, Qt::Key_Space);
    EXPECT_EQ(view->GetItemMark(root), 1);
    EXPECT_EQ(view->GetItemMark(a1), 1);
    EXPECT_EQ(tree->currentIndex(), root) << "Space never reaches the tree";
    EXPECT_TRUE(window.requests.isEmpty());
}

} // namespace
