#include "export/ExportWorkFolder.h"

#include "export/WorkFolders.h"
#include "platform/Guid.h"
#include "platform/Leftovers.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString WithSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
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
    return RemoveUnlockedLeftovers(folder, LeftoverKind::Folder, IsExportWorkFolderName, [&](int, const char* name) {
        return DeleteFolderTree(folder + QFile::decodeName(name)) != 0;
    });
}
