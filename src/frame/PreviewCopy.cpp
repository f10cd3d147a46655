#include "frame/PreviewCopy.h"

#include "platform/FileNames.h"

#include <algorithm>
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

namespace {
/// The most bytes copied between two looks at whether the copy is still wanted.
constexpr off_t kCopySlice = off_t(8) * 1024 * 1024;

/// Copies [from, end) of `in` to the same place in `out`: by the kernel where it can, else through a
/// buffer. False on a failure or when `wanted` says stop.
bool CopyRange(int in, int out, off_t from, off_t end, const std::function<bool()>& wanted)
{
    bool kernel = true;
    while (from < end) {
        if (wanted && !wanted())
            return false;
        const size_t slice = size_t(std::min<off_t>(end - from, kCopySlice));
        ssize_t n = -1;
        if (kernel) {
            off_t inAt = from;
            off_t outAt = from;
            n = ::copy_file_range(in, &inAt, out, &outAt, slice, 0);
            if (n < 0 && errno != EINTR) {
                kernel = false;   // not on these file systems: the buffer does it
                continue;
            }
        } else {
            static thread_local char buffer[65536];
            n = ::pread(in, buffer, std::min(slice, sizeof buffer), from);
            if (n > 0) {
                for (ssize_t done = 0; done < n;) {
                    const ssize_t w = ::pwrite(out, buffer + done, size_t(n - done), from + done);
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w <= 0)
                        return false;
                    done += w;
                }
            }
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;   // the file ended early (it shrank): what there was is copied
        from += n;
    }
    return true;
}
} // namespace

bool CopyFilePrivately(const QString& from, const QString& to, const std::function<bool()>& wanted)
{
    struct stat st {};
    const int in = OpenRegularFile(from, st);
    if (in < 0)
        return false;
    const int out = ::open(EncodeFileName(to).constData(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = ::fchmod(out, 0600) == 0;
    // Only the parts of the file that hold data are copied; its holes stay holes in the copy, which
    // reads the same byte for byte.
    off_t at = 0;
    while (ok && at < st.st_size) {
        off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                break;         // nothing but a hole to the end
            data = at;         // no word on holes here: copy everything
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            hole = st.st_size;
        ok = CopyRange(in, out, data, std::min<off_t>(hole, st.st_size), wanted);
        at = hole;
    }
    ok = ok && ::ftruncate(out, st.st_size) == 0;
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    return ok;
}
