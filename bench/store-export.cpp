// Exporting a built store of 10,000 messages (text, HTML, attachments) to EML files through the main
// frame's export step (progress window shown, the frame's cancel check pumping events), against
// readpst writing the same store's messages as separate EML files. Also prints the longest time an
// event posted to the user-interface thread waited during the export.

#include "BenchStore.h"
#include "export/StoreExporter.h"
#include "frame/MainFrame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

const QEvent::Type kProbeEvent = QEvent::Type(QEvent::User + 900);

// An event stamped with the moment it was posted.
struct ProbeEvent : QEvent {
    explicit ProbeEvent(qint64 postedNs) : QEvent(kProbeEvent), postedNs(postedNs) {}
    qint64 postedNs;
};

// Notes how long each probe waited before the user-interface thread answered it.
struct ProbeReceiver : QObject {
    const QElapsedTimer* clock = nullptr;
    qint64 longestNs = 0;
    int answered = 0;
    bool event(QEvent* e) override
    {
        if (e->type() != kProbeEvent)
            return QObject::event(e);
        longestNs = std::max(longestNs, clock->nsecsElapsed() - static_cast<ProbeEvent*>(e)->postedNs);
        ++answered;
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const int messages = argc > 1 ? atoi(argv[1]) : 10000;

    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("bench.pst"));
    if (!bench::WriteBenchStore(store, messages)) {
        std::fprintf(stderr, "cannot write the store\n");
        return 1;
    }

    QTemporaryDir work, ours, theirs;
    CMainFrame frame;
    frame.show();
    auto* exporter = new CStoreExporter;
    exporter->SetWorkFolder(work.path() + QLatin1Char('/'));
    if (exporter->OpenStore(store) != store::StoreError::None)
        return 1;
    exporter->SetSourceStorePath(store);
    for (const store::StoreFolder& f : exporter->StoreFolders())
        exporter->SetFolderChecked(f.nid, true);
    frame.SetExporter(exporter);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();

    // A second thread posts a stamped event every 2 ms for as long as the export runs.
    QElapsedTimer clock;
    clock.start();
    ProbeReceiver receiver;
    receiver.clock = &clock;
    std::atomic<bool> exporting{true};
    std::thread poster([&] {
        while (exporting) {
            QCoreApplication::postEvent(&receiver, new ProbeEvent(clock.nsecsElapsed()));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    QElapsedTimer timer;
    timer.start();
    frame.ShowProgressWindow(true);
    ExportOptions options;
    options.outputFamily = 0;
    options.store = 0;
    options.destination = ours.path();
    const ExportSummary summary = frame.RunExport(options);
    frame.ShowProgressWindow(false);
    const double oursSeconds = timer.nsecsElapsed() / 1e9;
    // What was posted during the export's last stretch is answered now, as the road's next loop would.
    QCoreApplication::processEvents();
    exporting = false;
    poster.join();
    if (summary.result != ExportResult::Done || summary.written != messages) {
        std::fprintf(stderr, "the export wrote %d of %d messages\n", summary.written, messages);
        return 1;
    }
    std::printf("longest wait of a posted event during the export: %.1f ms (%d events answered)\n",
                receiver.longestNs / 1e6, receiver.answered);

    timer.restart();
    QProcess readpst;
    readpst.start(QStringLiteral("readpst"), {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("-o"),
                                              theirs.path(), store});
    if (!readpst.waitForFinished(-1) || readpst.exitCode() != 0)
        return 1;
    const double reference = timer.nsecsElapsed() / 1e9;
    std::printf("store-export ratio=%.3f ours=%.3f reference=%.3f\n", oursSeconds / reference, oursSeconds, reference);
    return 0;
}
