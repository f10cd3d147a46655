/*
 * Puts a file under a new name only while that name is free. It also records the device and inode
 * under a name, so that a later check can tell whether a different regular file has taken its
 * place.
 */
#include "platform/FileMoves.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

bool MoveWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only an unsupported flag or call falls back to the hard link; any other error, such as
    // EEXIST, is returned as it is.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: a hard link fails on an existing name too.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

SFileIdentity IdentityOf(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino};
}

bool NewFileStandsAt(const QByteArray& path, const SFileIdentity& before)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return !before.exists || st.st_dev != before.device || st.st_ino != before.inode;
}
