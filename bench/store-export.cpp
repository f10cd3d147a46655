// Exporting a built store of 10,000 messages (text, HTML, attachments) to EML files, against readpst
// writing the same store's messages as separate EML files.

#include "BenchStore.h"
#include "export/StoreExporter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int messages = argc > 1 ? atoi(argv[1]) : 10000;

    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("bench.pst"));
    if (!bench::WriteBenchStore(store, messages)) {
        std::fprintf(stderr, "cannot write the store\n");
        return 1;
    }

    QTemporaryDir work, ours, theirs;
    CStoreExporter exporter;
    exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
    if (exporter.OpenStore(store) != store::StoreError::None)
        return 1;
    for (const store::StoreFolder& f : exporter.StoreFolders())
        exporter.SetFolderChecked(f.nid, true);
    QElapsedTimer timer;
    timer.start();
    if (exporter.Export(0, 0, 0, ours.path(), 0, 0, QString()) != ExportResult::Done)
        return 1;
    const double oursSeconds = timer.nsecsElapsed() / 1e9;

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
