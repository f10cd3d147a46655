#include "export/ExportWorkFolder.h"

#include "export/WorkFolders.h"
#include "platform/Guid.h"

#include <QFile>

#include <cerrno>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

QString WithSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QByteArray WithoutSeparator(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// A GUID as NewGuidString writes it: "{", 8-4-4-4-12 upper-case hexadecimal digits, "}".
bool IsGuidText(QByteArrayView text)
{
    static constexpr char kShape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (text.size() != qsizetype(sizeof kShape - 1))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool fits = kShape[i] == 'X' ? (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') : c == kShape[i];
        if (!fits)
            return false;
    }
    return true;
}

// Removes the folder `name` of `base` when it is this user's and nobody holds it locked: the lock is
// taken first, and the name must still be that folder's, so that a folder its export has just made
// and not yet locked is never taken for one whose export is gone.
bool RemoveIfGone(int baseFd, const QString& base, const char* name)
{
    struct stat named {};
    if (::fstatat(baseFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(named.st_mode)
        || named.st_uid != ::geteuid())
        return false;
    const int fd = ::openat(baseFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat held {};
    const bool gone = ::fstat(fd, &held) == 0 && SameFile(held, named) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
                      && ::fstatat(baseFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named);
    const bool removed = gone && DeleteFolderTree(base + QFile::decodeName(name)) != 0;
    ::close(fd);
    return removed;
}

} // namespace

bool IsExportWorkFolderName(const QByteArray& name)
{
    const QByteArrayView mark(kExportWorkFolderMark);
    return name.startsWith(mark) && IsGuidText(QByteArrayView(name).sliced(mark.size()));
}

bool CExportWorkFolder::Make(const QString& base)
{
    Remove();
    const QString folder = WithSeparator(base);
    RemoveGoneExportWorkFolders(folder);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QString path = folder + QLatin1String(kExportWorkFolderMark) + NewGuidString();
        const QByteArray native = QFile::encodeName(path);
        if (::mkdir(native.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno != ENOENT) {
            ::rmdir(native.constData());
            return false;
        }
        const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        const int lockError = fd >= 0 && !locked ? errno : 0;
        struct stat held {}, named {};
        const bool same = fd >= 0 && ::fstat(fd, &held) == 0 && ::lstat(native.constData(), &named) == 0
                          && SameFile(held, named);
        // A file system that gives no such lock: the folder is used unlocked, and no other export can
        // take a lock on it either.
        if (same && (locked || lockError != EWOULDBLOCK)) {
            if (!S_ISDIR(held.st_mode) || held.st_uid != ::geteuid() || (held.st_mode & 0777) != 0700) {
                ::close(fd);
                DeleteFolderTree(path);
                return false;
            }
            m_lockFd = locked ? fd : -1;
            if (!locked)
                ::close(fd);
            m_path = path + QLatin1Char('/');
            return true;
        }
        // Another export took the new folder for one whose export is gone before it was locked.
        if (fd >= 0)
            ::close(fd);
    }
    return false;
}

void CExportWorkFolder::Remove()
{
    // Removed while still locked, so that no other export takes a hand in it.
    if (!m_path.isEmpty())
        DeleteFolderTree(m_path);
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
    m_path.clear();
}

int RemoveGoneExportWorkFolders(const QString& base)
{
    const QString folder = WithSeparator(base);
    const int baseFd = ::open(WithoutSeparator(QFile::encodeName(folder)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (baseFd < 0)
        return 0;
    DIR* dir = ::fdopendir(baseFd);
    if (!dir) {
        ::close(baseFd);
        return 0;
    }
    // Names are gathered first: a folder is not changed while it is read.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if ((entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) && IsExportWorkFolderName(QByteArray(entry->d_name)))
            names.emplace_back(entry->d_name);
    int removed = 0;
    for (const std::string& name : names)
        removed += RemoveIfGone(::dirfd(dir), folder, name.c_str()) ? 1 : 0;
    ::closedir(dir);
    return removed;
}
