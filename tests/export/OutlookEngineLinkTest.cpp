// The link to the engine program against an engine played by a receiver on a thread of the test:
// the records byte for byte, the search and its waits, refusals, a lost engine and the close.
#include "export/EngineRecords.h"
#include "export/OutlookEngineLink.h"
#include "export/WorkFolders.h"
#include "platform/CopyData.h"
#include "support/CopyDataPeer.h"
#include "support/ScopedRuntimeDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using testsupport::CopyDataPeer;
using testsupport::PeerRecord;

namespace {

const QString kNoService = QStringLiteral("Can not comunicate with service");

// A text field as the engine reads it: UTF-16LE, then zeros to the end of the field.
QByteArray Field(const QString& text, int units)
{
    QByteArray bytes(units * 2, '\0');
    for (int i = 0; i < text.size(); ++i) {
        bytes[2 * i] = char(text.at(i).unicode() & 0xFF);
        bytes[2 * i + 1] = char(text.at(i).unicode() >> 8);
    }
    return bytes;
}

QByteArray U32(quint32 v)
{
    return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF) + char((v >> 16) & 0xFF) + char(v >> 24);
}

struct StatusWindow : QWidget {
    QStringList texts;
    bool event(QEvent* e) override
    {
        if (e->type() == kEngineStatusEvent)
            texts << static_cast<CEngineStatusEvent*>(e)->text;
        return QWidget::event(e);
    }
};

class EngineLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engineFolder.isValid());
        QFile file(EngineFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(frame.Listen(QStringLiteral("frame"), [this](const QString& sender, quint32 id, const QByteArray& r) {
            reports << QStringLiteral("%1|%2|%3").arg(sender).arg(id).arg(r.size());
            return 0u;
        }));
        SetMainCopyDataReceiver(&frame);
        link.SetEngineFolder(engineFolder.path());
        link.SetSleeper([this](int ms) {
            sleeps << ms;
            if (!pendingTitle.isEmpty() && appearAfterSleeps > 0 && sleeps.size() == appearAfterSleeps)
                StartPeer();
        });
        link.SetLauncher([this](const QString& program, const QStringList& arguments) {
            launches << program + QLatin1Char('|') + arguments.join(QLatin1Char('|'));
            pendingTitle = arguments.value(0);
            if (appearAfterSleeps == 0)
                StartPeer();
            return true;
        });
    }
    void TearDown() override { SetMainCopyDataReceiver(nullptr); }

    QString EngineFile() const { return engineFolder.filePath(QStringLiteral("Vantrel Tabrix Outlook Engine.exe")); }
    void StartPeer()
    {
        peer = std::make_unique<CopyDataPeer>(pendingTitle, [this](const PeerRecord& r) { return answer(r); });
        pendingTitle.clear();
    }
    QList<PeerRecord> Records() const { return peer ? peer->Records() : QList<PeerRecord>(); }
    bool StartPst() { return link.Start(QStringLiteral("/dest/"), QStringLiteral("P-ARCHIVE.PST"), {}, {}, {}, {}, nullptr, 0); }

    testsupport::ScopedRuntimeDir runtime;
    QTemporaryDir engineFolder;
    CCopyDataReceiver frame;
    QStringList reports;
    COutlookEngineLink link;
    QList<int> sleeps;
    QStringList launches;
    QString pendingTitle;
    int appearAfterSleeps = 0; // 0: as it is launched; n: after the n-th wait; -1: never
    std::function<quint32(const PeerRecord&)> answer = [](const PeerRecord&) { return 1u; };
    std::unique_ptr<CopyDataPeer> peer;
};

} // namespace

TEST_F(EngineLinkTest, TheThreeRecordsAreSentByteForByte)
{
    StatusWindow status;
    ASSERT_TRUE(link.Start(QStringLiteral("/dest/\u00e9/"), QStringLiteral("P-ARCHIVE.PST"), QString(), QString(),
                           QStringLiteral("not sent"), QStringLiteral("not sent either"), &status, 0));
    const QString title = link.WindowTitle();
    EXPECT_TRUE(title.startsWith(QStringLiteral("<GUID>{")));
    EXPECT_EQ(title.size(), 6 + 38);
    EXPECT_EQ(launches, QStringList{EngineFile() + QLatin1Char('|') + title});
    EXPECT_EQ(sleeps, QList<int>{500});
    EXPECT_EQ(status.texts, (QStringList{QStringLiteral("Saving Type: Pst File"),
                                         QStringLiteral("Trying to connect to outlook Services"),
                                         QStringLiteral("Connected to outlook service"),
                                         QStringLiteral("Communicating with outlook service ")}));

    ASSERT_TRUE(link.SendFolder(QStringLiteral("Top of Personal Folders\\Inbox\\"), 4));
    ASSERT_TRUE(link.SendItem(QStringLiteral("/tmp/work/"), QStringLiteral("/dest/F/1.msg")));

    const QList<PeerRecord> got = Records();
    ASSERT_EQ(got.size(), 3);
    for (const PeerRecord& r : got)
        EXPECT_EQ(r.sender, QStringLiteral("frame"));
    EXPECT_EQ(got[0].id, 0x464u);
    EXPECT_EQ(got[0].bytes, Field(QStringLiteral("/dest/\u00e9/"), 260) + Field(QStringLiteral("P-ARCHIVE.PST"), 260)
                                + Field(QString(), 500) + Field(QString(), 500) + QByteArray(2, '\0'));
    EXPECT_EQ(got[0].bytes.size(), 3042);
    EXPECT_EQ(got[1].id, 0x465u);
    EXPECT_EQ(got[1].bytes, Field(QStringLiteral("Top of Personal Folders\\Inbox\\"), 5000) + U32(4));
    EXPECT_EQ(got[1].bytes.size(), 10004);
    EXPECT_EQ(got[2].id, 0x466u);
    EXPECT_EQ(got[2].bytes, Field(QStringLiteral("/tmp/work/"), 300) + Field(QStringLiteral("/dest/F/1.msg"), 300));
    EXPECT_EQ(got[2].bytes.size(), 1200);
    EXPECT_EQ(sleeps, QList<int>{500}) << "a reachable engine costs no waits";

    link.Close();
    const QList<PeerRecord> after = Records();
    ASSERT_EQ(after.size(), 4);
    EXPECT_EQ(after[3].id, kCopyDataClose);
    EXPECT_TRUE(after[3].bytes.isEmpty());
}

TEST_F(EngineLinkTest, TheOpenRecordCarriesTheFlagAndTheMsgStartIsAllEmpty)
{
    ASSERT_TRUE(link.Start({}, {}, {}, {}, {}, {}, nullptr, 7));
    const QList<PeerRecord> got = Records();
    ASSERT_EQ(got.size(), 1);
    QByteArray expected(3042, '\0');
    expected[3040] = 7;
    EXPECT_EQ(got[0].bytes, expected);
}

TEST_F(EngineLinkTest, AddressBookFoldersAreSentAsTheAddressBookItself)
{
    ASSERT_TRUE(StartPst());
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("All AddressBook Contacts\\Friends\\Close\\"), QStringLiteral("All AddressBook Contacts\\")},
        {QStringLiteral("All AddressBook Contacts"), QStringLiteral("All AddressBook Contacts\\")},
        {QStringLiteral("All AddressBook ContactsX\\"), QStringLiteral("All AddressBook Contacts\\")},
        {QStringLiteral("all addressbook contacts\\A\\"), QStringLiteral("all addressbook contacts\\A\\")},
        {QStringLiteral("Top\\All AddressBook Contacts\\"), QStringLiteral("Top\\All AddressBook Contacts\\")},
    };
    for (const auto& [in, out] : cases)
        ASSERT_TRUE(link.SendFolder(in, 3));
    const QList<PeerRecord> got = Records();
    ASSERT_EQ(got.size(), 1 + int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(got[int(i) + 1].bytes, Field(cases[i].second, 5000) + U32(3)) << cases[i].first.toStdString();
}

TEST_F(EngineLinkTest, OverLongTextsAreRefusedExceptTheStoreNameWhichIsCut)
{
    // Paths that do not fit are never sent cut, since a cut path names another file.
    EXPECT_FALSE(link.Start(QString(260, QLatin1Char('d')), QStringLiteral("S"), {}, {}, {}, {}, nullptr, 0));
    EXPECT_TRUE(launches.isEmpty());
    EXPECT_FALSE(link.Start(QStringLiteral("/a") + QChar(0) + QStringLiteral("b/"), QStringLiteral("S"), {}, {}, {}, {}, nullptr, 0));
    EXPECT_TRUE(launches.isEmpty());

    // 299 units of a name, its last pair of surrogates not split: 258 units are kept.
    const QString longName = QString(258, QLatin1Char('n')) + QStringLiteral("\U0001F600") + QString(40, QLatin1Char('x'));
    ASSERT_TRUE(link.Start(QString(259, QLatin1Char('d')), longName, {}, {}, {}, {}, nullptr, 0));
    const QList<PeerRecord> got = Records();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].bytes.mid(0, 520), Field(QString(259, QLatin1Char('d')), 260));
    EXPECT_EQ(got[0].bytes.mid(520, 520), Field(QString(258, QLatin1Char('n')), 260));

    link.SetLastError(QStringLiteral("before"));
    EXPECT_TRUE(link.SendFolder(QString(4999, QLatin1Char('f')), 1));
    EXPECT_FALSE(link.SendFolder(QString(5000, QLatin1Char('f')), 1));
    EXPECT_EQ(link.LastError(), QStringLiteral("A text is too long for the engine's record"));
    EXPECT_TRUE(link.SendItem(QString(299, QLatin1Char('w')), QString(299, QLatin1Char('m'))));
    EXPECT_FALSE(link.SendItem(QString(300, QLatin1Char('w')), QString()));
    EXPECT_FALSE(link.SendItem(QStringLiteral("/w/"), QString(300, QLatin1Char('m'))));
    EXPECT_EQ(Records().size(), 3);
    EXPECT_FALSE(link.EngineGone()) << "a refused text does not lose the engine";
}

TEST_F(EngineLinkTest, AMissingEngineFileStartsNothing)
{
    ASSERT_TRUE(StartPst());
    const QString firstTitle = link.WindowTitle();
    link.Close();
    ASSERT_TRUE(QFile::remove(EngineFile()));
    launches.clear();
    sleeps.clear();
    EXPECT_FALSE(StartPst());
    EXPECT_EQ(link.LastError(), QStringLiteral("Unable to open outlook engne"));
    EXPECT_TRUE(launches.isEmpty());
    EXPECT_TRUE(sleeps.isEmpty());
    EXPECT_TRUE(link.WindowTitle().startsWith(QStringLiteral("<GUID>{")));
    EXPECT_NE(link.WindowTitle(), firstTitle);
}

TEST_F(EngineLinkTest, TheEngineIsLookedForAfterHalfASecondThenThreeTimesASecondApart)
{
    StatusWindow status;
    appearAfterSleeps = 3; // found on the third look: 500 ms, then 1000 and 1000
    ASSERT_TRUE(link.Start({}, {}, {}, {}, {}, {}, &status, 0));
    EXPECT_EQ(sleeps, (QList<int>{500, 1000, 1000}));

    sleeps.clear();
    status.texts.clear();
    appearAfterSleeps = -1;
    EXPECT_FALSE(link.Start({}, {}, {}, {}, {}, {}, &status, 0));
    EXPECT_EQ(sleeps, (QList<int>{500, 1000, 1000, 1000}));
    EXPECT_EQ(link.LastError(), kNoService);
    EXPECT_EQ(status.texts, (QStringList{QStringLiteral("Saving Type: Pst File"),
                                         QStringLiteral("Trying to connect to outlook Services"),
                                         QStringLiteral("Can not comunicate with outlook service")}));
    // Nothing more is searched for: the engine of this start never came.
    sleeps.clear();
    EXPECT_FALSE(link.SendItem(QStringLiteral("/w/"), QString()));
    link.Close();
    EXPECT_TRUE(sleeps.isEmpty());
}

TEST_F(EngineLinkTest, ARefusalIsAnAnswerAndLeavesTheLastErrorAlone)
{
    answer = [](const PeerRecord& r) { return r.id == EngineItemRecord::kId ? 0u : 1u; };
    ASSERT_TRUE(StartPst());
    link.SetLastError(QStringLiteral("unchanged"));
    EXPECT_FALSE(link.SendItem(QStringLiteral("/w/"), QString()));
    EXPECT_EQ(link.LastError(), QStringLiteral("unchanged"));
    EXPECT_FALSE(link.EngineGone());
    EXPECT_TRUE(link.SendFolder(QStringLiteral("F\\"), 1));

    answer = [](const PeerRecord&) { return 0u; };
    peer.reset();
    appearAfterSleeps = 0;
    EXPECT_FALSE(StartPst()) << "an engine refusing the open record did not start";
}

TEST_F(EngineLinkTest, CloseBeforeStartDoesNothingAndAnEndedEngineIsSearchedForOnce)
{
    link.Close();
    EXPECT_TRUE(sleeps.isEmpty());
    EXPECT_TRUE(launches.isEmpty());

    ASSERT_TRUE(StartPst());
    const QString title = link.WindowTitle();
    peer->Stop(); // the engine ends by itself
    sleeps.clear();
    link.Close();
    EXPECT_EQ(sleeps, (QList<int>{1000, 1000, 1000}));
    EXPECT_EQ(link.WindowTitle(), title);
    EXPECT_EQ(Records().size(), 1) << "nothing was sent after the open record";

    sleeps.clear();
    link.Close();
    EXPECT_FALSE(link.SendItem(QStringLiteral("/w/"), QString()));
    EXPECT_TRUE(sleeps.isEmpty());
}

TEST_F(EngineLinkTest, AnEngineLostDuringTheRunCostsOneSearchThenNothingMore)
{
    ASSERT_TRUE(StartPst());
    ASSERT_TRUE(link.SendItem(QStringLiteral("/w/"), QString()));
    peer->Stop();
    sleeps.clear();
    link.SetLastError(QString());
    EXPECT_FALSE(link.SendItem(QStringLiteral("/w/"), QString()));
    EXPECT_EQ(sleeps, (QList<int>{1000, 1000, 1000}));
    EXPECT_EQ(link.LastError(), kNoService);
    EXPECT_TRUE(link.EngineGone());
    sleeps.clear();
    EXPECT_FALSE(link.SendItem(QStringLiteral("/w/"), QString()));
    EXPECT_FALSE(link.SendFolder(QStringLiteral("F\\"), 1));
    link.Close();
    EXPECT_TRUE(sleeps.isEmpty());
    EXPECT_EQ(Records().size(), 2);

    // The next start is a new engine, reached as before.
    appearAfterSleeps = 0;
    ASSERT_TRUE(StartPst());
    EXPECT_TRUE(link.SendItem(QStringLiteral("/w/"), QString()));
}

TEST_F(EngineLinkTest, ReportsSentWhileAnItemIsHandledReachTheFrameFirst)
{
    // Sent and waited for, or posted over a kept connection just before the answer.
    CCopyDataChannel posted;
    for (const bool post : {false, true}) {
        SCOPED_TRACE(post);
        reports.clear();
        answer = [&](const PeerRecord& r) {
            if (r.id == EngineItemRecord::kId) {
                QByteArray size;
                EngineSizeReport{123456}.Write(size);
                quint32 ignored = 0;
                if (post)
                    posted.Post(r.sender, QStringLiteral("engine"), EngineSizeReport::kId, size, 5000);
                else
                    SendCopyData(r.sender, QStringLiteral("engine"), EngineSizeReport::kId, size, ignored, nullptr, 5000);
            }
            return 1u;
        };
        peer.reset();
        ASSERT_TRUE(StartPst());
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(link.SendItem(QStringLiteral("/w/"), QString()));
            EXPECT_EQ(reports.size(), i + 1);
        }
        EXPECT_EQ(reports, QStringList(3, QStringLiteral("engine|3|8")));
    }
}

TEST_F(EngineLinkTest, AnAnswerTellingOfALostItemIsCountedOnce)
{
    QList<quint32> answers = {kEngineAccepted, kEngineAccepted, kEngineEarlierItemLost,
                              kEngineAccepted | kEngineEarlierItemLost, kEngineAccepted | kEngineEarlierItemLost};
    answer = [&](const PeerRecord&) { return answers.isEmpty() ? 1u : answers.takeFirst(); };
    ASSERT_TRUE(StartPst());
    EXPECT_TRUE(link.SendItem(QStringLiteral("/w/"), QString()));
    EXPECT_EQ(link.TakeLostItems(), 0);
    EXPECT_FALSE(link.SendItem(QStringLiteral("/w/"), QString())) << "the lost flag alone is a refusal";
    EXPECT_FALSE(link.EngineGone());
    EXPECT_EQ(link.TakeLostItems(), 1);
    EXPECT_EQ(link.TakeLostItems(), 0);
    EXPECT_TRUE(link.SendFolder(QStringLiteral("F\\"), 1));
    EXPECT_TRUE(link.Close());
    EXPECT_EQ(link.TakeLostItems(), 2);
}

TEST_F(EngineLinkTest, EachRunHasAHeaderFolderOfItsOwnGoneOnceTheEngineIsClosed)
{
    ASSERT_TRUE(StartPst());
    const QString first = link.ItemHeaderFolder();
    EXPECT_EQ(first, GetModuleTempFolder() + link.WindowTitle() + QLatin1Char('/'));
    QFile header(first + QStringLiteral("11comtextjj.t"));
    ASSERT_TRUE(header.open(QIODevice::WriteOnly));
    header.close();
    EXPECT_TRUE(link.Close());
    EXPECT_FALSE(QFileInfo::exists(first));

    peer.reset();
    ASSERT_TRUE(StartPst());
    EXPECT_NE(link.ItemHeaderFolder(), first);
    EXPECT_TRUE(QFileInfo(link.ItemHeaderFolder()).isDir());
    EXPECT_TRUE(link.Close());
}

// An item handed over without waiting: its answer is had later, or by the next record, and what
// the engine reported meanwhile reaches the frame by then.
TEST_F(EngineLinkTest, APostedItemsAnswerIsHadBeforeAnythingElse)
{
    CCopyDataChannel reportChannel;
    QList<quint32> answers = {kEngineAccepted, 0, kEngineAccepted | kEngineEarlierItemLost};
    answer = [&](const PeerRecord& r) {
        if (r.id != EngineItemRecord::kId)
            return 1u;
        QByteArray size;
        EngineSizeReport{4096}.Write(size);
        reportChannel.Post(r.sender, QStringLiteral("engine"), EngineSizeReport::kId, size, 5000);
        return answers.isEmpty() ? 1u : answers.takeFirst();
    };
    ASSERT_TRUE(StartPst());
    EXPECT_TRUE(link.TakeItemAnswer()) << "no item waits for its answer";
    ASSERT_TRUE(link.PostItem(QStringLiteral("/w1/"), QString()));
    EXPECT_TRUE(link.TakeItemAnswer());
    EXPECT_EQ(reports.size(), 1);
    ASSERT_TRUE(link.PostItem(QStringLiteral("/w2/"), QString()));
    EXPECT_FALSE(link.TakeItemAnswer()) << "refused";
    EXPECT_FALSE(link.EngineGone());
    ASSERT_TRUE(link.PostItem(QStringLiteral("/w3/"), QString()));
    EXPECT_TRUE(link.SendFolder(QStringLiteral("F\\"), 1)) << "the item's answer is read first, not taken for the folder's";
    EXPECT_EQ(link.TakeLostItems(), 1);
    EXPECT_TRUE(link.TakeItemAnswer());
    EXPECT_EQ(reports.size(), 3);
    EXPECT_TRUE(link.Close());
    const QList<PeerRecord> got = Records();
    ASSERT_EQ(got.size(), 6);
    EngineItemRecord third;
    ASSERT_TRUE(EngineItemRecord::Read(got[3].bytes, third));
    EXPECT_EQ(third.itemFolder, QStringLiteral("/w3/"));
    EXPECT_EQ(got[4].id, EngineFolderRecord::kId);
}

TEST_F(EngineLinkTest, AnEngineThatStopsAnsweringIsGivenUpAfterTheAnswerTimeout)
{
    for (const bool post : {false, true}) {
        SCOPED_TRACE(post);
        answer = [](const PeerRecord&) { return 1u; };
        peer.reset();
        ASSERT_TRUE(StartPst());
        answer = [](const PeerRecord&) {
            ::usleep(1500 * 1000);
            return 1u;
        };
        link.SetAnswerTimeout(200);
        QElapsedTimer clock;
        clock.start();
        if (post) {
            ASSERT_TRUE(link.PostItem(QStringLiteral("/w/"), QString()));
            EXPECT_FALSE(link.TakeItemAnswer());
        } else {
            EXPECT_FALSE(link.SendItem(QStringLiteral("/w/"), QString()));
        }
        EXPECT_LT(clock.elapsed(), 1400);
        EXPECT_TRUE(link.EngineGone());
        EXPECT_EQ(link.LastError(), kNoService);
        link.SetAnswerTimeout(COutlookEngineLink::kAnswerTimeoutMs);
    }
}

TEST(EngineLinkRealWait, AMissingEngineCostsAboutThreeAndAHalfSeconds)
{
    testsupport::ScopedRuntimeDir runtime;
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("Vantrel Tabrix Outlook Engine.exe")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    COutlookEngineLink link;
    link.SetEngineFolder(folder.path());
    int launched = 0;
    link.SetLauncher([&](const QString&, const QStringList&) { return ++launched > 0; });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(link.Start({}, {}, {}, {}, {}, {}, nullptr, 0));
    EXPECT_EQ(launched, 1);
    EXPECT_GE(clock.elapsed(), 3400);
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(EngineRecords, ReportsAndRecordsReadBackAndWrongShapesAreRefused)
{
    QByteArray bytes;
    ASSERT_TRUE((EngineFileReport{QStringLiteral("/d/P.PST"), QStringLiteral("P")}.Write(bytes)));
    EXPECT_EQ(bytes, Field(QStringLiteral("/d/P.PST"), 300) + Field(QStringLiteral("P"), 300));
    EngineFileReport file;
    ASSERT_TRUE(EngineFileReport::Read(bytes, file));
    EXPECT_EQ(file.fileName, QStringLiteral("/d/P.PST"));
    EXPECT_EQ(file.storeName, QStringLiteral("P"));
    EXPECT_FALSE(EngineFileReport::Read(bytes.left(1199), file));
    EXPECT_FALSE(EngineFileReport::Read(QByteArray(1200, 'x'), file)) << "a field without its NUL";

    ASSERT_TRUE(EngineSizeReport{-2}.Write(bytes));
    EXPECT_EQ(bytes, QByteArray("\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8));
    EngineSizeReport size;
    ASSERT_TRUE(EngineSizeReport::Read(bytes, size));
    EXPECT_EQ(size.size, -2);
    EXPECT_FALSE(EngineSizeReport::Read(QByteArray(9, '\0'), size));

    EngineOpenRecord open{QStringLiteral("/d/"), QStringLiteral("S"), {}, {}, 1};
    ASSERT_TRUE(open.Write(bytes));
    EngineOpenRecord back;
    ASSERT_TRUE(EngineOpenRecord::Read(bytes, back));
    EXPECT_EQ(back.folder, open.folder);
    EXPECT_EQ(back.storeName, open.storeName);
    EXPECT_EQ(back.flag, 1);
    EngineFolderRecord folder{QStringLiteral("A\\B\\"), 6};
    ASSERT_TRUE(folder.Write(bytes));
    EngineFolderRecord folderBack;
    ASSERT_TRUE(EngineFolderRecord::Read(bytes, folderBack));
    EXPECT_EQ(folderBack.path, folder.path);
    EXPECT_EQ(folderBack.type, 6u);
    EngineItemRecord item{QStringLiteral("/w/"), QStringLiteral("/m.msg")};
    ASSERT_TRUE(item.Write(bytes));
    EngineItemRecord itemBack;
    ASSERT_TRUE(EngineItemRecord::Read(bytes, itemBack));
    EXPECT_EQ(itemBack.msgPath, item.msgPath);
}
