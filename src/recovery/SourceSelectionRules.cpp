/*
 * Checks the source-selection dialog's four paths in a fixed order and returns the first failure's
 * message. It also tests whether a file can be opened for reading and locked exclusively, finds a
 * folder's first STM file and creates a private working folder. The file-system tests are POSIX
 * calls on paths encoded by QFile::encodeName. Each descriptor they open is held by a
 * CFileHandleHolder, so every return path closes it.
 */
#include "recovery/SourceSelectionRules.h"

#include "platform/Folders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const QString& path)
{
    // An empty path is refused before access is called. F_OK asks only whether the path resolves,
    // so a dangling link counts as missing.
    return !path.isEmpty() && ::access(QFile::encodeName(path).constData(), F_OK) == 0;
}

bool IsFolder(const QString& path)
{
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder here.
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QByteArray NativeFolder(const QString& folder)
{
    QByteArray native = QFile::encodeName(folder);
    // A lone "/" is kept. Otherwise "tmp/TempBkp/" becomes "tmp/TempBkp", so that mkdir, and open
    // with O_NOFOLLOW, act on the last component itself rather than on a path through it.
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    return native;
}

} // namespace

namespace sourceselection {

bool PathContainsText(const QString& path, const QString& part)
{
    // The part is compared as given, so it must already be upper case. "c:/mail/a.pst" becomes
    // "C:/MAIL/A.PST" and passes for "PST", because the text may appear anywhere in the path.
    return path.isEmpty() || path.toUpper().contains(part);
}

QString FirstFailedCheck(const Selection& s, const std::function<bool(const QString&)>& isFileInUse)
{
    // The log folder is optional: only a non-empty one must exist.
    if (!s.logFolder.isEmpty() && !Exists(s.logFolder))
        return QString::fromLatin1(kInvalidLogFolder);
    // The store path is required, since Exists refuses an empty one. This also means the later
    // text check never meets an empty store path.
    if (!Exists(s.pstFile))
        return QString::fromLatin1(kInvalidPstPath);
    if (s.tempFolder.isEmpty() || !Exists(s.tempFolder))
        return QString::fromLatin1(kInvalidTempFolder);
    if (!PathContainsText(s.pstFile, QStringLiteral("PST")))
        return QString::fromLatin1(kNotPstFile);
    // The STM path is never tested for existence, and an empty one passes this test.
    if (!PathContainsText(s.stmFile, QStringLiteral("STM")))
        return QString::fromLatin1(kNotStmFile);
    if (!IsFolder(s.tempFolder))
        return QString::fromLatin1(kTempNotFolder);
    if (!s.logFolder.isEmpty() && !IsFolder(s.logFolder))
        return QString::fromLatin1(kLogNotFolder);
    // By short-circuit, the STM file is asked about only when the store is not in use.
    if (isFileInUse(s.pstFile) || isFileInUse(s.stmFile))
        return QString::fromLatin1(kFileInUse);
    return QString();
}

} // namespace sourceselection

QString FindFirstStmFile(const QString& folder)
{
    // Hidden and system entries count, and names sort ignoring case, so of "b.STM" and "A.stm" the
    // result names "A.stm". The folder is joined as given, so it must end in a separator.
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.stm")},
                                                     QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                     QDir::Name | QDir::IgnoreCase);
    return names.isEmpty() ? QString() : folder + names.first();
}

void CFileHandleHolder::Close()
{
    // The handle is reset after closing, so a second Close or the destructor never closes the same
    // number again.
    if (m_handle != -1)
        ::close(m_handle);
    m_handle = -1;
}

bool IsFileInUse(const QString& path, const QStringList& exemptPaths)
{
    const QString upper = path.toUpper();
    // Exempt paths are compared as given against the upper-cased path, so they only match when
    // stored upper-cased.
    if (upper.isEmpty())
        return false;
    for (const QString& exempt : exemptPaths)
        if (!exempt.isEmpty() && upper == exempt)
            return false;
    // Not blocking on a pipe, and never a controlling terminal.
    CFileHandleHolder file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // Any failure to open, whether the file is missing or permission is lacking, counts as in use.
    if (file.Handle() == -1)
        return true;
    struct stat st {};
    // A folder, device or pipe counts as in use, even though it opened.
    if (::fstat(file.Handle(), &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    // A program that writes the file holds a lock on it; ours is given back at once with the handle.
    return ::flock(file.Handle(), LOCK_EX | LOCK_NB) != 0;
}

QString CreateWorkingFolder(const QString& tempFolder)
{
    const QString temp = WithTrailingSeparator(tempFolder);
    const QString base = temp + QLatin1String(sourceselection::kWorkingFolderName) + QLatin1Char('/');
    const QByteArray nativeBase = NativeFolder(base);
    // A newly made "TempBkp" is used directly. Any mkdir error other than EEXIST also returns this
    // path.
    if (::mkdir(nativeBase.constData(), 0700) == 0 || errno != EEXIST)
        return base;

    // "TempBkp" is there already: number a new folder inside it, but only inside a real folder of ours.
    CFileHandleHolder parent(::open(nativeBase.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    // O_NOFOLLOW refuses a link and O_DIRECTORY a file, so only a real folder owned by this
    // effective user is numbered into. Anything else falls to the mkdtemp branch.
    if (parent.Handle() != -1 && ::fstat(parent.Handle(), &st) == 0 && st.st_uid == ::geteuid()) {
        for (int n = 0; n < INT_MAX; ++n) {
            // The names come out as "((0))", "((1))" and so on. mkdirat works relative to the
            // descriptor checked above, so the new folder lands in that very folder.
            const QString name = QStringLiteral("(%1)").arg(QString::asprintf("(%d)", n));
            if (::mkdirat(parent.Handle(), QFile::encodeName(name).constData(), 0700) == 0 || errno != EEXIST)
                return base + name + QLatin1Char('/');
        }
        return QString();
    }
    // mkdtemp replaces the six Xs, creates the folder with mode 0700, and fails rather than reuse
    // an existing name.
    QByteArray pattern = QFile::encodeName(temp + QLatin1String(sourceselection::kWorkingFolderName) + QStringLiteral("-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return QString();
    return QFile::decodeName(pattern) + QLatin1Char('/');
}
