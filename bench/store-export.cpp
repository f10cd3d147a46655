// Exporting a built store of 10,000 messages (text, HTML, attachments) to EML files through the main
// frame's export step (progress window shown, the frame's cancel check and keep-alive pumping
// events), against readpst writing the same store's messages as separate EML files. Also prints the
// longest time an event posted to the user-interface thread waited during the export, and during the
// export of a store whose few messages carry very large attachments.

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

// Exports every folder of the store to EML files through the frame, as Save does, while a second
// thread posts a stamped event every 2 ms; gives the export's summary and the longest wait.
ExportSummary ExportThroughFrame(const QString& store, const QString& destination, qint64& longestNs,
                                 double& seconds)
{
    QTemporaryDir work;
    CMainFrame frame;
    frame.show();
    auto* exporter = new CStoreExporter;
    exporter->SetWorkFolder(work.path() + QLatin1Char('/'));
    if (exporter->OpenStore(store) != store::StoreError::None) {
        delete exporter;
        ExportSummary failed;
        failed.result = ExportResult::Failed;
        return failed;
    }
    exporter->SetSourceStorePath(store);
    for (const store::StoreFolder& f : exporter->StoreFolders())
        exporter->SetFolderChecked(f.nid, true);
    frame.SetExporter(exporter);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();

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
    options.destination = destination;
    const ExportSummary summary = frame.RunExport(options);
    frame.ShowProgressWindow(false);
    seconds = timer.nsecsElapsed() / 1e9;
    // What was posted during the export's last stretch is answered now, as the road's next loop would.
    QCoreApplication::processEvents();
    exporting = false;
    poster.join();
    QCoreApplication::removePostedEvents(&receiver);
    longestNs = receiver.longestNs;
    return summary;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const int messages = argc > 1 ? atoi(argv[1]) : 10000;

    // A few messages whose attachments are very large: one message is a long step of its own.
    {
        QTemporaryDir dir, out;
        const QString store = dir.filePath(QStringLiteral("large.pst"));
        if (!bench::WriteLargeAttachmentStore(store)) {
            std::fprintf(stderr, "cannot write the store of large attachments\n");
            return 1;
        }
        qint64 longestNs = 0;
        double seconds = 0;
        const ExportSummary summary = ExportThroughFrame(store, out.path(), longestNs, seconds);
        if (summary.result != ExportResult::Done || summary.written != bench::kLargeAttachmentMessages) {
            std::fprintf(stderr, "the export of large attachments wrote %d of %d messages\n", summary.written,
                         bench::kLargeAttachmentMessages);
            return 1;
        }
        std::printf("longest wait of a posted event while exporting %d messages with attachments of %s: %.1f ms "
                    "(%.1f s)\n",
                    bench::kLargeAttachmentMessages, bench::kLargeAttachmentSizes, longestNs / 1e6, seconds);
    }

    QTemporaryDir dir, ours, theirs;
    const QString store = dir.filePath(QStringLiteral("bench.pst"));
    if (!bench::WriteBenchStore(store, messages)) {
        std::fprintf(stderr, "cannot write the store\n");
        return 1;
    }
    qint64 longestNs = 0;
    double oursSeconds = 0;
    const ExportSummary summary = ExportThroughFrame(store, ours.path(), longestNs, oursSeconds);
    if (summary.result != ExportResult::Done || summary.written != messages) {
        std::fprintf(stderr, "the export wrote %d of %d messages\n", summary.written, messages);
        return 1;
    }
    std::printf("longest wait of a posted event while exporting %d messages: %.1f ms\n", messages, longestNs / 1e6);

    QElapsedTimer timer;
    timer.start();
    QProcess readpst;
    readpst.start(QStringLiteral("readpst"), {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("-o"),
                                              theirs.path(), store});
    if (!readpst.waitForFinished(-1) || readpst.exitCode() != 0)
        return 1;
    const double reference = timer.nsecsElapsed() / 1e9;
    std::printf("store-export ratio=%.3f ours=%.3f reference=%.3f\n", oursSeconds / reference, oursSeconds, reference);
    return 0;
}
