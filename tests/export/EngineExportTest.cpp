// Exports through the exporter's own engine link: an engine that refuses an item or goes away stops
// the export with what was written counted, the item header file lies in the user's private
// folder, and a real engine process is started, fed, reports back and ends.
#include "export/EngineRecords.h"
#include "export/StoreExporter.h"
#include "export/WorkFolders.h"
#include "frame/EngineReports.h"
#include "mail/MessageReading.h"
#include "platform/CopyData.h"
#include "platform/MessageBox.h"
#include "store/writer/MsgWriter.h"
#include "store/writer/StoreBuilder.h"
#include "support/CopyDataPeer.h"
#include "support/PatientEngineStart.h"
#include "support/ScopedRuntimeDir.h"
#include "support/ScopedTempDir.h"
#include "support/UserFilesBeside.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

using namespace storewriter;
using testsupport::CopyDataPeer;
using testsupport::PeerRecord;

namespace {

const QString kEngineFileName = QString::fromLatin1(COutlookEngineLink::kEngineFileName);

QByteArray StoreWithMails(int count)
{
    CStoreBuilder b;
    SFolder& folder = b.Top().AddFolder(QStringLiteral("Inbox"));
    for (int i = 1; i <= count; ++i) {
        SMessage& m = folder.AddMessage();
        m.subject = QStringLiteral("mail %1").arg(i);
        m.senderName = QStringLiteral("Ann");
        m.senderEmail = QStringLiteral("ann@example.org");
        m.deliveryTime = QDateTime(QDate(2021, 3, 4), QTime(5, 6, i), QTimeZone::utc());
        m.body = QStringLiteral("body %1").arg(i);
    }
    return b.Build(EStoreLayout::Unicode64, EStoreEncoding::None);
}

int CountId(const QList<PeerRecord>& records, quint32 id)
{
    return int(std::count_if(records.begin(), records.end(), [id](const PeerRecord& r) { return r.id == id; }));
}

class EngineExportTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid() && dest.isValid() && engineFolder.isValid());
        previousBoxes = SetMessageBoxes(&boxes);
        exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
        exporter.SetSourceStorePath(QStringLiteral("/mail/Archive.pst"));
        ASSERT_EQ(exporter.OpenStoreMemory(StoreWithMails(5)), store::StoreError::None);
        for (const store::StoreFolder& f : exporter.StoreFolders())
            exporter.SetFolderChecked(f.nid, true);
    }
    void TearDown() override { SetMessageBoxes(previousBoxes); }

    // The exporter's own link, its engine played by a receiver of the test.
    void UsePeerEngine()
    {
        QFile file(engineFolder.filePath(kEngineFileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        COutlookEngineLink& link = exporter.EngineLink();
        link.SetEngineFolder(engineFolder.path());
        link.SetSleeper([this](int ms) { sleeps << ms; });
        link.SetLauncher([this](const QString&, const QStringList& arguments) {
            peer = std::make_unique<CopyDataPeer>(arguments.value(0), [this](const PeerRecord& r) { return answer(r); });
            return true;
        });
    }
    QString Dest() const { return dest.path() + QLatin1Char('/'); }

    testsupport::ScopedRuntimeDir runtime;
    testsupport::ScopedTempDir tempDir; // the item header file meets no other test's
    QTemporaryDir work, dest, engineFolder;
    CStoreExporter exporter;
    CScriptedMessageBoxes boxes;
    IMessageBoxes* previousBoxes = nullptr;
    QList<int> sleeps;
    std::function<quint32(const PeerRecord&)> answer = [](const PeerRecord&) { return 1u; };
    std::unique_ptr<CopyDataPeer> peer;
};

} // namespace

TEST_F(EngineExportTest, AnItemTheEngineRefusesStopsTheExportAndItIsClosed)
{
    UsePeerEngine();
    int items = 0;
    answer = [&items](const PeerRecord& r) { return r.id == EngineItemRecord::kId && ++items == 3 ? 0u : 1u; };
    EXPECT_EQ(exporter.Export(1, 1, 1, Dest(), 0, 0, QString()), ExportResult::Failed);
    const ExportSummary& summary = exporter.LastExportSummary();
    EXPECT_EQ(summary.written, 2);
    EXPECT_EQ(summary.unwritten, 3) << "the refused item and the two after it";
    EXPECT_TRUE(summary.failure.contains(QStringLiteral("engine"))) << summary.failure.toStdString();
    const QList<PeerRecord> got = peer->Records();
    EXPECT_EQ(CountId(got, EngineItemRecord::kId), 3) << "nothing is sent after the refused item";
    ASSERT_FALSE(got.isEmpty());
    EXPECT_EQ(got.last().id, kCopyDataClose) << "the engine still finishes what it wrote";
}

TEST_F(EngineExportTest, AnEngineGoneDuringTheExportStopsItAfterOneSearch)
{
    UsePeerEngine();
    // Each MSG file is whole as the item is answered.
    answer = [](const PeerRecord& r) {
        EngineItemRecord item;
        if (r.id == EngineItemRecord::kId && EngineItemRecord::Read(r.bytes, item)) {
            QFile file(item.msgPath);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        return 1u;
    };
    // Once it has answered for the second message, the engine goes away. Items are handed over
    // before the answer for the one before is had: one counted written means the second is out.
    exporter.SetCancelCallback(
        [](void* self) -> quint8 {
            auto* t = static_cast<EngineExportTest*>(self);
            if (!t->peer || !t->peer->Listening() || t->exporter.LastExportSummary().written != 1)
                return 0;
            QDeadlineTimer deadline(10000);
            while (CountId(t->peer->Records(), EngineItemRecord::kId) < 2 && !deadline.hasExpired())
                QThread::msleep(1);
            t->peer->Stop();
            return 0;
        },
        this);
    QList<PeerRecord> got;
    EXPECT_EQ(exporter.Export(1, 0, 1, Dest(), 0, 0, QString()), ExportResult::Failed);
    const ExportSummary& summary = exporter.LastExportSummary();
    EXPECT_EQ(summary.written, 2);
    EXPECT_EQ(summary.unwritten, 3) << "the item the engine never answered for, and the two not reached";
    EXPECT_EQ(sleeps, (QList<int>{500, 1000, 1000, 1000})) << "one search for the lost engine, then nothing more";
    got = peer->Records();
    EXPECT_EQ(CountId(got, EngineItemRecord::kId), 2);
    EXPECT_EQ(CountId(got, kCopyDataClose), 0);
}

// MSG output: the engine is lost before, while or after it writes an item (it dies before it
// answers the item after). Only the items whose files stand under their names count as written;
// the part-files the engine left go, and every file of the user's beside the MSG files stays as it
// was: names like the part-files of older versions, of other runs, near their form, and a link.
TEST_F(EngineExportTest, AnEngineLostAtAnyPointLeavesNoPartFileAndEveryFileOfTheUsers)
{
    enum class Lost { BeforeWriting, WhileWriting, AfterWriting };
    const struct {
        const char* what;
        Lost lost;
        QStringList msgFiles;
        const char* failure;
    } cases[] = {
        {"before it writes the third", Lost::BeforeWriting, {QStringLiteral("1.msg"), QStringLiteral("2.msg")},
         "mail 3"},
        {"while it writes the third", Lost::WhileWriting, {QStringLiteral("1.msg"), QStringLiteral("2.msg")},
         "The engine could not write an item it had taken (\"mail 3\")."},
        {"after it wrote the third", Lost::AfterWriting,
         {QStringLiteral("1.msg"), QStringLiteral("2.msg"), QStringLiteral("3.msg")}, "mail 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir out, runWork;
        const QString destination = out.path() + QLatin1Char('/');
        CStoreExporter run;
        run.SetWorkFolder(runWork.path() + QLatin1Char('/'));
        run.SetSourceStorePath(QStringLiteral("/mail/Archive.pst"));
        ASSERT_EQ(run.OpenStoreMemory(StoreWithMails(5)), store::StoreError::None);
        for (const store::StoreFolder& f : run.StoreFolders())
            run.SetFolderChecked(f.nid, true);
        COutlookEngineLink& link = run.EngineLink();
        link.SetEngineFolder(engineFolder.path());
        link.SetSleeper([](int) {});
        link.SetAnswerTimeout(300);
        QFile(engineFolder.filePath(kEngineFileName)).open(QIODevice::WriteOnly);

        testsupport::UserFilesBeside users;
        QString msgFolder;
        int items = 0;
        std::unique_ptr<CopyDataPeer> engine;
        link.SetLauncher([&](const QString&, const QStringList& arguments) {
            const QString title = arguments.value(0);
            engine = std::make_unique<CopyDataPeer>(title, [&, title](const PeerRecord& r) {
                EngineItemRecord item;
                if (r.id != EngineItemRecord::kId || !EngineItemRecord::Read(r.bytes, item))
                    return 1u;
                const QFileInfo target(item.msgPath);
                if (++items == 1) {
                    // The user's files were there before anything was written into the folder.
                    msgFolder = target.path();
                    QStringList targets;
                    for (int n = 1; n <= 5; ++n)
                        targets << target.dir().filePath(QStringLiteral("%1.msg").arg(n));
                    users.Plant(targets, title);
                    // Files of an earlier export stand under the names of the items still to come.
                    for (int n = 2; n <= 5; ++n) {
                        QFile earlier(targets[n - 1]);
                        EXPECT_TRUE(earlier.open(QIODevice::NewOnly));
                        earlier.write("earlier " + QByteArray::number(n));
                    }
                }
                const bool dies = items == (c.lost == Lost::AfterWriting ? 4 : 3) + (c.lost == Lost::WhileWriting);
                const bool whole = items < 3 || (items == 3 && c.lost == Lost::AfterWriting);
                if (whole || c.lost == Lost::WhileWriting) {
                    // As the engine writes: a part-file of its own, given the target's name once whole.
                    const QString part = target.dir().filePath(
                        QString::fromUtf8(storewriter::MsgPartFilePrefix(item.msgPath, title)) + QStringLiteral("w%1").arg(items));
                    QFile file(part);
                    EXPECT_TRUE(file.open(QIODevice::NewOnly));
                    file.write("written");
                    file.close();
                    if (whole) {
                        EXPECT_EQ(std::rename(QFile::encodeName(part).constData(), QFile::encodeName(item.msgPath).constData()), 0);
                    }
                }
                if (dies) {
                    // Dies before it answers: the answer comes after the link has given up.
                    engine->RequestStop();
                    QThread::msleep(1000);
                }
                return 1u;
            });
            return true;
        });
        EXPECT_EQ(run.Export(1, 0, 1, destination, 0, 0, QString()), ExportResult::Failed);
        const ExportSummary& summary = run.LastExportSummary();
        EXPECT_EQ(users.Changed(), QStringList());
        ASSERT_FALSE(msgFolder.isEmpty());
        QStringList files = QDir(msgFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& planted : users.NamesIn(msgFolder))
            files.removeOne(planted);
        files.sort();
        // The earlier export's files the engine did not replace with whole items are all there.
        QStringList expected = c.msgFiles;
        for (int n = c.msgFiles.size() + 1; n <= 5; ++n) {
            const QString name = QStringLiteral("%1.msg").arg(n);
            expected << name;
            QFile earlier(QDir(msgFolder).filePath(name));
            EXPECT_TRUE(earlier.open(QIODevice::ReadOnly) && earlier.readAll() == "earlier " + QByteArray::number(n)) << name.toStdString();
        }
        for (const QString& name : c.msgFiles) {
            QFile written(QDir(msgFolder).filePath(name));
            EXPECT_TRUE(written.open(QIODevice::ReadOnly) && written.readAll() == "written") << name.toStdString();
        }
        expected.sort();
        EXPECT_EQ(files, expected) << "no part-file is left";
        EXPECT_EQ(summary.written, c.msgFiles.size());
        EXPECT_EQ(summary.written + summary.damaged + summary.unwritten, 5);
        EXPECT_TRUE(summary.failure.contains(QLatin1String(c.failure))) << summary.failure.toStdString();
    }
}

// The next item is prepared while the engine takes one: the files the engine was pointed at stay
// as they are until it has answered, however slowly it reads them.
TEST_F(EngineExportTest, AnItemsFilesStayAsTheyAreUntilTheEngineHasAnswered)
{
    UsePeerEngine();
    QStringList folders, subjects;
    QList<qint64> deliveryTimes; // from each item's header file: the messages' times rise one by one
    answer = [&](const PeerRecord& r) {
        EngineItemRecord item;
        if (r.id != EngineItemRecord::kId || !EngineItemRecord::Read(r.bytes, item))
            return 1u;
        QThread::msleep(40);
        folders << item.itemFolder;
        EmlSummary eml;
        ReadEmlSummary(item.itemFolder + QStringLiteral("EmlFile.Eml"), eml);
        subjects << eml.Subject;
        QFile header(GetEngineTempFolder(exporter.EngineLink().WindowTitle(), false) + QStringLiteral("11comtextjj.t"));
        const QByteArray bytes = header.open(QIODevice::ReadOnly) ? header.readAll() : QByteArray();
        const QStringList lines =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2)
                .split(QStringLiteral("\r\n"));
        deliveryTimes << lines.value(2).toLongLong();
        return 1u;
    };
    ASSERT_EQ(exporter.Export(1, 1, 1, Dest(), 0, 0, QString()), ExportResult::Done);
    EXPECT_EQ(exporter.LastExportSummary().written, 5);
    const QStringList expected{QStringLiteral("mail 1"), QStringLiteral("mail 2"), QStringLiteral("mail 3"),
                               QStringLiteral("mail 4"), QStringLiteral("mail 5")};
    EXPECT_EQ(subjects, expected);
    ASSERT_EQ(folders.size(), 5);
    ASSERT_EQ(deliveryTimes.size(), 5);
    for (int i = 1; i < 5; ++i) {
        EXPECT_NE(folders[i], folders[i - 1]) << "the next item is prepared in the other folder";
        EXPECT_GT(deliveryTimes[i], deliveryTimes[i - 1]) << "item " << i + 1 << " read the header file of another";
    }
}

// The header files of one run of the engine lie in a private folder of that run, inside the
// user's private temporary folder: an export running at the same time has a folder of its own.
TEST_F(EngineExportTest, TheItemHeaderFileLiesInAPrivateFolderOfTheEngineRun)
{
    UsePeerEngine();
    QStringList headers;
    QString runFolder;
    mode_t runFolderMode = 0;
    answer = [&](const PeerRecord& r) {
        if (r.id == EngineItemRecord::kId) {
            runFolder = GetEngineTempFolder(exporter.EngineLink().WindowTitle(), false);
            struct stat st {};
            if (::lstat(QFile::encodeName(runFolder.chopped(1)).constData(), &st) == 0)
                runFolderMode = st.st_mode;
            QFile header(runFolder + QStringLiteral("11comtextjj.t"));
            headers << (header.open(QIODevice::ReadOnly) ? QString::fromUtf16(reinterpret_cast<const char16_t*>(
                                                                                  header.readAll().constData()),
                                                                              header.size() / 2)
                                                         : QStringLiteral("missing"));
        }
        return 1u;
    };
    ASSERT_EQ(exporter.Export(1, 1, 1, Dest(), 0, 0, QString()), ExportResult::Done);
    EXPECT_EQ(exporter.LastExportSummary().written, 5);
    ASSERT_EQ(headers.size(), 5);
    EXPECT_TRUE(headers[0].startsWith(QStringLiteral("EMAIL\r\nNO\r\n"))) << headers[0].toStdString();

    const QString folder = GetModuleTempFolder();
    EXPECT_EQ(folder, QDir::tempPath() + QStringLiteral("/tabrix-temp-%1/").arg(::geteuid()));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder.chopped(1)).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(runFolder, folder + exporter.EngineLink().WindowTitle() + QLatin1Char('/'));
    EXPECT_TRUE(S_ISDIR(runFolderMode));
    EXPECT_EQ(runFolderMode & 0777, 0700u);
    EXPECT_FALSE(QFileInfo::exists(runFolder)) << "gone once the engine has closed";
}

TEST_F(EngineExportTest, AnUnusableHeaderFolderStopsTheExportBeforeAnyItemIsSent)
{
    UsePeerEngine();
    QTemporaryDir temp;
    const QByteArray previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toUtf8());
    const QString planted = temp.path() + QStringLiteral("/tabrix-temp-%1").arg(::geteuid());
    ASSERT_TRUE(QFile::link(work.path(), planted));
    EXPECT_EQ(GetModuleTempFolder(), QString());
    // The exporter's work folder is configured, so only the header folder is missing.
    const ExportResult result = exporter.Export(1, 1, 1, Dest(), 0, 0, QString());
    qputenv("TMPDIR", previous);
    EXPECT_EQ(result, ExportResult::Failed);
    EXPECT_EQ(exporter.LastExportSummary().written, 0);
    EXPECT_EQ(exporter.LastExportSummary().unwritten, 5) << "the first item, and the four not reached";
    EXPECT_TRUE(exporter.LastExportSummary().failure.contains(QStringLiteral("item header file")));
    EXPECT_EQ(CountId(peer->Records(), EngineItemRecord::kId), 0);
    EXPECT_FALSE(QFile::exists(work.path() + QStringLiteral("/11comtextjj.t"))) << "nothing is written behind the link";
}

TEST_F(EngineExportTest, ARealEngineProcessIsStartedFedAndReportsBackBeforeItEnds)
{
    // The engine's place beside the viewer, taken by a stand-in program.
    ASSERT_TRUE(QFile::link(QStringLiteral(TABRIX_FAKE_ENGINE), engineFolder.filePath(kEngineFileName)));
    exporter.EngineLink().SetEngineFolder(engineFolder.path());
    QStringList started;
    exporter.EngineLink().SetLauncher(testsupport::PatientEngineStart(&started));
    const QString log = work.path() + QStringLiteral("-engine.log");
    const QByteArray previousLog = qgetenv("TABRIX_FAKE_ENGINE_LOG");
    qputenv("TABRIX_FAKE_ENGINE_LOG", QFile::encodeName(log));

    CCopyDataReceiver frame;
    QStringList files, names;
    ASSERT_TRUE(frame.Listen(QStringLiteral("frame under test"), [&](const QString&, quint32 id, const QByteArray& r) {
        ApplyEngineReport(id, r, &exporter, files, names);
        return 0u;
    }));
    SetMainCopyDataReceiver(&frame);
    const ExportResult result = exporter.Export(1, 1, 1, Dest(), 0, 0, QStringLiteral("P-"));
    SetMainCopyDataReceiver(nullptr);
    qputenv("TABRIX_FAKE_ENGINE_LOG", previousLog);

    EXPECT_EQ(result, ExportResult::Done);
    EXPECT_EQ(started, QStringList{engineFolder.filePath(kEngineFileName)});
    EXPECT_EQ(exporter.LastExportSummary().written, 5);
    EXPECT_EQ(exporter.ReportedStoreSize(), 5000);
    EXPECT_EQ(files, QStringList{Dest() + QStringLiteral("P-ARCHIVE.PST")});
    EXPECT_EQ(names, QStringList{QStringLiteral("P-ARCHIVE.PST")});

    QFile logFile(log);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = logFile.readAll().trimmed().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.first(), QByteArray("1124 3042 frame under test"));
    EXPECT_EQ(lines.count(QByteArray("1126 1200 frame under test")), 5);
    EXPECT_EQ(lines.last(), QByteArray("16 0 frame under test"));
    QFile::remove(log);

    // The engine ends after the close: its socket goes with it.
    EXPECT_TRUE(testsupport::EngineEnded(exporter.EngineLink().WindowTitle()));
}
