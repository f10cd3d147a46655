// The engine's session fed by the real exporter in this process: the PST it writes, its reports,
// its numbered names, and what it refuses.
#include "EngineRecordBytes.h"
#include "EngineRecords.h"
#include "EngineSession.h"
#include "EngineStores.h"
#include "EngineComparison.h"
#include "EmlItem.h"

#include "export/StoreExporter.h"
#include "export/WorkFolders.h"
#include "platform/CopyData.h"
#include "support/StoreWriterLayoutCheck.h"
#include "support/StoreWriterTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace enginetest;
using namespace storewritertest;

namespace {

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// The exporter's engine, answered by a session in this process.
struct SessionEngine : IOutlookEngine {
    engine::CEngineSession session {GetModuleTempFolder() + engine::kItemHeaderFile};
    QList<QPair<quint32, QByteArray>> reports;
    QList<quint32> answers;

    SessionEngine()
    {
        session.SetReportSender([this](const QString&, quint32 id, const QByteArray& r) {
            reports.append({id, r});
            return true;
        });
    }
    quint32 Send(quint32 id, const QByteArray& record)
    {
        const quint32 answer = session.Handle(QStringLiteral("frame"), id, record);
        answers.append(answer);
        return answer;
    }
    bool Start(const QString& folder, const QString& storeName, const QString&, const QString&, const QString&,
               const QString&, QWidget*, quint8) override
    {
        return Send(engine::kRecordOpen, OpenRecordBytes(folder, storeName)) != 0;
    }
    bool SendFolder(const QString& path, int type) override
    {
        return Send(engine::kRecordFolder, FolderRecordBytes(path, quint32(type))) != 0;
    }
    bool SendItem(const QString& folder, const QString& target) override
    {
        return Send(engine::kRecordItem, ItemRecordBytes(folder, target)) != 0;
    }
    void Close() override { Send(kCopyDataClose, QByteArray()); }
};

} // namespace

TEST(EngineSession, BuiltStoreBecomesAValidStoreThatReadersReadLikeTheEmlRoad)
{
    QTemporaryDir work, dest;
    dest.setAutoRemove(qEnvironmentVariableIsEmpty("ENGINE_KEEP"));
    const QString source = dest.filePath(QStringLiteral("source.pst"));
    ASSERT_TRUE(ItemsStore().Write(source, EStoreLayout::Unicode64, EStoreEncoding::Permutative));
    CStoreExporter exporter;
    exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
    exporter.SetSourceStorePath(source);
    ASSERT_EQ(exporter.OpenStore(source), store::StoreError::None);
    for (const store::StoreFolder& f : exporter.StoreFolders())
        exporter.SetFolderChecked(f.nid, true);
    SessionEngine engine;
    exporter.SetOutlookEngine(&engine);
    const QString out = dest.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    EXPECT_EQ(exporter.Export(1, 1, 1, out, 0, 0, QString()), ExportResult::Done);
    EXPECT_FALSE(engine.answers.contains(0u));
    const QString pst = out + QStringLiteral("/SOURCE.PST");
    const SLayoutReport report = CheckLayout(FileBytes(pst));
    EXPECT_TRUE(report.problems.isEmpty()) << report.problems.join(QLatin1Char('\n')).toStdString();
    if (HaveStoreReaders()) {
        EXPECT_GT(ExpectPstsMatchEmlRoad(source, {pst}), 0);
    }
}
