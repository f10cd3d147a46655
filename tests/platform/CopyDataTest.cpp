// The local record channel: framing, answers, reports sent back during a send, and who may speak.
#include "platform/CopyData.h"
#include "platform/KeepAlive.h"
#include "support/CopyDataPeer.h"
#include "support/ScopedRuntimeDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::CopyDataPeer;
using testsupport::PeerRecord;

namespace {

// The uid and gid that forked children switch to when acting as a second user; only the root-only
// tests use it.
constexpr uid_t kNobody = 65534;

// Every integer on the wire built here (magic, lengths, ids, answers) is four little-endian bytes.
QByteArray U32(quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// The opening of a connection, sent once before any frame; Hello("raw") is 4 + 4 + 3 = 11 bytes.
QByteArray Hello(const QByteArray& sender)
{
    return U32(kCopyDataMagic) + U32(quint32(sender.size())) + sender;
}

// One record: id, byte count, then the bytes; Frame(1, "a") is 4 + 4 + 1 = 9 bytes.
QByteArray Frame(quint32 id, const QByteArray& bytes)
{
    return U32(id) + U32(quint32(bytes.size())) + bytes;
}

// The value-initialised struct leaves sun_path zero past the copied name, so the name ends with a
// terminator.
sockaddr_un Address(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    memcpy(address.sun_path, native.constData(), size_t(native.size()));
    return address;
}

// A plain client socket connected to the receiver's path, speaking the wire format by hand.
int RawConnect(const QString& title)
{
    const sockaddr_un address = Address(CopyDataSocketPath(title));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return fd;
    // A failed connect closes the socket and gives -1, which callers check with ASSERT_GE.
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool RawWrite(int fd, const QByteArray& bytes)
{
    // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE in
    // the test process.
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// Reads one answer; false on end of stream or when none came within `ms`.
bool RawAnswer(int fd, quint32& answer, int ms = 5000)
{
    char bytes[4];
    int got = 0;
    // Loops because the four answer bytes may arrive in pieces; each poll gets the full `ms`, so
    // the total wait can be longer.
    while (got < 4) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return false;
        const ssize_t n = ::recv(fd, bytes + got, size_t(4 - got), 0);
        if (n <= 0)
            return false;
        got += int(n);
    }
    answer = qFromLittleEndian<quint32>(bytes);
    return true;
}

// A listening socket at the receiver's path that accepts and then never answers.
int SilentListener(const QString& title)
{
    // Never calls accept itself: connects still succeed through the backlog of 4, and a test that
    // wants the bytes accepts by hand.
    const sockaddr_un address = Address(CopyDataSocketPath(title));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(fd, 4) != 0)
        return -1;
    return fd;
}

// Each test gets its own runtime, whose Path() is the base the socket folder must sit under.
class CopyDataTest : public ::testing::Test
{
protected:
    testsupport::ScopedRuntimeDir runtime;
};

} // namespace

TEST_F(CopyDataTest, SocketLivesInAPrivateFolderNamedPerUser)
{
    const QString folder = CopyDataSocketFolder();
    ASSERT_EQ(folder, runtime.Path() + QStringLiteral("/tabrix-copydata-%1/").arg(::geteuid()));
    struct stat st {};
    // lstat rather than stat, so a link at the folder's place would not pass as a directory.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const QString path = CopyDataSocketPath(QStringLiteral("<GUID>{any/title}"));
    EXPECT_TRUE(path.startsWith(folder));
    // A '/' inside the title must not make a subfolder; the name after the folder holds none.
    EXPECT_FALSE(path.mid(folder.size()).contains(QLatin1Char('/')));
    EXPECT_NE(path, CopyDataSocketPath(QStringLiteral("<GUID>{other}")));
    EXPECT_EQ(path, CopyDataSocketPath(QStringLiteral("<GUID>{any/title}")));
}

TEST_F(CopyDataTest, RecordsGoBothWaysAndEachIsAnswered)
{
    // Answers 0 for id 7 and the byte count otherwise, so each answer shows which record it
    // belongs to.
    CopyDataPeer peer(QStringLiteral("peer"), [](const PeerRecord& r) { return r.id == 7 ? 0u : quint32(r.bytes.size()); });
    ASSERT_TRUE(peer.Listening());
    EXPECT_TRUE(CopyDataReceiverExists(QStringLiteral("peer")));
    EXPECT_FALSE(CopyDataReceiverExists(QStringLiteral("nobody listens")));

    quint32 answer = 99;
    // Holds a NUL and a 0xFF byte, so a text-based or NUL-stopped copy would change the bytes or
    // the count of 9.
    const QByteArray record("\x00\x01\xFFrecord", 9);
    ASSERT_TRUE(SendCopyData(QStringLiteral("peer"), QStringLiteral("me"), 0x466, record, answer, nullptr, 5000));
    EXPECT_EQ(answer, 9u);
    // Empty sender name and empty record both go through.
    ASSERT_TRUE(SendCopyData(QStringLiteral("peer"), QString(), 7, QByteArray(), answer, nullptr, 5000));
    EXPECT_EQ(answer, 0u); // a refusal is an answer, not a lost peer
    EXPECT_FALSE(SendCopyData(QStringLiteral("nobody listens"), QString(), 1, record, answer, nullptr, 5000));

    const QList<PeerRecord> got = peer.Records();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].sender, QStringLiteral("me"));
    EXPECT_EQ(got[0].id, 0x466u);
    EXPECT_EQ(got[0].bytes, record);
    EXPECT_EQ(got[1].sender, QString());
    EXPECT_EQ(got[1].id, 7u);
    EXPECT_TRUE(got[1].bytes.isEmpty());
}

TEST_F(CopyDataTest, SeveralRecordsOnOneConnectionAreAnsweredInOrder)
{
    // The answer id × 10 ties each answer to its record.
    CopyDataPeer peer(QStringLiteral("peer"), [](const PeerRecord& r) { return r.id * 10; });
    const int fd = RawConnect(QStringLiteral("peer"));
    ASSERT_GE(fd, 0);
    // All three at once, the last split over two writes.
    const QByteArray frames = Hello("raw") + Frame(1, "a") + Frame(2, QByteArray(3000, 'b')) + Frame(3, "ccc");
    // The last two bytes come 20 ms later, so the receiver must keep the partial third frame
    // between reads.
    ASSERT_TRUE(RawWrite(fd, frames.left(frames.size() - 2)));
    ::usleep(20000);
    ASSERT_TRUE(RawWrite(fd, frames.right(2)));
    // Answers come back in the order the records were sent: 10, 20, 30.
    for (quint32 id = 1; id <= 3; ++id) {
        quint32 answer = 0;
        ASSERT_TRUE(RawAnswer(fd, answer));
        EXPECT_EQ(answer, id * 10);
    }
    ::close(fd);
    const QList<PeerRecord> got = peer.Records();
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[1].bytes, QByteArray(3000, 'b'));
    // The sender name from the one hello applies to every record on the connection, the third
    // included.
    EXPECT_EQ(got[2].sender, QStringLiteral("raw"));
}

TEST_F(CopyDataTest, AReportSentBackDuringASendIsHandledBeforeItReturns)
{
    // The main thread's receiver stands for the frame; the peer reports to it while it handles a record.
    CCopyDataReceiver frame;
    QStringList reports;
    // The handler runs on whichever thread services frame; here that is the main thread, inside
    // the send below.
    ASSERT_TRUE(frame.Listen(QStringLiteral("frame"), [&](const QString& sender, quint32 id, const QByteArray& bytes) {
        reports << QStringLiteral("%1|%2|%3").arg(sender).arg(id).arg(QString::fromLatin1(bytes));
        return 0u;
    }));
    // Replies to r.sender, which is "frame" from the send below, so the sender name is also the
    // title to answer to; it answers 1 only when both reports went through and the last was
    // answered 0.
    CopyDataPeer peer(QStringLiteral("engine"), [](const PeerRecord& r) {
        quint32 answer = 1;
        bool sent = SendCopyData(r.sender, QStringLiteral("engine"), 3, "size", answer, nullptr, 5000);
        sent = sent && SendCopyData(r.sender, QStringLiteral("engine"), 4, "file", answer, nullptr, 5000);
        return sent && answer == 0 ? 1u : 0u;
    });
    quint32 answer = 0;
    // Passing &frame lets the send service that receiver while it waits; the main thread is
    // blocked in the send, so nothing else could answer the peer's reports.
    ASSERT_TRUE(SendCopyData(QStringLiteral("engine"), QStringLiteral("frame"), 0x466, "item", answer, &frame, 5000));
    EXPECT_EQ(answer, 1u);
    // Both reports arrived, in order, before the outer send returned.
    EXPECT_EQ(reports, (QStringList{QStringLiteral("engine|3|size"), QStringLiteral("engine|4|file")}));
}

// A channel says its hello once and sends every record over the one connection; the answer to a
// posted record is read before the next record goes out, so that each send gets its own answer.
TEST_F(CopyDataTest, AChannelKeepsItsConnectionAndEachSendGetsItsOwnAnswer)
{
    // The test itself plays the receiver, accepting and answering by hand.
    const int listener = SilentListener(QStringLiteral("kept"));
    ASSERT_GE(listener, 0);
    CCopyDataChannel channel;
    quint32 first = 0, second = 0;
    bool sent = false, posted = false, sentAgain = false;
    // The channel runs on its own thread because each call blocks until the main thread writes an
    // answer.
    std::thread sender([&] {
        sent = channel.Send(QStringLiteral("kept"), QStringLiteral("me"), 1, "a", first, nullptr, 5000);
        posted = channel.Post(QStringLiteral("kept"), QStringLiteral("me"), 2, "bb", 5000)
                 && channel.Post(QStringLiteral("kept"), QStringLiteral("me"), 3, "ccc", 5000);
        sentAgain = channel.Send(QStringLiteral("kept"), QStringLiteral("me"), 4, "d", second, nullptr, 5000);
    });
    const int fd = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(fd, 0);
    const QByteArray expected = Hello("me") + Frame(1, "a") + Frame(2, "bb") + Frame(3, "ccc") + Frame(4, "d");
    QByteArray got;
    // Stops quietly on five seconds of silence or a closed stream; the ASSERT_EQ after each call
    // catches a shortfall.
    const auto readUpTo = [&](qsizetype size) {
        char buffer[256];
        while (got.size() < size) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            got.append(buffer, n);
        }
    };
    // Each record goes out once the one before it is answered.
    qsizetype end = Hello("me").size();
    // Each answer is written only once its frame has arrived; readUpTo reads up to 256 bytes at a
    // time, so a record sent before the previous answer would push got past end and fail the exact
    // size check.
    for (const auto& [frame, answer] : {std::pair{Frame(1, "a"), 11u}, std::pair{Frame(2, "bb"), 22u},
                                        std::pair{Frame(3, "ccc"), 33u}, std::pair{Frame(4, "d"), 44u}}) {
        end += frame.size();
        readUpTo(end);
        ASSERT_EQ(got.size(), end);
        ASSERT_TRUE(RawWrite(fd, U32(answer)));
    }
    sender.join();
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(sent && posted && sentAgain);
    // The answers 22 and 33 to the posted records are read and dropped, so the second Send gets
    // 44, not a stale 22.
    EXPECT_EQ(first, 11u);
    EXPECT_EQ(second, 44u);
    pollfd p{listener, POLLIN, 0};
    // The listener has nothing left to accept: all four calls shared the one connection.
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "no second connection";
    ::close(fd);
    ::close(listener);
}

// A kept connection whose receiver has gone is given up for a new one; with nobody listening the
// send says no receiver was reached, so that the sender may look for one.
TEST_F(CopyDataTest, AChannelWhoseReceiverRestartedConnectsAnew)
{
    CCopyDataChannel channel;
    quint32 answer = 0;
    bool connected = true;
    {
        // The answers checked, 5 and later 6, show which of the two peers served each send.
        CopyDataPeer peer(QStringLiteral("restarts"), {}, 5);
        ASSERT_TRUE(channel.Send(QStringLiteral("restarts"), QString(), 1, "x", answer, nullptr, 5000, &connected));
        EXPECT_EQ(answer, 5u);
        EXPECT_TRUE(connected);
    }
    // The first peer is gone, so the kept connection is dead; the send fails and reports, through
    // connected, that no receiver was reached.
    EXPECT_FALSE(channel.Send(QStringLiteral("restarts"), QString(), 1, "x", answer, nullptr, 1000, &connected));
    EXPECT_FALSE(connected);
    CopyDataPeer again(QStringLiteral("restarts"), {}, 6);
    // A new peer at the same title is reached through a fresh connection.
    ASSERT_TRUE(channel.Send(QStringLiteral("restarts"), QString(), 1, "y", answer, nullptr, 5000, &connected));
    EXPECT_EQ(answer, 6u);
    EXPECT_TRUE(connected);
    // Only the "y" record reached the new peer; the failed "x" was not sent again.
    EXPECT_EQ(again.Records().size(), 1);
}

TEST_F(CopyDataTest, TheEventLoopOfTheReceiversThreadHandlesRecords)
{
    // Nothing calls ServicePending here; only the main thread's event loop can run the handler.
    CCopyDataReceiver receiver;
    std::atomic<int> handled{0};
    ASSERT_TRUE(receiver.Listen(QStringLiteral("looped"), [&](const QString&, quint32 id, const QByteArray&) {
        ++handled;
        return id + 1;
    }));
    std::atomic<bool> done{false};
    quint32 answer = 0;
    bool sent = false;
    std::thread sender([&] {
        sent = SendCopyData(QStringLiteral("looped"), QString(), 41, "x", answer, nullptr, 5000);
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    // Runs the main thread's events until the sender is done, or for at most ten seconds.
    while (!done && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    sender.join();
    EXPECT_TRUE(sent);
    // The handler answered 41 + 1.
    EXPECT_EQ(answer, 42u);
    EXPECT_EQ(handled, 1);
}

TEST_F(CopyDataTest, AStaleSocketIsReplacedAndALiveOneIsNotStolen)
{
    const QString path = CopyDataSocketPath(QStringLiteral("t"));
    const int dead = SilentListener(QStringLiteral("t"));
    ASSERT_GE(dead, 0);
    ::close(dead); // its file stays behind, as after a crash
    ASSERT_TRUE(QFileInfo::exists(path));

    CCopyDataReceiver first;
    // Nobody answers at the stale file, so Listen takes its place.
    ASSERT_TRUE(first.Listen(QStringLiteral("t"), [](const QString&, quint32, const QByteArray&) { return 5u; }));
    CCopyDataReceiver second;
    // A second receiver at a title already served is refused instead of replacing the live one.
    EXPECT_FALSE(second.Listen(QStringLiteral("t"), [](const QString&, quint32, const QByteArray&) { return 6u; }));
    EXPECT_FALSE(second.IsListening());

    std::atomic<bool> stop{false};
    // SendCopyData blocks the main thread, so the receiver must be serviced from another.
    std::thread service([&] {
        while (!stop)
            first.ServicePending(10);
    });
    quint32 answer = 0;
    EXPECT_TRUE(SendCopyData(QStringLiteral("t"), QString(), 1, "x", answer, nullptr, 5000));
    stop = true;
    service.join();
    EXPECT_EQ(answer, 5u);

    first.Stop();
    // Stop removes the socket file, so the title no longer counts as having a receiver.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(CopyDataReceiverExists(QStringLiteral("t")));
}

TEST_F(CopyDataTest, OversizedAndCutFramesNeverReachTheHandlerNorBlockTheReceiver)
{
    quint32 answer = 0;
    // A record one byte over kCopyDataMaxRecord gives false; no receiver named "any" exists
    // either.
    EXPECT_FALSE(SendCopyData(QStringLiteral("any"), QString(), 1, QByteArray(int(kCopyDataMaxRecord) + 1, 'x'),
                              answer, nullptr, 1000));

    CCopyDataReceiver receiver;
    int handled = 0;
    ASSERT_TRUE(receiver.Listen(QStringLiteral("r"), [&](const QString&, quint32, const QByteArray&) {
        ++handled;
        return 1u;
    }));

    // Announced above the limit: answered 0 and dropped, without reading on.
    const int big = RawConnect(QStringLiteral("r"));
    ASSERT_GE(big, 0);
    // The frame announces one byte more than the limit but carries only 100.
    ASSERT_TRUE(RawWrite(big, Hello("") + U32(1) + U32(kCopyDataMaxRecord + 1) + QByteArray(100, 'x')));
    receiver.ServicePending(200);
    EXPECT_TRUE(RawAnswer(big, answer, 1000));
    EXPECT_EQ(answer, 0u);
    // After the 0 answer nothing more comes: the stream ends or stays silent.
    EXPECT_FALSE(RawAnswer(big, answer, 1000));
    ::close(big);

    // Half a frame, then silence: servicing returns, other senders are still served.
    const int cut = RawConnect(QStringLiteral("r"));
    ASSERT_GE(cut, 0);
    // The frame announces 100 bytes but only 40 follow.
    ASSERT_TRUE(RawWrite(cut, Hello("") + U32(2) + U32(100) + QByteArray(40, 'y')));
    QElapsedTimer clock;
    clock.start();
    // Servicing returns within its wait, handling nothing, instead of blocking on the missing 60
    // bytes.
    EXPECT_EQ(receiver.ServicePending(100), 0);
    EXPECT_LT(clock.elapsed(), 3000);
    const int whole = RawConnect(QStringLiteral("r"));
    ASSERT_GE(whole, 0);
    ASSERT_TRUE(RawWrite(whole, Hello("") + Frame(3, "z")));
    // ServicePending returns the number of records handled.
    EXPECT_EQ(receiver.ServicePending(1000), 1);
    EXPECT_TRUE(RawAnswer(whole, answer));
    ::close(whole);
    ::close(cut); // the rest never comes
    // Lets the receiver see the cut connection close; nothing is handled from it.
    receiver.ServicePending(50);
    EXPECT_EQ(handled, 1);

    // Not a hello of ours.
    const int stranger = RawConnect(QStringLiteral("r"));
    ASSERT_GE(stranger, 0);
    // The bytes do not start with kCopyDataMagic, so they are not taken as a hello.
    ASSERT_TRUE(RawWrite(stranger, QByteArray("GET / HTTP/1.0\r\n\r\n")));
    receiver.ServicePending(100);
    EXPECT_FALSE(RawAnswer(stranger, answer, 500));
    ::close(stranger);
    EXPECT_EQ(handled, 1);
}

TEST_F(CopyDataTest, AHungReceiverCostsTheSenderOnlyItsTimeout)
{
    const int silent = SilentListener(QStringLiteral("hung"));
    ASSERT_GE(silent, 0);
    QElapsedTimer clock;
    clock.start();
    quint32 answer = 0;
    // With a 300 ms timeout the send fails after at least 250 ms, allowing for timer slack, and
    // well before 5 s.
    EXPECT_FALSE(SendCopyData(QStringLiteral("hung"), QString(), 1, "x", answer, nullptr, 300));
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_LT(clock.elapsed(), 5000);
    // A receiver that reads nothing at all: the frame cannot be written whole either.
    clock.restart();
    // The listener never reads, so a record of the full allowed size can fill the socket's buffer
    // and stall the write; the timeout still bounds it.
    EXPECT_FALSE(SendCopyData(QStringLiteral("hung"), QString(), 1, QByteArray(int(kCopyDataMaxRecord), 'x'), answer,
                              nullptr, 300));
    EXPECT_LT(clock.elapsed(), 5000);
    ::close(silent);
}

// A sender with a keep-alive hook keeps ticking while the receiver takes its time: this peer
// answers only once it has seen the sender tick a few times (or gives up after ten seconds).
TEST_F(CopyDataTest, ASenderWaitingForAnAnswerKeepsItsThreadAlive)
{
    std::atomic<int> ticks{0};
    std::atomic<int> ticksBeforeAnswer{-1};
    // Waits in 5 ms steps until it has seen three ticks or ten seconds have passed, then records
    // the count.
    CopyDataPeer slow(QStringLiteral("slow"), [&](const PeerRecord&) {
        for (int waited = 0; ticks < 3 && waited < 10000; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ticksBeforeAnswer = ticks.load();
        return 9u;
    });
    ASSERT_TRUE(slow.Listening());
    // The hook is installed for this thread while the scope lives; the send must call it while it
    // waits for an answer.
    const CKeepAlive::Scope alive([&] { ++ticks; });
    quint32 answer = 0;
    // The 60 s timeout leaves room for the peer's wait, so only missing ticks could make the count
    // below fail.
    ASSERT_TRUE(SendCopyData(QStringLiteral("slow"), QString(), 0x466, "item", answer, nullptr, 60000));
    EXPECT_EQ(answer, 9u);
    // At least three ticks before the answer shows the hook ran during the wait.
    EXPECT_GE(ticksBeforeAnswer.load(), 3);
}

TEST_F(CopyDataTest, APlantedLinkOrAFolderOthersMayEnterIsRefused)
{
    const QByteArray folder = QFile::encodeName(runtime.Path() + QStringLiteral("/tabrix-copydata-%1").arg(::geteuid()));
    const QByteArray target = QFile::encodeName(runtime.Path() + QStringLiteral("/elsewhere"));
    ASSERT_EQ(::mkdir(target.constData(), 0700), 0);
    // The folder's name becomes a link to a directory the test owns.
    ASSERT_EQ(::symlink(target.constData(), folder.constData()), 0);
    CCopyDataReceiver receiver;
    const auto handler = [](const QString&, quint32, const QByteArray&) { return 1u; };
    // The folder is refused, so no socket path exists for any title and both ends fail.
    EXPECT_EQ(CopyDataSocketFolder(), QString());
    EXPECT_EQ(CopyDataSocketPath(QStringLiteral("x")), QString());
    EXPECT_FALSE(receiver.Listen(QStringLiteral("x"), handler));
    quint32 answer = 0;
    EXPECT_FALSE(SendCopyData(QStringLiteral("x"), QString(), 1, "x", answer, nullptr, 500));
    // rmdir succeeds only on an empty directory, so nothing was created through the link.
    EXPECT_EQ(::rmdir(target.constData()), 0) << "nothing was made behind the link";

    ASSERT_EQ(::unlink(folder.constData()), 0);
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    // The folder's owner is right but others may enter it, which is refused too.
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    EXPECT_EQ(CopyDataSocketFolder(), QString());
    EXPECT_FALSE(receiver.Listen(QStringLiteral("x"), handler));
    ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
    // Back at 0700 the same receiver can listen, so the failed attempts left nothing behind.
    EXPECT_TRUE(receiver.Listen(QStringLiteral("x"), handler));
}

TEST_F(CopyDataTest, AFolderOfAnotherUserIsRefused)
{
    // Changing a folder's owner needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder away";
    // Running as root the euid is 0, so this is the name CopyDataSocketFolder looks for.
    const QByteArray folder = QFile::encodeName(runtime.Path() + QStringLiteral("/tabrix-copydata-0"));
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    ASSERT_EQ(::chown(folder.constData(), kNobody, kNobody), 0);
    EXPECT_EQ(CopyDataSocketFolder(), QString());
    CCopyDataReceiver receiver;
    EXPECT_FALSE(receiver.Listen(QStringLiteral("x"), [](const QString&, quint32, const QByteArray&) { return 1u; }));
}

// The folder keeps other users out; these open it on purpose to show that each end also checks
// who is at the other end of the socket.
TEST_F(CopyDataTest, APeerOfAnotherUserIsRefusedByBothEnds)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    const QByteArray base = QFile::encodeName(runtime.Path());
    const QByteArray folder = QFile::encodeName(CopyDataSocketFolder());
    ASSERT_FALSE(folder.isEmpty());
    // Lets the second user pass through the base directory.
    ASSERT_EQ(::chmod(base.constData(), 0755), 0);

    // A sender of another user reaches the receiver's socket and is dropped unheard.
    CCopyDataReceiver receiver;
    int handled = 0;
    ASSERT_TRUE(receiver.Listen(QStringLiteral("mine"), [&](const QString&, quint32, const QByteArray&) {
        ++handled;
        return 1u;
    }));
    const QByteArray socketPath = QFile::encodeName(CopyDataSocketPath(QStringLiteral("mine")));
    // The folder and socket are opened to the second user, so only the check of who is at the
    // other end can refuse it.
    ASSERT_EQ(::chmod(folder.constData(), 0711), 0);
    ASSERT_EQ(::chmod(socketPath.constData(), 0777), 0);
    const sockaddr_un address = Address(QFile::decodeName(socketPath));
    const QByteArray frames = Hello("intruder") + Frame(0x466, "item");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes: 2 if the second user cannot be taken on, 3 if the connect fails, 1 if a
        // whole four-byte answer came, 0 if none did.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(3);
        (void)!::send(fd, frames.constData(), size_t(frames.size()), MSG_NOSIGNAL);
        char reply[4];
        ::_exit(::recv(fd, reply, 4, MSG_WAITALL) == 4 ? 1 : 0);
    }
    int status = 0;
    QElapsedTimer clock;
    clock.start();
    // The receiver is serviced while the child runs, for at most ten seconds.
    while (::waitpid(child, &status, WNOHANG) == 0 && clock.elapsed() < 10000)
        receiver.ServicePending(20);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 2: no second user, 3: could not connect";
    // The second user's record never reached the handler.
    EXPECT_EQ(handled, 0);
    receiver.Stop();
    ASSERT_EQ(::chmod(folder.constData(), 0700), 0);

    // A receiver of another user at the title's path is not spoken to.
    const QString theirPath = CopyDataSocketPath(QStringLiteral("theirs"));
    ASSERT_FALSE(theirPath.isEmpty());
    const sockaddr_un theirs = Address(theirPath);
    // Lets the second user bind its own socket in the folder.
    ASSERT_EQ(::chmod(folder.constData(), 0777), 0);
    int ready[2];
    // The pipe signals that the child has bound and is listening before the parent goes on.
    ASSERT_EQ(::pipe(ready), 0);
    const QByteArray yes = U32(1);
    child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&theirs), sizeof(theirs)) != 0 || ::listen(fd, 4) != 0)
            ::_exit(3);
        (void)!::write(ready[1], "1", 1);
        // Answers 1 to anything, so a send that trusted this socket would succeed.
        for (;;) {
            const int c = ::accept(fd, nullptr, nullptr);
            char buffer[256];
            (void)!::recv(c, buffer, sizeof(buffer), 0);
            (void)!::send(c, yes.constData(), 4, MSG_NOSIGNAL);
            ::close(c);
        }
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    // Back at 0700 the folder passes its checks again, so only the socket owner's check refuses
    // the child.
    ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
    quint32 answer = 0;
    ASSERT_TRUE(QFileInfo::exists(theirPath));
    // The socket file exists, yet the receiver's user differs, so the title counts as having no
    // receiver and the send fails.
    EXPECT_FALSE(CopyDataReceiverExists(QStringLiteral("theirs")));
    EXPECT_FALSE(SendCopyData(QStringLiteral("theirs"), QString(), 0x466, "item", answer, nullptr, 2000));
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}
