/*
 * Scans one folder for marked leftover entries and removes those that no live run still holds. It
 * reads the whole folder first and gathers the matching names, then works through each one. Both
 * RemoveIfUnlocked and the caller's remove callback work through the folder's descriptor rather
 * than its path, so later lookups stay in the folder as it was opened. The thread's keep-alive
 * hook ticks every 1024 entries read and after each removal attempt.
 */
#include "platform/Leftovers.h"

#include "platform/KeepAlive.h"

#include <QFile>

#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The entry is first stat'ed without following links. It must be of the wanted kind and owned by
// this user before it is opened at all.
bool RemoveIfUnlocked(int folderFd, const char* name, LeftoverKind kind,
                      const std::function<bool(int, const char*)>& remove)
{
    const bool folder = kind == LeftoverKind::Folder;
    struct stat named {};
    if (::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || (folder ? !S_ISDIR(named.st_mode) : !S_ISREG(named.st_mode))
        || named.st_uid != ::geteuid())
        return false;
    // O_NONBLOCK keeps the open from blocking if a fifo has taken the name since the stat.
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    struct stat held {};
    // Each test runs only if the one before it passed. The opened file must be the one stat'ed,
    // its lock must be free, and after the lock is taken the name must still lead to that same
    // file. The lock is held while remove runs and ends with close.
    const bool removed = ::fstat(fd, &held) == 0 && SameFile(held, named) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
                         && ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named)
                         && remove(folderFd, name);
    ::close(fd);
    return removed;
}

} // namespace

int RemoveUnlockedLeftovers(const QString& folder, LeftoverKind kind, bool (*isMarked)(const QByteArray&),
                            const std::function<bool(int, const char*)>& remove)
{
    QByteArray native = QFile::encodeName(folder);
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    // An empty path, or a folder that cannot be opened, gives 0 removals rather than an error.
    const int folderFd = native.isEmpty() ? -1 : ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    DIR* dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return 0;
    }
    // A folder is not changed while it is read.
    const unsigned char type = kind == LeftoverKind::Folder ? DT_DIR : DT_REG;
    // A folder of the user's may hold many files: the thread's owner answers its events meanwhile.
    constexpr unsigned kEntriesPerTick = 1024;
    std::vector<std::string> names;
    unsigned read = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (++read % kEntriesPerTick == 0)
            CKeepAlive::Tick();
        // DT_UNKNOWN is let through because some file systems report no type; RemoveIfUnlocked
        // checks the real type itself.
        if ((entry->d_type == type || entry->d_type == DT_UNKNOWN) && isMarked(QByteArray(entry->d_name)))
            names.emplace_back(entry->d_name);
    }
    int removed = 0;
    for (const std::string& name : names) {
        removed += RemoveIfUnlocked(::dirfd(dir), name.c_str(), kind, remove) ? 1 : 0;
        CKeepAlive::Tick();
    }
    ::closedir(dir);
    return removed;
}
