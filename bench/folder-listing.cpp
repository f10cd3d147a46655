// Lists a folder of 10,000 generated messages through the real frame on the offscreen platform; the
// reference only reads the same files' bytes. Also prints how long a posted event waited during the
// listing and how much memory each row took.
#include "frame/FrameMessages.h"
#include "frame/MainFrame.h"
#include "views/ListReportCtrl.h"
#include "views/VantrelListView.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {
// TABRIX_BENCH_MESSAGES overrides the count for quick runs.
const int kMessages = qEnvironmentVariableIsSet("TABRIX_BENCH_MESSAGES") ? qEnvironmentVariableIntValue("TABRIX_BENCH_MESSAGES") : 10000;

void WriteMessages(const QString& folder)
{
    for (int i = 0; i < kMessages; ++i) {
        QFile f(folder + QStringLiteral("/msg%1.eml").arg(i, 5, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly))
            continue;
        QByteArray m = "From: Sender " + QByteArray::number(i) + " <sender" + QByteArray::number(i) +
                       "@example.com>\r\nTo: Reader <reader@example.com>\r\nSubject: Report number " +
                       QByteArray::number(i) + "\r\nDate: Tue, 14 Mar 2023 12:00:00 +0000\r\n"
                       "MIME-Version: 1.0\r\n";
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

long ResidentKilobytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

/// Posts an event every 20 ms and keeps the longest wait until it was handled.
class LatencyProbe : public QObject {
public:
    qint64 longestMs = 0;
    int answered = 0;
    void Post()
    {
        m_posted.restart();
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

protected:
    void customEvent(QEvent*) override
    {
        longestMs = qMax(longestMs, m_posted.elapsed());
        ++answered;
    }

private:
    QElapsedTimer m_posted;
};
}

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/inbox");
    QDir().mkpath(folder);
    WriteMessages(folder);
    ReadBytesOnly(folder); // both runs find the files in the page cache
    const double reference = ReadBytesOnly(folder);

    CMainFrame frame;
    frame.State().recurse = false;
    frame.resize(1200, 800);
    frame.show();
    QCoreApplication::processEvents();

    LatencyProbe probe;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &probe, &LatencyProbe::Post);
    ticker.start(20);

    const long before = ResidentKilobytes();
    QElapsedTimer t;
    t.start();
    CFrameMessage message(WM_FOLDER_SELECTED, folder);
    QCoreApplication::sendEvent(&frame, &message);
    const double ours = t.nsecsElapsed() / 1e9;
    ticker.stop();
    const long after = ResidentKilobytes();

    const int rows = frame.ListView()->ReportCtrl()->GetRowCount();
    std::printf("rows=%d posted events answered during the listing=%d longest wait=%lld ms\n", rows,
                probe.answered, static_cast<long long>(probe.longestMs));
    std::printf("memory growth=%ld kB (%.2f kB per row)\n", after - before,
                rows ? double(after - before) / rows : 0.0);
    std::printf("folder-listing ratio=%.3f ours=%.3f reference=%.3f\n", ours / reference, ours, reference);
    return rows == kMessages ? 0 : 1;
}
