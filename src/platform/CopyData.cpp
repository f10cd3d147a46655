#include "platform/CopyData.h"

#include "platform/KeepAlive.h"
#include "platform/PrivateFolder.h"

#include <QAbstractEventDispatcher>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

/// A hello naming a longer sender title is not a hello of ours.
constexpr quint32 kMaxSenderTitle = 4096;
/// Connections one receiver keeps open at once; more are closed at once.
constexpr size_t kMaxConnections = 64;
/// A connection that has sent this much without a whole record is dropped.
constexpr qsizetype kMaxBuffered = qsizetype(kCopyDataMaxRecord) + 8 + 8 + kMaxSenderTitle;
/// Hex digits of the title's hash that name its socket, and the name's ending.
constexpr int kSocketHashDigits = 32;
constexpr char kSocketSuffix[] = ".sock";
constexpr char kListenLockName[] = ".listen.lock";

std::atomic<CCopyDataReceiver*> g_mainReceiver{nullptr};

QByteArray FolderName()
{
    return "tabrix-copydata-" + QByteArray::number(quint64(::geteuid()));
}

int SocketNameLength()
{
    return kSocketHashDigits + int(sizeof(kSocketSuffix)) - 1;
}

// The folder the private socket folder lives in: the user's runtime folder, else the temporary
// folder, else /tmp; the first that exists and leaves room for a socket path.
QByteArray BaseFolder()
{
    const QByteArray candidates[] = {qgetenv("XDG_RUNTIME_DIR"), QFile::encodeName(QDir::tempPath()),
                                     QByteArray("/tmp")};
    for (QByteArray base : candidates) {
        while (base.size() > 1 && base.endsWith('/'))
            base.chop(1);
        if (!base.startsWith('/'))
            continue;
        struct stat st {};
        if (::stat(base.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        const qsizetype length = base.size() + 1 + FolderName().size() + 1 + SocketNameLength();
        if (length < qsizetype(sizeof(sockaddr_un::sun_path)))
            return base;
    }
    return QByteArray();
}

bool PeerIsThisUser(int fd)
{
    struct ucred cred {};
    socklen_t length = sizeof(cred);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && length == sizeof(cred)
           && cred.uid == ::geteuid();
}

bool MakeAddress(const QByteArray& path, sockaddr_un& address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || path.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

enum class ConnectResult { Connected, Refused, Busy };

// One non-blocking connection attempt to the socket at `path`; the socket is `fd` on success.
ConnectResult ConnectOnce(const QByteArray& path, int& fd)
{
    fd = -1;
    sockaddr_un address;
    if (!MakeAddress(path, address))
        return ConnectResult::Refused;
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return ConnectResult::Refused;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        fd = s;
        return ConnectResult::Connected;
    }
    const int error = errno;
    ::close(s);
    return error == EAGAIN ? ConnectResult::Busy : ConnectResult::Refused;
}

void PutU32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

quint32 GetU32(const char* bytes)
{
    return qFromLittleEndian<quint32>(bytes);
}

int RemainingMs(const QDeadlineTimer& deadline)
{
    if (deadline.isForever())
        return -1;
    return int(qMin<qint64>(deadline.remainingTime(), 1 << 30));
}

} // namespace

// ---- the receiver -------------------------------------------------------------------------------

struct CCopyDataReceiver::Impl
{
    struct Connection
    {
        int fd = -1;
        QByteArray input;
        QString sender;
        bool greeted = false;
        bool busy = false; // its record is in the handler: answers keep their order
        bool dead = false;
        QSocketNotifier* notifier = nullptr;
    };

    int listenFd = -1;
    QString title;
    QByteArray path;
    dev_t socketDevice = 0;
    ino_t socketInode = 0;
    Handler handler;
    QSocketNotifier* listenNotifier = nullptr;
    std::vector<std::shared_ptr<Connection>> connections;
    int notifierDepth = 0; // inside a notifier's signal: notifiers are deleted later, not now

    bool UseNotifiers() const
    {
        return QAbstractEventDispatcher::instance(QThread::currentThread()) != nullptr;
    }

    void DropNotifier(QSocketNotifier*& notifier)
    {
        if (!notifier)
            return;
        notifier->setEnabled(false);
        if (notifierDepth > 0)
            notifier->deleteLater();
        else
            delete notifier;
        notifier = nullptr;
    }

    void CloseConnection(Connection& c)
    {
        DropNotifier(c.notifier);
        if (c.fd >= 0)
            ::close(c.fd);
        c.fd = -1;
        c.dead = true;
    }

    void OnNotifier(bool acceptNew)
    {
        ++notifierDepth;
        Pump(acceptNew);
        --notifierDepth;
    }

    void AcceptAll()
    {
        while (listenFd >= 0) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            if (!PeerIsThisUser(fd) || connections.size() >= kMaxConnections) {
                ::close(fd);
                continue;
            }
            auto c = std::make_shared<Connection>();
            c->fd = fd;
            if (UseNotifiers()) {
                c->notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read);
                QObject::connect(c->notifier, &QSocketNotifier::activated, [this] { OnNotifier(false); });
            }
            connections.push_back(std::move(c));
        }
    }

    // Reads what has arrived; false when the peer has gone or sent too much.
    bool ReadAvailable(Connection& c)
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n > 0) {
                c.input.append(buffer, n);
                if (c.input.size() > kMaxBuffered)
                    return false;
                // Less than asked for: nothing more has arrived yet (more wakes the receiver again).
                if (size_t(n) < sizeof(buffer))
                    return true;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }

    bool Answer(Connection& c, quint32 result)
    {
        if (c.fd < 0)
            return false;
        char bytes[4];
        qToLittleEndian(result, bytes);
        // Four bytes fit unless the peer stopped reading its answers long ago: then it is dropped.
        return ::send(c.fd, bytes, 4, MSG_DONTWAIT | MSG_NOSIGNAL) == 4;
    }

    // Handles the complete records in the connection's input; returns how many.
    int HandleInput(const std::shared_ptr<Connection>& c)
    {
        int handled = 0;
        while (!c->dead && !c->busy) {
            const QByteArray& in = c->input;
            if (!c->greeted) {
                if (in.size() < 8)
                    break;
                const quint32 size = GetU32(in.constData() + 4);
                if (GetU32(in.constData()) != kCopyDataMagic || size > kMaxSenderTitle) {
                    CloseConnection(*c);
                    break;
                }
                if (in.size() < 8 + qsizetype(size))
                    break;
                c->sender = QString::fromUtf8(in.constData() + 8, size);
                c->greeted = true;
                c->input.remove(0, 8 + size);
                continue;
            }
            if (in.size() < 8)
                break;
            const quint32 id = GetU32(in.constData());
            const quint32 size = GetU32(in.constData() + 4);
            if (size > kCopyDataMaxRecord) {
                Answer(*c, 0);
                CloseConnection(*c);
                break;
            }
            if (in.size() < 8 + qsizetype(size))
                break;
            const QByteArray record = in.mid(8, size);
            c->input.remove(0, 8 + size);
            c->busy = true;
            const quint32 result = handler ? handler(c->sender, id, record) : 0;
            c->busy = false;
            ++handled;
            if (!Answer(*c, result))
                CloseConnection(*c);
        }
        return handled;
    }

    // Handles what has arrived on the connections; new connections are taken when `acceptNew`.
    int Pump(bool acceptNew = true)
    {
        if (acceptNew)
            AcceptAll();
        int handled = 0;
        // A copy: handlers may accept or drop connections meanwhile.
        const std::vector<std::shared_ptr<Connection>> snapshot = connections;
        for (const auto& c : snapshot) {
            if (c->dead || c->fd < 0)
                continue;
            const bool alive = ReadAvailable(*c);
            handled += HandleInput(c);
            if (!alive && !c->busy)
                CloseConnection(*c);
            else if (!alive)
                c->dead = true; // its answer has no reader; closed once the handler returns
        }
        for (auto it = connections.begin(); it != connections.end();) {
            if ((*it)->dead && !(*it)->busy) {
                CloseConnection(**it);
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
        return handled;
    }

    void AddPollFds(std::vector<pollfd>& fds) const
    {
        if (listenFd >= 0)
            fds.push_back({listenFd, POLLIN, 0});
        for (const auto& c : connections)
            if (!c->dead && c->fd >= 0)
                fds.push_back({c->fd, POLLIN, 0});
    }

    void Stop()
    {
        DropNotifier(listenNotifier);
        for (const auto& c : connections)
            CloseConnection(*c);
        connections.clear();
        if (listenFd >= 0) {
            ::close(listenFd);
            listenFd = -1;
            // Only our own socket file is removed, never one a later receiver put in its place.
            struct stat st {};
            if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == socketDevice
                && st.st_ino == socketInode)
                ::unlink(path.constData());
        }
        title.clear();
        path.clear();
    }
};

CCopyDataReceiver::CCopyDataReceiver()
    : d(std::make_unique<Impl>())
{
}

CCopyDataReceiver::~CCopyDataReceiver()
{
    d->Stop();
    if (g_mainReceiver.load() == this)
        g_mainReceiver.store(nullptr);
}

bool CCopyDataReceiver::Listen(const QString& title, Handler handler)
{
    d->Stop();
    const QString pathText = CopyDataSocketPath(title);
    if (pathText.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(pathText);
    sockaddr_un address;
    if (!MakeAddress(path, address))
        return false;

    // Receivers of this user take turns between looking at a socket file and replacing it.
    const QByteArray lockPath = QFile::encodeName(CopyDataSocketFolder() + QLatin1String(kListenLockName));
    const int lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd < 0)
        return false;
    ::flock(lockFd, LOCK_EX);

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0 && !bound && errno == EADDRINUSE) {
        int probe = -1;
        if (ConnectOnce(path, probe) == ConnectResult::Refused) {
            // Nobody listens there any more: the file is left from a receiver that died.
            ::unlink(path.constData());
            bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        } else if (probe >= 0) {
            ::close(probe);
        }
    }
    struct stat st {};
    const bool ok = bound && ::listen(fd, SOMAXCONN) == 0 && ::lstat(path.constData(), &st) == 0;
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    if (!ok) {
        if (bound)
            ::unlink(path.constData());
        if (fd >= 0)
            ::close(fd);
        return false;
    }

    d->listenFd = fd;
    d->title = title;
    d->path = path;
    d->socketDevice = st.st_dev;
    d->socketInode = st.st_ino;
    d->handler = std::move(handler);
    if (d->UseNotifiers()) {
        d->listenNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read);
        Impl* impl = d.get();
        QObject::connect(d->listenNotifier, &QSocketNotifier::activated, [impl] { impl->OnNotifier(true); });
    }
    return true;
}

void CCopyDataReceiver::Stop()
{
    d->Stop();
}

bool CCopyDataReceiver::IsListening() const
{
    return d->listenFd >= 0;
}

QString CCopyDataReceiver::Title() const
{
    return d->title;
}

int CCopyDataReceiver::ServicePending(int waitMs)
{
    int handled = d->Pump();
    const QDeadlineTimer deadline(qMax(waitMs, 0));
    while (handled == 0 && d->listenFd >= 0 && !deadline.hasExpired()) {
        std::vector<pollfd> fds;
        d->AddPollFds(fds);
        if (::poll(fds.data(), nfds_t(fds.size()), RemainingMs(deadline)) < 0 && errno != EINTR)
            break;
        handled = d->Pump();
    }
    return handled;
}

// ---- names and folders --------------------------------------------------------------------------

QString CopyDataSocketFolder()
{
    const QByteArray base = BaseFolder();
    if (base.isEmpty())
        return QString();
    const QByteArray folder = base + '/' + FolderName();
    if (!MakePrivateFolder(folder))
        return QString();
    return QFile::decodeName(folder) + QLatin1Char('/');
}

QString CopyDataSocketPath(const QString& title)
{
    const QString folder = CopyDataSocketFolder();
    if (folder.isEmpty())
        return QString();
    // A hash keeps any title inside the socket path's length and free of separators.
    const QByteArray hash = QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha256).toHex();
    return folder + QString::fromLatin1(hash.left(kSocketHashDigits)) + QLatin1String(kSocketSuffix);
}

void SetMainCopyDataReceiver(CCopyDataReceiver* receiver)
{
    g_mainReceiver.store(receiver);
}

CCopyDataReceiver* MainCopyDataReceiver()
{
    return g_mainReceiver.load();
}

// ---- the sender ---------------------------------------------------------------------------------

// The sender's steps; a friend of the receiver, so that a waiting send can handle what reaches
// the sender's own receiver.
struct CopyDataAccess
{
    using Service = CCopyDataReceiver::Impl;

    static Service* Of(CCopyDataReceiver* receiver) { return receiver ? receiver->d.get() : nullptr; }

    // Connects to the receiver titled `title` if it belongs to this user; -1 otherwise.
    static int Connect(const QString& title, const QDeadlineTimer& deadline, Service* service)
    {
        const QString path = CopyDataSocketPath(title);
        if (path.isEmpty())
            return -1;
        const QByteArray native = QFile::encodeName(path);
        for (;;) {
            int fd = -1;
            const ConnectResult result = ConnectOnce(native, fd);
            if (result == ConnectResult::Connected) {
                if (PeerIsThisUser(fd))
                    return fd;
                ::close(fd);
                return -1;
            }
            // A full backlog of a live receiver: try again shortly, within the deadline.
            if (result == ConnectResult::Refused || deadline.hasExpired())
                return -1;
            if (service)
                service->Pump();
            ::usleep(2000);
            CKeepAlive::Tick();
        }
    }

    // Waits until `fd` is ready for `events` while handling records that reach `service`, and
    // keeping the thread alive when it has a keep-alive hook; false when the deadline passed first.
    static bool WaitFor(int fd, short events, const QDeadlineTimer& deadline, Service* service)
    {
        const bool alive = CKeepAlive::IsSet();
        for (;;) {
            std::vector<pollfd> fds{{fd, events, 0}};
            if (service)
                service->AddPollFds(fds);
            int waitMs = RemainingMs(deadline);
            if (alive && (waitMs < 0 || waitMs > CKeepAlive::kSliceMs))
                waitMs = CKeepAlive::kSliceMs;
            const int ready = ::poll(fds.data(), nfds_t(fds.size()), waitMs);
            if (ready < 0 && errno != EINTR)
                return false;
            // What reached the service is handled first, even when `fd` is ready too: a record the
            // peer sent back before its answer is handled before the send returns.
            if (service && ready > (fds[0].revents != 0 ? 1 : 0)) {
                bool newConnection = false;
                for (size_t i = 1; i < fds.size(); ++i)
                    newConnection = newConnection || (fds[i].fd == service->listenFd && fds[i].revents != 0);
                service->Pump(newConnection);
            }
            if (fds[0].revents != 0)
                return true;
            if (deadline.hasExpired())
                return false;
            CKeepAlive::Tick();
        }
    }

    // The hello that opens a connection: the sender's own title.
    static bool AppendHello(QByteArray& out, const QString& senderTitle)
    {
        const QByteArray sender = senderTitle.toUtf8();
        if (quint64(sender.size()) > kMaxSenderTitle)
            return false;
        PutU32(out, kCopyDataMagic);
        PutU32(out, quint32(sender.size()));
        out.append(sender);
        return true;
    }

    static void AppendRecord(QByteArray& out, quint32 id, const QByteArray& record)
    {
        PutU32(out, id);
        PutU32(out, quint32(record.size()));
        out.append(record);
    }

    // Writes `out` whole to `fd`.
    static bool WriteAll(int fd, const QByteArray& out, const QDeadlineTimer& deadline, Service* service)
    {
        qsizetype sent = 0;
        while (sent < out.size()) {
            const ssize_t n =
                ::send(fd, out.constData() + sent, size_t(out.size() - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0)
                sent += n;
            else if (n < 0 && errno == EINTR)
                continue;
            else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!WaitFor(fd, POLLOUT, deadline, service))
                    return false;
            } else
                return false;
        }
        return true;
    }

    // Reads the next `count` answers on `fd`; the last one is `last`.
    static bool ReadAnswers(int fd, int count, quint32& last, const QDeadlineTimer& deadline, Service* service)
    {
        char reply[4];
        for (int i = 0; i < count; ++i) {
            qsizetype got = 0;
            bool wait = service != nullptr;
            while (got < 4) {
                // With a service, waited for first, so that what reached it meanwhile is handled before.
                if (wait && !WaitFor(fd, POLLIN, deadline, service))
                    return false;
                wait = true;
                const ssize_t n = ::recv(fd, reply + got, size_t(4 - got), MSG_DONTWAIT);
                if (n > 0)
                    got += n;
                else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
                    return false; // the receiver closed without answering
            }
            last = GetU32(reply);
        }
        return true;
    }

    // Writes `out` whole to `fd` and reads the four bytes of its answer.
    static bool Exchange(int fd, const QByteArray& out, quint32& answer, const QDeadlineTimer& deadline,
                         Service* service)
    {
        return WriteAll(fd, out, deadline, service) && ReadAnswers(fd, 1, answer, deadline, service);
    }

    static QDeadlineTimer Deadline(int timeoutMs)
    {
        return timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    }

    static bool Send(const QString& title, const QString& senderTitle, quint32 id, const QByteArray& record,
                     quint32& answer, Service* service, int timeoutMs, bool* connected)
    {
        if (connected)
            *connected = false;
        QByteArray out;
        out.reserve(16 + senderTitle.size() * 3 + record.size());
        if (quint64(record.size()) > kCopyDataMaxRecord || !AppendHello(out, senderTitle))
            return false;
        AppendRecord(out, id, record);
        const QDeadlineTimer deadline = Deadline(timeoutMs);
        const int fd = Connect(title, deadline, service);
        if (fd < 0)
            return false;
        if (connected)
            *connected = true;
        const bool ok = Exchange(fd, out, answer, deadline, service);
        ::close(fd);
        return ok;
    }

    // True while the kept connection `fd` is open at the other end and holds nothing unasked for:
    // a receiver only ever writes answers, so anything readable now is its end of the connection.
    static bool StillOpen(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }
};

CCopyDataChannel::CCopyDataChannel() = default;

CCopyDataChannel::~CCopyDataChannel()
{
    Close();
}

void CCopyDataChannel::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_unanswered = 0;
    m_title.clear();
    m_sender.clear();
}

bool CCopyDataChannel::Open(const QString& title, const QString& senderTitle, QByteArray& out,
                            const QDeadlineTimer& deadline, CCopyDataReceiver* serviceWhileWaiting)
{
    CopyDataAccess::Service* service = CopyDataAccess::Of(serviceWhileWaiting);
    if (m_fd >= 0 && (title != m_title || senderTitle != m_sender))
        Close();
    // The answers to posted records come first (a receiver that gave them is still there); with
    // none owed, nothing may be waiting but the end of the connection.
    quint32 dropped = 0;
    if (m_fd >= 0
        && (m_unanswered > 0 ? !CopyDataAccess::ReadAnswers(m_fd, m_unanswered, dropped, deadline, service)
                             : !CopyDataAccess::StillOpen(m_fd)))
        Close();
    m_unanswered = 0;
    if (m_fd >= 0)
        return true;
    if (!CopyDataAccess::AppendHello(out, senderTitle))
        return false;
    m_fd = CopyDataAccess::Connect(title, deadline, service);
    if (m_fd < 0)
        return false;
    m_title = title;
    m_sender = senderTitle;
    return true;
}

bool CCopyDataChannel::WriteRecord(const QString& title, const QString& senderTitle, quint32 id,
                                   const QByteArray& record, const QDeadlineTimer& deadline,
                                   CCopyDataReceiver* serviceWhileWaiting, bool* connected)
{
    if (connected)
        *connected = false;
    if (quint64(record.size()) > kCopyDataMaxRecord)
        return false;
    QByteArray out;
    out.reserve(16 + senderTitle.size() * 3 + record.size());
    if (!Open(title, senderTitle, out, deadline, serviceWhileWaiting))
        return false;
    if (connected)
        *connected = true;
    CopyDataAccess::AppendRecord(out, id, record);
    if (CopyDataAccess::WriteAll(m_fd, out, deadline, CopyDataAccess::Of(serviceWhileWaiting))) {
        ++m_unanswered;
        return true;
    }
    // Half a record would confuse the next one: the connection goes.
    Close();
    return false;
}

bool CCopyDataChannel::ReadAnswer(quint32& answer, const QDeadlineTimer& deadline,
                                  CCopyDataReceiver* serviceWhileWaiting)
{
    if (CopyDataAccess::ReadAnswers(m_fd, 1, answer, deadline, CopyDataAccess::Of(serviceWhileWaiting))) {
        --m_unanswered;
        return true;
    }
    // An answer never read would be taken for the next one's: the connection goes.
    Close();
    return false;
}

bool CCopyDataChannel::Send(const QString& title, const QString& senderTitle, quint32 id, const QByteArray& record,
                            quint32& answer, CCopyDataReceiver* serviceWhileWaiting, int timeoutMs, bool* connected)
{
    const QDeadlineTimer deadline = CopyDataAccess::Deadline(timeoutMs);
    return WriteRecord(title, senderTitle, id, record, deadline, serviceWhileWaiting, connected)
           && ReadAnswer(answer, deadline, serviceWhileWaiting);
}

bool CCopyDataChannel::Post(const QString& title, const QString& senderTitle, quint32 id, const QByteArray& record,
                            int timeoutMs, bool* connected)
{
    return WriteRecord(title, senderTitle, id, record, CopyDataAccess::Deadline(timeoutMs), nullptr, connected);
}

bool CCopyDataChannel::TakeAnswer(quint32& answer, CCopyDataReceiver* serviceWhileWaiting, int timeoutMs)
{
    return m_fd >= 0 && m_unanswered > 0 && ReadAnswer(answer, CopyDataAccess::Deadline(timeoutMs), serviceWhileWaiting);
}

bool CopyDataReceiverExists(const QString& title)
{
    const int fd = CopyDataAccess::Connect(title, QDeadlineTimer(0), nullptr);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool SendCopyData(const QString& title, const QString& senderTitle, quint32 id, const QByteArray& record,
                  quint32& answer, CCopyDataReceiver* serviceWhileWaiting, int timeoutMs, bool* connected)
{
    return CopyDataAccess::Send(title, senderTitle, id, record, answer, CopyDataAccess::Of(serviceWhileWaiting),
                                timeoutMs, connected);
}
