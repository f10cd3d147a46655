#include "frame/PreviewCopy.h"

#include "platform/FileNames.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool IsOurPrivateFolder(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}
}

QString PreviewCopyFolder(const QString& tempFolder)
{
    if (tempFolder.isEmpty())
        return QString();
    QString base = tempFolder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // A fixed name per user, so the folder is reused from one run to the next.
    const QString folder = base + QStringLiteral("tabrix-preview-%1/").arg(::geteuid());
    const QByteArray native = EncodeFileName(folder.chopped(1));
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    return IsOurPrivateFolder(native) ? folder : QString();
}

bool CopyFilePrivately(const QString& from, const QString& to)
{
    const int in = ::open(EncodeFileName(from).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    const int out = ::open(EncodeFileName(to).constData(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = ::fchmod(out, 0600) == 0;
    // The kernel copies within the page cache, sparing a pass through this process; a file system that
    // cannot do that is copied through a buffer from where it stopped.
    bool copied = false;
    while (ok && !copied) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        if (n == 0)
            copied = true;
        else if (n < 0 && errno != EINTR)
            break;
    }
    char buffer[65536];
    while (ok && !copied) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < n && ok;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            if (ok)
                done += w;
        }
    }
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    return ok;
}
