#include "platform/PartFiles.h"

#include "platform/WholeFiles.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The longest tail a 64-bit number written in base 36 has.
constexpr qsizetype kTailMaxLength = 13;
constexpr int kOwnerOnly = 0600;

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens a folder for the clean-up: the folder the export writes into, as its writes reach it.
int OpenFolder(const QString& folder)
{
    QByteArray native = QFile::encodeName(folder);
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    return native.isEmpty() ? -1 : ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Removes the part-file `name` of the open folder when it is a regular file of this user that nobody
// holds locked. The lock is taken before the name is removed, and the name must still be that file's,
// so that a file its writer has just made, locked or renamed is never taken.
bool RemoveIfLeftOver(int folderFd, const char* name)
{
    struct stat named {};
    if (::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)
        || named.st_uid != ::geteuid())
        return false;
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat held {};
    const bool removed = ::fstat(fd, &held) == 0 && SameFile(held, named) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
                         && ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named)
                         && ::unlinkat(folderFd, name, 0) == 0;
    ::close(fd);
    return removed;
}

} // namespace

bool IsPartFileName(const QByteArray& name)
{
    const QByteArrayView mark(kPartFileMark);
    if (!name.startsWith(mark))
        return false;
    const QByteArrayView tail = QByteArrayView(name).sliced(mark.size());
    return !tail.isEmpty() && tail.size() <= kTailMaxLength
           && std::all_of(tail.begin(), tail.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

bool CPartFile::Open(const QString& target, CFileWriter& out)
{
    Release();
    m_error = 0;
    const QString folder = target.left(target.lastIndexOf(QLatin1Char('/')) + 1);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString path = folder + QLatin1String(kPartFileMark)
                             + QString::number(QRandomGenerator::global()->generate64(), 36);
        if (!out.Open(path, CFileWriter::Mode::New, kOwnerOnly)) {
            m_error = out.Error();
            if (m_error == EEXIST)
                continue;
            return false;
        }
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const int openError = fd < 0 ? errno : 0;
        const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        const int lockError = fd >= 0 && !locked ? errno : 0;
        struct stat held {}, named {};
        if (locked && ::fstat(fd, &held) == 0 && ::lstat(native.constData(), &named) == 0 && SameFile(held, named)) {
            m_lockFd = fd;
            m_path = path;
            return true;
        }
        if (fd >= 0)
            ::close(fd);
        // A file system that gives no such lock: the file is written unlocked, and no clean-up can
        // take a lock on it either.
        if (fd >= 0 && !locked && lockError != EWOULDBLOCK) {
            m_path = path;
            return true;
        }
        // Otherwise another run's clean-up took the new file for a leftover before it was locked:
        // another name is tried.
        out.Discard();
        m_error = fd < 0 ? openError : EWOULDBLOCK;
        if (fd < 0 && openError != ENOENT)
            return false;
    }
    return false;
}

bool CPartFile::SetPermissions(int permissions)
{
    if (permissions == kOwnerOnly)
        return true;
    return m_lockFd >= 0 ? ::fchmod(m_lockFd, mode_t(permissions)) == 0
                         : ::chmod(QFile::encodeName(m_path).constData(), mode_t(permissions)) == 0;
}

void CPartFile::Release()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
    m_path.clear();
}

int RemoveLeftoverPartFiles(const QString& folder)
{
    const int folderFd = OpenFolder(folder);
    if (folderFd < 0)
        return 0;
    DIR* dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return 0;
    }
    // Names are gathered first: a folder is not changed while it is read.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if ((entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) && IsPartFileName(QByteArray(entry->d_name)))
            names.emplace_back(entry->d_name);
    int removed = 0;
    for (const std::string& name : names)
        removed += RemoveIfLeftOver(::dirfd(dir), name.c_str()) ? 1 : 0;
    ::closedir(dir);
    return removed;
}
