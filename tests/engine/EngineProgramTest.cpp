// The engine program itself, started by the exporter's own link or spoken to directly over the local
// record channel: the PST and MSG files it writes, read by the independent readers and held against
// the EML road, its reports, its numbered stores on a split, and the records it refuses.
#include "EngineRecordBytes.h"

#include "export/EngineRecords.h"
#include "export/StoreExporter.h"
#include "export/WorkFolders.h"
#include "frame/EngineReports.h"
#include "platform/CopyData.h"
#include "platform/MessageBox.h"
#include "support/CopyDataPeer.h"
#include "support/EngineComparison.h"
#include "support/EngineStores.h"
#include "support/Fixtures.h"
#include "support/MsgReaders.h"
#include "support/PatientEngineStart.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScopedReadOnlyFolder.h"
#include "support/ScopedRuntimeDir.h"
#include "support/ScopedSmallDisk.h"
#include "support/ScopedTempDir.h"
#include "support/StoreWriterLayoutCheck.h"
#include "support/UserFilesBeside.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <optional>
#include <thread>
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
/// its reports: the sizes it reported for each store, and the files and store names it finished.
/// `onReport`, when set, sees each report first.
class EngineRun
{
public:
    explicit EngineRun(const QString& storePath)
    {
        dest.setAutoRemove(qEnvironmentVariableIsEmpty("ENGINE_KEEP")); // keep the output for a look
        exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
        exporter.SetSourceStorePath(storePath);
        EXPECT_EQ(exporter.OpenStore(storePath), store::StoreError::None);
        for (const store::StoreFolder& f : exporter.StoreFolders())
            exporter.SetFolderChecked(f.nid, true);
        exporter.EngineLink().SetEngineFolder(testsupport::BinDir());
        exporter.EngineLink().SetLauncher(testsupport::PatientEngineStart(nullptr, &enginePid));
        EXPECT_TRUE(frame.Listen(QStringLiteral("frame ") + QUuid::createUuid().toString(),
                                 [this](const QString&, quint32 id, const QByteArray& r) {
                                     if (onReport)
                                         onReport(id, r);
                                     EngineSizeReport size;
                                     if (id == EngineSizeReport::kId && EngineSizeReport::Read(r, size))
                                         sizes.last() << size.size;
                                     ApplyEngineReport(id, r, &exporter, files, names);
                                     if (id == EngineFileReport::kId)
                                         sizes << QList<qint64>();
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
    /// Exports every folder; `splitSize`, when set, is the size a PST is split at.
    ExportResult Export(quint8 store, qint64 splitSize = -1)
    {
        exporter.SetSplitSize(splitSize);
        const ExportResult result = exporter.Export(1, store, 0, Dest(), 0, splitSize >= 0 ? 1 : 0, QString());
        // The engine ends once it has finished: its receiver goes with it.
        EXPECT_TRUE(testsupport::EngineEnded(exporter.EngineLink().WindowTitle())) << "the engine has ended";
        return result;
    }
    QString Dest() const { return dest.path() + QLatin1Char('/'); }
    /// Everything in the destination, hidden files too.
    QStringList DestFiles() const
    {
        return QDir(dest.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    testsupport::ScopedRuntimeDir runtime;
    testsupport::ScopedTempDir temp; // the engine, started from here, reads the header file there too
    QTemporaryDir work, dest;
    CStoreExporter exporter;
    CCopyDataReceiver frame;
    QStringList files, names;
    QList<QList<qint64>> sizes {{}}; // reported for each store, the one being written last
    std::function<void(quint32 id, const QByteArray& report)> onReport;
    qint64 enginePid = 0; // of the engine started last
    CScriptedMessageBoxes boxes;
    IMessageBoxes* previousBoxes = nullptr;
};

/// The subjects of the messages a PST holds, by the project's reader, sorted.
QStringList StoreSubjects(const QString& pst)
{
    store::CStoreReader reader;
    if (reader.Open(pst) != store::StoreError::None)
        return {QStringLiteral("unreadable")};
    QList<store::StoreFolder> folders;
    reader.ReadFolders(folders);
    QStringList subjects;
    for (const store::StoreFolder& f : folders)
        reader.EnumerateFolderMessages(f.nid, [&](const store::NodeEntry& e) {
            CPropList list;
            CSubnodeTable subnodes;
            reader.ReadNode(e.nid, list, subnodes, true);
            subjects << list.GetString(0x0037, true);
            return true;
        });
    subjects.sort();
    return subjects;
}

/// Mails "m1" to "m<count>"; those in `large` carry an attachment of 100 KB.
QString MailsStore(const QTemporaryDir& dir, int count, std::initializer_list<int> large = {},
                   int attachmentBytes = 100 * 1024)
{
    const QString path = dir.filePath(QStringLiteral("built.pst"));
    CStoreBuilder b;
    SFolder& inbox = b.Top().AddFolder(QStringLiteral("Inbox"));
    for (int i = 1; i <= count; ++i) {
        SMessage& m = Mail(inbox, QStringLiteral("m%1").arg(i));
        m.body = QStringLiteral("body %1").arg(i);
        if (std::find(large.begin(), large.end(), i) != large.end())
            m.attachments.append({QStringLiteral("a%1.bin").arg(i), Binary(attachmentBytes, i), QString(), QString(), nullptr});
    }
    EXPECT_TRUE(b.Write(path, EStoreLayout::Unicode64, EStoreEncoding::None));
    return path;
}

QStringList Subjects(std::initializer_list<int> numbers)
{
    QStringList out;
    for (int n : numbers)
        out << QStringLiteral("m%1").arg(n);
    out.sort();
    return out;
}

QString BuiltStore(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("built.pst"));
    EXPECT_TRUE(ItemsStore().Write(path, EStoreLayout::Unicode64, EStoreEncoding::Permutative));
    return path;
}

/// Every file below `folder`, hidden ones too, by its path below it.
QStringList FilesBelow(const QString& folder)
{
    QStringList out;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();)
        out << it.next().mid(folder.size() + 1);
    out.sort();
    return out;
}

// Waits for the engine to listen under `title`; how soon it does is a figure of bench/engine-export,
// and a loaded machine may take long.
bool EngineListens(const QString& title)
{
    QElapsedTimer clock;
    clock.start();
    while (!CopyDataReceiverExists(title) && clock.elapsed() < 60000)
        ::usleep(20000);
    return CopyDataReceiverExists(title);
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
    EngineRun run(source);
    // Every store is past the split size once it holds an item: each item has a store of its own,
    // into which its folder is sent again, and the last makes none after it.
    ASSERT_EQ(run.Export(1, 1), ExportResult::Done) << run.exporter.LastExportSummary().failure.toStdString();
    EXPECT_EQ(run.exporter.LastExportSummary().written, 3);
    const QStringList expected{run.Dest() + QStringLiteral("BUILT.PST"), run.Dest() + QStringLiteral("BUILT (2).PST"),
                               run.Dest() + QStringLiteral("BUILT (3).PST")};
    EXPECT_EQ(run.files, expected);
    EXPECT_EQ(run.names, (QStringList{QStringLiteral("BUILT"), QStringLiteral("BUILT (2)"), QStringLiteral("BUILT (3)")}));
    EXPECT_EQ(run.DestFiles(), (QStringList{QStringLiteral("BUILT (2).PST"), QStringLiteral("BUILT (3).PST"), QStringLiteral("BUILT.PST")}));
    for (const QString& pst : run.files) {
        ExpectValidStore(pst);
        EXPECT_EQ(StoreSubjects(pst).size(), 1) << pst.toStdString();
    }
    if (HaveStoreReaders()) {
        EXPECT_EQ(ExpectPstsMatchEmlRoad(source, run.files), 3);
    }
}

// The split is decided on the store's size after the item just written, whatever the engine's
// pace: the same items go into the same stores every time, and the last item, though it takes its
// store past the size, makes no store after it.
TEST(EngineProgram, ASplitFallsAfterTheItemThatReachesTheSizeAndNeverAfterTheLast)
{
    QTemporaryDir dir;
    // Only m3 and m6 are large: with the split size between the sizes after m2 and m3, the first
    // store takes m1 to m3, the second m4 to m6, and m6 ends the export.
    const QString source = MailsStore(dir, 6, {3, 6});
    constexpr qint64 kSplitSize = 80 * 1024;
    QList<QStringList> subjectsPerRun;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EngineRun run(source);
        ASSERT_EQ(run.Export(1, kSplitSize), ExportResult::Done) << run.exporter.LastExportSummary().failure.toStdString();
        EXPECT_EQ(run.exporter.LastExportSummary().written, 6);
        const QString first = run.Dest() + QStringLiteral("BUILT.PST");
        const QString second = run.Dest() + QStringLiteral("BUILT (2).PST");
        ASSERT_EQ(run.files, (QStringList{first, second}));
        EXPECT_EQ(run.DestFiles(), (QStringList{QStringLiteral("BUILT (2).PST"), QStringLiteral("BUILT.PST")}));
        EXPECT_EQ(StoreSubjects(first), Subjects({1, 2, 3}));
        EXPECT_EQ(StoreSubjects(second), Subjects({4, 5, 6}));
        // The first store reached the size with its last item only.
        ASSERT_GE(run.sizes.size(), 2);
        const QList<qint64>& firstSizes = run.sizes.at(0);
        ASSERT_FALSE(firstSizes.isEmpty());
        EXPECT_GE(firstSizes.last(), kSplitSize);
        for (qsizetype i = 0; i + 1 < firstSizes.size(); ++i)
            EXPECT_LT(firstSizes.at(i), kSplitSize) << i;
        ASSERT_FALSE(run.sizes.at(1).isEmpty());
        EXPECT_GE(run.sizes.at(1).last(), kSplitSize) << "the last item took its store past the size";
        for (const QString& pst : run.files)
            ExpectValidStore(pst);
        if (round == 0 && HaveStoreReaders()) {
            EXPECT_EQ(ExpectPstsMatchEmlRoad(source, run.files), 6);
        }
        subjectsPerRun << (StoreSubjects(first) + QStringList{QStringLiteral("|")} + StoreSubjects(second));
    }
    EXPECT_EQ(subjectsPerRun.at(1), subjectsPerRun.at(0));
    EXPECT_EQ(subjectsPerRun.at(2), subjectsPerRun.at(0));
}

// Killed in the middle of its second store, the engine leaves the first store whole under its
// name and nothing of the second: the unfinished file it wrote under a private name is removed by
// the exporter, and the items written into it count as not saved.
TEST(EngineProgram, AnEngineKilledInTheMiddleOfAStoreLeavesNothingOfIt)
{
    QTemporaryDir dir;
    const QString source = MailsStore(dir, 9, {3});
    EngineRun run(source);
    QStringList filesAtKill;
    int secondStoreSizes = 0;
    run.onReport = [&](quint32 id, const QByteArray&) {
        if (id != EngineSizeReport::kId || run.files.size() != 1 || ++secondStoreSizes != 2)
            return;
        filesAtKill = run.DestFiles();
        ASSERT_GT(run.enginePid, 0);
        ::kill(pid_t(run.enginePid), SIGKILL);
    };
    EXPECT_EQ(run.Export(1, 80 * 1024), ExportResult::Failed);
    const ExportSummary& summary = run.exporter.LastExportSummary();
    // While the second store was written, it lay under its private name only.
    ASSERT_EQ(filesAtKill.size(), 2) << filesAtKill.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(filesAtKill.at(1), QStringLiteral("BUILT.PST"));
    EXPECT_TRUE(filesAtKill.at(0).startsWith(UnfinishedStorePrefix(run.exporter.EngineLink().WindowTitle())))
        << filesAtKill.at(0).toStdString();
    EXPECT_EQ(run.DestFiles(), QStringList{QStringLiteral("BUILT.PST")});
    EXPECT_EQ(run.files, QStringList{run.Dest() + QStringLiteral("BUILT.PST")});
    EXPECT_EQ(StoreSubjects(run.Dest() + QStringLiteral("BUILT.PST")), Subjects({1, 2, 3}));
    ExpectValidStore(run.Dest() + QStringLiteral("BUILT.PST"));
    // The first store's items are saved; the second's, and the item in hand, are not.
    EXPECT_EQ(summary.written, 3);
    EXPECT_GE(summary.unwritten, 2) << "m4 and m5 at least were in the second store";
    EXPECT_EQ(summary.written + summary.damaged + summary.unwritten, 9) << "the items not reached are counted too";
    EXPECT_TRUE(summary.failure.startsWith(QStringLiteral("The engine did not "))) << summary.failure.toStdString();
    EXPECT_TRUE(summary.failure.endsWith(QStringLiteral(" The PST file being written could not be finished.")))
        << summary.failure.toStdString();
    if (HaveStoreReaders()) {
        QTemporaryDir firstThree;
        EXPECT_EQ(ExpectPstsMatchEmlRoad(MailsStore(firstThree, 3, {3}), run.files), 3);
    }
}

// The disk fills while the store is written (a file-size limit here): the engine removes what it
// could not finish, and with it the space it took; none of its items counts as saved.
TEST(EngineProgram, AStoreThatDoesNotFitLeavesNothingAndItsItemsCountAsLost)
{
    QTemporaryDir dir;
    const QString source = MailsStore(dir, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 40 * 1024);
    EngineRun run(source);
    ExportResult result;
    {
        // Every work file of the exporter stays below the limit; the store passes it by its fifth item.
        testsupport::ScopedFileSizeLimit limit(200 * 1024);
        ASSERT_TRUE(limit.IsSet());
        result = run.Export(1);
    }
    EXPECT_EQ(result, ExportResult::Failed);
    const ExportSummary& summary = run.exporter.LastExportSummary();
    EXPECT_EQ(run.DestFiles(), QStringList());
    EXPECT_TRUE(run.files.isEmpty());
    EXPECT_EQ(summary.written, 0);
    EXPECT_GE(summary.unwritten, 4);
    EXPECT_TRUE(summary.failure.startsWith(QStringLiteral("The engine could not write an item it had taken")))
        << summary.failure.toStdString();
    EXPECT_TRUE(summary.failure.endsWith(QStringLiteral(" The PST file being written could not be finished.")))
        << summary.failure.toStdString();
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
    ASSERT_TRUE(EngineListens(title)) << "listening";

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
    QElapsedTimer clock;
    for (clock.start(); frame.Records().isEmpty() && clock.elapsed() < 10000;)
        ::usleep(10000);
    const QList<testsupport::PeerRecord> reports = frame.Records();
    ASSERT_EQ(reports.size(), 1);
    EngineFileReport file;
    ASSERT_TRUE(EngineFileReport::Read(reports.front().bytes, file));
    EXPECT_EQ(file.fileName, destination + QStringLiteral("S.PST"));
    EXPECT_EQ(file.storeName, QStringLiteral("S"));
}

// Whatever ends the engine's work (it is killed, the disk fills, a file-size limit stops it, the
// folder cannot be written), every item of the chosen folders is counted once, no part-file or
// unfinished store is left, and only a store that was finished bears a name.
TEST(EngineProgram, WhateverEndsTheEngineEveryItemIsCountedAndNothingUnfinishedIsLeft)
{
    QTemporaryDir dir;
    constexpr int kItems = 10;
    const QString source = MailsStore(dir, kItems, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 40 * 1024);
    enum class End { Kill, FullDisk, SizeLimit, ReadOnly };
    const struct {
        const char* name;
        End end;
        quint8 store;
    } cases[] = {
        {"engine killed, PST", End::Kill, 1},     {"engine killed, MSG", End::Kill, 0},
        {"full disk, PST", End::FullDisk, 1},     {"full disk, MSG", End::FullDisk, 0},
        {"file-size limit, PST", End::SizeLimit, 1}, {"read-only folder, PST", End::ReadOnly, 1},
        {"read-only folder, MSG", End::ReadOnly, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run(source);
        std::optional<testsupport::ScopedSmallDisk> disk;
        std::optional<testsupport::ScopedReadOnlyFolder> readOnly;
        std::optional<testsupport::ScopedFileSizeLimit> limit;
        if (c.end == End::FullDisk) {
            disk.emplace(run.dest.path(), "200k");
            if (!disk->IsSet())
                continue; // no file system can be mounted here
        } else if (c.end == End::ReadOnly) {
            readOnly.emplace(run.dest.path());
            ASSERT_TRUE(readOnly->IsSet());
        } else if (c.end == End::SizeLimit) {
            // Every work file of the exporter stays below the limit; the store passes it by its fifth item.
            limit.emplace(200 * 1024);
            ASSERT_TRUE(limit->IsSet());
        } else {
            // Killed once three items are counted, while it holds more.
            run.exporter.SetCancelCallback(
                [](void* arg) -> quint8 {
                    auto* r = static_cast<EngineRun*>(arg);
                    if (r->enginePid > 0 && r->exporter.LastExportSummary().written == 3) {
                        ::kill(pid_t(r->enginePid), SIGKILL);
                        r->enginePid = 0;
                    }
                    return 0;
                },
                &run);
        }
        EXPECT_EQ(run.Export(c.store), ExportResult::Failed);
        const ExportSummary& summary = run.exporter.LastExportSummary();
        EXPECT_EQ(summary.written + summary.damaged + summary.unwritten, kItems)
            << summary.written << "/" << summary.damaged << "/" << summary.unwritten << " "
            << summary.failure.toStdString();
        const QStringList files = FilesBelow(run.dest.path());
        static const QRegularExpression unfinished(QStringLiteral("(^|/)\\.tabrix-(unfinished|msg-part)-"));
        EXPECT_TRUE(files.filter(unfinished).isEmpty()) << files.join(QLatin1Char(' ')).toStdString();
        if (c.store == 1) {
            EXPECT_TRUE(run.files.isEmpty());
            EXPECT_EQ(files, QStringList());
        } else {
            EXPECT_EQ(files.filter(QRegularExpression(QStringLiteral("\\.msg$"))).size(), summary.written)
                << files.join(QLatin1Char(' ')).toStdString();
        }
    }
}

// Killed before, while or after it writes an MSG file, the engine leaves no part-file, and every file
// of the user's beside the MSG files stays as it was: names like the part-files of older versions,
// of other runs and near their form, and a link named as one of its own.
TEST(EngineProgram, AnEngineKilledAtAnyPointLeavesNoPartFileAndEveryFileOfTheUsers)
{
    QTemporaryDir dir;
    constexpr int kItems = 6;
    // Large enough that an item's writing is seen under way.
    const QString source = MailsStore(dir, kItems, {1, 2, 3, 4, 5, 6}, 4 * 1024 * 1024);
    enum class Kill { BetweenItems, WhileWriting, AfterWriting };
    const struct {
        const char* what;
        Kill kill;
    } cases[] = {
        {"killed once it has taken the second item", Kill::BetweenItems},
        {"killed while it writes an item", Kill::WhileWriting},
        {"killed once it has written the second item", Kill::AfterWriting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineRun run(source);
        const QString folder = run.Dest() + QStringLiteral("Top of Personal Folders/Inbox");
        ASSERT_TRUE(QDir().mkpath(folder));
        QStringList targets;
        for (int n = 1; n <= kItems; ++n)
            targets << folder + QStringLiteral("/%1.msg").arg(n);
        testsupport::UserFilesBeside users;
        std::atomic<bool> done {false}, killed {false};
        std::thread watcher;
        const auto start = testsupport::PatientEngineStart(nullptr, &run.enginePid);
        run.exporter.EngineLink().SetLauncher([&](const QString& program, const QStringList& arguments) {
            const QString title = arguments.value(0);
            users.Plant(targets, title);
            const bool started = start(program, arguments);
            if (c.kill == Kill::BetweenItems)
                return started;
            // Kills the engine as soon as a part-file of an item after the first (the link planted
            // under such a name aside), or the second item's file, stands in the folder.
            QList<QByteArray> parts;
            for (int n = 1; n < kItems; ++n)
                parts << storewriter::MsgPartFilePrefix(targets.at(n), title);
            const QByteArray second = QFile::encodeName(targets.at(1));
            watcher = std::thread([&, parts, second, pid = pid_t(run.enginePid), kill = c.kill] {
                while (!done) {
                    bool seen = kill == Kill::AfterWriting && ::access(second.constData(), F_OK) == 0;
                    if (kill == Kill::WhileWriting)
                        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
                            for (const QByteArray& part : parts)
                                seen = seen || storewriter::IsMsgPartFileName(QFile::encodeName(name), part);
                    if (seen) {
                        ::kill(pid, SIGKILL);
                        killed = true;
                        return;
                    }
                    ::usleep(500);
                }
            });
            return started;
        });
        if (c.kill == Kill::BetweenItems)
            run.exporter.SetCancelCallback(
                [](void* arg) -> quint8 {
                    auto* r = static_cast<EngineRun*>(arg);
                    if (r->enginePid > 0 && r->exporter.LastExportSummary().written == 2) {
                        ::kill(pid_t(r->enginePid), SIGKILL);
                        r->enginePid = 0;
                    }
                    return 0;
                },
                &run);
        const ExportResult result = run.Export(0);
        done = true;
        if (watcher.joinable())
            watcher.join();
        EXPECT_TRUE(killed || run.enginePid == 0) << "the engine was killed";
        EXPECT_EQ(result, ExportResult::Failed);
        EXPECT_EQ(users.Changed(), QStringList());
        const ExportSummary& summary = run.exporter.LastExportSummary();
        EXPECT_EQ(summary.written + summary.damaged + summary.unwritten, kItems);
        QStringList files = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& planted : users.NamesIn(folder))
            files.removeOne(planted);
        QStringList written;
        for (int n = 1; n <= summary.written; ++n)
            written << QStringLiteral("%1.msg").arg(n);
        files.sort();
        EXPECT_EQ(files, written) << "the items counted written, and no part-file";
    }
}

// An engine whose exporter is gone (killed, or stopped by a file-size limit) removes the store it
// was writing and ends: it never names a store no exporter saw finished.
TEST(EngineProgram, AnEngineWhoseExporterIsGoneRemovesItsStoreAndEnds)
{
    testsupport::ScopedRuntimeDir runtime;
    testsupport::ScopedTempDir temp;
    QTemporaryDir dest, item;
    const QString title = QStringLiteral("<GUID>") + QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    const QString frameTitle = QStringLiteral("frame ") + title;
    auto frame = std::make_unique<testsupport::CopyDataPeer>(frameTitle);
    ASSERT_TRUE(frame->Listening());
    QProcess engine;
    engine.start(EngineProgram(), {title});
    ASSERT_TRUE(engine.waitForStarted());
    ASSERT_TRUE(EngineListens(title)) << "listening";

    QFile eml(item.filePath(QStringLiteral("EmlFile.Eml")));
    ASSERT_TRUE(eml.open(QIODevice::WriteOnly));
    eml.write("From: Ann <ann@example.org>\r\nSubject: Hello\r\nDate: Thu, 04 Mar 2021 05:06:07 +0000\r\n"
              "Content-Type: text/plain\r\n\r\nHi there\r\n");
    eml.close();
    QFile header(GetEngineTempFolder(title) + QStringLiteral("11comtextjj.t"));
    ASSERT_TRUE(header.open(QIODevice::WriteOnly));
    const QString headerText = QStringLiteral("EMAIL\r\nNO\r\n0\r\nIPM.Note\r\n1\r\n");
    header.write(reinterpret_cast<const char*>(headerText.utf16()), headerText.size() * 2);
    header.close();

    const auto send = [&](quint32 id, const QByteArray& record) {
        quint32 answer = 0;
        EXPECT_TRUE(SendCopyData(title, frameTitle, id, record, answer, nullptr, 10000));
        return answer;
    };
    const QString destination = dest.path() + QLatin1Char('/');
    ASSERT_EQ(send(EngineOpenRecord::kId, OpenRecordBytes(destination, QStringLiteral("O.PST"))), 1u);
    ASSERT_EQ(send(EngineFolderRecord::kId, FolderRecordBytes(QStringLiteral("Inbox\\"), 1)), 1u);
    ASSERT_EQ(send(EngineItemRecord::kId, ItemRecordBytes(item.path() + QLatin1Char('/'))), 1u);
    ASSERT_EQ(send(EngineItemRecord::kId, ItemRecordBytes(item.path() + QLatin1Char('/'))), 1u);
    EXPECT_EQ(QDir(dest.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "the store being written";

    // The exporter goes: its receiver with it.
    frame.reset();
    EXPECT_TRUE(engine.waitForFinished(30000)) << "the engine ends soon after";
    EXPECT_EQ(engine.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(QDir(dest.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The engine's store keeps each time as the item carries it: the submit time is not the delivery time.
TEST(EngineProgram, SubmitAndDeliveryTimesAreKeptApart)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("built.pst"));
    CStoreBuilder b;
    SFolder& inbox = b.Top().AddFolder(QStringLiteral("Inbox"));
    const QDateTime sent(QDate(2020, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    QMap<QString, QPair<qint64, qint64>> expected; // subject: submit and delivery FILETIMEs
    const auto fileTime = [](const QDateTime& t) { return t.toMSecsSinceEpoch() * 10000 + 116444736000000000LL; };
    for (int i = 1; i <= 3; ++i) {
        SMessage& m = Mail(inbox, QStringLiteral("m%1").arg(i));
        m.body = QStringLiteral("body");
        m.submitTime = sent.addSecs(i * 60);
        m.deliveryTime = sent.addDays(1).addSecs(i * 7);
        expected.insert(m.subject, {fileTime(m.submitTime), fileTime(m.deliveryTime)});
    }
    ASSERT_TRUE(b.Write(source, EStoreLayout::Unicode64, EStoreEncoding::None));
    EngineRun run(source);
    ASSERT_EQ(run.Export(1), ExportResult::Done) << run.exporter.LastExportSummary().failure.toStdString();
    ASSERT_EQ(run.files.size(), 1);

    store::CStoreReader reader;
    ASSERT_EQ(reader.Open(run.files.front()), store::StoreError::None);
    QList<store::StoreFolder> folders;
    reader.ReadFolders(folders);
    QMap<QString, QPair<qint64, qint64>> got;
    for (const store::StoreFolder& f : folders)
        reader.EnumerateFolderMessages(f.nid, [&](const store::NodeEntry& e) {
            CPropList list;
            CSubnodeTable subnodes;
            reader.ReadNode(e.nid, list, subnodes, true);
            got.insert(list.GetString(0x0037, true), {list.GetInteger(0x0039), list.GetInteger(0x0E06)});
            return true;
        });
    EXPECT_EQ(got, expected);
}
