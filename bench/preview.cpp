// The time from selecting a row to its page being shown, through the real frame, for a plain message,
// an HTML message with pictures and a 20 MB message; the reference is the web engine loading the same
// rendered page from a file. Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "LatencyProbe.h"
#include "controls/WebBrowser2.h"
#include "frame/FrameMessages.h"
#include "frame/MainFrame.h"
#include "mail/MessageRenderer.h"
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
    };
    std::vector<Message> messages;
    messages.push_back({"plain.eml", PlainMessage(), {}, {}});
    messages.push_back({"html-images.eml", HtmlWithImages(), {}, {}});
    messages.push_back({"large-20mb.eml", LargeMessage(), {}, {}});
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

    // Selects a row and waits until its page has been shown; returns the seconds it took. The card's
    // To and attachments, read beside the page, are then waited for too, untimed.
    const auto show = [&](int row) {
        QElapsedTimer t;
        t.start();
        const int before = loads;
        report->SetCurrentRow(row);
        WaitFor([&] { return !browser->Busy() && loads > before; });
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
            m.ours.push_back(show(row));
            referenceView.setHtml(QString());
            WaitFor([&] { return referenceLoads > 0; });
            const int before = referenceLoads;
            QElapsedTimer t;
            t.start();
            referenceView.load(QUrl::fromLocalFile(pageFile));
            WaitFor([&] { return referenceLoads > before; });
            m.reference.push_back(t.nsecsElapsed() / 1e9);
        }
    }
    probe.Stop();

    double ours = 0;
    double reference = 0;
    for (const Message& m : messages) {
        const double o = Best(m.ours);
        const double r = Best(m.reference);
        std::printf("%s (%.1f MB): ours=%.3f reference=%.3f ratio=%.2f\n", m.name, m.bytes.size() / 1048576.0, o,
                    r, o / r);
        ours += o;
        reference += r;
    }
    std::printf("longest wait of a posted event while previewing=%lld ms; peak memory=%ld MB\n",
                static_cast<long long>(probe.longestMs), bench::ProcessKilobytes("VmHWM:") / 1024);
    std::printf("preview ratio=%.3f ours=%.3f reference=%.3f\n", ours / reference, ours, reference);
    return 0;
}
