// Exporting a built store of 10,000 messages to one PST through the engine program, against
// exporting the same store to EML files in the same run; the MSG road's figure is printed first.
// Each road runs five times and its best time counts.

#include "BenchStore.h"
#include "export/StoreExporter.h"
#include "frame/EngineReports.h"
#include "platform/CopyData.h"
#include "store/writer/StoreBuilder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <cstdio>


namespace {

// One export of the whole store; its seconds, or a negative figure when it lost anything.
double TimedExport(CStoreExporter& exporter, quint8 family, quint8 store, const QString& destination, int messages)
{
    QElapsedTimer timer;
    timer.start();
    const ExportResult result = exporter.Export(family, store, 0, destination, 0, 0, QString());
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (result != ExportResult::Done || exporter.LastExportSummary().written != messages) {
        std::fprintf(stderr, "export %d/%d: %s (%d written)\n", family, store,
                     qPrintable(exporter.LastExportSummary().failure), exporter.LastExportSummary().written);
        return -1;
    }
    return seconds;
}

// How soon the engine program listens once started, best and worst of five starts: the link looks
// for it after 500 ms and gives up 3.5 s after the start.
void PrintEngineStart(const QString& program)
{
    QList<double> ms;
    for (int i = 0; i < 5; ++i) {
        const QString title = QStringLiteral("<GUID>") + QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        QElapsedTimer timer;
        timer.start();
        QProcess engine;
        engine.start(program, {title});
        while (!CopyDataReceiverExists(title) && timer.elapsed() < 30000)
            QThread::usleep(200);
        ms << timer.nsecsElapsed() / 1e6;
        quint32 answer = 0;
        SendCopyData(title, QString(), kCopyDataClose, QByteArray(), answer, nullptr, 10000);
        engine.waitForFinished(10000);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("engine start: listening after %.1f ms (worst of five %.1f ms)\n", ms.first(), ms.last());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int messages = argc > 1 ? atoi(argv[1]) : 10000;
    // A temporary folder of this run's own: the item header file the export leaves for the engine
    // lies there, away from any other export of this user.
    QTemporaryDir temp;
    qputenv("TMPDIR", temp.path().toUtf8());

    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("bench.pst"));
    if (!bench::WriteBenchStore(store, messages)) {
        std::fprintf(stderr, "cannot write the store\n");
        return 1;
    }

    QTemporaryDir work;
    CStoreExporter exporter;
    exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
    exporter.SetSourceStorePath(store);
    if (exporter.OpenStore(store) != store::StoreError::None)
        return 1;
    for (const store::StoreFolder& f : exporter.StoreFolders())
        exporter.SetFolderChecked(f.nid, true);
    // The engine program lies beside the viewer; the frame's receiver takes its reports.
    const QString engineFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    exporter.EngineLink().SetEngineFolder(engineFolder);
    PrintEngineStart(engineFolder + QLatin1Char('/') + QLatin1String(COutlookEngineLink::kEngineFileName));
    CCopyDataReceiver frame;
    QStringList files, names;
    if (!frame.Listen(QStringLiteral("bench frame ") + QUuid::createUuid().toString(),
                      [&](const QString&, quint32 id, const QByteArray& r) {
                          ApplyEngineReport(id, r, &exporter, files, names);
                          return 1u;
                      }))
        return 1;
    SetMainCopyDataReceiver(&frame);

    // Each road five times, taking turns, into a new folder each time; the best time of each counts, so
    // that a passing load on the machine (or the writing back of an earlier road's files) weighs
    // on no road alone.
    constexpr int kRounds = 5;
    double reference = 0, msgSeconds = 0, ours = 0;
    bool lost = false; // an export that lost anything makes the figures worthless
    const auto keepBest = [&lost](double& kept, double seconds) {
        if (seconds < 0)
            lost = true;
        else if (kept == 0 || seconds < kept)
            kept = seconds;
    };
    for (int round = 0; round < kRounds; ++round) {
        QTemporaryDir eml, pst, msg;
        keepBest(reference, TimedExport(exporter, 0, 0, eml.path(), messages));
        files.clear();
        keepBest(ours, TimedExport(exporter, 1, 1, pst.path(), messages));
        lost = lost || files.size() != 1;
        keepBest(msgSeconds, TimedExport(exporter, 1, 0, msg.path(), messages));
    }
    SetMainCopyDataReceiver(nullptr);
    if (lost)
        return 1;
    std::printf("engine-export-msg ratio=%.3f ours=%.3f reference=%.3f\n", msgSeconds / reference, msgSeconds, reference);
    std::printf("engine-export ratio=%.3f ours=%.3f reference=%.3f\n", ours / reference, ours, reference);
    return 0;
}
