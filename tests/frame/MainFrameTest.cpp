/*
 * Exercises CMainFrame as a user meets it: title, menus, toolbar and status bar, splitter sizes
 * and which dividers may be dragged, closing with its confirm box and the close deferred while
 * listing or saving, the Ctrl shortcuts, finding and opening the help page, and the frame's own
 * messages. Each fixture test routes message boxes to a scripted double that answers No unless
 * told otherwise, and builds a fresh frame. TearDown destroys that frame before restoring the
 * boxes and clears the process-wide listing, busy and saving flags that some tests set. Settle
 * turns the event loop a few times so that posted work and layout have run before anything is
 * checked.
 */
#include "controls/RichText.h"
#include "controls/WebBrowser2.h"
#include "frame/DlgLogo.h"
#include "frame/DlgProgress.h"
#include "frame/FrameCommands.h"
#include "frame/FrameMessages.h"
#include "frame/HelpFile.h"
#include "frame/KeyFilter.h"
#include "frame/ListPreviewSplitter.h"
#include "frame/MainFrame.h"
#include "frame/MainToolBar.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "support/ScopedConfigHome.h"
#include "views/DlgMailPreviewPane.h"
#include "views/PreviewCardLayout.h"
#include "views/VantrelListView.h"
#include "views/VantrelMailPreviewView.h"
#include "support/ScriptedPageOpener.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using testsupport::ScopedConfigHome;

namespace {

class MainFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previousBoxes = SetMessageBoxes(&boxes);
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->IsCreated());
    }
    void TearDown() override
    {
        frame.reset();
        SetMessageBoxes(m_previousBoxes);
        // ProcessFlags are shared by the whole process, so a flag left set here would make the
        // next test's frame defer its close.
        ProcessFlags::listing = ProcessFlags::busy = ProcessFlags::saving = false;
    }
    // Five rounds of processEvents let posted events run, along with the events those post in
    // turn. This is a fixed count and does not wait for any condition.
    void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // Sends the key press synchronously to target and returns whether some handler accepted it.
    bool PressKey(QWidget* target, int key, Qt::KeyboardModifiers mods)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(target, &press);
        return press.isAccepted();
    }

    ScopedConfigHome home;
    // Boxes answer No by default, so any close prompt leaves the window open.
    CScriptedMessageBoxes boxes{IDNO};
    std::unique_ptr<CMainFrame> frame;

private:
    IMessageBoxes* m_previousBoxes = nullptr;
};

// Collects the texts of the menu bar's top-level entries, mnemonics included.
QStringList MenuTitles(QMenuBar* bar)
{
    QStringList titles;
    for (QAction* a : bar->actions())
        titles << a->text();
    return titles;
}

} // namespace

TEST_F(MainFrameTest, TitleMenusAndPrompts)
{
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Tabrix EML Viewer - Version 10.09.01"));
    EXPECT_EQ(MenuTitles(frame->menuBar()),
              (QStringList{QStringLiteral("&File"), QStringLiteral("&View"), QStringLiteral("&Tools"), QStringLiteral("&Help")}));
    const QList<QAction*> menus = frame->menuBar()->actions();
    // The first item of File, View, Tools and Help must be Exit, Status Bar, Advance Settings and
    // About respectively.
    EXPECT_EQ(menus[0]->menu()->actions().value(0), frame->Action(ID_APP_EXIT));
    EXPECT_EQ(menus[1]->menu()->actions().value(0), frame->Action(ID_VIEW_STATUS_BAR));
    EXPECT_EQ(menus[2]->menu()->actions().value(0), frame->Action(ID_ADVANCE_SETTINGS));
    EXPECT_EQ(menus[3]->menu()->actions().value(0), frame->Action(ID_APP_ABOUT));
    EXPECT_EQ(frame->Action(ID_APP_EXIT)->text(), QStringLiteral("E&xit"));
    // The trailing "; " is part of the expected tip text.
    EXPECT_EQ(frame->Action(ID_APP_EXIT)->statusTip(), QStringLiteral("Quit the application; "));
    EXPECT_EQ(frame->Action(ID_VIEW_STATUS_BAR)->statusTip(), QStringLiteral("Show or hide the status bar"));
    EXPECT_EQ(frame->Action(ID_ADVANCE_SETTINGS)->text(), QStringLiteral("&Advance Settings"));
    EXPECT_TRUE(frame->Action(ID_ADVANCE_SETTINGS)->statusTip().isEmpty());
    EXPECT_EQ(frame->Action(ID_APP_ABOUT)->text(), QStringLiteral("About"));
}

TEST_F(MainFrameTest, ToolbarHoldsExactlyAboutAndExitWithTheFirstTwoImages)
{
    CMainToolBar* bar = frame->MainToolBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("Standard"));
    ASSERT_EQ(bar->actions().size(), 2);
    EXPECT_EQ(bar->actions()[0], frame->Action(ID_APP_ABOUT));
    EXPECT_EQ(bar->actions()[1], frame->Action(ID_APP_EXIT));
    // About's icon, drawn at 48 by 58, must match tile 0 of the toolbar strip pixel for pixel once
    // both are in ARGB32.
    const QImage about = frame->Action(ID_APP_ABOUT)->icon().pixmap(QSize(48, 58)).toImage();
    EXPECT_EQ(about.convertToFormat(QImage::Format_ARGB32),
              CMainToolBar::StripImage(QStringLiteral(":/images/toolbar-128.png"), 0).toImage().convertToFormat(QImage::Format_ARGB32));
    EXPECT_FALSE(CMainToolBar::StripImage(QStringLiteral(":/images/toolbar-128.png"), 1).isNull());
}

TEST(MainToolBar, HotImagesOnlyAboveEightBitsPerPixel)
{
    // Hot images are offered only above 8 bits per pixel. At 16, 24 and 32 the same resource is
    // used, and it must load.
    EXPECT_TRUE(CMainToolBar::HotImageResource(8).isEmpty());
    EXPECT_TRUE(CMainToolBar::HotImageResource(4).isEmpty());
    EXPECT_EQ(CMainToolBar::HotImageResource(16), QStringLiteral(":/images/toolbar-hot-200.png"));
    EXPECT_EQ(CMainToolBar::HotImageResource(32), QStringLiteral(":/images/toolbar-hot-200.png"));
    EXPECT_FALSE(QPixmap(CMainToolBar::HotImageResource(24)).isNull());
}

TEST_F(MainFrameTest, StatusBarStartsEmptyAndViewStatusBarTogglesIt)
{
    frame->show();
    Settle();
    EXPECT_TRUE(frame->statusBar()->isVisible());
    EXPECT_TRUE(frame->statusBar()->currentMessage().isEmpty());
    frame->Action(ID_VIEW_STATUS_BAR)->trigger();
    EXPECT_FALSE(frame->statusBar()->isVisible());
    EXPECT_FALSE(frame->Action(ID_VIEW_STATUS_BAR)->isChecked());
    frame->Action(ID_VIEW_STATUS_BAR)->trigger();
    EXPECT_TRUE(frame->statusBar()->isVisible());
}

TEST_F(MainFrameTest, SplitterSizesAfterCreationAndAfterResizes)
{
    // The expected list height comes from the frame's height before the resize: half of it less
    // 60, never below 0. A height of 600 gives 240.
    const int h = frame->height();
    const int listHeight = std::max(0, h / 2 - 60);
    frame->resize(1600, 1000);
    frame->show();
    Settle();
    EXPECT_EQ(frame->OuterSplitter()->sizes().value(0), kLeftColumnWidth);
    EXPECT_EQ(frame->RightSplitter()->sizes().value(0), listHeight);
    EXPECT_EQ(frame->LeftSplitter()->sizes().value(1), 0);
    EXPECT_GT(frame->LeftSplitter()->sizes().value(0), 0);

    // The last size, 1200 by 900, brings the window back to a usual size after the small ones.
    for (QSize size : {QSize(1000, 800), QSize(800, 500), QSize(500, 300), QSize(1200, 900)}) {
        frame->resize(size);
        Settle();
        EXPECT_EQ(frame->LeftSplitter()->sizes().value(1), 0) << size.width();
        // The left column's lower pane stays at 0 and the upper pane takes everything except the
        // handle.
        EXPECT_EQ(frame->LeftSplitter()->sizes().value(0),
                  frame->LeftSplitter()->height() - frame->LeftSplitter()->handleWidth()) << size.width();
        EXPECT_EQ(frame->OuterSplitter()->sizes().value(0), kLeftColumnWidth);
        EXPECT_EQ(frame->LogoWindow()->size(), QSize(0, 0));
        // The list keeps its first height while the preview below has the height it needs; in a
        // smaller window the list gives way first.
        const int column = frame->RightSplitter()->height() - frame->RightSplitter()->handleWidth();
        const int list = frame->RightSplitter()->sizes().value(0);
        const int preview = frame->RightSplitter()->sizes().value(1);
        EXPECT_EQ(list + preview, column) << size.width();
        // For example, with a column of 500 and a least preview height of 240, the list gets
        // clamp(260, 0, listHeight).
        EXPECT_EQ(list, std::clamp(column - previewcard::kMinUsableHeight, 0, listHeight)) << size.width();
    }
    // Back at a usual size, the list has its first height again.
    EXPECT_EQ(frame->RightSplitter()->sizes().value(0), listHeight);
}

TEST(ListPreviewSplitter, TheListGivesWayBeforeThePreviewDropsBelowItsLeast)
{
    // Tracing the second case: 500 - 240 = 260 is below 300, so the list shrinks to 260 and the
    // preview keeps 240. At 100 the preview takes all there is, and a negative height gives 0 to
    // both.
    const struct { int available, list, minPreview, wantList, wantPreview; } cases[] = {
        {800, 300, 240, 300, 500},   // room for both: the list keeps its height
        {500, 300, 240, 260, 240},   // the list gives way
        {240, 300, 240, 0, 240},     // the list has gone
        {100, 300, 240, 0, 100},     // too small for the preview's least: it takes all there is
        {-5, 300, 240, 0, 0},
    };
    for (const auto& c : cases) {
        const auto [list, preview] = CListPreviewSplitter::Heights(c.available, c.list, c.minPreview);
        EXPECT_EQ(list, c.wantList) << c.available;
        EXPECT_EQ(preview, c.wantPreview) << c.available;
    }
}

TEST_F(MainFrameTest, LeftDividerCannotBeDragged)
{
    frame->show();
    Settle();
    // Handle 1 lies between the left column's two panes. Dragging it 152 px upward must leave both
    // sizes unchanged.
    QSplitterHandle* handle = frame->LeftSplitter()->handle(1);
    const QList<int> before = frame->LeftSplitter()->sizes();
    const QPointF local(5, 2);
    QMouseEvent press(QEvent::MouseButtonPress, local, handle->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    const QPointF moved(5, -150);
    QMouseEvent move(QEvent::MouseMove, moved, handle->mapToGlobal(moved), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, moved, handle->mapToGlobal(moved), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
    Settle();
    EXPECT_EQ(frame->LeftSplitter()->sizes(), before);
}

// Only the left column's inner divider is locked: the one between the columns moves.
// A menu shows its items' own small pictures, not the toolbar's tiles shrunk with their captions.
TEST_F(MainFrameTest, MenuItemsHaveTheirOwnSmallIcons)
{
    // Each menu icon must have a 16 by 16 size equal to its own resource. At the toolbar's image
    // size, the pixmap must still come out at the toolbar's image height.
    for (auto [id, resource] : {std::pair{ID_APP_EXIT, ":/images/menu-exit.png"}, std::pair{ID_APP_ABOUT, ":/images/menu-about.png"}}) {
        const QIcon icon = frame->Action(id)->icon();
        EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16))) << resource;
        EXPECT_EQ(icon.pixmap(QSize(16, 16)).toImage(), QPixmap(QLatin1String(resource)).toImage()) << resource;
        EXPECT_EQ(icon.pixmap(QSize(CMainToolBar::kImageWidth, CMainToolBar::kImageHeight)).height(), CMainToolBar::kImageHeight);
    }
}

TEST_F(MainFrameTest, DividerBetweenTheColumnsCanBeDragged)
{
    frame->show();
    Settle();
    // Dragging the handle between the columns 120 px to the right (from x 2 to 122) must widen the
    // left column by exactly 120.
    QSplitterHandle* handle = frame->OuterSplitter()->handle(1);
    const int before = frame->OuterSplitter()->sizes().value(0);
    const QPointF local(2, 100);
    QMouseEvent press(QEvent::MouseButtonPress, local, handle->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    const QPointF moved(122, 100);
    QMouseEvent move(QEvent::MouseMove, moved, handle->mapToGlobal(moved), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, moved, handle->mapToGlobal(moved), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
    Settle();
    EXPECT_EQ(frame->OuterSplitter()->sizes().value(0), before + 120);
}

// A hint stays only while the pointer is over the widget that gave it, also when that widget is
// hidden under the pointer; a hovered link's address shows until the pointer leaves the link.
TEST_F(MainFrameTest, StatusBarDropsHintsWhoseWidgetIsLeftOrGone)
{
    frame->show();
    Settle();
    QStatusBar* status = frame->statusBar();
    // The button is a child of the list view. Enter followed by a status tip event stands in for
    // the pointer resting on it.
    auto* button = new QToolButton(frame->ListView());
    button->setStatusTip(QStringLiteral("Button hint"));
    button->show();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(button, &enter);
    QStatusTipEvent tip(QStringLiteral("Button hint"));
    QApplication::sendEvent(button, &tip);
    EXPECT_EQ(status->currentMessage(), QStringLiteral("Button hint"));
    button->hide();
    EXPECT_EQ(status->currentMessage(), QString()) << "hidden under the pointer";

    button->show();
    QApplication::sendEvent(button, &tip);
    // A Leave on the frame itself must clear a hint, even though the widget that gave it is still
    // shown.
    QEvent leaveFrame(QEvent::Leave);
    QApplication::sendEvent(frame.get(), &leaveFrame);
    EXPECT_EQ(status->currentMessage(), QString()) << "the pointer left the window";

    CWebBrowser2* browser = frame->MailPreviewView()->GetPreviewPane()->Browser();
    // Hovered link addresses come straight from the preview browser's linkHovered signal, and an
    // empty address clears them.
    Q_EMIT browser->linkHovered(QStringLiteral("https://example.org/page"));
    EXPECT_EQ(status->currentMessage(), QStringLiteral("https://example.org/page"));
    Q_EMIT browser->linkHovered(QString());
    EXPECT_EQ(status->currentMessage(), QString());
}

TEST_F(MainFrameTest, LastPreviewCopyIsRemovedWhenTheWindowCloses)
{
    QTemporaryDir dir;
    // The copy is an ordinary empty file. CloseFrame must delete whatever path SetLastPreviewCopy
    // recorded and then forget that path.
    const QString copy = dir.filePath(QStringLiteral("{0F0F0F0F-0000-0000-0000-000000000000}.mht"));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    frame->show();
    Settle();
    frame->SetLastPreviewCopy(copy);
    frame->CloseFrame();
    Settle();
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(frame->LastPreviewCopy().isEmpty());
}

TEST_F(MainFrameTest, LookIsWrittenAs32839AtEveryStart)
{
    frame.reset();
    // Whatever look id is stored, a new frame reports 32839, writes it back to the profile and
    // applies a style sheet.
    Profile::WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("ApplicationLook"), 32833);
    frame = std::make_unique<CMainFrame>();
    EXPECT_EQ(frame->LookId(), 32839);
    EXPECT_EQ(Profile::GetProfileInt(QStringLiteral("Settings"), QStringLiteral("ApplicationLook"), 0), 32839);
    EXPECT_FALSE(frame->styleSheet().isEmpty());
}

TEST_F(MainFrameTest, RecurseFlagComesFromCheck1WithDefaultOn)
{
    EXPECT_TRUE(frame->Recurse());
    frame.reset();
    // Check1 under this section controls recursion. With no value stored, recursion is on, and 0
    // turns it off.
    Profile::WriteProfileInt(QStringLiteral("CVantrelAdvanceSettingDlg1"), QStringLiteral("Check1"), 0);
    frame = std::make_unique<CMainFrame>();
    EXPECT_FALSE(frame->Recurse());
}

TEST_F(MainFrameTest, ProgressWindowStartsHiddenAndTempFolderEndsWithSeparator)
{
    ASSERT_NE(frame->ProgressWindow(), nullptr);
    EXPECT_FALSE(frame->ProgressWindow()->isVisible());
    // m_visible is checked apart from the widget's own visibility.
    EXPECT_FALSE(frame->ProgressWindow()->m_visible);
    // Both folders end in '/', so file names can be appended to them directly.
    EXPECT_TRUE(frame->TempFolder().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(CMainFrame::StartFolder().endsWith(QLatin1Char('/')));
    EXPECT_EQ(frame->Exporter(), nullptr);
    ASSERT_NE(frame->RichText(), nullptr);
    frame->show();
    Settle();
    EXPECT_FALSE(frame->RichText()->isVisible());
}

TEST_F(MainFrameTest, CloseAnsweredNoKeepsTheWindow)
{
    frame->show();
    boxes.answer = IDNO;
    // Exit asks once and close() asks again, which makes two boxes. Answering No keeps the window
    // shown and leaves the stop flag clear.
    frame->Action(ID_APP_EXIT)->trigger(); // File > Exit and the toolbar's Exit button
    EXPECT_EQ(boxes.count, 1);
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(boxes.count, 2);
    EXPECT_EQ(boxes.lastText, QStringLiteral("Are you sure, you want to close this application ?"));
    // The low four bits of the box type hold the button set.
    EXPECT_EQ(boxes.lastType & 0xF, MB_YESNO);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->StopFlag());
}

TEST_F(MainFrameTest, CloseAnsweredYesWhenIdleClosesAndEndsTheOwnedWindows)
{
    frame->show();
    // After Yes, the frame closes, sets the stop flag, and hides and accepts the progress window
    // it owns.
    frame->ProgressWindow()->m_visible = true;
    frame->ProgressWindow()->show();
    boxes.answer = IDYES;
    EXPECT_TRUE(frame->close());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(frame->StopFlag());
    EXPECT_FALSE(frame->ProgressWindow()->isVisible());
    EXPECT_EQ(frame->ProgressWindow()->result(), int(QDialog::Accepted));
}

TEST_F(MainFrameTest, CloseDuringAListingOrASaveWaitsAndThenClosesWithoutAsking)
{
    // The first round marks a listing as running and the second a save. A new frame is built for
    // each round.
    for (bool listing : {true, false}) {
        frame = std::make_unique<CMainFrame>();
        frame->show();
        ProcessFlags::listing = listing;
        ProcessFlags::saving = !listing;
        boxes.answer = IDYES;
        boxes.count = 0;
        // While busy, close() is refused and deferred and the stop flag is set. Once the flags
        // clear, CloseFrame closes the window with no second box, so the count stays at 1.
        EXPECT_FALSE(frame->close());
        EXPECT_TRUE(frame->isVisible());
        EXPECT_TRUE(frame->CloseDeferred());
        EXPECT_TRUE(frame->StopFlag());

        ProcessFlags::listing = ProcessFlags::saving = false;
        frame->CloseFrame();
        EXPECT_FALSE(frame->isVisible());
        EXPECT_EQ(boxes.count, 1);
    }
}

TEST_F(MainFrameTest, CtrlSIsConsumedCtrlXAsksToCloseCtrlHLooksForTheHelpFile)
{
    frame->show();
    Settle();
    // Keys go to the focused widget, as a real press would, or to the frame when nothing has
    // focus.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();

    PressKey(target, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(boxes.count, 0); // Save without an exporter shows nothing

    boxes.answer = IDNO;
    PressKey(target, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(boxes.count, 0); // posted, not run at once
    Settle();
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.lastText, QStringLiteral("Are you sure, you want to close this application ?"));
    EXPECT_TRUE(frame->isVisible());

    PressKey(target, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(boxes.count, 2);
    // No help file lies in the start folder, so Ctrl+H shows the box saying the page is missing.
    EXPECT_EQ(boxes.lastText, QStringLiteral("Tabrix EML Viewer.html file not exist, please reinstall software "));

    // None of the others acts.
    for (int key : {int(Qt::Key_F4), int(Qt::Key_F9), int(Qt::Key_F1)})
        PressKey(target, key, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(boxes.count, 2);
}

TEST_F(MainFrameTest, CtrlSIsConsumedSoNoWidgetSeesIt)
{
    frame->show();
    Settle();
    // Counts the key presses that reach the line edit. Returning false lets them carry on to the
    // edit.
    struct Seen : QObject {
        int keys = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress)
                ++keys;
            return false;
        }
    } seen;
    auto* edit = new QLineEdit(frame.get());
    frame->statusBar()->addWidget(edit);
    edit->show();
    edit->setFocus();
    Settle();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    edit->installEventFilter(&seen);
    QKeyEvent save(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
    QApplication::sendEvent(edit, &save);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(edit, &other);
    // Only Ctrl+A gets there. Ctrl+S is taken before the edit's own filter sees it.
    EXPECT_EQ(seen.keys, 1);
}

// Ctrl+H hands the help page in the start folder to the desktop's opener without waiting for it;
// when no program opened it, a box names the page, so that it can be opened by hand.
TEST_F(MainFrameTest, CtrlHOpensTheHelpPageAndSaysSoWhenNothingOpenedIt)
{
    QTemporaryDir dir;
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.path());
    frame = std::make_unique<CMainFrame>(); // the start folder is taken at creation
    QDir::setCurrent(saved);
    // The page is written after the frame was built and is still found, so it is looked up when
    // Ctrl+H is pressed.
    QFile help(dir.filePath(QStringLiteral("Tabrix EML Viewer.html")));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    frame->show();
    Settle();
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();

    // answerLater makes the opener hold its result until AnswerKept is called. opened is that
    // result, and boxes is how many boxes must follow.
    const struct
    {
        const char* what;
        bool answerLater;
        bool opened;
        int boxes;
    } cases[] = {
        {"a program opened it", false, true, 0},
        {"no program opened it", false, false, 1},
        {"told later that no program opened it", true, false, 1},
        {"told later that a program opened it", true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.count = 0;
        testsupport::ScriptedPageOpener opener(c.opened);
        opener.answerLater = c.answerLater;
        PressKey(target, Qt::Key_H, Qt::ControlModifier);
        Settle();
        // Every press hands exactly one address to the opener: the page's local file.
        ASSERT_EQ(opener.urls.size(), 1);
        EXPECT_EQ(opener.urls[0].toLocalFile(), help.fileName());
        if (c.answerLater) {
            EXPECT_EQ(boxes.count, 0) << "nothing waits for the opener";
            opener.AnswerKept(c.opened);
        }
        EXPECT_EQ(boxes.count, c.boxes);
        if (c.boxes) {
            EXPECT_EQ(boxes.lastText, QStringLiteral("No program could open the help page:\n") + help.fileName()
                                          + QStringLiteral("\nOpen this file in a web browser to read it."));
        }
    }
}

// The banner's band is measured from the frame's own top left: wherever the window lies, a click
// on the banner opens the help page and the toolbar still gets the click.
TEST_F(MainFrameTest, BannerClickOpensTheHelpPageWhereverTheWindowIs)
{
    QTemporaryDir dir;
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.path());
    frame = std::make_unique<CMainFrame>(); // the start folder is taken at creation
    QDir::setCurrent(saved);
    QFile help(dir.filePath(QStringLiteral("Tabrix EML Viewer.html")));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    frame->show();
    frame->move(300, 200);
    Settle();
    testsupport::ScriptedPageOpener opener;
    CMainToolBar* bar = frame->MainToolBar();
    struct Seen : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::MouseButtonPress)
                ++presses;
            return false;
        }
    } seen;
    bar->installEventFilter(&seen);

    // Ten pixels in from the frame's right edge and 50 down from its top: inside the banner band.
    const QPointF inside = frame->mapToGlobal(QPointF(frame->width() - 10, 50));
    QMouseEvent press(QEvent::MouseButtonPress, bar->mapFromGlobal(inside), inside, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    press.setTimestamp(1000);
    QApplication::sendEvent(bar, &press);
    // Where the band would lie in screen coordinates: above the banner, so nothing opens.
    const QPointF screenBand(frame->mapToGlobal(QPointF(frame->width() - 10, 0)).x(), 50);
    QMouseEvent pressScreen(QEvent::MouseButtonPress, bar->mapFromGlobal(screenBand), screenBand, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    pressScreen.setTimestamp(2000);
    QApplication::sendEvent(frame.get(), &pressScreen);
    const QPointF outside = frame->mapToGlobal(QPointF(frame->width() - 10, 120));
    QMouseEvent pressOutside(QEvent::MouseButtonPress, bar->mapFromGlobal(outside), outside, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    pressOutside.setTimestamp(3000);
    QApplication::sendEvent(bar, &pressOutside);
    Settle();

    ASSERT_EQ(opener.urls.size(), 1);
    EXPECT_EQ(opener.urls[0].toLocalFile(), help.fileName());
    // Both presses sent to the toolbar reach its filter, including the one that opened the page.
    // The screen-band press went to the frame, not the toolbar.
    EXPECT_EQ(seen.presses, 2);
    EXPECT_EQ(boxes.count, 0);
    // The band must lie over the toolbar, which starts at or above kBannerHotTop and reaches below
    // the band's middle.
    EXPECT_LT(bar->geometry().top(), kBannerHotTop + 1) << "the band lies over the toolbar that carries the banner";
    EXPECT_GT(bar->geometry().bottom(), (kBannerHotTop + kBannerHotBottom) / 2);

    QMouseEvent hover(QEvent::MouseMove, bar->mapFromGlobal(inside), inside, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &hover);
    // Hovering the band sets a pointing-hand override cursor, and moving off it removes the
    // override.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    QMouseEvent away(QEvent::MouseMove, bar->mapFromGlobal(outside), outside, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &away);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(HelpFile, FoundInTheStartFolderElseBesideTheProgram)
{
    QTemporaryDir start;
    QTemporaryDir program;
    const QString name = QString::fromLatin1(kHelpFileName);
    // Neither folder holds the page yet, so an empty path comes back.
    EXPECT_EQ(FindHelpFile(start.path(), program.path()), QString());
    QFile beside(program.filePath(name));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.close();
    EXPECT_EQ(FindHelpFile(start.path(), program.path()), program.filePath(name));
    QFile inStart(start.filePath(name));
    ASSERT_TRUE(inStart.open(QIODevice::WriteOnly));
    inStart.close();
    // Once the page exists in both folders, the start folder wins, and a trailing '/' on it makes
    // no difference.
    EXPECT_EQ(FindHelpFile(start.path() + QLatin1Char('/'), program.path()), start.filePath(name));
    QDir(start.path()).remove(name);
    QDir(start.path()).mkdir(name);   // a folder of that name is no page
    // A folder carrying the page's name is not taken as the page, and an empty program folder adds
    // nothing.
    EXPECT_EQ(FindHelpFile(start.path(), QString()), QString());
}

TEST(HelpFile, TheInstalledPageCoversWhatAUserNeeds)
{
    // TABRIX_SOURCE_DIR names the source tree. The page is read from the folder of files installed
    // beside the program.
    QFile page(QStringLiteral(TABRIX_SOURCE_DIR "/resources/beside/") + QString::fromLatin1(kHelpFileName));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    for (const char* section : {"shows", "list", "read", "report", "stop", "keys", "settings", "not"})
        EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\"").arg(QLatin1String(section)))) << section;
    EXPECT_FALSE(html.contains(QLatin1String("<script"), Qt::CaseInsensitive));
    EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral("(src|href)=\"(https?:)?//"))));
}

TEST_F(MainFrameTest, MessagesAreAnsweredAndStopSetsTheFlag)
{
    // Every frame message is answered with 1. Only WM_STOP_PROCESS sets the stop flag;
    // WM_HELP_LINK with argument 560 leaves it clear.
    CFrameMessage shown(WM_FRAME_SHOWN);
    QApplication::sendEvent(frame.get(), &shown);
    EXPECT_EQ(shown.result, 1);
    CFrameMessage help(WM_HELP_LINK, 560);
    QApplication::sendEvent(frame.get(), &help);
    EXPECT_EQ(help.result, 1);
    EXPECT_FALSE(frame->StopFlag());
    CFrameMessage stop(WM_STOP_PROCESS);
    QApplication::sendEvent(frame.get(), &stop);
    EXPECT_EQ(stop.result, 1);
    EXPECT_TRUE(frame->StopFlag());
}
