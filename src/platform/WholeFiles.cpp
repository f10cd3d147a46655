/*
 * Writes and reads whole files with POSIX calls, so every failure carries an errno. A CFileWriter
 * is used as Open, then Write or CopyFrom any number of times, then Close. The first failure is
 * recorded once and makes later writes return false. Close, or Discard (also run by the
 * destructor), removes a file it created or cuts an appended one back to its old end.
 * WriteWholeFile and ReadWholeFile wrap the one-shot cases and turn the failure into user text.
 */
#include "platform/WholeFiles.h"

#include "platform/KeepAlive.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A short reading with no error of its own: the file ended before the size it had.
constexpr int kEndedShort = 0;

} // namespace

QString FileWriteFailure(const QString& path, int error)
{
    return QStringLiteral("writing %1 failed: %2").arg(path, SystemText(error));
}

QString FileReadFailure(const QString& path, int error)
{
    return QStringLiteral("reading %1 failed: %2")
        .arg(path, error == kEndedShort ? QStringLiteral("the file ended before all its bytes were read") : SystemText(error));
}

CFileWriter::~CFileWriter()
{
    if (IsOpen())
        Discard();
}

// Keeps only the first failure, so a later cleanup error cannot hide the cause; always returns
// false, so callers can write return Fail(...).
bool CFileWriter::Fail(const QString& path, int error, bool reading)
{
    if (m_failure.isEmpty()) {
        m_error = error == kEndedShort ? EIO : error;
        m_failedReading = reading;
        m_failure = reading ? FileReadFailure(path, error) : FileWriteFailure(path, error);
    }
    return false;
}

// Every field is reset, and a file still open from an earlier Open is discarded first.
bool CFileWriter::Open(const QString& path, Mode mode, int permissions)
{
    if (IsOpen())
        Discard();
    m_path = path;
    m_mode = mode;
    m_created = false;
    m_start = 0;
    m_written = 0;
    m_failure.clear();
    m_error = 0;
    m_failedReading = false;
    // Never blocks on a FIFO under the name: it is refused below as no regular file.
    const int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    // Replace truncates only a file that already exists, and Append makes every write land at the
    // end; New and Overwrite add nothing, and Overwrite's tail is cut in Close.
    const int existing = mode == Mode::Replace ? O_TRUNC : mode == Mode::Append ? O_APPEND : 0;
    // A negative value (kDocumentPermissions) asks for 0666 and lets the umask narrow it.
    const mode_t asked = permissions < 0 ? 0666 : mode_t(permissions);
    const QByteArray native = QFile::encodeName(path);
    // Whether the file is made here is known only from an exclusive creation: its size says nothing.
    // A file to be grown or written over is mostly there already, and is looked for first; one that
    // comes or goes between the two tries is looked for again.
    int fd = -1;
    // Append and Overwrite try the existing file first; Replace and New try exclusive creation
    // first. For Replace, O_EXCL fails with EEXIST, so the next pass opens with O_TRUNC; if that
    // file has vanished (ENOENT), creation is tried again. New stops after one exclusive try, and
    // after four passes the last errno is reported.
    bool lookFirst = mode == Mode::Append || mode == Mode::Overwrite;
    for (int attempt = 0; attempt < 4 && fd < 0; ++attempt, lookFirst = true) {
        if (lookFirst && mode != Mode::New) {
            fd = ::open(native.constData(), flags | existing);
            if (fd >= 0 || errno != ENOENT)
                break;
        }
        fd = ::open(native.constData(), flags | O_CREAT | O_EXCL, asked);
        // True only when O_EXCL succeeded, so only files this writer made are ever unlinked.
        m_created = fd >= 0;
        if (fd >= 0 || errno != EEXIST || mode == Mode::New)
            break;
    }
    if (fd < 0)
        return Fail(path, errno, false);
    // Closes and removes a file made here, so a refused open leaves nothing behind.
    const auto refuse = [&](int error) {
        ::close(fd);
        if (m_created)
            ::unlink(native.constData());
        m_created = false;
        return Fail(path, error, false);
    };
    struct stat st {};
    // FIFOs, devices and folders fail as EINVAL.
    if (const int error = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL; error != 0)
        return refuse(error);
    // A file made here takes the permissions asked for, whatever the process's mask.
    if (m_created && permissions >= 0 && (st.st_mode & 07777) != asked && ::fchmod(fd, asked) != 0)
        return refuse(errno);
    // The old size is kept so that Close and Discard can cut an appended file back to it.
    m_start = mode == Mode::Append ? qint64(st.st_size) : 0;
    m_fd = fd;
    return true;
}

bool CFileWriter::Write(const char* data, qint64 size)
{
    if (!IsOpen())
        return Fail(m_path, EBADF, false);
    // Nothing more is written after a failure, so the file cannot hold bytes past a gap.
    if (!m_failure.isEmpty())
        return false;
    for (qint64 done = 0; done < size;) {
        // Each write is at most kChunkBytes; a short write loops for the rest, and the keep-alive
        // ticks only after a full piece.
        const qint64 piece = qMin(CKeepAlive::kChunkBytes, size - done);
        const ssize_t n = ::write(m_fd, data + done, size_t(piece));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes for a non-empty piece sets no errno, so ENOSPC is recorded instead.
        if (n <= 0)
            return Fail(m_path, n < 0 ? errno : ENOSPC, false);
        done += n;
        m_written += n;
        if (n == piece)
            CKeepAlive::Tick();
    }
    return true;
}

bool CFileWriter::CopyFrom(const QString& source)
{
    if (!IsOpen())
        return Fail(m_path, EBADF, false);
    if (!m_failure.isEmpty())
        return false;
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return Fail(source, errno, true);
    struct stat st {};
    if (const int error = ::fstat(in, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL; error != 0) {
        ::close(in);
        return Fail(source, error, true);
    }
    // One chunk, or the source's size when smaller, and at least 1 byte; for example, a 100-byte
    // source gets a 100-byte buffer.
    QByteArray buffer(qsizetype(qMin<qint64>(CKeepAlive::kChunkBytes, qMax<qint64>(st.st_size, 1))), Qt::Uninitialized);
    bool ok = true;
    // Reads only up to the size seen at open; bytes added to the source later are not copied, and
    // an early end is recorded as kEndedShort.
    for (qint64 left = st.st_size; left > 0 && ok;) {
        const ssize_t n = ::read(in, buffer.data(), size_t(qMin<qint64>(left, buffer.size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = Fail(source, n < 0 ? errno : kEndedShort, true);
            break;
        }
        ok = Write(buffer.constData(), n);
        left -= n;
    }
    ::close(in);
    return ok;
}

bool CFileWriter::Close()
{
    if (!IsOpen())
        return Fail(m_path, EBADF, false);
    // Cleared first, so the writer is closed even when this fails, and the destructor does not
    // discard the file again.
    const int fd = m_fd;
    m_fd = -1;
    // A file written over keeps nothing of what it held beyond the new bytes.
    if (m_mode == Mode::Overwrite && m_failure.isEmpty() && ::ftruncate(fd, off_t(m_written)) != 0)
        Fail(m_path, errno, false);
    // close can report a write error that was deferred, and that error counts as a failure too.
    if (::close(fd) != 0 && m_failure.isEmpty())
        Fail(m_path, errno, false);
    if (m_failure.isEmpty())
        return true;
    // What could not be written whole does not stay.
    const QByteArray native = QFile::encodeName(m_path);
    // An existing file that was appended to is cut back to m_start; any other file, including an
    // existing one replaced or overwritten, is removed.
    if (m_mode == Mode::Append && !m_created)
        ::truncate(native.constData(), off_t(m_start));
    else
        ::unlink(native.constData());
    return false;
}

void CFileWriter::Discard()
{
    if (!IsOpen())
        return;
    // Uses the same cut-back rule as Close; errors are ignored because Discard reports nothing.
    const bool cutBack = m_mode == Mode::Append && !m_created;
    if (cutBack)
        (void)::ftruncate(m_fd, off_t(m_start));
    ::close(m_fd);
    m_fd = -1;
    if (!cutBack)
        ::unlink(QFile::encodeName(m_path).constData());
}

bool WriteWholeFile(const QString& path, QByteArrayView bytes, QString* failure, CFileWriter::Mode mode,
                    int permissions)
{
    CFileWriter file;
    if (file.Open(path, mode, permissions) && file.Write(bytes) && file.Close())
        return true;
    // This only acts after a failed Write; a failed Open or Close has already closed the file, so
    // Discard does nothing then.
    file.Discard();
    // `failure` is filled only on failure and left untouched on success.
    if (failure)
        *failure = file.Failure();
    return false;
}

std::optional<QByteArray> ReadWholeFile(const QString& path, QString* failure, qint64 maxBytes)
{
    const auto fail = [&](int error) -> std::optional<QByteArray> {
        if (failure)
            *failure = FileReadFailure(path, error);
        return std::nullopt;
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    struct stat st {};
    // The size is capped by maxBytes and by half the largest qsizetype; for example, a 2000-byte
    // file with maxBytes 1024 fails with EFBIG before anything is read.
    const int error = ::fstat(fd, &st) != 0 ? errno
                      : !S_ISREG(st.st_mode) ? EINVAL
                      : st.st_size > qMin<qint64>(maxBytes, std::numeric_limits<qsizetype>::max() / 2) ? EFBIG
                                                                                                       : 0;
    if (error != 0) {
        ::close(fd);
        return fail(error);
    }
    // Sized from the stat, so growth after opening is left out, and a file that shrinks ends as
    // kEndedShort.
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qint64 got = 0;
    while (got < st.st_size) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(qMin<qint64>(st.st_size - got, CKeepAlive::kChunkBytes)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : kEndedShort;
            ::close(fd);
            return fail(error);
        }
        got += n;
        CKeepAlive::Tick();
    }
    ::close(fd);
    return bytes;
}
