// Exporting a built store of 10,000 messages (text, HTML, attachments) to EML files, against readpst
// writing the same store's messages as separate EML files.

#include "export/StoreExporter.h"
#include "store/writer/StoreBuilder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cstdio>

using namespace storewriter;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int messages = argc > 1 ? atoi(argv[1]) : 10000;

    CStoreBuilder builder;
    SFolder* folder = &builder.Top().AddFolder(QStringLiteral("Inbox"));
    for (int i = 0; i < messages; ++i) {
        if (i % 1000 == 999)
            folder = &builder.Top().AddFolder(QStringLiteral("Folder %1").arg(i / 1000));
        SMessage& m = folder->AddMessage();
        m.subject = QStringLiteral("Message %1").arg(i);
        m.senderName = QStringLiteral("Sender %1").arg(i % 37);
        m.senderEmail = QStringLiteral("sender%1@example.org").arg(i % 37);
        m.deliveryTime = QDateTime(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs(i * 61);
        m.recipients.append({QStringLiteral("Reader"), QStringLiteral("reader@example.org"), 1});
        const QString para = QStringLiteral("Line %1 of a message body with some words in it. ").arg(i).repeated(20 + i % 40);
        if (i % 2)
            m.html = QStringLiteral("<html><body><p>") + para + QStringLiteral("</p></body></html>");
        else
            m.body = para;
        if (i % 3 == 0)
            m.attachments.append({QStringLiteral("data%1.bin").arg(i), QByteArray(4096 + (i % 20) * 1024, char('a' + i % 26)),
                                  QStringLiteral("application/octet-stream"), QString(), nullptr});
    }
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("bench.pst"));
    if (!builder.Write(store, EStoreLayout::Unicode64, EStoreEncoding::Permutative)) {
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
