/*
 * Creates temporary part-files next to a target: each gets a random base-36 name, is opened
 * exclusively through CFileWriter, and is then locked with flock on a separate read-only
 * descriptor. Because the lock comes after the file is created, another run's clean-up can delete
 * the file in between. Open detects this by comparing the locked file with whatever now sits at
 * the path, and retries with a new name if they differ. Clean-up hands IsPartFileName and an
 * unlinkat callback to RemoveUnlockedLeftovers.
 */
#include "platform/PartFiles.h"

#include "platform/Leftovers.h"
#include "platform/WholeFiles.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The longest tail a 64-bit number written in base 36 has.
constexpr qsizetype kTailMaxLength = 13;
// The mode each part-file is created with; SetPermissions skips the system call when asked for
// this same mode.
constexpr int kOwnerOnly = 0600;

} // namespace

// For example, ".tabrix-eml-part-3kz9" matches, while the bare mark or a tail with upper-case
// letters does not.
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
    // The folder keeps its trailing slash; a target with no slash gives an empty folder, so the
    // name is taken relative to the current directory.
    const QString folder = target.left(target.lastIndexOf(QLatin1Char('/')) + 1);
    // A name collision (EEXIST) tries a fresh random tail; any other creation error ends Open at
    // once.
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
        // O_NOFOLLOW refuses a symbolic link put in place of the new file.
        const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const int openError = fd < 0 ? errno : 0;
        const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        const int lockError = fd >= 0 && !locked ? errno : 0;
        struct stat held {}, named {};
        // The lock only counts if the locked file is still the one named by the path; a file that
        // was removed and replaced under that name fails this check.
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
        // ENOENT means the new file was removed before it could be reopened, so another name is
        // tried; any other reopen error ends Open.
        m_error = fd < 0 ? openError : EWOULDBLOCK;
        if (fd < 0 && openError != ENOENT)
            return false;
    }
    // After 16 failed attempts, m_error holds the reason from the last one.
    return false;
}

bool CPartFile::SetPermissions(int permissions)
{
    if (permissions == kOwnerOnly)
        return true;
    // A locked part-file is changed through its held descriptor; an unlocked one can only be
    // changed by its path.
    return m_lockFd >= 0 ? ::fchmod(m_lockFd, mode_t(permissions)) == 0
                         : ::chmod(QFile::encodeName(m_path).constData(), mode_t(permissions)) == 0;
}

void CPartFile::Release()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    // After the reset, a second Release does nothing and Path is empty.
    m_lockFd = -1;
    m_path.clear();
}

int RemoveLeftoverPartFiles(const QString& folder)
{
    // Only the removal step is given here: each file chosen is unlinked by its name relative to
    // the folder's descriptor.
    return RemoveUnlockedLeftovers(folder, LeftoverKind::File, IsPartFileName,
                                   [](int folderFd, const char* name) { return ::unlinkat(folderFd, name, 0) == 0; });
}
