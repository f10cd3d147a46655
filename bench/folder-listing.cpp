// Lists a folder of 10,000 generated messages through the real frame; the reference only reads the
// same files' bytes. Also lists a folder of hostile files and previews each of them, and prints the
// longest wait of a posted event meanwhile; then lists 20,000 messages of scattered dates with the list
// sorted by Date, descending, against the same listing unsorted. Runs on the offscreen platform, then again on a virtual X
// display (Xvfb, through xvfb-run) in a child process of itself; the offscreen ratio is the last line.
#include "LatencyProbe.h"
#include "controls/WebBrowser2.h"
#include "frame/FrameMessages.h"
#include "frame/MainFrame.h"
#include "platform/FileNames.h"
#include "support/HostileFolder.h"
#include "views/DlgMailPreviewPane.h"
#include "views/ListReportCtrl.h"
#include "views/VantrelListView.h"
#include "views/VantrelMailPreviewView.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <functional>

namespace {
// TABRIX_BENCH_MESSAGES overrides the count for quick runs.
const int kMessages = qEnvironmentVariableIsSet("TABRIX_BENCH_MESSAGES") ? qEnvironmentVariableIntValue("TABRIX_BENCH_MESSAGES") : 10000;
const char kDisplayRun[] = "--display-run";
// Each side is timed this many times and its best time kept: the machine may be busy with other work.
constexpr int kRuns = 3;
constexpr int kSortedRuns = 5;

/// Writes `count` messages; with `scatterDates` each gets its own date, in no order the names have.
void WriteMessages(const QString& folder, int count = kMessages, bool scatterDates = false)
{
    const QDateTime base(QDate(2023, 3, 14), QTime(12, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        QFile f(folder + QStringLiteral("/msg%1.eml").arg(i, 5, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly))
            continue;
        QByteArray m = "From: Sender " + QByteArray::number(i) + " <sender" + QByteArray::number(i) +
                       "@example.com>\r\nTo: Reader <reader@example.com>\r\nSubject: Report number " +
                       QByteArray::number(i) + "\r\nDate: "
                       + (scatterDates ? base.addSecs(qint64(i) * 7919 % count * 60).toString(Qt::RFC2822Date).toLatin1()
                                       : QByteArrayLiteral("Tue, 14 Mar 2023 12:00:00 +0000"))
                       + "\r\nMIME-Version: 1.0\r\n";
        if (i % 10 == 0) {
            m += "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                 "Hello there.\r\n--b\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n"
                 "Content-Disposition: attachment; filename=\"a.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                 "JVBERi0xLjQKJcfsj6IKNSAwIG9iago8PC9MZW5ndGggNiAwIFI+PgpzdHJlYW0K\r\n--b--\r\n";
        } else {
            m += "Content-Type: text/plain; charset=us-ascii\r\n\r\n";
            for (int line = 0; line < 20; ++line)
                m += "The quick brown fox jumps over the lazy dog, line " + QByteArray::number(line) + ".\r\n";
        }
        f.write(m);
    }
}

double ReadBytesOnly(const QString& folder)
{
    QElapsedTimer t;
    t.start();
    qint64 total = 0;
    for (QDirIterator it(folder, QDir::Files); it.hasNext();) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            total += f.readAll().size();
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    if (total == 0)
        std::fprintf(stderr, "reference read nothing\n");
    return seconds;
}

bool WaitFor(const std::function<bool()>& done, int ms = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            QThread::usleep(500);
    }
    return done();
}

void List(CMainFrame& frame, const QString& folder)
{
    CFrameMessage message(WM_FOLDER_SELECTED, folder);
    QCoreApplication::sendEvent(&frame, &message);
}

/// Lists the hostile folder and previews each of its rows, printing the longest waits of a posted event.
void MeasureHostile(CMainFrame& frame, const QString& platform)
{
    testsupport::ByteNamedTempDir dir;
    const QString folder = dir.path();
    if (testsupport::MakeHostileFolder(folder).isEmpty()) {
        std::printf("hostile folder could not be made\n");
        return;
    }
    bench::LatencyProbe probe;
    QElapsedTimer t;
    frame.State().recurse = true;
    probe.Start();
    t.start();
    List(frame, folder);
    probe.Stop();
    CListReportCtrl* report = frame.ListView()->ReportCtrl();
    std::printf("hostile folder (%s): %d rows in %.2f s, longest wait of a posted event while listing=%lld ms\n",
                qPrintable(platform), report->GetRowCount(), t.nsecsElapsed() / 1e9,
                static_cast<long long>(probe.longestMs));

    CWebBrowser2* browser = frame.MailPreviewView()->GetPreviewPane()->Browser();
    QString waits;
    qint64 longest = 0;
    for (int row = 0; row < report->GetRowCount(); ++row) {
        const QString name = DisplayFileName(report->GetRow(row)->Cell(kColMessageId).text.mid(folder.size() + 1));
        probe.Start();
        t.restart();
        report->SetCurrentRow(row);
        WaitFor([&] { return !frame.PreviewPending() && !browser->Busy(); });
        probe.Stop();
        longest = qMax(longest, probe.longestMs);
        waits += QStringLiteral("%1%2 %3 ms (shown in %4 s)")
                     .arg(waits.isEmpty() ? QString() : QStringLiteral(", "), name)
                     .arg(probe.longestMs)
                     .arg(t.nsecsElapsed() / 1e9, 0, 'f', 2);
    }
    std::printf("hostile folder (%s): longest wait of a posted event while previewing=%lld ms: %s\n",
                qPrintable(platform), static_cast<long long>(longest), qPrintable(waits));
}

/// Lists 20,000 messages in a list sorted by Date, descending, and in an unsorted one (two frames,
/// their runs taken in turn so that a busy machine weighs on both alike; each the best of five), and
/// prints the longest wait of a posted event during the sorted listings and the ratio of the times.
void MeasureSorted(const QString& platform, bool named)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/dated");
    QDir().mkpath(folder);
    const int count = 2 * kMessages;
    WriteMessages(folder, count, true);
    ReadBytesOnly(folder);

    CMainFrame plain;
    CMainFrame sorted;
    for (CMainFrame* frame : {&plain, &sorted}) {
        frame->State().recurse = false;
        frame->State().tempFolder = dir.path() + QLatin1Char('/');
        frame->resize(1200, 800);
        frame->show();
        WaitFor([&] { return !frame->MailPreviewView()->GetPreviewPane()->Browser()->Busy(); }, 30000);
    }
    // As a user sorts: a click on the Date header, and another for newest first.
    CListReportCtrl* report = sorted.ListView()->ReportCtrl();
    report->OnHeaderClicked(kColDate);
    report->OnHeaderClicked(kColDate);

    struct Side {
        double seconds = 0;
        qint64 longestMs = 0;
    } sides[2];
    bench::LatencyProbe probe;
    for (int run = 0; run < kSortedRuns; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            const int side = (run + turn) % 2; // each side goes first every other run
            WaitFor([] { return false; }, 50);
            QElapsedTimer t;
            probe.Start();
            t.start();
            List(side ? sorted : plain, folder);
            const double seconds = t.nsecsElapsed() / 1e9;
            probe.Stop();
            sides[side].seconds = run == 0 ? seconds : qMin(sides[side].seconds, seconds);
            sides[side].longestMs = qMax(sides[side].longestMs, probe.longestMs);
        }
    }

    bool ordered = report->GetRowCount() == count;
    for (int row = 1; ordered && row < report->GetRowCount(); ++row)
        ordered = !(report->GetRow(row - 1)->date < report->GetRow(row)->date);
    std::printf("sorted listing (%s): rows=%d, sorted %.3f s, unsorted %.3f s, longest wait unsorted=%lld ms%s\n",
                qPrintable(platform), report->GetRowCount(), sides[1].seconds, sides[0].seconds,
                static_cast<long long>(sides[0].longestMs), ordered ? "" : ", ROWS OUT OF ORDER");
    std::printf("sorted listing%s: longest wait=%lld ms ratio=%.3f\n",
                named ? qPrintable(QStringLiteral(" (%1)").arg(platform)) : "",
                static_cast<long long>(sides[1].longestMs), sides[1].seconds / sides[0].seconds);
    std::fflush(stdout);
}

/// The listing of the generated folder and then of the hostile one; returns the ratio line.
QByteArray Measure(const QString& platform, const char* name)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/inbox");
    QDir().mkpath(folder);
    WriteMessages(folder);
    ReadBytesOnly(folder); // both runs find the files in the page cache
    double reference = ReadBytesOnly(folder);
    for (int run = 1; run < kRuns; ++run)
        reference = qMin(reference, ReadBytesOnly(folder));

    CMainFrame frame;
    frame.State().recurse = false;
    frame.State().tempFolder = dir.path() + QLatin1Char('/');
    frame.resize(1200, 800);
    frame.show();
    WaitFor([&] { return !frame.MailPreviewView()->GetPreviewPane()->Browser()->Busy(); }, 30000);

    bench::LatencyProbe probe;
    probe.Start();
    const long before = bench::ProcessKilobytes("VmRSS:");
    QElapsedTimer t;
    t.start();
    List(frame, folder);
    double ours = t.nsecsElapsed() / 1e9;
    const long after = bench::ProcessKilobytes("VmRSS:");
    for (int run = 1; run < kRuns; ++run) {
        // Between two listings the window is back in its own loop, as it is between a user's clicks.
        WaitFor([] { return false; }, 50);
        t.restart();
        List(frame, folder);
        ours = qMin(ours, t.nsecsElapsed() / 1e9);
    }
    probe.Stop();

    const int rows = frame.ListView()->ReportCtrl()->GetRowCount();
    std::printf("%s: rows=%d, longest wait of a posted event during %d listings=%lld ms\n", qPrintable(platform),
                rows, kRuns, static_cast<long long>(probe.longestMs));
    std::printf("%s: memory growth=%ld kB (%.2f kB per row)\n", qPrintable(platform), after - before,
                rows ? double(after - before) / rows : 0.0);
    if (rows != kMessages)
        std::printf("%s: expected %d rows\n", qPrintable(platform), kMessages);
    if (!qEnvironmentVariableIsSet("TABRIX_BENCH_NO_HOSTILE"))
        MeasureHostile(frame, platform);
    std::fflush(stdout);
    return QByteArray(name) + " ratio=" + QByteArray::number(ours / reference, 'f', 3) + " ours="
        + QByteArray::number(ours, 'f', 3) + " reference=" + QByteArray::number(reference, 'f', 3);
}

/// Runs this program again on a virtual X display and passes on what it prints.
void RunOnVirtualDisplay(const char* self)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) {
        std::printf("no virtual X display: xvfb-run is not installed\n");
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1600x1000x24 -nolisten tcp"),
                          QString::fromLocal8Bit(self), QLatin1String(kDisplayRun)});
    child.waitForFinished(-1);
    const QByteArray out = child.readAllStandardOutput();
    std::fputs(out.constData(), stdout);
    if (child.exitCode() != 0 || !out.contains("folder-listing-x11 ratio="))
        std::printf("the run on the virtual X display failed (exit %d)\n", child.exitCode());
}
} // namespace

int main(int argc, char** argv)
{
    const bool displayRun = argc > 1 && qstrcmp(argv[1], kDisplayRun) == 0;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    const QString platform = QGuiApplication::platformName();

    const bool sortedPass = !qEnvironmentVariableIsSet("TABRIX_BENCH_NO_SORTED");
    if (displayRun) {
        const QByteArray line = Measure(QStringLiteral("X display"), "folder-listing-x11");
        if (sortedPass)
            MeasureSorted(QStringLiteral("X display"), true);
        std::printf("%s\n", line.constData());
        return 0;
    }
    const QByteArray offscreen = Measure(platform, "folder-listing");
    if (sortedPass)
        MeasureSorted(platform, false);
    if (!qEnvironmentVariableIsSet("TABRIX_BENCH_NO_DISPLAY"))
        RunOnVirtualDisplay(argv[0]);
    std::printf("%s\n", offscreen.constData());
    return 0;
}
