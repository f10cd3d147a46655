// The engine program itself, started by the exporter's own link or spoken to directly over the local
// record channel: the PST and MSG files it writes, read by the independent readers and held against
// the EML road, its reports, its numbered stores on a split, and the records it refuses.
#include "EngineRecordBytes.h"

#include "export/EngineRecords.h"
#include "export/StoreExporter.h"
#include "frame/EngineReports.h"
#include "platform/CopyData.h"
#include "platform/MessageBox.h"
#include "support/CopyDataPeer.h"
#include "support/EngineComparison.h"
#include "support/EngineStores.h"
#include "support/Fixtures.h"
#include "support/MsgReaders.h"
#include "support/PatientEngineStart.h"
#include "support/ScopedRuntimeDir.h"
#include "support/ScopedTempDir.h"
#include "support/StoreWriterLayoutCheck.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace enginetest;

namespace {

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString EngineProgram()
{
    return testsupport::BinDir() + QStringLiteral("/") + QString::fromLatin1(COutlookEngineLink::kEngineFileName);
}

void ExpectValidStore(const QString& pst)
{
    const storewritertest::SLayoutReport report = storewritertest::CheckLayout(FileBytes(pst));
    EXPECT_TRUE(report.problems.isEmpty()) << pst.toStdString() << ": "
                                           << report.problems.join(QLatin1Char('\n')).toStdString();
}

/// An exporter whose link starts the real engine beside the viewer, and the frame's receiver of
/// its reports. `splitAfter`, when set, stands in for the split size: a store that has reached it
/// is reported to the exporter as past its split option's threshold.
class EngineRun
{
public:
    explicit EngineRun(const QString& storePath, qint64 splitAfter = -1)
    {
        dest.setAutoRemove(qEnvironmentVariableIsEmpty("ENGINE_KEEP")); // keep the output for a look
        exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
        exporter.SetSourceStorePath(storePath);
        EXPECT_EQ(exporter.OpenStore(storePath), store::StoreError::None);
        for (const store::StoreFolder& f : exporter.StoreFolders())
            exporter.SetFolderChecked(f.nid, true);
        exporter.EngineLink().SetEngineFolder(testsupport::BinDir());
        exporter.EngineLink().SetLauncher(testsupport::PatientEngineStart());
        EXPECT_TRUE(frame.Listen(QStringLiteral("frame ") + QUuid::createUuid().toString(),
                                 [this, splitAfter](const QString&, quint32 id, const QByteArray& r) {
                                     EngineSizeReport size;
                                     if (splitAfter >= 0 && EngineSizeReport::Read(r, size) && size.size >= splitAfter) {
                                         exporter.SetReportedStoreSize(0x40000000LL);
                                         return 1u;
                                     }
                                     ApplyEngineReport(id, r, &exporter, files, names);
                                     return 1u;
                                 }));
        SetMainCopyDataReceiver(&frame);
        previousBoxes = SetMessageBoxes(&boxes);
    }
    ~EngineRun()
    {
        SetMainCopyDataReceiver(nullptr);
        SetMessageBoxes(previousBoxes);
    }
    ExportResult Export(quint8 store, int splitOption = 0)
    {
        const ExportResult result = exporter.Export(1, store, 0, Dest(), 0, splitOption, QString());
        // The engine ends once it has finished: its receiver goes with it.
        EXPECT_TRUE(testsupport::EngineEnded(exporter.EngineLink().WindowTitle())) << "the engine has ended";
        return result;
    }
    QString Dest() const { return dest.path() + QLatin1Char('/'); }

    testsupport::ScopedRuntimeDir runtime;
    testsupport::ScopedTempDir temp; // the engine, started from here, reads the header file there too
    QTemporaryDir work, dest;
    CStoreExporter exporter;
    CCopyDataReceiver frame;
    QStringList files, names;
    CScriptedMessageBoxes boxes;
    IMessageBoxes* previousBoxes = nullptr;
};

QString BuiltStore(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("built.pst"));
    EXPECT_TRUE(ItemsStore().Write(path, EStoreLayout::Unicode64, EStoreEncoding::Permutative));
    return path;
}

} // namespace

TEST(EngineProgram, BuiltStoreToPstThroughTheLink)
{
    QTemporaryDir dir;
    const QString source = BuiltStore(dir);
    EngineRun run(source);
    ASSERT_EQ(run.Export(1), ExportResult::Done) << run.exporter.LastExportSummary().failure.toStdString();
    EXPECT_EQ(run.exporter.LastExportSummary().written, 9);
    const QString pst = run.Dest() + QStringLiteral("BUILT.PST");
    EXPECT_EQ(run.files, QStringList{pst});
    EXPECT_EQ(run.names, QStringList{QStringLiteral("BUILT")});
    EXPECT_GT(run.exporter.ReportedStoreSize(), 0);
    EXPECT_LE(run.exporter.ReportedStoreSize(), QFileInfo(pst).size());
    ExpectValidStore(pst);
    if (HaveStoreReaders()) {
        EXPECT_EQ(ExpectPstsMatchEmlRoad(source, {pst}), 5) << "readpst gives every mail as a message file";
    }
}

TEST(EngineProgram, SharedFixtureStoresToPst)
{
    REQUIRE_SHARED_FIXTURES();
    const QDir pst(testsupport::FixturesDir() + QStringLiteral("/pst"));
    int compared = 0;
    for (const QFileInfo& store : pst.entryInfoList({QStringLiteral("*.pst"), QStringLiteral("*.ost")}, QDir::Files)) {
        SCOPED_TRACE(store.fileName().toStdString());
        EngineRun run(store.filePath());
        ASSERT_EQ(run.Export(1), ExportResult::Done) << run.exporter.LastExportSummary().failure.toStdString();
        ASSERT_EQ(run.files.size(), 1);
        ExpectValidStore(run.files.front());
        if (HaveStoreReaders())
            compared += ExpectPstsMatchEmlRoad(store.filePath(), run.files);
    }
    if (HaveStoreReaders()) {
        EXPECT_GT(compared, 0);
    }
}

TEST(EngineProgram, ASplitStartsANumberedStoreAndNothingIsLost)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("built.pst"));
    CStoreBuilder b;
    SFolder& inbox = b.Top().AddFolder(QStringLiteral("Inbox"));
    Mail(inbox, QStringLiteral("one")).body = QStringLiteral("first");
    Mail(inbox, QStringLiteral("two")).attachments.append({QStringLiteral("a.bin"), Binary(9000, 3), QString(), QString(), nullptr});
    Mail(inbox.AddFolder(QStringLiteral("Sub")), QStringLiteral("three")).html = QStringLiteral("<p>third</p>");
    ASSERT_TRUE(b.Write(source, EStoreLayout::Unicode64, EStoreEncoding::None));
    EngineRun run(source, 1); // every store is past the split size after its first item
    ASSERT_EQ(run.Export(1, 1), ExportResult::Done) << run.exporter.LastExportSummary().failure.toStdString();
    EXPECT_EQ(run.exporter.LastExportSummary().written, 3);
    // The engine reports an item's size once it has written it, while the exporter goes on: a
    // store is split after its first or second item, and the new store, into which the folder is
    // sent again, takes the next ones; at most one split follows each item (the last included).
    ASSERT_GE(run.files.size(), 2);
    ASSERT_LE(run.files.size(), 4);
    EXPECT_EQ(run.files.at(0), run.Dest() + QStringLiteral("BUILT.PST"));
    EXPECT_EQ(run.files.at(1), run.Dest() + QStringLiteral("BUILT (2).PST"));
    EXPECT_EQ(run.names.at(1), QStringLiteral("BUILT (2)"));
    for (const QString& pst : run.files)
        ExpectValidStore(pst);
    if (HaveStoreReaders()) {
        EXPECT_EQ(ExpectPstsMatchEmlRoad(source, run.files), 3);
    }
}

TEST(EngineProgram, BuiltStoreToMsgFilesThroughTheLink)
{
    if (!testsupport::HaveMsgconvert())
        GTEST_SKIP() << "msgconvert is not installed";
    QTemporaryDir dir;
    const QString source = BuiltStore(dir);
    EngineRun run(source);
    ASSERT_EQ(run.Export(0), ExportResult::Done) << run.exporter.LastExportSummary().failure.toStdString();
    EXPECT_TRUE(run.files.isEmpty());
    EXPECT_GT(ExpectMsgsMatchEmlRoad(source, run.dest.path()), 0);
}

// Spoken to directly: records that are broken in every way are refused one by one, the engine goes
// on, and it finishes and ends on the close.
TEST(EngineProgram, RefusesBrokenRecordsAndEndsOnClose)
{
    testsupport::ScopedRuntimeDir runtime;
    QTemporaryDir dest;
    const QString title = QStringLiteral("<GUID>") + QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    testsupport::CopyDataPeer frame(QStringLiteral("frame ") + title);
    ASSERT_TRUE(frame.Listening());
    QProcess engine;
    engine.start(EngineProgram(), {title});
    ASSERT_TRUE(engine.waitForStarted());
    // How soon it listens is a figure of bench/engine-export; a loaded machine may take long.
    QElapsedTimer clock;
    clock.start();
    while (!CopyDataReceiverExists(title) && clock.elapsed() < 60000)
        ::usleep(20000);
    ASSERT_TRUE(CopyDataReceiverExists(title)) << "listening";

    const auto send = [&](quint32 id, const QByteArray& record) {
        quint32 answer = 99;
        EXPECT_TRUE(SendCopyData(title, QStringLiteral("frame ") + title, id, record, answer, nullptr, 10000));
        return answer;
    };
    const QString destination = dest.path() + QLatin1Char('/');
    EXPECT_EQ(send(EngineOpenRecord::kId, OpenRecordBytes(destination, QStringLiteral("S.PST")).chopped(2)), 0u);
    EXPECT_EQ(send(EngineOpenRecord::kId, OpenRecordBytes(QString(260, QLatin1Char('d')), QStringLiteral("S"))), 0u);
    EXPECT_EQ(send(EngineItemRecord::kId, ItemRecordBytes(destination)), 0u);
    EXPECT_EQ(send(0xFFFFFFFFu, QByteArray(7, 'x')), 0u);
    EXPECT_EQ(send(EngineOpenRecord::kId, OpenRecordBytes(destination, QStringLiteral("S.PST"))), 1u);
    EXPECT_EQ(send(EngineFolderRecord::kId, FolderRecordBytes(QStringLiteral("Inbox\\"), 7)), 0u);
    EXPECT_EQ(send(EngineFolderRecord::kId, FolderRecordBytes(QStringLiteral("Inbox\\"), 1)), 1u);
    EXPECT_EQ(send(EngineItemRecord::kId, ItemRecordBytes(dest.filePath(QStringLiteral("none/")))), 0u);
    EXPECT_EQ(send(kCopyDataClose, QByteArray()), 1u);
    ASSERT_TRUE(engine.waitForFinished(10000));
    EXPECT_EQ(engine.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(engine.exitCode(), 0);

    // The empty store it finished is whole, and reported to the sender's receiver.
    ExpectValidStore(destination + QStringLiteral("S.PST"));
    // The report is posted just before the close's answer; this receiver takes it on its own thread.
    for (clock.restart(); frame.Records().isEmpty() && clock.elapsed() < 10000;)
        ::usleep(10000);
    const QList<testsupport::PeerRecord> reports = frame.Records();
    ASSERT_EQ(reports.size(), 1);
    EngineFileReport file;
    ASSERT_TRUE(EngineFileReport::Read(reports.front().bytes, file));
    EXPECT_EQ(file.fileName, destination + QStringLiteral("S.PST"));
    EXPECT_EQ(file.storeName, QStringLiteral("S"));
}
