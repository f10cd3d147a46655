/*
 * Checks and makes folders only the effective user can enter; making always ends in the same
 * check, so a name that already existed passes only when it already qualifies.
 */
#include "platform/PrivateFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool IsPrivateFolder(const QByteArray& path)
{
    // fstat below runs on this descriptor, so it inspects the folder actually opened; with
    // O_NOFOLLOW a link as the last component fails to open.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
                    && (st.st_mode & 0777) == 0700;
    ::close(fd);
    return ok;
}

bool MakePrivateFolder(const QByteArray& path)
{
    if (path.isEmpty() || (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST))
        return false;
    return IsPrivateFolder(path);
}
