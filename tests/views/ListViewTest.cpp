// The message list pane on the offscreen platform: layout, caption, commands, selection and report.
#include "frame/FrameMessages.h"
#include "platform/MessageBox.h"
#include "support/ScopedSmallDisk.h"
#include "support/ScriptedPageOpener.h"
#include "support/PaintRecorder.h"
#include "views/DetailGrid.h"
#include "views/ListReportCtrl.h"
#include "views/PaneCaption.h"
#include "views/VantrelListView.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

/// A main window stand-in that records the messages the pane sends it.
class RecordingWindow : public QWidget {
public:
    // One entry per WM_LIST_ITEM_SELECTED: wParam as an int, and lParam, which carries the row's
    // path. Each message is answered with result 1.
    QList<std::pair<int, QVariant>> itemMessages;
    // Counts WM_STOP_PROCESS events, which the Stop action sends.
    int stops = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == WM_LIST_ITEM_SELECTED) {
            auto* m = static_cast<CFrameMessage*>(e);
            itemMessages.append({m->wParam.toInt(), m->lParam});
            m->result = 1;
            return true;
        }
        if (e->type() == WM_STOP_PROCESS) {
            ++stops;
            return true;
        }
        return QWidget::event(e);
    }
};

// Replaces the folder prompt and the opening of the report, so tests pick the folder and see what
// would be opened. An empty folder means none was picked.
class TestListView : public CVantrelListView {
public:
    using CVantrelListView::CVantrelListView;
    QString folder;
    QStringList opened;
    bool desktopOpens = false; ///< hand the report on to the desktop's opener as the view does

protected:
    QString AskReportFolder() override { return folder; }
    // Records every path. With desktopOpens set, the view's own opening runs too, which the opener
    // tests need.
    void OpenReport(const QString& path) override
    {
        opened << path;
        if (desktopOpens)
            CVantrelListView::OpenReport(path);
    }
};

// The Message Id cell holds the path that the list passes on for the row. The date text names the
// path, so a passed-on header shows which row it came from.
CReportRow MailRow(const QString& path, const QString& from, const QString& subject)
{
    CReportRow r;
    r.Cell(kColIcon).image = kImageMail;
    r.Cell(kColFrom).text = from;
    r.Cell(kColSubject).text = subject;
    r.Cell(kColMessageId).text = path;
    r.Cell(kColDate).text = QStringLiteral("date of ") + path;
    return r;
}

class ListView : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(800, 400);
        view = new TestListView(&window);
        view->setGeometry(0, 0, 800, 400);
        window.show();
    }
    RecordingWindow window;
    TestListView* view = nullptr;
};

TEST_F(ListView, ColumnsOfTheReportControl)
{
    // Ten columns. The first three carry icons in the header, so their title is the tooltip, and a
    // width of 0 marks a hidden column.
    const QStringList titles{"Importance", "Icon", "Attachment", "From", "Subject", "Message Id",
                             "row position in msg table", "Date/Time", "To", "Folder"};
    const int widths[] = {20, 20, 20, 150, 200, 0, 0, 200, 100, 200};
    CListReportCtrl* report = view->ReportCtrl();
    ASSERT_EQ(report->model()->columnCount(), 10);
    for (int i = 0; i < 10; ++i) {
        const QString shown = report->model()->headerData(i, Qt::Horizontal, i < 3 ? Qt::ToolTipRole : Qt::DisplayRole).toString();
        EXPECT_EQ(shown, titles[i]);
        EXPECT_EQ(report->isColumnHidden(i), widths[i] == 0) << i;
        if (widths[i]) {
            EXPECT_EQ(report->header()->sectionSize(i), widths[i]) << i;
        }
        // Only the three icon columns and the two hidden ones have a fixed width.
        EXPECT_EQ(report->header()->sectionResizeMode(i) == QHeaderView::Fixed, i < 3 || i == 5 || i == 6) << i;
    }
    EXPECT_FALSE(report->model()->headerData(2, Qt::Horizontal, Qt::DecorationRole).isNull());
    // The card grid is not visible in a fresh list view.
    EXPECT_FALSE(view->DetailGrid()->isVisible());
}

// Sorting uses date. The date text is only shown, so it may be empty or disagree with the number.
CReportRow DatedRow(const QString& path, const QString& dateText, double date)
{
    CReportRow r = MailRow(path, path, path);
    r.Cell(kColDate).text = dateText;
    r.date = date;
    return r;
}

QStringList Paths(const CListReportCtrl* report)
{
    QStringList paths;
    for (int i = 0; i < report->GetRowCount(); ++i)
        paths << report->GetRow(i)->Cell(kColMessageId).text;
    return paths;
}

// A header click sorts as a list control does: dates by their moment (the text "Mon ..." would
// come before "Tue ..." whatever the day), a second click the other way; rows keep their identity.
TEST_F(ListView, HeaderClickSortsDatesByTimeAndAgainReverses)
{
    CListReportCtrl* report = view->ReportCtrl();
    // The numbers order the rows: /c is earliest, then /b, then /a. /none has no moment, so it
    // sorts first ascending and last descending.
    report->AddRow(DatedRow(QStringLiteral("/b"), QStringLiteral("Tue Mar  1 10:00:00 2022"), 44621.4));
    report->AddRow(DatedRow(QStringLiteral("/none"), QString(), std::numeric_limits<double>::quiet_NaN()));
    report->AddRow(DatedRow(QStringLiteral("/a"), QStringLiteral("Mon Mar  7 10:00:00 2022"), 44627.4));
    report->AddRow(DatedRow(QStringLiteral("/c"), QStringLiteral("Wed Jan  5 10:00:00 2000"), 36530.4));
    // Row 2 is /a, and its id must follow it through the sort.
    report->SetCurrentRow(2);
    const quint64 current = report->GetCurrentRow()->id;

    // Emitting sectionClicked does what a click on the Date/Time header does.
    report->header()->sectionClicked(kColDate);
    EXPECT_EQ(Paths(report), (QStringList{"/none", "/c", "/b", "/a"}));
    EXPECT_EQ(report->GetCurrentRow()->id, current) << "the selected row stays selected";
    report->header()->sectionClicked(kColDate);
    EXPECT_EQ(Paths(report), (QStringList{"/a", "/b", "/c", "/none"}));
    // A row added to a sorted list takes its place in the order.
    report->AddRow(DatedRow(QStringLiteral("/d"), QStringLiteral("Wed Mar  2 10:00:00 2022"), 44622.4));
    EXPECT_EQ(Paths(report), (QStringList{"/a", "/d", "/b", "/c", "/none"}));

    // Text sorts without regard to case; equal texts keep their order.
    report->RemoveAll();
    // "Alice" comes before "alice" because it was added first and equal texts keep their order.
    for (const char* from : {"bob", "Alice", "carol", "alice"}) {
        CReportRow r = MailRow(QStringLiteral("/") + QLatin1String(from), QString::fromLatin1(from), {});
        report->AddRow(r);
    }
    report->header()->sectionClicked(kColFrom);
    EXPECT_EQ(Paths(report), (QStringList{"/Alice", "/alice", "/bob", "/carol"}));
}

// Rows that reach a sorted list in batches, as a listing adds them, join it where the order puts
// them, each batch in one insertion; equal keys keep the order they came in; the current row and the
// selection stay on their rows and nothing is passed on again.
TEST_F(ListView, BatchesJoinASortedListInOrder)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int column;
        Qt::SortOrder order;
        QStringList expected;
    } cases[] = {
        // Dates: a, b, c share a moment; rows without one go last when newest is first.
        {kColDate, Qt::DescendingOrder, {"/e", "/a", "/b", "/c", "/h", "/d", "/f", "/i", "/g"}},
        // From, without regard to case: "Al" and "AL", "ann" and "Ann" keep the order they came in.
        {kColFrom, Qt::AscendingOrder, {"/i", "/d", "/h", "/b", "/f", "/a", "/e", "/c", "/g"}},
    };
    const struct {
        const char* path;
        const char* from;
        double date;
    } arrivals[] = {{"/a", "carl", 44630.5}, {"/b", "ann", 44630.5}, {"/c", "dora", 44630.5},
                    {"/d", "Al", 44620.0}, {"/e", "carl", 44700.0}, {"/f", "Ann", 36530.0},
                    {"/g", "ed", nan}, {"/h", "AL", 44625.0}, {"/i", "", 36000.0}};
    // Nine arrivals, in batches of three, four and two.
    const int batches[] = {3, 4, 2};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        CListReportCtrl* report = view->ReportCtrl();
        report->RemoveAll();
        // The list is sorted before any row arrives, so each batch has to be merged into the
        // order.
        report->Model()->sort(c.column, c.order);
        int insertions = 0;
        // Counts rowsInserted; AddRows must raise it once per batch, three times in all.
        const QMetaObject::Connection counted =
            QObject::connect(report->model(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
        size_t next = 0;
        quint64 selected = 0;
        qsizetype messages = 0;
        for (int size : batches) {
            std::vector<CReportRow> batch;
            for (int i = 0; i < size; ++i, ++next) {
                const auto& a = arrivals[next];
                // Rows without a moment get an empty date text.
                CReportRow row = DatedRow(QLatin1String(a.path), std::isnan(a.date) ? QString() : QString::number(a.date), a.date);
                row.Cell(kColFrom).text = QLatin1String(a.from);
                batch.push_back(row);
            }
            report->AddRows(std::move(batch));
            // After the first batch the last row is made current. Its id and the message count are
            // kept, to check that later batches neither move it nor pass it on again.
            if (!selected) {
                report->SetCurrentRow(report->GetRowCount() - 1);
                selected = report->GetCurrentRow()->id;
                messages = window.itemMessages.size();
            }
        }
        QObject::disconnect(counted);
        EXPECT_EQ(Paths(report), c.expected);
        EXPECT_EQ(insertions, 3) << "one insertion for each batch";
        ASSERT_NE(report->GetCurrentRow(), nullptr);
        EXPECT_EQ(report->GetCurrentRow()->id, selected) << "the current row stays on its row";
        // The selection follows the current row to its new position.
        EXPECT_EQ(report->selectionModel()->selectedRows().value(0).row(), report->currentIndex().row());
        EXPECT_EQ(window.itemMessages.size(), messages) << "the same row is not passed on again";
    }
}

TEST(ListColumns, WidthsFillTheListAndNeverShrink)
{
    const int defaults[] = {20, 20, 20, 150, 200, 0, 0, 200, 100, 200};
    for (int available : {0, 500, 910, 911, 1385, 2600}) {
        // The defaults add up to 910. Below that, the widths stay at their defaults; above it, the
        // extra goes to the unlocked columns so the total matches available.
        const std::array<int, kListColumnCount> w = FitListColumnWidths(available);
        int total = 0;
        for (int i = 0; i < kListColumnCount; ++i) {
            total += w[size_t(i)];
            EXPECT_GE(w[size_t(i)], defaults[i]) << available << " " << i;
            if (i < 3 || i == 5 || i == 6) {
                EXPECT_EQ(w[size_t(i)], defaults[i]) << "locked columns keep their width";
            }
        }
        EXPECT_EQ(total, std::max(available, 910)) << available;
    }
    const std::array<int, kListColumnCount> wide = FitListColumnWidths(1820);
    // At 1820 the 910 extra pixels are shared by the defaults' ratio, so Subject (200) stays at
    // twice To (100).
    EXPECT_EQ(wide[kColSubject], 2 * wide[kColTo]) << "the columns grow in proportion";
}

TEST_F(ListView, ColumnsFillAWideListUntilTheUserSizesOne)
{
    window.resize(1400, 400);
    view->setGeometry(0, 0, 1400, 400);
    CListReportCtrl* report = view->ReportCtrl();
    QCoreApplication::processEvents();
    // In a wide list the columns fill the viewport exactly.
    EXPECT_EQ(report->header()->length(), report->viewport()->width());
    report->header()->resizeSection(kColSubject, 90);   // as a drag of the divider does
    view->setGeometry(0, 0, 1300, 400);
    QCoreApplication::processEvents();
    // Once a column is sized by hand, a narrower view leaves that column as it is.
    EXPECT_EQ(report->header()->sectionSize(kColSubject), 90);
}

TEST_F(ListView, BusyStateMovesTheCaptionAndEnablesStop)
{
    EXPECT_FALSE(view->StopAction()->isEnabled());
    EXPECT_FALSE(view->ReportAction()->isEnabled());
    // The tool bar takes the first 75 pixels of the 21-pixel top strip and the caption takes the
    // rest. While idle, the busy animation has no size.
    EXPECT_EQ(view->ListToolBar()->geometry(), QRect(0, 0, 75, 21));
    EXPECT_EQ(view->Caption()->geometry(), QRect(75, 0, 725, 21));
    EXPECT_EQ(view->BusyAnimation()->size(), QSize(0, 0));

    view->SetBusy(true);
    EXPECT_TRUE(view->StopAction()->isEnabled()) << "enabled at once, without waiting for idle time";
    // When busy, a 19 by 19 animation sits after the tool bar. The caption moves right by 19 and
    // loses as much width, from 725 to 706, while the list below keeps its place.
    EXPECT_EQ(view->BusyAnimation()->geometry(), QRect(75, 0, 19, 19));
    EXPECT_EQ(view->Caption()->geometry(), QRect(94, 0, 706, 21));
    EXPECT_EQ(view->ReportCtrl()->geometry(), QRect(0, 21, 800, 379));

    view->StopAction()->trigger();
    // The stop message is delivered before trigger returns.
    EXPECT_EQ(window.stops, 1);
    view->SetBusy(false);
    EXPECT_FALSE(view->StopAction()->isEnabled());
    EXPECT_EQ(view->Caption()->geometry(), QRect(75, 0, 725, 21));
}

TEST_F(ListView, CaptionCountsRowsAndEnablesTheReport)
{
    view->SetCaption(QStringLiteral("Inbox"), QIcon(), false, 0);
    // UpdateCaptionCount returns the row count. With no rows, the caption is the bare name and the
    // report command is off.
    EXPECT_EQ(view->UpdateCaptionCount(QIcon()), 0);
    EXPECT_EQ(view->Caption()->Text(), QStringLiteral("Inbox"));
    EXPECT_FALSE(view->ReportAction()->isEnabled());
    for (int i = 0; i < 12; ++i)
        view->ReportCtrl()->AddRow(MailRow(QStringLiteral("/m/%1.eml").arg(i), {}, {}));
    EXPECT_EQ(view->UpdateCaptionCount(QIcon()), 12);
    // With rows, the count follows the name as "(12 )", space included, and the report command is
    // on.
    EXPECT_EQ(view->Caption()->Text(), QStringLiteral("Inbox (12 )"));
    EXPECT_TRUE(view->ReportAction()->isEnabled());
    view->SetCaption(QStringLiteral("Next"), QIcon(), false, 0);
    // A new caption empties the list and turns the report command off again.
    EXPECT_EQ(view->RowCount(), 0);
    EXPECT_FALSE(view->ReportAction()->isEnabled());
}

TEST_F(ListView, HeldRowPaintsWaitForARequestOrTheRelease)
{
    CListReportCtrl* report = view->ReportCtrl();
    // Three rounds of events let queued updates, and the paints they cause, land.
    auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    settle();
    testsupport::RowPaintRecorder recorder(report);
    report->AddRow(MailRow(QStringLiteral("/m/0.eml"), {}, {}));
    settle();
    // The last recorded paint saw one row.
    ASSERT_EQ(recorder.Rows().value(recorder.paints.size() - 1, -1), 1) << "an added row repaints the area";

    recorder.paints.clear();
    // While the hold is on, added rows are stored but no paint happens.
    report->HoldRowPaints(true);
    for (int i = 1; i < 5; ++i)
        report->AddRow(MailRow(QStringLiteral("/m/%1.eml").arg(i), {}, {}));
    settle();
    EXPECT_TRUE(recorder.paints.isEmpty()) << "held: added rows wait";
    EXPECT_EQ(report->GetRowCount(), 5) << "readers see every row while held";
    EXPECT_EQ(report->GetRow(4)->Cell(kColMessageId).text, QStringLiteral("/m/4.eml"));

    // PaintRowsNow paints once, right away, with the five rows, and the hold stays on.
    report->PaintRowsNow();
    EXPECT_EQ(recorder.Rows(), QList<int>{5}) << "painted at once, without the event loop";
    report->AddRow(MailRow(QStringLiteral("/m/5.eml"), {}, {}));
    settle();
    EXPECT_EQ(recorder.Rows(), QList<int>{5}) << "still held after the requested paint";

    // Releasing the hold repaints once with the six rows held back; after that, rows repaint as
    // they arrive.
    report->HoldRowPaints(false);
    settle();
    ASSERT_EQ(recorder.paints.size(), 2) << "the release repaints what was held back";
    EXPECT_EQ(recorder.paints.last().rows, 6);
    report->AddRow(MailRow(QStringLiteral("/m/6.eml"), {}, {}));
    settle();
    EXPECT_EQ(recorder.paints.last().rows, 7) << "rows repaint as they come again";
}

TEST_F(ListView, SelectionPassesANewRowOnOnce)
{
    std::vector<std::tuple<QString, QString, int, QString>> headers;
    // The handler gets the From, Subject, kind and date text of the row passed on. Tabs in From
    // and Subject reach it as spaces while the cells keep them, and the kind given for this mail
    // row is 0.
    view->SetItemHeaderHandler([&](const QString& f, const QString& s, int k, const QString& d) {
        headers.emplace_back(f, s, k, d);
    });
    CListReportCtrl* report = view->ReportCtrl();
    report->AddRow(MailRow(QStringLiteral("/Mail/a.eml"), QStringLiteral("Ann\tB"), QStringLiteral("Hi\tthere")));
    report->AddRow(MailRow(QStringLiteral("/Mail/B.eml"), QStringLiteral("Bob"), QStringLiteral("Yo")));

    report->SetCurrentRow(0);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0], std::make_tuple(QStringLiteral("Ann B"), QStringLiteral("Hi there"), 0,
                                          QStringLiteral("date of /Mail/a.eml")));
    // One WM_LIST_ITEM_SELECTED is sent for each new current row.
    ASSERT_EQ(window.itemMessages.size(), 1);
    EXPECT_EQ(window.itemMessages[0].second.toString(), QStringLiteral("/Mail/a.eml")) << "the real path";
    EXPECT_EQ(report->GetRow(0)->Cell(kColFrom).text, QStringLiteral("Ann\tB")) << "cells keep their tabs";

    // The view remembers the row it last passed on, so selecting the same row again sends nothing.
    view->OnItemChanged(); // the same row again
    EXPECT_EQ(window.itemMessages.size(), 1);
    report->SetCurrentRow(1);
    EXPECT_EQ(window.itemMessages.size(), 2);

    // After the list is emptied, the first row selected is always passed on.
    report->RemoveAll();
    EXPECT_EQ(report->GetCurrentRow(), nullptr);
    report->AddRow(MailRow(QStringLiteral("/Mail/a.eml"), {}, {}));
    report->SetCurrentRow(0);
    // Emptying the list forgets the remembered row, so the same path is passed on again.
    EXPECT_EQ(window.itemMessages.size(), 3);
}

TEST_F(ListView, ReportCommandWritesTheRowsAndOpensTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    view->ReportCtrl()->AddRow(MailRow(QStringLiteral("/m/a.eml"), QStringLiteral("Ann"), QStringLiteral("S")));
    // With folder empty, no report is written and nothing is opened.
    view->OnSaveListReport(); // nothing picked
    EXPECT_TRUE(view->opened.isEmpty());
    view->folder = dir.path() + QLatin1Char('/');
    view->OnSaveListReport();
    // The second save finds the first file, so it takes the (0) name; both files are opened.
    view->OnSaveListReport();
    ASSERT_EQ(view->opened.size(), 2);
    EXPECT_EQ(view->opened[1], view->folder + QStringLiteral("VantrelTabrixReport(0).html"));
    QFile f(view->opened[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The first file holds the row: number 1, Email, no attachment, and From Ann.
    EXPECT_TRUE(f.readAll().contains("<TR><TD>1</TD>\r\n<TD>Email</TD>\r\n<TD>&nbsp;</TD>\r\n<TD>Ann</TD>\r\n"));
}

// The written report goes to the desktop's opener without waiting for it; when no program opened it,
// a box names the file, so that it can be opened by hand, also once the list is gone.
TEST_F(ListView, ReportThatNoProgramOpenedIsNamedInABox)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    view->ReportCtrl()->AddRow(MailRow(QStringLiteral("/m/a.eml"), QStringLiteral("Ann"), QStringLiteral("S")));
    view->folder = dir.path() + QLatin1Char('/');
    view->desktopOpens = true;
    CScriptedMessageBoxes boxes;
    // SetMessageBoxes returns the boxes in use; they are restored at the end so later tests get
    // them back.
    IMessageBoxes* previous = SetMessageBoxes(&boxes);
    const struct
    {
        const char* what;
        bool answerLater;
        bool opened;
        bool listClosedFirst;
        int boxes;
    } cases[] = {
        {"a program opened it", false, true, false, 0},
        {"no program opened it", false, false, false, 1},
        {"told later that a program opened it", true, true, false, 0},
        {"told later that no program opened it", true, false, false, 1},
        {"told so after the list was closed", true, false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.count = 0;
        // The opener reports whether a program opened the file, either at once or, with
        // answerLater, only when AnswerKept is called.
        testsupport::ScriptedPageOpener opener(c.opened);
        opener.answerLater = c.answerLater;
        view->OnSaveListReport();
        ASSERT_EQ(opener.urls.size(), 1);
        const QString written = opener.urls[0].toLocalFile();
        // The file handed to the opener is the one the view recorded as opened, and it exists on
        // disk.
        EXPECT_EQ(written, view->opened.last());
        EXPECT_TRUE(QFileInfo(written).isFile());
        if (c.answerLater) {
            EXPECT_EQ(boxes.count, 0) << "nothing waits for the opener";
            // Deleting the view before the answer shows that the box still comes once the list is
            // gone.
            if (c.listClosedFirst) {
                delete view;
                view = nullptr;
            }
            opener.AnswerKept(c.opened);
        }
        EXPECT_EQ(boxes.count, c.boxes);
        if (c.boxes) {
            EXPECT_EQ(boxes.lastText, QStringLiteral("The report was saved, but no program could open it:\n") + written
                                          + QStringLiteral("\nOpen this file in a web browser to see it."));
        }
    }
    SetMessageBoxes(previous);
}

// A report that cannot be written whole is said to be so with the system's reason, and leaves
// nothing behind: no cut file, and nothing opened.
TEST_F(ListView, AReportThatCannotBeWrittenWholeIsSaidAndLeavesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString full = dir.filePath(QStringLiteral("full"));
    ASSERT_TRUE(QDir().mkpath(full));
    // Mounts a 16k file system on full; where that is not possible, the test is skipped.
    testsupport::ScopedSmallDisk disk(full, "16k");
    if (!disk.IsSet())
        GTEST_SKIP() << "no small file system can be mounted here";
    // Far more than the small disk holds.
    for (int i = 0; i < 400; ++i)
        view->ReportCtrl()->AddRow(MailRow(QStringLiteral("/m/%1.eml").arg(i), QStringLiteral("Ann"), QString(100, QLatin1Char('s'))));
    CScriptedMessageBoxes boxes;
    IMessageBoxes* previous = SetMessageBoxes(&boxes);
    const struct {
        QString folder;
        const char* reason;
    } cases[] = {
        {full + QLatin1Char('/'), "No space left on device"},
        {dir.filePath(QStringLiteral("missing/")), "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        boxes.count = 0;
        view->folder = c.folder;
        view->OnSaveListReport();
        // A failed write opens nothing.
        EXPECT_TRUE(view->opened.isEmpty());
        EXPECT_EQ(boxes.count, 1);
        // The box names the full path written and the system's reason, for both the full disk and
        // the missing folder.
        EXPECT_EQ(boxes.lastText, QStringLiteral("The report could not be saved:\nwriting %1VantrelTabrixReport.html failed: %2")
                                      .arg(c.folder, QLatin1String(c.reason)));
        // The folder is left without any entry, hidden and system ones included, so no cut file
        // remains.
        EXPECT_EQ(QDir(c.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());
    }
    SetMessageBoxes(previous);
}

TEST_F(ListView, CalendarToggleHalvesTheList)
{
    // The calendar takes half the width, so the 800-pixel list drops to 400; a second toggle gives
    // the width back.
    view->OnToggleCalendar();
    EXPECT_EQ(view->ReportCtrl()->width(), 400);
    EXPECT_TRUE(view->IsCalendar());
    view->OnToggleCalendar();
    EXPECT_EQ(view->ReportCtrl()->width(), 800);
}

} // namespace
