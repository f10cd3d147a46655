// The time from selecting a row to its page being shown, through the real frame, for a plain message,
// an HTML message with pictures, a 20 MB message and a 3 MB table; the reference is the web engine
// loading the same rendered page from a file. Then the time from selecting a small message right
// after the table to its page being shown, against the same right after a small message. Runs on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "LatencyProbe.h"
#include "controls/WebBrowser2.h"
#include "frame/FrameMessages.h"
#include "frame/MainFrame.h"
#include "mail/MessageRenderer.h"
#include "support/LongTable.h"
#include "support/TestPattern.h"
#include "views/DlgMailPreviewPane.h"
#include "views/ListReportCtrl.h"
#include "views/VantrelListView.h"
#include "views/VantrelMailPreviewView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

// Each side is timed this many times and its best time kept: the machine may be busy with other work.
constexpr int kRuns = 5;

QByteArray Header(const QByteArray& subject, const QByteArray& type)
{
    return "From: Sender <sender@example.com>\r\nTo: Reader <reader@example.com>\r\nSubject: " + subject
        + "\r\nDate: Tue, 14 Mar 2023 12:00:00 +0000\r\nMIME-Version: 1.0\r\nContent-Type: " + type + "\r\n\r\n";
}

QByteArray Paragraphs(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "Paragraph " + QByteArray::number(i) + ": the quick brown fox jumps over the lazy dog, again and "
                "again, until the line is long enough to wrap on an ordinary window.\r\n\r\n";
    return text;
}

QByteArray Base64Lines(const QByteArray& bytes)
{
    const QByteArray b64 = bytes.toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

QByteArray PlainMessage()
{
    return Header("A plain message", "text/plain; charset=utf-8") + Paragraphs(40);
}

QByteArray HtmlWithImages()
{
    QByteArray html = "<html><body><h1>Pictures</h1>";
    QByteArray parts;
    for (int i = 0; i < 6; ++i) {
        html += "<p>" + Paragraphs(2) + "</p><img src=\"cid:pic" + QByteArray::number(i) + "\" width=200>";
        // A valid GIF header over pseudo-random bytes: the engine decodes the header and gives up quietly.
        const QByteArray gif = "GIF89a" + testsupport::Pattern(60 * 1024, i);
        parts += "--R\r\nContent-Type: image/gif\r\nContent-ID: <pic" + QByteArray::number(i)
            + ">\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(gif);
    }
    html += "</body></html>";
    return Header("An HTML message with pictures", "multipart/related; boundary=\"R\"; type=\"text/html\"")
        + "--R\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + html + "\r\n" + parts + "--R--\r\n";
}

QByteArray LargeMessage()
{
    // An HTML body and about 20 MB of attachments, as a message with a few large files looks.
    QByteArray m = Header("A 20 MB message", "multipart/mixed; boundary=\"M\"")
        + "--M\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body>" + Paragraphs(20) + "</body></html>\r\n";
    for (int i = 0; i < 3; ++i)
        m += "--M\r\nContent-Type: application/octet-stream; name=\"file" + QByteArray::number(i)
            + ".bin\"\r\nContent-Disposition: attachment; filename=\"file" + QByteArray::number(i)
            + ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(testsupport::Pattern(5 * 1024 * 1024, 10 + i));
    return m + "--M--\r\n";
}

QByteArray LargeTableMessage()
{
    // One HTML body of a long table, about 3 MB.
    return Header("A 3 MB table", "text/html; charset=utf-8") + testsupport::LongTableHtml();
}

QByteArray OneColourMessage(const QByteArray& subject, const QByteArray& colour)
{
    return Header(subject, "text/html; charset=utf-8") + "<html><body style=\"margin:0;background:" + colour
        + "\"></body></html>\r\n";
}

// The CPU seconds a process has used so far; -1 when it is gone.
double ProcessCpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

bool WaitFor(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            QThread::usleep(200);
    }
    return done();
}

double Best(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

int RowOf(CListReportCtrl* report, const QString& name)
{
    for (int i = 0; i < report->GetRowCount(); ++i)
        if (QFileInfo(report->GetRow(i)->Cell(kColMessageId).text).fileName() == name)
            return i;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/mail");
    QDir().mkpath(folder);
    struct Message {
        const char* name;
        QByteArray bytes;
        std::vector<double> ours, reference;
        int loads = 0; // of the engine, for the last showing
        double oursCpu = 1e9, referenceCpu = 1e9; // of the page process, the least of the runs
    };
    std::vector<Message> messages;
    messages.push_back({"plain.eml", PlainMessage(), {}, {}});
    messages.push_back({"html-images.eml", HtmlWithImages(), {}, {}});
    messages.push_back({"large-20mb.eml", LargeMessage(), {}, {}});
    messages.push_back({"large-table.eml", LargeTableMessage(), {}, {}});
    for (const Message& m : messages) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(m.name));
        if (!f.open(QIODevice::WriteOnly) || f.write(m.bytes) != m.bytes.size())
            return 1;
    }
    // A row to step to between two timed selections (selecting the same row again does nothing).
    QFile spacer(folder + QStringLiteral("/a-spacer.eml"));
    if (!spacer.open(QIODevice::WriteOnly))
        return 1;
    spacer.write(Header("Spacer", "text/plain") + "Between two selections.\r\n");
    spacer.close();
    // The small message selected right after another one.
    QFile next(folder + QStringLiteral("/b-next.eml"));
    if (!next.open(QIODevice::WriteOnly))
        return 1;
    next.write(OneColourMessage("Next", "#00a000"));
    next.close();

    CMainFrame frame;
    frame.State().recurse = false;
    frame.State().tempFolder = dir.path() + QLatin1Char('/');
    frame.resize(1400, 1000);
    frame.show();
    CFrameMessage listing(WM_FOLDER_SELECTED, folder);
    QCoreApplication::sendEvent(&frame, &listing);
    CListReportCtrl* report = frame.ListView()->ReportCtrl();
    CWebBrowser2* browser = frame.MailPreviewView()->GetPreviewPane()->Browser();
    int loads = 0;
    QObject::connect(browser->View(), &QWebEngineView::loadFinished, [&] { ++loads; });
    WaitFor([&] { return !browser->Busy(); });

    // Selects a row and waits until its page has been shown (the frame navigates the browser before
    // the selection returns, and the empty page covers the view until it has drawn the new page);
    // returns the seconds it took. The card's To and attachments, read beside the page, are then
    // waited for too, untimed.
    const auto show = [&](int row) {
        QElapsedTimer t;
        t.start();
        report->SetCurrentRow(row);
        WaitFor([&] { return !browser->Busy() && !browser->Covered(); });
        const double seconds = t.nsecsElapsed() / 1e9;
        WaitFor([&] { return !frame.PreviewPending(); });
        return seconds;
    };

    // The reference: a web engine view of the same size loading the page we render, from a file.
    QWebEngineView referenceView;
    referenceView.page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    referenceView.resize(browser->size());
    referenceView.show();
    int referenceLoads = 0;
    QObject::connect(&referenceView, &QWebEngineView::loadFinished, [&] { ++referenceLoads; });

    bench::LatencyProbe probe;
    probe.Start();
    const int spacerRow = RowOf(report, QStringLiteral("a-spacer.eml"));
    for (Message& m : messages) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(m.name);
        const int row = RowOf(report, QLatin1String(m.name));
        const QString pageFile = dir.path() + QStringLiteral("/") + QLatin1String(m.name) + QStringLiteral(".html");
        QFile page(pageFile);
        if (row < 0 || spacerRow < 0 || !page.open(QIODevice::WriteOnly))
            return 1;
        page.write(RenderMessageFile(path));
        page.close();
        for (int run = 0; run < kRuns; ++run) {
            show(spacerRow);
            const int loadsBefore = loads;
            const qint64 pid = browser->View()->page()->renderProcessPid();
            const double cpuBefore = ProcessCpuSeconds(pid);
            m.ours.push_back(show(row));
            // The page process's work on the page, the layout and painting after its load included.
            WaitFor([] { return false; }, 1000);
            m.loads = loads - loadsBefore;
            if (browser->View()->page()->renderProcessPid() == pid && cpuBefore >= 0)
                m.oursCpu = std::min(m.oursCpu, ProcessCpuSeconds(pid) - cpuBefore);
            referenceView.setHtml(QString());
            WaitFor([&] { return referenceLoads > 0; });
            const int before = referenceLoads;
            const qint64 referencePid = referenceView.page()->renderProcessPid();
            const double referenceCpuBefore = ProcessCpuSeconds(referencePid);
            QElapsedTimer t;
            t.start();
            referenceView.load(QUrl::fromLocalFile(pageFile));
            WaitFor([&] { return referenceLoads > before; });
            m.reference.push_back(t.nsecsElapsed() / 1e9);
            WaitFor([] { return false; }, 1000);
            const qint64 loadedPid = referenceView.page()->renderProcessPid();
            // A load that moved to another process is that process's whole work so far.
            const double referenceCpu = ProcessCpuSeconds(loadedPid)
                - (loadedPid == referencePid ? referenceCpuBefore : 0.0);
            m.referenceCpu = std::min(m.referenceCpu, referenceCpu);
        }
    }

    // A small message selected right after a large one, at once and while the engine is at work on
    // the large page, against the same right after a small message.
    const int nextRow = RowOf(report, QStringLiteral("b-next.eml"));
    const int plainRow = RowOf(report, QStringLiteral("plain.eml"));
    const int tableRow = RowOf(report, QStringLiteral("large-table.eml"));
    if (nextRow < 0 || plainRow < 0 || tableRow < 0)
        return 1;
    struct Step {
        int afterMs;
        std::vector<double> afterLarge, afterSmall;
    };
    std::vector<Step> steps{{0, {}, {}}, {300, {}, {}}, {1000, {}, {}}};
    for (int run = 0; run < kRuns; ++run) {
        for (Step& step : steps) {
            for (const int before : {tableRow, spacerRow}) {
                show(plainRow);
                report->SetCurrentRow(before);
                WaitFor([] { return false; }, step.afterMs);
                (before == tableRow ? step.afterLarge : step.afterSmall).push_back(show(nextRow));
            }
        }
    }
    probe.Stop();

    double ours = 0;
    double reference = 0;
    for (const Message& m : messages) {
        const double o = Best(m.ours);
        const double r = Best(m.reference);
        std::printf("%s (%.1f MB): ours=%.3f reference=%.3f ratio=%.2f; loads of the engine=%d; page process "
                    "CPU ours=%.2f s reference=%.2f s\n",
                    m.name, m.bytes.size() / 1048576.0, o, r, o / r, m.loads, m.oursCpu, m.referenceCpu);
        ours += o;
        reference += r;
    }
    double worstNext = 0;
    for (const Step& step : steps) {
        const double large = Best(step.afterLarge);
        const double small = Best(step.afterSmall);
        worstNext = std::max(worstNext, large / small);
        std::printf("small message %d ms after the table: ours=%.3f reference (after a small message)=%.3f "
                    "ratio=%.2f\n", step.afterMs, large, small, large / small);
    }
    std::printf("small message right after the table: worst ratio=%.2f\n", worstNext);
    std::printf("longest wait of a posted event while previewing=%lld ms; peak memory=%ld MB\n",
                static_cast<long long>(probe.longestMs), bench::ProcessKilobytes("VmHWM:") / 1024);
    std::printf("preview ratio=%.3f ours=%.3f reference=%.3f\n", ours / reference, ours, reference);
    return 0;
}
