// The engine's answers to arbitrary records: a run of records, each an id and bytes (of the right
// size for its id, mostly), against a session with an open store. Nothing may crash or hang, and a
// store left open is finished whole.
#include "EngineSession.h"

#include "export/EngineRecords.h"
#include "export/WorkFolders.h"
#include "platform/CopyData.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QString Folder(const char* name)
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/fuzz-engine-records-XXXXXX"));
    const QString folder = dir.path() + QLatin1Char('/') + QLatin1String(name) + QLatin1Char('/');
    QDir().mkpath(folder);
    return folder;
}

QByteArray OpenRecord(const QString& destination, const QString& name)
{
    QByteArray out;
    EngineOpenRecord {destination, name, QString(), QString(), 0}.Write(out);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString destination = Folder("dest");
    {
        engine::CEngineSession session(Folder("item") + QStringLiteral("header.t"));
        session.Handle(QString(), EngineOpenRecord::kId, OpenRecord(destination, QStringLiteral("F.PST")));
        size_t at = 0;
        while (at + 2 <= size) {
            const uint8_t select = data[at];
            const uint8_t sizeHint = data[at + 1];
            at += 2;
            static const quint32 ids[] = {EngineOpenRecord::kId, EngineFolderRecord::kId, EngineItemRecord::kId,
                                          kCopyDataClose};
            const quint32 id = ids[select % 4];
            int length = id == EngineOpenRecord::kId ? EngineOpenRecord::kSize
                         : id == EngineFolderRecord::kId ? EngineFolderRecord::kSize
                         : id == EngineItemRecord::kId ? EngineItemRecord::kSize
                                                      : 0;
            if (sizeHint >= 0xF0)
                length = sizeHint - 0xF0 + (length > 8 ? length - 8 : 0);
            QByteArray record(length, '\0');
            const size_t take = std::min(size - at, size_t(length));
            std::copy(data + at, data + at + take, record.begin());
            at += take;
            session.Handle(QStringLiteral("fuzz"), id, record);
        }
    }
    DeleteFolderTree(destination);
    return 0;
}
