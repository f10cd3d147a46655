// A stand-in for the engine program in the engine link's end-to-end test: it answers every record,
// reports a growing size after each item and one finished file when closed, and writes no store.
// Each record it gets is logged as "id size sender" to the file named by TABRIX_FAKE_ENGINE_LOG.
#include "export/EngineRecords.h"
#include "export/WorkFolders.h"
#include "platform/CopyData.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

namespace {
constexpr int kIdleMs = 30000; // ends by itself when nobody speaks to it
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString title = QString::fromLocal8Bit(argv[1]);
    QFile log(qEnvironmentVariable("TABRIX_FAKE_ENGINE_LOG"));
    if (!log.fileName().isEmpty())
        log.open(QIODevice::WriteOnly | QIODevice::Append);
    QTimer idle;
    idle.setSingleShot(true);
    QObject::connect(&idle, &QTimer::timeout, &app, &QCoreApplication::quit);
    idle.start(kIdleMs);

    EngineOpenRecord open;
    qint64 items = 0;
    CCopyDataReceiver receiver;
    const auto report = [&](const QString& to, quint32 id, const QByteArray& bytes) {
        quint32 ignored = 0;
        if (!to.isEmpty())
            SendCopyData(to, title, id, bytes, ignored, &receiver, 5000);
    };
    const bool listening = receiver.Listen(title, [&](const QString& sender, quint32 id, const QByteArray& record) {
        idle.start(kIdleMs);
        if (log.isOpen()) {
            log.write(QStringLiteral("%1 %2 %3\n").arg(id).arg(record.size()).arg(sender).toUtf8());
            log.flush();
        }
        QByteArray bytes;
        switch (id) {
        case EngineOpenRecord::kId:
            return EngineOpenRecord::Read(record, open) ? 1u : 0u;
        case EngineFolderRecord::kId: {
            EngineFolderRecord folder;
            return EngineFolderRecord::Read(record, folder) ? 1u : 0u;
        }
        case EngineItemRecord::kId: {
            EngineItemRecord item;
            if (!EngineItemRecord::Read(record, item) || !QFile::exists(item.itemFolder + QStringLiteral("EmlFile.Eml"))
                || !QFile::exists(GetEngineTempFolder(title, false) + QStringLiteral("11comtextjj.t")))
                return 0u;
            EngineSizeReport{++items * 1000}.Write(bytes);
            report(sender, EngineSizeReport::kId, bytes);
            return 1u;
        }
        case kCopyDataClose:
            if (!open.storeName.isEmpty() && EngineFileReport{open.folder + open.storeName, open.storeName}.Write(bytes))
                report(sender, EngineFileReport::kId, bytes);
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
            return 1u;
        default:
            return 0u;
        }
    });
    return listening ? app.exec() : 3;
}
