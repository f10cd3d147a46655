// The engine's session fed by the real exporter in this process: the PST it writes, its reports,
// its numbered names, and what it refuses.
#include "EngineRecordBytes.h"
#include "EngineSession.h"
#include "EmlItem.h"

#include "export/EngineRecords.h"
#include "export/StoreExporter.h"
#include "export/WorkFolders.h"
#include "platform/CopyData.h"
#include "support/EngineComparison.h"
#include "support/EngineStores.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScopedTempDir.h"
#include "support/StoreWriterLayoutCheck.h"
#include "support/StoreWriterTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <sys/stat.h>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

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
    QList<QPair<quint32, QByteArray>> reports; // before the session, which may report as it ends
    QList<quint32> answers;
    engine::CEngineSession session {GetModuleTempFolder() + engine::kItemHeaderFile};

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
        return Send(EngineOpenRecord::kId, OpenRecordBytes(folder, storeName)) != 0;
    }
    bool SendFolder(const QString& path, int type) override
    {
        return Send(EngineFolderRecord::kId, FolderRecordBytes(path, quint32(type))) != 0;
    }
    bool SendItem(const QString& folder, const QString& target) override
    {
        const bool taken = Send(EngineItemRecord::kId, ItemRecordBytes(folder, target)) != 0;
        // The exporter in this same process composes the next message with GMime while the
        // engine's writer would parse this one with it: here they take turns.
        session.WaitForItemInHand();
        return taken;
    }
    bool Close() override { return Send(kCopyDataClose, QByteArray()) != 0; }
    void Abandon() override { Send(kEngineAbandon, QByteArray()); }
};

} // namespace

TEST(EngineSession, BuiltStoreBecomesAValidStoreThatReadersReadLikeTheEmlRoad)
{
    testsupport::ScopedTempDir temp;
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

namespace {

QByteArray Utf16Le(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

const QByteArray kEml = "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: Hello\r\n"
                        "Date: Thu, 04 Mar 2021 05:06:07 +0000\r\nContent-Type: text/plain\r\n\r\nHi there\r\n";

// Written as the exporter writes an item's files: a new file that takes the name, so that an
// engine still reading the one before under that name reads it whole.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path + QStringLiteral(".new"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    ASSERT_EQ(::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(path).constData()), 0);
}

/// A session whose item header file lies in a folder of the test, and the reports it sent.
class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        item = dir.filePath(QStringLiteral("item")) + QLatin1Char('/');
        dest = dir.filePath(QStringLiteral("dest")) + QLatin1Char('/');
        QDir().mkpath(item);
        QDir().mkpath(dest);
        header = dir.filePath(QStringLiteral("header.t"));
        session = std::make_unique<engine::CEngineSession>(header);
        session->SetReportSender([this](const QString& to, quint32 id, const QByteArray& r) {
            reports.append({id, r});
            reportTitles.append(to);
            return true;
        });
        WriteItem(kEml, QStringLiteral("EMAIL\r\nNO\r\n0\r\nIPM.Note\r\n1\r\n"));
    }
    // The session reports as it finishes: before what it reports to is gone.
    void TearDown() override { session.reset(); }
    /// A sound mail item in the item folder.
    void SetUp_Item()
    {
        QFile::remove(item + engine::kEngineEmlFile);
        QFile::remove(item + QStringLiteral("b.Rtf"));
        WriteItem(kEml, QStringLiteral("EMAIL\r\nNO\r\n0\r\nIPM.Note\r\n1\r\n"));
    }
    void WriteItem(const QByteArray& eml, const QString& headerText)
    {
        Write(item + engine::kEngineEmlFile, eml);
        Write(header, Utf16Le(headerText));
    }
    quint32 Send(quint32 id, const QByteArray& record) { return session->Handle(QStringLiteral("frame"), id, record); }
    quint32 Open(const QString& name) { return Send(EngineOpenRecord::kId, OpenRecordBytes(dest, name)); }
    quint32 Folder(const QString& path, quint32 type = 1) { return Send(EngineFolderRecord::kId, FolderRecordBytes(path, type)); }
    quint32 Item(const QString& msg = QString()) { return Send(EngineItemRecord::kId, ItemRecordBytes(item, msg)); }
    quint32 Close() { return Send(kCopyDataClose, QByteArray()); }
    QStringList FileReports() const
    {
        QStringList out;
        for (const auto& [id, r] : reports)
            if (id == EngineFileReport::kId)
                out << ReportText(r, 0, 300) + QLatin1Char('|') + ReportText(r, 600, 300);
        return out;
    }

    QTemporaryDir dir;
    QString item, dest, header;
    std::unique_ptr<engine::CEngineSession> session;
    QList<QPair<quint32, QByteArray>> reports;
    QStringList reportTitles;
};

mode_t Mode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Everything in a folder, hidden files too.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The folders below the top folder, their classes and message counts, as the project's reader sees them.
std::string FolderCounts(const QString& pst)
{
    CStoreExporter reader;
    if (reader.OpenStore(pst) != store::StoreError::None)
        return "unreadable";
    QStringList out;
    for (const store::StoreFolder& f : reader.StoreFolders()) {
        int messages = 0;
        reader.Reader().EnumerateFolderMessages(f.nid, [&](const store::NodeEntry&) { return ++messages > 0; });
        const QString path = reader.GetFolderPath(f.nid);
        if (path.startsWith(QLatin1String("Top of Personal Folders\\")))
            out << QStringLiteral("%1:%2:%3").arg(path.mid(24), f.containerClass).arg(messages);
    }
    out.sort();
    return out.join(QLatin1Char(' ')).toStdString();
}

} // namespace

TEST_F(SessionTest, NumbersStoresInsteadOfReplacingFilesAndReportsEach)
{
    Write(dest + QStringLiteral("ARCHIVE.PST"), "keep");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), dest + QStringLiteral("ARCHIVE (2).PST")));

    ASSERT_EQ(Open(QStringLiteral("ARCHIVE.PST")), 1u);
    ASSERT_EQ(Folder(QStringLiteral("Top of Personal Folders\\Inbox\\Work\\")), 1u);
    ASSERT_EQ(Item(), 1u);
    ASSERT_EQ(Item(), 1u);

    // A split: the same name again, and the current folder sent anew.
    ASSERT_EQ(Close(), 1u);
    ASSERT_EQ(reports.size(), 3);
    EXPECT_EQ(reports[0].first, EngineSizeReport::kId);
    EXPECT_EQ(reports[1].first, EngineSizeReport::kId);
    EXPECT_EQ(reports[2].first, EngineFileReport::kId);
    const qint64 first = qFromLittleEndian<qint64>(reports[0].second.constData());
    const qint64 second = qFromLittleEndian<qint64>(reports[1].second.constData());
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first); // the size grows with every item
    EXPECT_EQ(reportTitles.first(), QStringLiteral("frame"));
    ASSERT_EQ(Open(QStringLiteral("ARCHIVE.PST")), 1u);
    ASSERT_EQ(Folder(QStringLiteral("Top of Personal Folders\\Inbox\\Work\\"), 1), 1u);
    ASSERT_EQ(Item(), 1u);
    ASSERT_EQ(Open(QStringLiteral("plain")), 1u); // an open ends the store before it
    ASSERT_EQ(Close(), 1u);
    EXPECT_TRUE(session->Closed());

    EXPECT_EQ(FileReports(), (QStringList{dest + QStringLiteral("ARCHIVE (3).PST|ARCHIVE (3)"),
                                          dest + QStringLiteral("ARCHIVE (4).PST|ARCHIVE (4)"), dest + QStringLiteral("plain.pst|plain")}));
    QFile kept(dest + QStringLiteral("ARCHIVE.PST"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo(dest + QStringLiteral("ARCHIVE (2).PST")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("nowhere"))));

    EXPECT_EQ(FolderCounts(dest + QStringLiteral("ARCHIVE (3).PST")), "::0 Inbox\\:IPF.Note:0 Inbox\\Work\\:IPF.Note:2");
    EXPECT_EQ(FolderCounts(dest + QStringLiteral("ARCHIVE (4).PST")), "::0 Inbox\\:IPF.Note:0 Inbox\\Work\\:IPF.Note:1");
    for (const QString& name : {QStringLiteral("ARCHIVE (3).PST"), QStringLiteral("ARCHIVE (4).PST"), QStringLiteral("plain.pst")}) {
        const SLayoutReport layout = CheckLayout(FileBytes(dest + name));
        EXPECT_TRUE(layout.problems.isEmpty()) << name.toStdString() << layout.problems.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(SessionTest, RefusesWhatItCannotTakeWholeAndGoesOn)
{
    EXPECT_EQ(Item(), 0u) << "an item before any open";
    EXPECT_EQ(Folder(QStringLiteral("A\\")), 0u) << "a folder before any open";
    const struct {
        const char* name;
        QByteArray record;
    } opens[] = {
        {"relative destination", OpenRecordBytes(QStringLiteral("dest/"), QStringLiteral("S.PST"))},
        {"missing destination", OpenRecordBytes(dest + QStringLiteral("none/"), QStringLiteral("S.PST"))},
        {"a file as destination", OpenRecordBytes(header, QStringLiteral("S.PST"))},
        {"store name with a separator", OpenRecordBytes(dest, QStringLiteral("../S.PST"))},
        {"store name ..", OpenRecordBytes(dest, QStringLiteral(".."))},
        {"destination without store name", OpenRecordBytes(dest, QString())},
        {"store name without destination", OpenRecordBytes(QString(), QStringLiteral("S.PST"))},
        {"store name too long for a file", OpenRecordBytes(dest, QString(252, QLatin1Char('s')))},
        {"record one byte short", OpenRecordBytes(dest, QStringLiteral("S.PST")).chopped(1)},
    };
    for (const auto& o : opens)
        EXPECT_EQ(Send(EngineOpenRecord::kId, o.record), 0u) << o.name;
    EXPECT_EQ(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    ASSERT_EQ(Open(QStringLiteral("S.PST")), 1u);
    EXPECT_EQ(Item(), 0u) << "an item before any folder";
    ASSERT_EQ(Folder(QStringLiteral("Mail\\")), 1u);
    EXPECT_EQ(Send(EngineFolderRecord::kId, FolderRecordBytes(QStringLiteral("Bad\\"), 9)), 0u);
    EXPECT_EQ(Item(), 0u) << "an item after a refused folder";
    EXPECT_EQ(Folder(QString(QStringLiteral("d\\")).repeated(101)), 0u) << "a folder nested too deep";
    ASSERT_EQ(Folder(QStringLiteral("Mail\\")), 1u);
    EXPECT_EQ(Item(QStringLiteral("/tmp/x.msg")), 0u) << "an MSG path for a PST";
    EXPECT_EQ(Send(EngineItemRecord::kId, ItemRecordBytes(dir.filePath(QStringLiteral("none/")))), 0u);
    EXPECT_EQ(Send(EngineItemRecord::kId, ItemRecordBytes(QStringLiteral("item/"))), 0u);
    EXPECT_EQ(Send(0x467, ItemRecordBytes(item)), 0u) << "an unknown record";
    QByteArray loneSurrogate = ItemRecordBytes(item);
    qToLittleEndian<quint16>(0xD800, loneSurrogate.data());
    const struct {
        const char* name;
        quint32 id;
        QByteArray record;
    } broken[] = {
        {"folder type 0", EngineFolderRecord::kId, FolderRecordBytes(QStringLiteral("Mail\\"), 0)},
        {"folder record one byte long", EngineFolderRecord::kId, FolderRecordBytes(QStringLiteral("Mail\\"), 1) + 'x'},
        {"folder path without NUL", EngineFolderRecord::kId, FolderRecordBytes(QString(5000, QLatin1Char('f')), 1)},
        {"item record empty", EngineItemRecord::kId, QByteArray()},
        {"item folder without NUL", EngineItemRecord::kId, ItemRecordBytes(QString(300, QLatin1Char('i')))},
        {"a lone surrogate", EngineItemRecord::kId, loneSurrogate},
    };
    for (const auto& b : broken)
        EXPECT_EQ(Send(b.id, b.record), 0u) << b.name;
    EXPECT_EQ(Item(), 0u) << "the refused folder records leave no folder";
    ASSERT_EQ(Folder(QStringLiteral("Mail\\")), 1u);
    EXPECT_EQ(Send(kCopyDataClose, QByteArray("x")), 0u) << "a close with bytes";

    const QString outside = dir.filePath(QStringLiteral("outside.Rtf"));
    Write(outside, "{\\rtf1 x}");
    const struct {
        const char* name;
        std::function<void()> prepare;
    } items[] = {
        {"no message file", [&] { QFile::remove(item + engine::kEngineEmlFile); }},
        {"an empty message file", [&] { Write(item + engine::kEngineEmlFile, QByteArray()); }},
        {"no header file", [&] { QFile::remove(header); }},
        {"a header that is none", [&] { Write(header, "EMAIL\r\nNO\r\n"); }},
        {"an RTF body outside the item folder", [&] { Write(header, Utf16Le(QStringLiteral("EMAIL\r\n%1\r\n0\r\nIPM.Note\r\n1\r\n").arg(outside))); }},
        {"an RTF body that is missing", [&] { Write(header, Utf16Le(QStringLiteral("EMAIL\r\n%1x.Rtf\r\n0\r\nIPM.Note\r\n1\r\n").arg(item))); }},
        {"a FIFO as message file", [&] {
             QFile::remove(item + engine::kEngineEmlFile);
             ASSERT_EQ(::mkfifo(QFile::encodeName(item + engine::kEngineEmlFile).constData(), 0600), 0);
         }},
        {"an RTF body that is a link out of the folder", [&] {
             QFile::link(outside, item + QStringLiteral("b.Rtf"));
             Write(header, Utf16Le(QStringLiteral("EMAIL\r\n%1b.Rtf\r\n0\r\nIPM.Note\r\n1\r\n").arg(item)));
         }},
    };
    for (const auto& i : items) {
        SetUp_Item();
        i.prepare();
        EXPECT_EQ(Item(), 0u) << i.name;
    }

    // Whatever was refused, the next sound item is written and the store stays whole.
    SetUp_Item();
    Write(item + QStringLiteral("b.rtf"), "{\\rtf1\\ansi Rich}");
    Write(header, Utf16Le(QStringLiteral("EMAIL\r\n%1b.rtf\r\n0\r\nIPM.Note\r\n0\r\n").arg(item)));
    EXPECT_EQ(Item(), 1u);
    EXPECT_EQ(Close(), 1u);
    EXPECT_EQ(FolderCounts(dest + QStringLiteral("S.PST")), "::0 Mail\\:IPF.Note:1");
    EXPECT_TRUE(CheckLayout(FileBytes(dest + QStringLiteral("S.PST"))).problems.isEmpty());
}

// An item is taken once its files are read and written while the next record is awaited: one that
// then cannot be written is told of with the next answer, and its store takes nothing more.
TEST_F(SessionTest, AnItemTakenAndThenNotWrittenIsToldWithTheNextAnswer)
{
    // Read whole, but too many multiparts to be taken apart.
    const QByteArray unparsable = QByteArray("Subject: many\r\n\r\n") + QByteArray("multipart/x\r\n").repeated(2001);
    ASSERT_EQ(Open(QStringLiteral("L.PST")), 1u);
    ASSERT_EQ(Folder(QStringLiteral("Mail\\")), 1u);
    ASSERT_EQ(Item(), kEngineAccepted);
    Write(item + engine::kEngineEmlFile, unparsable);
    EXPECT_EQ(Item(), kEngineAccepted) << "its files are read: it is taken";
    SetUp_Item();
    EXPECT_EQ(Item(), kEngineEarlierItemLost) << "refused, and the one before told of";
    EXPECT_EQ(session->LastError(), QStringLiteral("The item's message file could not be read as a message."));
    EXPECT_EQ(Item(), 0u) << "nothing more is taken for this store, and the loss is told once";
    EXPECT_EQ(Folder(QStringLiteral("Mail\\")), 0u);
    EXPECT_EQ(Close(), kEngineAccepted) << "the store itself is finished whole";
    EXPECT_EQ(FolderCounts(dest + QStringLiteral("L.PST")), "::0 Mail\\:IPF.Note:1");
    EXPECT_TRUE(CheckLayout(FileBytes(dest + QStringLiteral("L.PST"))).problems.isEmpty());

    // A new store takes items again; its last item lost is told with the close's answer.
    ASSERT_EQ(Open(QStringLiteral("M.PST")), 1u);
    ASSERT_EQ(Folder(QStringLiteral("Mail\\")), 1u);
    ASSERT_EQ(Item(), kEngineAccepted);
    Write(item + engine::kEngineEmlFile, unparsable);
    ASSERT_EQ(Item(), kEngineAccepted);
    EXPECT_EQ(Close(), kEngineAccepted | kEngineEarlierItemLost);
    EXPECT_EQ(FolderCounts(dest + QStringLiteral("M.PST")), "::0 Mail\\:IPF.Note:1");

    // MSG files alike: the lost item leaves no file.
    ASSERT_EQ(Send(EngineOpenRecord::kId, OpenRecordBytes(QString(), QString())), 1u);
    Write(item + engine::kEngineEmlFile, unparsable);
    ASSERT_EQ(Item(dest + QStringLiteral("1.msg")), kEngineAccepted);
    EXPECT_EQ(Close(), kEngineAccepted | kEngineEarlierItemLost);
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("1.msg")));
}

// A store is written under a private name of the engine run, which no reader takes for a store,
// and given its own name only once it is finished.
TEST_F(SessionTest, AStoreTakesItsNameOnlyOnceFinished)
{
    const QString unfinished = dest + UnfinishedStorePrefix(QString()) + QStringLiteral("1");
    ASSERT_EQ(Open(QStringLiteral("U.PST")), 1u);
    ASSERT_EQ(Folder(QStringLiteral("Mail\\")), 1u);
    ASSERT_EQ(Item(), 1u);
    session->WaitForItemInHand();
    EXPECT_EQ(Entries(dest), QStringList{QFileInfo(unfinished).fileName()});
    EXPECT_EQ(Mode(unfinished), 0600u);

    ASSERT_EQ(Close(), 1u);
    EXPECT_EQ(Entries(dest), QStringList{QStringLiteral("U.PST")});
    EXPECT_EQ(FileReports(), QStringList{dest + QStringLiteral("U.PST|U")});
    // Finished, it has the mode any new file of the user has.
    QFile fresh(dest + QStringLiteral("fresh"));
    ASSERT_TRUE(fresh.open(QIODevice::WriteOnly));
    EXPECT_EQ(Mode(dest + QStringLiteral("U.PST")), Mode(fresh.fileName()));
    EXPECT_EQ(FolderCounts(dest + QStringLiteral("U.PST")), "::0 Mail\\:IPF.Note:1");
}

// The message file is read on the writer's side once the item is taken: one that reads short of the
// size it had (here a kernel file, whose size says more than it holds, in its place) is no whole
// message. It is told lost, never filed as far as it read.
TEST_F(SessionTest, AMessageFileThatReadsShortOfItsSizeIsToldLostAndNotFiled)
{
    const QString kernelFile = QStringLiteral("/sys/devices/system/cpu/online");
    if (!QFileInfo(kernelFile).isFile() || QFileInfo(kernelFile).size() <= FileBytes(kernelFile).size())
        GTEST_SKIP() << "no file here reads shorter than its size";
    ASSERT_EQ(Open(QStringLiteral("R.PST")), 1u);
    ASSERT_EQ(Folder(QStringLiteral("Mail\\")), 1u);
    QFile::remove(item + engine::kEngineEmlFile);
    ASSERT_TRUE(QFile::link(kernelFile, item + engine::kEngineEmlFile));
    ASSERT_EQ(Item(), kEngineAccepted);
    EXPECT_EQ(Close(), kEngineAccepted | kEngineEarlierItemLost);
    EXPECT_EQ(session->LastError(), QStringLiteral("The item's message file could not be read whole."));
    EXPECT_EQ(FolderCounts(dest + QStringLiteral("R.PST")), "::0 Mail\\:IPF.Note:0");
}

// Asked for the store's size, the engine writes the item in hand and reports the size before it
// answers.
TEST_F(SessionTest, ASizeRequestIsAnsweredOnceTheSizeIsReported)
{
    EXPECT_EQ(Send(kEngineSizeRequest, QByteArray()), 0u) << "no store yet";
    ASSERT_EQ(Open(QStringLiteral("R.PST")), 1u);
    ASSERT_EQ(Folder(QStringLiteral("Mail\\")), 1u);
    ASSERT_EQ(Item(), 1u);
    EXPECT_TRUE(reports.isEmpty()) << "the item in hand is still being written";
    EXPECT_EQ(Send(kEngineSizeRequest, QByteArray()), 1u);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].first, EngineSizeReport::kId);
    const qint64 size = qFromLittleEndian<qint64>(reports[0].second.constData());
    EXPECT_GT(size, 0);
    EXPECT_EQ(Send(kEngineSizeRequest, QByteArray()), 1u) << "asked again, it tells the same size";
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(qFromLittleEndian<qint64>(reports[1].second.constData()), size);
    EXPECT_EQ(Send(kEngineSizeRequest, QByteArray("x")), 0u);
    ASSERT_EQ(Item(), 1u);
    EXPECT_EQ(Send(kEngineSizeRequest, QByteArray()), 1u);
    ASSERT_EQ(reports.size(), 3);
    EXPECT_GT(qFromLittleEndian<qint64>(reports[2].second.constData()), size);
    ASSERT_EQ(Send(EngineOpenRecord::kId, OpenRecordBytes(QString(), QString())), 1u);
    EXPECT_EQ(Send(kEngineSizeRequest, QByteArray()), 0u) << "MSG output has no store";
}

// A store that cannot be finished (the disk fills: a file-size limit here) leaves nothing behind,
// neither under its name nor under its unfinished one; a store finished before it keeps its name.
TEST_F(SessionTest, AStoreThatCannotBeFinishedLeavesNothing)
{
    ASSERT_EQ(Open(QStringLiteral("F.PST")), 1u);
    ASSERT_EQ(Folder(QStringLiteral("Mail\\")), 1u);
    ASSERT_EQ(Item(), 1u);
    ASSERT_EQ(Close(), 1u);
    const QByteArray first = FileBytes(dest + QStringLiteral("F.PST"));

    // The next store of a split takes the next number, and then the disk is full.
    ASSERT_EQ(Open(QStringLiteral("F.PST")), 1u);
    ASSERT_EQ(Folder(QStringLiteral("Mail\\")), 1u);
    const QString unfinished = dest + UnfinishedStorePrefix(QString()) + QStringLiteral("2");
    WriteItem(QByteArray(kEml).replace("Hi there", QByteArray(300 * 1024, 'x')), QStringLiteral("EMAIL\r\nNO\r\n0\r\nIPM.Note\r\n1\r\n"));
    quint32 itemAnswer = 0, closeAnswer = 0;
    {
        testsupport::ScopedFileSizeLimit limit(QFileInfo(unfinished).size() + 64 * 1024);
        ASSERT_TRUE(limit.IsSet());
        itemAnswer = Item();
        closeAnswer = Close();
    }
    EXPECT_EQ(itemAnswer, kEngineAccepted) << "its files were in hand";
    EXPECT_EQ(closeAnswer, kEngineEarlierItemLost) << "lost, and the store not finished";
    EXPECT_EQ(Entries(dest), QStringList{QStringLiteral("F.PST")});
    EXPECT_EQ(FileBytes(dest + QStringLiteral("F.PST")), first);
    EXPECT_EQ(FileReports(), QStringList{dest + QStringLiteral("F.PST|F")});
}

TEST_F(SessionTest, MsgFilesGoWhereTheExporterNamesThemAndNowhereElse)
{
    ASSERT_EQ(Send(EngineOpenRecord::kId, OpenRecordBytes(QString(), QString())), 1u);
    EXPECT_EQ(Folder(QStringLiteral("Top of Personal Folders\\Inbox\\")), 1u);
    EXPECT_EQ(Item(dest + QStringLiteral("1.msg")), 1u);
    const struct {
        const char* name;
        QString target;
    } refused[] = {
        {"no target", QString()},
        {"another kind of file", dest + QStringLiteral("1.txt")},
        {"a relative target", QStringLiteral("dest/2.msg")},
        {"a folder the exporter did not make", dest + QStringLiteral("none/2.msg")},
    };
    for (const auto& r : refused)
        EXPECT_EQ(Item(r.target), 0u) << r.name;
    EXPECT_EQ(Close(), 1u);
    EXPECT_EQ(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("1.msg")});
    EXPECT_TRUE(FileBytes(dest + QStringLiteral("1.msg")).startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")));
    EXPECT_TRUE(FileReports().isEmpty());
}

// An engine whose exporter is gone, or that is asked to, abandons its output: the store it was
// writing goes, unnamed and unreported. Only a close finishes a store.
TEST_F(SessionTest, AnAbandonedStoreIsRemovedAndNeverNamed)
{
    ASSERT_EQ(Open(QStringLiteral("A.PST")), 1u);
    ASSERT_EQ(Folder(QStringLiteral("Mail\\")), 1u);
    ASSERT_EQ(Item(), 1u);
    session->Abandon();
    EXPECT_EQ(Entries(dest), QStringList());

    // The exporter's abandon record, with nothing written: the session ends as after a close.
    ASSERT_EQ(Open(QStringLiteral("C.PST")), 1u);
    ASSERT_EQ(Folder(QStringLiteral("Mail\\")), 1u);
    EXPECT_EQ(Send(kEngineAbandon, QByteArray("x")), 0u) << "an abandon record with bytes";
    EXPECT_FALSE(session->Closed());
    EXPECT_EQ(Send(kEngineAbandon, QByteArray()), kEngineAccepted);
    EXPECT_TRUE(session->Closed());
    EXPECT_EQ(Entries(dest), QStringList());

    // Ended without a close, a session names nothing either.
    ASSERT_EQ(Open(QStringLiteral("B.PST")), 1u);
    ASSERT_EQ(Folder(QStringLiteral("Mail\\")), 1u);
    ASSERT_EQ(Item(), 1u);
    session.reset();
    EXPECT_EQ(Entries(dest), QStringList());
    EXPECT_TRUE(FileReports().isEmpty());
}

TEST(EngineSessionRules, AnEngineIsOrphanedOnlyWhenLeftAloneAndItsSenderIsGone)
{
    using engine::CEngineSession;
    const struct {
        qint64 idleMs;
        bool senderKnown, senderAlive, orphaned;
    } cases[] = {
        {engine::kSenderCheckMs, true, false, true},
        {engine::kSenderCheckMs - 1, true, false, false},
        {10 * engine::kOrphanIdleMs, true, true, false},
        // A sender that named no receiver cannot be looked for: only a long silence tells.
        {engine::kOrphanIdleMs - 1, false, false, false},
        {engine::kOrphanIdleMs, false, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CEngineSession::IsOrphaned(c.idleMs, c.senderKnown, c.senderAlive), c.orphaned)
            << c.idleMs << " " << c.senderKnown << " " << c.senderAlive;
}
