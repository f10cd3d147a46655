#include "platform/InstanceGuard.h"

#include "platform/Folders.h"
#include "platform/PrivateFolder.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
const char kFallbackFolderPrefix[] = "tabrix-instance-";

QByteArray WithoutTrailingSeparators(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}
} // namespace

QString CInstanceGuard::DefaultFolder()
{
    const QByteArray runtime = WithoutTrailingSeparators(qgetenv("XDG_RUNTIME_DIR"));
    if (runtime.startsWith('/') && IsPrivateFolder(runtime))
        return QFile::decodeName(runtime) + QLatin1Char('/');
    // The name is the same in every process of the user, so that all its copies meet there.
    const QByteArray fallback = WithoutTrailingSeparators(QFile::encodeName(GetTempFolder()))
                                + '/' + kFallbackFolderPrefix + QByteArray::number(quint64(::geteuid()));
    return MakePrivateFolder(fallback) ? QFile::decodeName(fallback) + QLatin1Char('/') : QString();
}

QString CInstanceGuard::LockFileName(const QString& name)
{
    QString file = name;
    file.replace(QLatin1Char('\\'), QLatin1Char('_')).replace(QLatin1Char('/'), QLatin1Char('_'));
    return file + QStringLiteral(".lock");
}

CInstanceGuard::CInstanceGuard(const QString& name, const QString& folder)
{
    if (folder.isEmpty()) {
        m_error = ENOENT;
        return;
    }
    m_path = folder;
    if (!m_path.endsWith(QLatin1Char('/')))
        m_path += QLatin1Char('/');
    m_path += LockFileName(name);
    const QByteArray path = QFile::encodeName(m_path);

    // A link planted in the folder is never followed; a lock needs no write access, so a lock file
    // left read-only still serves.
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0 && errno == EACCES)
        m_fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = errno;
        return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        m_error = (errno == EWOULDBLOCK) ? ERROR_ALREADY_EXISTS : errno;
        ::close(m_fd);
        m_fd = -1;
    }
}

CInstanceGuard::~CInstanceGuard()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
