// Exporting a built store of 10,000 messages into a Maildir (the Outlook Express store road), against
// exporting the same store to EML files, in the same run and on the same disk.

#include "BenchStore.h"
#include "export/StoreExporter.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Message files below `root`: every file, or in a Maildir only those in new/ and cur/.
qsizetype FilesBelow(const QString& root, bool maildir)
{
    qsizetype n = 0;
    for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString folder = QFileInfo(it.next()).dir().dirName();
        n += !maildir || folder == QLatin1String("new") || folder == QLatin1String("cur");
    }
    return n;
}

} // namespace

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
    const QString maildir = dir.filePath(QStringLiteral("Maildir"));
    qputenv("MAILDIR", maildir.toUtf8());

    QTemporaryDir work, eml;
    CStoreExporter exporter;
    exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
    if (exporter.OpenStore(store) != store::StoreError::None)
        return 1;
    for (const store::StoreFolder& f : exporter.StoreFolders())
        exporter.SetFolderChecked(f.nid, true);

    QElapsedTimer timer;
    timer.start();
    if (exporter.Export(0, 1, 0, QString(), 0, 0, QString()) != ExportResult::Done) {
        std::fprintf(stderr, "the Maildir export failed: %s\n", qPrintable(exporter.LastExportSummary().failure));
        return 1;
    }
    const double oursSeconds = timer.nsecsElapsed() / 1e9;

    timer.restart();
    if (exporter.Export(0, 0, 0, eml.path(), 0, 0, QString()) != ExportResult::Done)
        return 1;
    const double reference = timer.nsecsElapsed() / 1e9;
    if (FilesBelow(maildir, true) != FilesBelow(eml.path(), false)) {
        std::fprintf(stderr, "the two exports wrote different numbers of messages\n");
        return 1;
    }
    std::printf("maildir-export ratio=%.3f ours=%.3f reference=%.3f\n", oursSeconds / reference, oursSeconds, reference);
    return 0;
}
