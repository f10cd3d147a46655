/*
 * Keeps mail in a Maildir++ tree under one root. IStoreNamespace scans the root's dot-named
 * directories into a map of folders keyed by ids from CMaildirFolderIds. IStoreFolder delivers
 * messages into one folder, and CMaildirMessageStream carries one message's bytes. Initialize must
 * succeed before folders can be opened, made or enumerated. A delivery runs CreateStream, then
 * writes, then CommitStream: the bytes go to a unique file in tmp, are synced, and are then moved
 * into new without replacing anything. Failures leave a text in m_lastError beside the returned
 * HRESULT.
 */
#include "platform/MaildirStore.h"

#include "platform/FileMoves.h"
#include "platform/MailboxName.h"
#include "platform/MaildirFolderIds.h"
#include "platform/KeepAlive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;
// Maildir++ marks its sub-folders with this empty file.
constexpr char kSubFolderMark[] = "maildirfolder";
// The longest name one directory entry may have.
constexpr qsizetype kMaxNameBytes = 255;
// Writes are gathered into blocks of this size before they reach the file.
constexpr qsizetype kWriteBlock = 64 * 1024;
// A large message goes to the disk behind its writing, this much at a time, so that the sync
// before its delivery has little left to wait for.
constexpr off_t kWriteBehind = 4 * 1024 * 1024;

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Disk full, file too large and quota exceeded all become STG_E_MEDIUMFULL, so callers can tell
// "no room" apart from other write faults. Every other errno becomes STG_E_WRITEFAULT.
HRESULT WriteError(int error)
{
    return error == ENOSPC || error == EFBIG || error == EDQUOT ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
}

// A directory of the store, private to the user; an existing one is left as it is.
bool MakeFolder(const QString& path)
{
    // EEXIST counts as success even when the entry is not a directory. Callers therefore check
    // afterwards with IsFolder or stat.
    return ::mkdir(Native(path).constData(), kPrivateFolder) == 0 || errno == EEXIST;
}

bool IsFolder(const QString& path)
{
    // stat follows links, so a link to a directory counts as a folder.
    struct stat st {};
    return ::stat(Native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// cur, new and tmp of a folder (and the sub-folder mark), made where missing.
bool MakeMaildirFolders(const QString& path, bool subFolder)
{
    for (const char* part : {"cur", "new", "tmp"}) {
        const QString sub = path + QLatin1Char('/') + QLatin1String(part);
        if (!MakeFolder(sub) || !IsFolder(sub))
            return false;
    }
    if (subFolder) {
        // The mark is created without O_EXCL, so an existing one is kept. O_NOFOLLOW keeps the
        // open from following a planted link. Whether the open succeeds does not change the return
        // value.
        const int fd = ::open(Native(path + QLatin1Char('/') + QLatin1String(kSubFolderMark)).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kPrivateFile);
        if (fd >= 0)
            ::close(fd);
    }
    return true;
}

// The host part of a unique name, with the two characters a Maildir name may not hold escaped.
QByteArray HostPart()
{
    QByteArray host = QSysInfo::machineHostName().toUtf8();
    if (host.isEmpty())
        host = "localhost";
    // '/' cannot appear in a file name, and ':' begins a Maildir name's flags, so both become a
    // backslash and their octal code. For example, host "a:b" becomes "a\072b".
    host.replace("/", "\\057");
    host.replace(":", "\\072");
    return host;
}

// A name no other delivery uses: time, microseconds, process and a per-process sequence.
QByteArray UniqueName()
{
    // The atomic counter keeps two names from one process in the same microsecond apart. Seconds
    // 100, microseconds 5, process 42, sequence 3 and host h give "100.M5P42Q3.h".
    static std::atomic<quint64> sequence{0};
    static const QByteArray host = HostPart();
    timeval now {};
    ::gettimeofday(&now, nullptr);
    return QByteArray::number(qint64(now.tv_sec)) + ".M" + QByteArray::number(qint64(now.tv_usec)) + 'P'
           + QByteArray::number(qint64(::getpid())) + 'Q' + QByteArray::number(++sequence) + '.' + host;
}

// Messages in cur and new, and how many of them carry no seen flag.
void CountMessages(const QString& folder, quint32& messages, quint32& unread)
{
    messages = 0;
    unread = 0;
    for (const char* part : {"new", "cur"}) {
        DIR* dir = ::opendir(Native(folder + QLatin1Char('/') + QLatin1String(part)).constData());
        if (!dir)
            continue;
        const bool isNew = part[0] == 'n';
        while (const dirent* entry = ::readdir(dir)) {
            // Names beginning with '.' are skipped, which also drops "." and "..".
            if (entry->d_name[0] == '.')
                continue;
            ++messages;
            const char* info = std::strstr(entry->d_name, ":2,");
            // Everything in new counts as unread. In cur, a name is read only if its flags after
            // ":2," hold S: "x:2,FS" is read, while "x:2,F" and "x" are unread.
            if (isNew || !info || !std::strchr(info + 3, 'S'))
                ++unread;
        }
        ::closedir(dir);
    }
}

// The flags part of a name in cur ("name:2,FS") changed to hold or lack the seen flag.
QString WithSeenFlag(const QString& name, bool seen)
{
    const qsizetype info = name.indexOf(QLatin1String(":2,"));
    const QString base = info < 0 ? name : name.left(info);
    // For example, "x:2,F" marked seen becomes "x:2,FS", since the sort keeps flags in ASCII
    // order. Marked unseen, "x:2,FS" becomes "x:2,F". A name without flags always gains ":2,", so
    // "x" becomes "x:2," or "x:2,S".
    QString flags = info < 0 ? QString() : name.mid(info + 3);
    flags.remove(QLatin1Char('S'));
    if (seen) {
        flags.append(QLatin1Char('S'));
        std::sort(flags.begin(), flags.end());
    }
    return base + QLatin1String(":2,") + flags;
}

} // namespace

// $MAILDIR wins when it is set. Otherwise the home directory comes from $HOME, or else from the
// password entry, with "/Maildir" added. The result is empty when no home is known, and paths are
// cleaned, so trailing slashes disappear.
QString StoreNamespaceRoot()
{
    const QString maildir = qEnvironmentVariable("MAILDIR");
    if (!maildir.isEmpty())
        return QDir::cleanPath(maildir);
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir)
            home = QString::fromLocal8Bit(pw->pw_dir);
    }
    return home.isEmpty() ? QString() : QDir::cleanPath(home + QLatin1String("/Maildir"));
}

HRESULT CreateStoreNamespace(const QString& root, std::unique_ptr<IStoreNamespace>& store)
{
    // Only a non-empty absolute root is accepted. Nothing on disk is touched until Initialize.
    if (root.isEmpty() || !QDir::isAbsolutePath(root))
        return E_INVALIDARG;
    store = std::make_unique<IStoreNamespace>(root);
    return S_OK;
}

// ---- the message stream ------------------------------------------------------------------------

class CMaildirMessageStream : public IStream
{
public:
    CMaildirMessageStream(int fd, QByteArray tmpPath, QByteArray name)
        : m_fd(fd)
        , m_tmpPath(std::move(tmpPath))
        , m_name(std::move(name))
    {
        m_buffer.reserve(kWriteBlock);
    }
    ~CMaildirMessageStream() override { Release(); }

    // Bytes are buffered and reach the file only once 64 KB have gathered, so a write error may
    // first show on a later Write or on Commit. After the first error, every Write returns it.
    // *written reports cb once the bytes are buffered, not once they are on disk.
    HRESULT Write(const void* pv, quint32 cb, quint32* written) override
    {
        if (written)
            *written = 0;
        if (m_fd < 0)
            return E_HANDLE;
        if (m_error != 0)
            return WriteError(m_error);
        if (cb > 0 && !pv)
            return E_POINTER;
        m_buffer.append(static_cast<const char*>(pv), cb);
        if (m_buffer.size() >= kWriteBlock) {
            if (!Flush())
                return WriteError(m_error);
            CKeepAlive::Tick();
        }
        if (written)
            *written = cb;
        return S_OK;
    }

    // Also runs from the destructor. A stream dropped before a successful Commit has its tmp file
    // unlinked. After a successful Commit, the descriptor is -1 and the tmp path is empty, so
    // nothing is done.
    void Release() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        if (!m_tmpPath.isEmpty())
            ::unlink(m_tmpPath.constData());
        m_tmpPath.clear();
    }

    /// Moves the whole message into `newFolder`: written out, on the disk, then renamed.
    HRESULT Commit(const QByteArray& newFolder, QString& why)
    {
        if (m_fd < 0 || m_tmpPath.isEmpty()) {
            why = QStringLiteral("The message was already delivered or let go.");
            return E_HANDLE;
        }
        // Order matters: the rest of the buffer is flushed, then fsync runs, then close, and only
        // then the rename. A message that appears in new is therefore whole on the disk. Any error
        // ends the call before the rename.
        if (m_error == 0)
            Flush();
        // A message is delivered only once it is whole on the disk.
        if (m_error == 0 && ::fsync(m_fd) != 0)
            m_error = errno;
        if (m_error != 0) {
            why = ErrnoText(m_error);
            return WriteError(m_error);
        }
        // m_fd is cleared before close so that Release never closes it a second time. m_tmpPath is
        // kept until the move succeeds, so a failed close or move still leaves the tmp file for
        // Release to unlink.
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            m_error = errno;
            why = ErrnoText(m_error);
            return WriteError(m_error);
        }
        const QByteArray target = newFolder + '/' + m_name;
        if (!MoveWithoutReplacing(m_tmpPath, target)) {
            m_error = errno;
            why = ErrnoText(m_error);
            return E_FAIL;
        }
        m_tmpPath.clear();
        return S_OK;
    }

    QByteArray Name() const { return m_name; }

private:
    // Retries after EINTR and loops over short writes. A write of zero bytes is treated as ENOSPC
    // so the loop cannot spin forever. The buffer is cleared only after all of it is written.
    bool Flush()
    {
        const char* data = m_buffer.constData();
        qsizetype left = m_buffer.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, data, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                m_error = errno;
                return false;
            }
            if (n == 0) {
                m_error = ENOSPC;
                return false;
            }
            data += n;
            left -= n;
            m_written += n;
        }
        m_buffer.clear();
        WriteBehind();
        return true;
    }

    // Starts the newest stretch on its way to the disk and waits for the one before it.
    void WriteBehind()
    {
        // With 4 MB stretches: at 4 MB, writing of [0,4 MB) is started. At 8 MB, [4,8 MB) is
        // started and [0,4 MB) is waited for. At most two stretches are ever unconfirmed, and
        // m_waited ≤ m_started ≤ m_written holds throughout.
        if (m_written - m_started < kWriteBehind)
            return;
        ::sync_file_range(m_fd, m_started, m_written - m_started, SYNC_FILE_RANGE_WRITE);
        if (m_started > m_waited)
            ::sync_file_range(m_fd, m_waited, m_started - m_waited,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        m_waited = m_started;
        m_started = m_written;
    }

    int m_fd;
    QByteArray m_tmpPath;
    QByteArray m_name;
    QByteArray m_buffer;
    int m_error = 0;
    off_t m_written = 0; // bytes in the file
    off_t m_started = 0; // bytes whose way to the disk has been started
    off_t m_waited = 0;  // bytes known to be on the disk
};

// ---- one folder --------------------------------------------------------------------------------

IStoreFolder::IStoreFolder(STOREFOLDERID id, const QString& path)
    : m_id(id)
    , m_path(path)
{
}

IStoreFolder::~IStoreFolder() = default;

HRESULT IStoreFolder::CreateStream(std::unique_ptr<IStream>& stream, MESSAGEID& id)
{
    // Up to 8 names are tried. Only EEXIST, meaning another delivery took the name, leads to
    // another try; any other open error ends the call at once. O_EXCL guarantees the tmp file is
    // this stream's alone.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray name = UniqueName();
        const QByteArray tmp = Native(m_path) + "/tmp/" + name;
        const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kPrivateFile);
        if (fd >= 0) {
            stream = std::make_unique<CMaildirMessageStream>(fd, tmp, name);
            // Ids come from this IStoreFolder object's own counter, so they mean something only to
            // the object that gave them out.
            id = m_nextMessage++;
            return S_OK;
        }
        if (errno != EEXIST) {
            m_lastError = ErrnoText(errno);
            return WriteError(errno);
        }
    }
    m_lastError = QStringLiteral("no unique message name could be found.");
    return E_FAIL;
}

HRESULT IStoreFolder::CommitStream(IStream& stream, MESSAGEID id)
{
    auto* message = dynamic_cast<CMaildirMessageStream*>(&stream);
    // The id must be one this folder handed out and not yet committed. The stream must be this
    // file's stream type. All of this is checked before the disk is touched.
    if (!message || id == 0 || id >= m_nextMessage || m_committed.contains(id))
        return E_INVALIDARG;
    QString why;
    const HRESULT hr = message->Commit(Native(m_path) + "/new", why);
    // The path relative to the folder, "new/<name>", is what MarkMessagesAsRead and MessageFile
    // later use.
    if (SUCCEEDED(hr))
        m_committed.insert(id, QLatin1String("new/") + QFile::decodeName(message->Name()));
    else
        m_lastError = why;
    return hr;
}

HRESULT IStoreFolder::MarkMessagesAsRead(bool read, const MESSAGEIDLIST& list)
{
    if (list.cMsgs > 0 && !list.prgdwMsgId)
        return E_POINTER;
    // A bad id or a failed move does not stop the loop. The last failure seen is the one returned.
    HRESULT result = S_OK;
    for (quint32 i = 0; i < list.cMsgs; ++i) {
        const auto it = m_committed.find(list.prgdwMsgId[i]);
        if (it == m_committed.end()) {
            result = E_INVALIDARG;
            continue;
        }
        const QString current = it.value();
        // Marking unread a message that is still in new moves nothing.
        const bool inNew = current.startsWith(QLatin1String("new/"));
        // A message in new/ has no flags: it is unread until a reader takes it in.
        if (inNew && !read)
            continue;
        // mid(4) drops "new/" or "cur/", which are both four characters. For example, "new/x"
        // marked read becomes "cur/x:2,S".
        const QString target = QLatin1String("cur/") + WithSeenFlag(current.mid(4), read);
        if (target == current)
            continue;
        if (!MoveWithoutReplacing(Native(m_path + QLatin1Char('/') + current),
                                  Native(m_path + QLatin1Char('/') + target))) {
            result = E_FAIL;
            continue;
        }
        // The new path is stored so that later calls find the file where it now is.
        it.value() = target;
    }
    return result;
}

// Empty for an id that was never committed.
QString IStoreFolder::MessageFile(MESSAGEID id) const
{
    return m_committed.value(id);
}

// ---- the namespace -----------------------------------------------------------------------------

IStoreNamespace::IStoreNamespace(const QString& root)
    : m_root(root)
{
}

IStoreNamespace::~IStoreNamespace() = default;

HRESULT IStoreNamespace::Fail(HRESULT hr, const QString& why)
{
    m_lastError = why;
    return hr;
}

HRESULT IStoreNamespace::Initialize()
{
    // Cleared first, so a failed call leaves the namespace closed even if it was open before.
    m_initialized = false;
    const QByteArray root = Native(m_root);
    struct stat st {};
    // Only a missing root is created: its parents with default modes, and the root itself as 0700.
    // Any other stat failure is reported as it is.
    if (::stat(root.constData(), &st) != 0) {
        if (errno != ENOENT)
            return Fail(E_FAIL, QStringLiteral("The mail folder %1 cannot be read: %2").arg(m_root, ErrnoText(errno)));
        const QString parent = QFileInfo(m_root).path();
        if (!QDir().mkpath(parent) || ::mkdir(root.constData(), kPrivateFolder) != 0 || ::stat(root.constData(), &st) != 0)
            return Fail(E_FAIL, QStringLiteral("The mail folder %1 cannot be made: %2").arg(m_root, ErrnoText(errno)));
    }
    // The entry must be a directory, and it must be owned by the effective user.
    if (!S_ISDIR(st.st_mode))
        return Fail(E_INVALIDARG, QStringLiteral("The mail folder %1 is not a folder.").arg(m_root));
    // Mail goes only into a store of the user's own, never into one another user could read.
    if (st.st_uid != ::geteuid())
        return Fail(E_ACCESSDENIED, QStringLiteral("The mail folder %1 belongs to another user.").arg(m_root));
    // The root gets cur, new and tmp too, but never the sub-folder mark.
    if (!MakeMaildirFolders(m_root, false))
        return Fail(E_FAIL, QStringLiteral("The mail folder %1 cannot be prepared: %2").arg(m_root, ErrnoText(errno)));
    const HRESULT hr = Refresh();
    if (FAILED(hr))
        return hr;
    m_initialized = true;
    return S_OK;
}

HRESULT IStoreNamespace::Refresh()
{
    DIR* dir = ::opendir(Native(m_root).constData());
    if (!dir)
        return Fail(E_FAIL, QStringLiteral("The mail folder %1 cannot be read: %2").arg(m_root, ErrnoText(errno)));
    QSet<QString> onDisk;
    QSet<QString> all;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // Only names starting with '.' are folders. The size check drops "." itself, and ".." is
        // skipped by name.
        if (name.size() < 2 || name.at(0) != '.' || name == "..")
            continue;
        // A name that is no valid text could not be opened again by its text: it is left out.
        const QString dirName = QFile::decodeName(name);
        // Names whose bytes do not survive decoding and re-encoding are left out.
        if (Native(dirName) != name)
            continue;
        // d_type may be DT_UNKNOWN or a link, in which case stat decides.
        if (entry->d_type != DT_DIR && !IsFolder(m_root + QLatin1Char('/') + dirName))
            continue;
        const QStringList parts = dirName.mid(1).split(QLatin1Char('.'));
        // Names with an empty part, such as ".a..b" or ".a.", are skipped.
        if (std::any_of(parts.cbegin(), parts.cend(), [](const QString& p) { return p.isEmpty(); }))
            continue;
        onDisk.insert(dirName);
        // Every level of a nested name is a folder, also one whose own directory is missing.
        QString prefix;
        // ".a.b" adds both ".a" and ".a.b". So ".a" is listed even without a directory of its own,
        // with onDisk false.
        for (const QString& part : parts) {
            prefix += QLatin1Char('.') + part;
            all.insert(prefix);
        }
    }
    ::closedir(dir);

    // Sorting puts parents before their children and makes new ids follow name order.
    QStringList sorted(all.cbegin(), all.cend());
    std::sort(sorted.begin(), sorted.end());
    QHash<QString, quint32> ids;
    if (!CMaildirFolderIds(m_root).Assign(sorted, ids))
        return Fail(E_FAIL, QStringLiteral("The folder list %1 of the mail folder cannot be read or written.")
                                .arg(QLatin1String(CMaildirFolderIds::kFileName)));

    std::map<STOREFOLDERID, Folder> folders;
    // The root is its own parent. It has an empty dir and name and is always on disk.
    folders[FOLDERID_ROOT] = Folder{FOLDERID_ROOT, FOLDERID_ROOT, QString(), QString(), true};
    for (const QString& d : std::as_const(sorted)) {
        const qsizetype dot = d.lastIndexOf(QLatin1Char('.'));
        // For ".a.b", dot is 2, so the parent is the id of ".a" and the name decodes "b". For
        // ".a", dot is 0, so the parent is the root.
        const STOREFOLDERID parent = dot > 0 ? ids.value(d.left(dot)) : FOLDERID_ROOT;
        const STOREFOLDERID id = ids.value(d);
        folders[id] = Folder{id, parent, d, DecodeMailboxName(d.mid(dot + 1).toUtf8()), onDisk.contains(d)};
    }
    // The map is replaced only once it is whole, so an earlier failure leaves the previous map in
    // place.
    m_folders = std::move(folders);
    return S_OK;
}

const IStoreNamespace::Folder* IStoreNamespace::Find(STOREFOLDERID id) const
{
    const auto it = m_folders.find(id);
    return it == m_folders.end() ? nullptr : &it->second;
}

HRESULT IStoreNamespace::OpenFolder(STOREFOLDERID id, std::unique_ptr<IStoreFolder>& folder)
{
    if (!m_initialized)
        return Fail(E_FAIL, QStringLiteral("The mail folder is not open."));
    // An unknown id triggers one Refresh, and the id is then looked up again.
    if (!Find(id))
        Refresh();
    const Folder* f = Find(id);
    if (!f)
        return Fail(E_INVALIDARG, QStringLiteral("The mail folder has no folder %1.").arg(id));
    // The root folder has an empty dir and uses the root path itself.
    const QString path = f->dir.isEmpty() ? m_root : m_root + QLatin1Char('/') + f->dir;
    // A folder known only as a level of a nested name, with no directory of its own, gets one made
    // here.
    if (!MakeFolder(path))
        return Fail(E_FAIL, QStringLiteral("The folder %1 cannot be made: %2").arg(path, ErrnoText(errno)));
    struct stat st {};
    if (::stat(Native(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Fail(E_FAIL, QStringLiteral("The folder %1 cannot be opened.").arg(path));
    if (st.st_uid != ::geteuid())
        return Fail(E_ACCESSDENIED, QStringLiteral("The folder %1 belongs to another user.").arg(path));
    if (!MakeMaildirFolders(path, !f->dir.isEmpty()))
        return Fail(E_FAIL, QStringLiteral("The folder %1 cannot be prepared: %2").arg(path, ErrnoText(errno)));
    folder = std::make_unique<IStoreFolder>(id, path);
    return S_OK;
}

HRESULT IStoreNamespace::CreateFolder(STOREFOLDERID parent, const QByteArray& name, STOREFOLDERID& id)
{
    if (!m_initialized)
        return Fail(E_FAIL, QStringLiteral("The mail folder is not open."));
    if (name.isEmpty())
        return Fail(E_INVALIDARG, QStringLiteral("A folder needs a name."));
    // Refreshing first lets the duplicate check see folders other programs made.
    if (FAILED(Refresh()))
        return E_FAIL;
    const Folder* p = Find(parent);
    if (!p)
        return Fail(E_INVALIDARG, QStringLiteral("The mail folder has no folder %1.").arg(parent));
    // The name is read as local 8-bit text, encoded, and appended to the parent's dir after a dot.
    // For example, parent ".a" and name "b.c" give ".a.b\2ec"; under the root, name "b" gives
    // ".b".
    const QString dir = p->dir + QLatin1Char('.') + QString::fromLatin1(EncodeMailboxName(QString::fromLocal8Bit(name)));
    if (Native(dir).size() > kMaxNameBytes)
        return Fail(E_INVALIDARG, QStringLiteral("The folder name %1 is too long for the mail folder.")
                                      .arg(QString::fromLocal8Bit(name)));
    // A folder that already exists is not an error: its id is returned with S_FALSE.
    for (const auto& [existingId, folder] : m_folders) {
        if (folder.dir == dir) {
            id = existingId;
            return S_FALSE;
        }
    }
    const QString path = m_root + QLatin1Char('/') + dir;
    if (!MakeFolder(path) || !MakeMaildirFolders(path, true))
        return Fail(E_FAIL, QStringLiteral("The folder %1 cannot be made: %2").arg(path, ErrnoText(errno)));
    // A second Refresh learns the id that Assign gave the new folder.
    if (FAILED(Refresh()))
        return E_FAIL;
    for (const auto& [newId, folder] : m_folders) {
        if (folder.dir == dir) {
            id = newId;
            return S_OK;
        }
    }
    return Fail(E_FAIL, QStringLiteral("The folder %1 cannot be found after it was made.").arg(path));
}

qsizetype IStoreNamespace::SubFolderNameRoom(STOREFOLDERID parent)
{
    if (!Find(parent) && m_initialized)
        Refresh();
    const Folder* p = Find(parent);
    // Room is 255 minus the parent dir's bytes minus 1 for the dot, and never below 0. The root
    // gives 254 and ".a" gives 252. -1 means the parent is unknown.
    return p ? std::max<qsizetype>(0, kMaxNameBytes - Native(p->dir).size() - 1) : -1;
}

void IStoreNamespace::FillProps(const Folder& folder, FOLDERPROPS& props) const
{
    props.dwFolderId = folder.id;
    props.cSubFolders = 0;
    for (const auto& [id, f] : m_folders)
        if (id != FOLDERID_ROOT && f.parent == folder.id)
            ++props.cSubFolders;
    props.sfType = 0;
    props.cMessage = 0;
    props.cUnread = 0;
    // Messages are counted only in folders that exist on disk; others report 0 and 0.
    if (folder.onDisk)
        CountMessages(folder.dir.isEmpty() ? m_root : m_root + QLatin1Char('/') + folder.dir, props.cMessage,
                      props.cUnread);
    // The name is cut only between two characters.
    const QByteArray name = folder.name.toLocal8Bit();
    qsizetype length = std::min<qsizetype>(name.size(), sizeof(props.szName) - 1);
    // The name is cut at szName's size minus 1. While the byte at the cut is a UTF-8 continuation
    // byte (10xxxxxx), the cut moves back, so no character is split. memset then leaves a
    // terminating zero.
    while (length > 0 && length < name.size() && (uchar(name.at(length)) & 0xC0) == 0x80)
        --length;
    std::memset(props.szName, 0, sizeof(props.szName));
    std::memcpy(props.szName, name.constData(), size_t(length));
}

HRESULT IStoreNamespace::GetFirstSubFolder(STOREFOLDERID parent, FOLDERPROPS& props, HENUMSTORE& handle)
{
    handle = 0;
    if (!m_initialized)
        return Fail(E_FAIL, QStringLiteral("The mail folder is not open."));
    // Read again: another mail program may have made or removed folders since.
    if (FAILED(Refresh()))
        return E_FAIL;
    if (!Find(parent))
        return Fail(E_INVALIDARG, QStringLiteral("The mail folder has no folder %1.").arg(parent));
    // The children's ids are snapshotted in ascending id order, because m_folders is a std::map.
    Enumeration enumeration;
    for (const auto& [id, f] : m_folders)
        if (id != FOLDERID_ROOT && f.parent == parent)
            enumeration.folders.append(id);
    // With no children, the call returns S_FALSE with handle 0 and opens no enumeration.
    if (enumeration.folders.isEmpty())
        return S_FALSE;
    FillProps(m_folders.at(enumeration.folders.first()), props);
    // The first child is already in props, so the next call starts at index 1.
    enumeration.next = 1;
    handle = m_nextHandle++;
    m_enumerations[handle] = std::move(enumeration);
    return S_OK;
}

HRESULT IStoreNamespace::GetNextSubFolder(HENUMSTORE handle, FOLDERPROPS& props)
{
    const auto it = m_enumerations.find(handle);
    if (it == m_enumerations.end())
        return E_HANDLE;
    Enumeration& e = it->second;
    // Ids that a later Refresh has dropped are skipped rather than reported.
    while (e.next < e.folders.size()) {
        const Folder* f = Find(e.folders.at(e.next++));
        if (f) {
            FillProps(*f, props);
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT IStoreNamespace::GetSubFolderClose(HENUMSTORE handle)
{
    // An unknown or already closed handle gives E_HANDLE.
    return m_enumerations.erase(handle) ? S_OK : E_HANDLE;
}
