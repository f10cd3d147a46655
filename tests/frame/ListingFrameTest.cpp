// The listing road through the real frame on the offscreen platform.
#include "frame/FolderRequests.h"
#include "frame/FrameMessages.h"
#include "frame/MainFrame.h"
#include "frame/MessageRowReader.h"
#include "platform/MessageBox.h"
#include "support/Fixtures.h"
#include "support/PaintRecorder.h"
#include "support/WebWait.h"
#include "views/ListReportCtrl.h"
#include "views/DlgMailPreviewPane.h"
#include "views/PaneCaption.h"
#include "views/PreviewCardLayout.h"
#include "views/VantrelListView.h"
#include "views/VantrelMailPreviewView.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>

namespace {

void ListFolder(CMainFrame& frame, const QString& folder)
{
    // sendEvent runs the handler at once, and the whole walk has ended by the time it returns, so
    // callers may check rows right after; a result of 1 marks the message as handled.
    CFrameMessage message(WM_FOLDER_SELECTED, folder);
    QCoreApplication::sendEvent(&frame, &message);
    EXPECT_EQ(message.result, 1);
}

/// Runs `action` from inside the next pump of the running listing.
void DuringListing(QObject* context, std::function<void()> action)
{
    // Being queued, the action waits until the listing pumps events, so it must be posted before
    // ListFolder is called.
    QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

class ListingFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Forty files m00 to m39; the stop, close and second-folder tests check for fewer than 40
        // rows to prove their walk ended early.
        for (int i = 0; i < 40; ++i) {
            QFile f(dir.path() + QStringLiteral("/m%1.eml").arg(i, 2, 10, QLatin1Char('0')));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("From: a%1@x\r\nSubject: S%1\r\n\r\nbody\r\n").arg(i).toLatin1());
        }
        previous = SetMessageBoxes(&boxes);
        frame = std::make_unique<CMainFrame>();
        frame->State().recurse = false;
        frame->show();
    }
    void TearDown() override
    {
        frame.reset();
        SetMessageBoxes(previous);
    }
    CListReportCtrl* Report() const { return frame->ListView()->ReportCtrl(); }

    QTemporaryDir dir;
    // Every question is answered yes, and count records how many were asked.
    CScriptedMessageBoxes boxes{IDYES};
    IMessageBoxes* previous = nullptr;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(ListingFrame, ListsAFixtureFolderWithItsCaption)
{
    REQUIRE_SHARED_FIXTURES();
    const QString folder = testsupport::FixturesDir() + QStringLiteral("/eml/attachment_emails");
    // Only top-level *.eml files are counted, matching recurse = false from SetUp.
    const int files = static_cast<int>(QDir(folder).entryList({QStringLiteral("*.eml")}, QDir::Files).size());
    ListFolder(*frame, folder);
    ASSERT_EQ(Report()->GetRowCount(), files);
    EXPECT_EQ(frame->State().rowCount, files);
    // The caption reads "name (N )", the same form FormatCaptionCount gives.
    EXPECT_EQ(frame->ListView()->Caption()->Text(), QStringLiteral("attachment_emails (%1 )").arg(files));
    EXPECT_FALSE(frame->ListView()->StopAction()->isEnabled());
    EXPECT_TRUE(frame->ListView()->ReportAction()->isEnabled());
    const CReportRow* first = Report()->GetRow(0);
    EXPECT_TRUE(QFile::exists(first->Cell(kColMessageId).text)) << "the hidden cell opens the real file";
    EXPECT_EQ(first->Cell(kColFolder).text, folder);
    EXPECT_FALSE(CFolderRequests::IsListing());
}

TEST_F(ListingFrame, ListThenSelectShowsTheMessageUnderItsCard)
{
    REQUIRE_SHARED_FIXTURES();
    const QString folder = testsupport::FixturesDir() + QStringLiteral("/eml/attachment_emails");
    ListFolder(*frame, folder);
    CVantrelMailPreviewView* preview = frame->MailPreviewView();
    EXPECT_EQ(preview->ItemKind(), -1) << "the listing empties the card";
    EXPECT_TRUE(preview->From().isEmpty());
    EXPECT_TRUE(preview->GetPreviewPane()->RichEdit()->isVisibleTo(preview->GetPreviewPane()));

    int row = -1;
    // The row is found by its hidden path cell, since the test does not assume any row order.
    for (int i = 0; i < Report()->GetRowCount() && row < 0; ++i) {
        if (Report()->GetRow(i)->Cell(kColMessageId).text.endsWith(QStringLiteral("/attachment_pdf.eml")))
            row = i;
    }
    ASSERT_GE(row, 0);
    const CReportRow* r = Report()->GetRow(row);
    Report()->SetCurrentRow(row);
    // The message is read away from the window; the card shows what the row holds at once.
    EXPECT_EQ(preview->From(), r->Cell(kColFrom).text);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !frame->PreviewPending(); }, 20000));
    EXPECT_EQ(preview->Subject(), r->Cell(kColSubject).text);
    EXPECT_EQ(preview->Date(), r->Cell(kColDate).text);
    EXPECT_EQ(preview->To(), r->Cell(kColTo).text);
    EXPECT_TRUE(preview->AttachmentsLayout());
    EXPECT_FALSE(preview->FullPaneLayout());
    // Paths are compared in lower case, so only the case of the path may differ.
    EXPECT_EQ(preview->GetPreviewPane()->NavigatedPath().toLower(), (folder + QStringLiteral("/attachment_pdf.eml")).toLower());
}

// In a small window the list gives way: the preview keeps the height its card needs, each line of
// the card is whole, and no child of the pane lies over one.
TEST_F(ListingFrame, ASmallWindowKeepsTheCardWhole)
{
    // A window of 800x500 leaves too little height for both the list and a full card.
    frame->resize(800, 500);
    ListFolder(*frame, dir.path());
    Report()->SetCurrentRow(0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !frame->PreviewPending(); }, 20000));
    QCoreApplication::processEvents();
    CVantrelMailPreviewView* preview = frame->MailPreviewView();
    ASSERT_EQ(preview->ItemKind(), previewcard::kKindMail);
    EXPECT_GE(preview->height(), previewcard::kMinUsableHeight);
    EXPECT_GT(frame->ListView()->height(), 0) << "the list still shows";

    const previewcard::CardFields fields{preview->Subject(), preview->From(), preview->To(), preview->Date()};
    const previewcard::CardPlan plan = previewcard::PlanCard(preview->width(), preview->height(), preview->ItemKind(),
                                                             preview->AttachmentsLayout(), fields);
    // A plan at 2000 pixels high is the reference: a line whose rect equals its reference was not
    // squeezed.
    const previewcard::CardPlan tall = previewcard::PlanCard(preview->width(), 2000, preview->ItemKind(),
                                                             preview->AttachmentsLayout(), fields);
    ASSERT_EQ(plan.texts.size(), tall.texts.size());
    const QList<QWidget*> children = preview->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (qsizetype i = 0; i < plan.texts.size(); ++i) {
        const previewcard::CardText& t = plan.texts[i];
        SCOPED_TRACE(t.text.toStdString());
        EXPECT_EQ(t.rect, tall.texts[i].rect) << "the line is whole";
        for (const QRect& strip : plan.strips)
            EXPECT_FALSE(strip.intersects(t.rect));
        for (const QWidget* child : children) {
            if (child->isVisible() && !child->geometry().isEmpty()) {
                EXPECT_FALSE(child->geometry().intersects(t.rect)) << child->objectName().toStdString();
            }
        }
    }
    // The To line is painted on the white card: its label in grey, the rest of its line white.
    const QImage shot = preview->grab().toImage();
    int ink = 0;
    // The band y 60 to 75 is taken as the To line and x 21 to 50 as its label; more than 20
    // non-white pixels means the label was painted.
    for (int y = 60; y < 76; ++y)
        for (int x = 21; x < 51; ++x)
            ink += QColor(shot.pixel(x, y)) != QColor(Qt::white);
    EXPECT_GT(ink, 20);
    for (int y = 60; y < 76; ++y)
        for (int x = 51; x < preview->width() - 21; ++x)
            ASSERT_EQ(QColor(shot.pixel(x, y)), QColor(Qt::white)) << x << "," << y;
}

// After a message was shown, a new listing empties the card: no label stands without its value and
// the empty text area shows no scroll bars.
TEST_F(ListingFrame, ANewListingShowsTheEmptyCardClean)
{
    frame->resize(1200, 900);
    ListFolder(*frame, dir.path());
    Report()->SetCurrentRow(0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !frame->PreviewPending(); }, 20000));
    CVantrelMailPreviewView* preview = frame->MailPreviewView();
    ASSERT_FALSE(preview->FullPaneLayout());

    // Listing an empty folder is what resets the card after a message was shown.
    QTemporaryDir other;
    ListFolder(*frame, other.path());
    QCoreApplication::processEvents();
    EXPECT_EQ(preview->ItemKind(), previewcard::kKindNone);
    QTextEdit* text = preview->GetPreviewPane()->RichEdit();
    ASSERT_TRUE(text->isVisible());
    EXPECT_FALSE(text->verticalScrollBar()->isVisible());
    EXPECT_FALSE(text->horizontalScrollBar()->isVisible());
    // Inside its frame the card is white but for the separator and the empty text area.
    const QImage shot = preview->grab().toImage();
    const QRect host = preview->GetPreviewPane()->geometry();
    // The separator row comes from the same plan with empty fields; it and the pane's rect are the
    // only places allowed to be non-white, and 8 pixels are left out at each edge.
    const int separator = previewcard::PlanCard(preview->width(), preview->height(), preview->ItemKind(),
                                                preview->AttachmentsLayout(), {}).separator.y1();
    for (int y = 8; y < preview->height() - 8; ++y) {
        for (int x = 8; x < preview->width() - 8; ++x) {
            if (y != separator && !host.contains(x, y)) {
                ASSERT_EQ(QColor(shot.pixel(x, y)), QColor(Qt::white)) << x << "," << y;
            }
        }
    }
}

TEST_F(ListingFrame, StartPageMessageLaysTheCompletionPageOverThePane)
{
    // Disabled first, so the check below proves the start-page message enables it again.
    frame->ListView()->ReportCtrl()->setEnabled(false);
    CFrameMessage message(WM_SHOW_START_PAGE);
    QCoreApplication::sendEvent(frame.get(), &message);
    EXPECT_EQ(message.result, 1);
    EXPECT_TRUE(frame->ListView()->ReportCtrl()->isEnabled());
    EXPECT_TRUE(frame->MailPreviewView()->FullPaneLayout());
    EXPECT_TRUE(frame->MailPreviewView()->GetPreviewPane()->NavigatedPath().endsWith(QStringLiteral("completed.html")));
}

TEST_F(ListingFrame, EmptyFolderShowsTheNameWithoutCount)
{
    QTemporaryDir empty;
    ListFolder(*frame, empty.path());
    // With no rows the caption is the bare folder name and the report action stays disabled.
    EXPECT_EQ(frame->ListView()->Caption()->Text(), QDir(empty.path()).dirName());
    EXPECT_FALSE(frame->ListView()->ReportAction()->isEnabled());
}

TEST_F(ListingFrame, StopIsEnabledDuringTheWalkAndStopsIt)
{
    bool enabledDuring = false;
    // This runs on the walk's first pump: it records whether Stop is enabled and then triggers it.
    DuringListing(frame.get(), [&] {
        enabledDuring = frame->ListView()->StopAction()->isEnabled();
        frame->ListView()->StopAction()->trigger();
    });
    ListFolder(*frame, dir.path());
    EXPECT_TRUE(enabledDuring);
    // Fewer than 40 rows proves the walk stopped early; the stop flag must not linger into the
    // next listing.
    EXPECT_LT(Report()->GetRowCount(), 40);
    EXPECT_FALSE(frame->StopFlag()) << "cleared when the listing ends";
    EXPECT_FALSE(frame->ListView()->StopAction()->isEnabled());
}

TEST_F(ListingFrame, CloseDuringAListingClosesAfterItWithoutASecondQuestion)
{
    int rowsWhenAsked = -1;
    DuringListing(frame.get(), [&] {
        rowsWhenAsked = Report()->GetRowCount();
        // The scripted box answers yes, but the walk is still running, so the close is only
        // deferred and the window stays shown.
        frame->close();
        EXPECT_TRUE(frame->isVisible()) << "never destroyed while the walk is on the stack";
    });
    ListFolder(*frame, dir.path());
    // One question in all: the deferred close after the walk does not ask again.
    EXPECT_EQ(boxes.count, 1);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_LT(Report()->GetRowCount(), 40);
    EXPECT_GE(rowsWhenAsked, 0);
}

TEST_F(ListingFrame, TheListGrowsOnScreenDuringAWalkAndShowsEveryRowAfterIt)
{
    // Enough files that the walk drains the queue again once rows are listed.
    QTemporaryDir many;
    ASSERT_TRUE(many.isValid());
    // 600 files at 1 ms each keep the walk running for at least 600 ms.
    constexpr int kFiles = 600;
    for (int i = 0; i < kFiles; ++i) {
        QFile f(many.path() + QStringLiteral("/m%1.eml").arg(i, 3, 10, QLatin1Char('0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("From: a%1@x\r\nSubject: S%1\r\n\r\nbody\r\n").arg(i).toLatin1());
    }
    // Events left over from creating the frame are handled before the recorder starts, so they are
    // not counted as paints of the walk.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // Files read this slowly keep the walk going for many drains, however quick the machine.
    frame->SetRowReader([](const QString& path) {
        QThread::msleep(1);
        return ReadMessageRowFields(path);
    });
    testsupport::RowPaintRecorder recorder(Report());
    QList<testsupport::RowPaintRecorder::Paint> duringWalk;
    // Answered at every drain of the walk; once rows are listed it holds the window a while, so the
    // next drain is due to show the rows.
    int rowsWhenHeld = -1;
    // The probe posts itself again at every drain while the listing runs, and stops once it ends.
    // The first time rows exist it holds the window 130 ms, longer than the repaint interval, so
    // the next drain is due to repaint.
    std::function<void()> probe = [&] {
        if (!CFolderRequests::IsListing())
            return;
        if (rowsWhenHeld < 0 && Report()->GetRowCount() > 0) {
            rowsWhenHeld = Report()->GetRowCount();
            QThread::msleep(130);
        }
        DuringListing(frame.get(), probe);
    };
    DuringListing(frame.get(), probe);
    ListFolder(*frame, many.path());
    duringWalk = recorder.paints;
    ASSERT_EQ(Report()->GetRowCount(), kFiles);
    ASSERT_GT(rowsWhenHeld, 0) << "the walk never drained the queue once rows were listed";

    ASSERT_GE(duringWalk.size(), 2);
    EXPECT_EQ(duringWalk.first().rows, 0) << "the emptied list is shown when the walk starts";
    bool grew = false;
    for (int i = 1; i < duringWalk.size(); ++i) {
        grew = grew || (duringWalk[i].rows > 0 && duringWalk[i].rows < kFiles);
        // Consecutive paints during the walk must be at least 100 ms apart.
        EXPECT_GE(duringWalk[i].atMs - duringWalk[i - 1].atMs, 100)
            << "the rows area repaints at most every ~120 ms during the walk (paint " << i << ")";
    }
    EXPECT_TRUE(grew) << "the user sees the list grow";

    // After the walk, pumping events lets the final repaint happen, and that paint must show all
    // 600 rows.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ASSERT_GT(recorder.paints.size(), duringWalk.size()) << "the list repaints once the walk has ended";
    EXPECT_EQ(recorder.paints.last().rows, kFiles);
}

// A listing into a sorted list: rows reach it over many batches and every row stands in the order
// (newest first by Date; Subject without regard to case), equal keys in the order the walk met them.
TEST_F(ListingFrame, ASortedListingKeepsTheOrderOverEveryBatch)
{
    QTemporaryDir many;
    ASSERT_TRUE(many.isValid());
    constexpr int kFiles = 300;
    const QDateTime base(QDate(2022, 3, 1), QTime(9, 0), Qt::UTC);
    QStringList names;
    QList<qint64> minutes;
    QStringList subjects;
    for (int i = 0; i < kFiles; ++i) {
        names << QStringLiteral("m%1.eml").arg(i, 3, 10, QLatin1Char('0'));
        // i*37 % 100 gives 0, 37, 74, 11, and so on; because 37 and 100 share no factor, each of 0
        // to 99 appears exactly three times in 300 files.
        minutes << i * 37 % 100; // each moment three times, out of name order
        // Case alternates between TOPIC and topic, so only a case-blind compare puts equal
        // subjects together.
        subjects << (i % 2 ? QStringLiteral("topic %1") : QStringLiteral("TOPIC %1")).arg(i * 7 % 50);
        QFile f(many.path() + QLatin1Char('/') + names.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("From: a@x\r\nSubject: " + subjects.last() + "\r\nDate: "
                 + base.addSecs(minutes.last() * 60).toString(Qt::RFC2822Date) + "\r\n\r\nbody\r\n").toLatin1());
    }
    // Files read this slowly reach the list over many drains of the walk.
    frame->SetRowReader([](const QString& path) {
        QThread::msleep(1);
        return ReadMessageRowFields(path);
    });
    // Two clicks on Date give newest first, matching the greater-minutes comparator; one click on
    // Subject gives ascending order.
    const struct {
        int column;
        int clicks;
        std::function<bool(int, int)> before;
    } cases[] = {
        {kColDate, 2, [&](int a, int b) { return minutes[a] > minutes[b]; }},
        {kColSubject, 1, [&](int a, int b) { return subjects[a].compare(subjects[b], Qt::CaseInsensitive) < 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        for (int click = 0; click < c.clicks; ++click)
            Report()->OnHeaderClicked(c.column);
        QList<int> expected(kFiles);
        std::iota(expected.begin(), expected.end(), 0);
        // stable_sort keeps equal keys in index order, which is name order, so the expected list
        // assumes the walk meets the files by name.
        std::stable_sort(expected.begin(), expected.end(), c.before);
        // Counting rowsInserted shows the batching: more than one batch, but fewer than 150 for
        // 300 rows.
        int insertions = 0;
        const QMetaObject::Connection counted =
            QObject::connect(Report()->model(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
        ListFolder(*frame, many.path());
        QObject::disconnect(counted);
        ASSERT_EQ(Report()->GetRowCount(), kFiles);
        for (int row = 0; row < kFiles; ++row)
            ASSERT_EQ(QFileInfo(Report()->GetRow(row)->Cell(kColMessageId).text).fileName(), names[expected[row]])
                << "row " << row;
        EXPECT_GT(insertions, 1) << "the rows came over several batches";
        EXPECT_LT(insertions, kFiles / 2) << "rows join the list a batch at a time, not one by one";
    }
}

TEST_F(ListingFrame, AnotherFolderDuringAListingIsListedAfterIt)
{
    REQUIRE_SHARED_FIXTURES();
    const QString other = testsupport::FixturesDir() + QStringLiteral("/eml/plain_emails");
    DuringListing(frame.get(), [&] {
        // Posted, not sent, so this second request waits in the queue while the first walk is
        // still running.
        QCoreApplication::postEvent(frame.get(), new CFrameMessage(WM_FOLDER_SELECTED, other));
    });
    ListFolder(*frame, dir.path());
    EXPECT_LT(Report()->GetRowCount(), 40);
    // Delivering the queued request makes the frame list the second folder now that the first walk
    // has returned.
    QCoreApplication::sendPostedEvents(frame.get());
    EXPECT_EQ(frame->ListView()->CaptionText(), QStringLiteral("plain_emails"));
    EXPECT_EQ(Report()->GetRowCount(),
              QDir(other).entryList({QStringLiteral("*.eml")}, QDir::Files).size());
}

} // namespace
