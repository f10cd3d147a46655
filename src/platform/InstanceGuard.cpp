#include "platform/InstanceGuard.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString CInstanceGuard::DefaultFolder()
{
    // Both folders are world-writable with the sticky bit on Debian; every user must pick the same.
    struct stat st {};
    if (::stat("/run/lock", &st) == 0 && (st.st_mode & S_IWOTH) && (st.st_mode & S_ISVTX))
        return QStringLiteral("/run/lock/");
    return QStringLiteral("/tmp/");
}

QString CInstanceGuard::LockFileName(const QString& name)
{
    QString file = name;
    file.replace(QLatin1Char('\\'), QLatin1Char('_')).replace(QLatin1Char('/'), QLatin1Char('_'));
    return file + QStringLiteral(".lock");
}

CInstanceGuard::CInstanceGuard(const QString& name, const QString& folder)
{
    m_path = folder;
    if (!m_path.endsWith(QLatin1Char('/')))
        m_path += QLatin1Char('/');
    m_path += LockFileName(name);
    const QByteArray path = QFile::encodeName(m_path);

    // Never follow a planted link in the shared folder; a lock needs no write access, so a copy of
    // another user can still lock the first user's read-only file and be refused.
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (m_fd < 0)
        m_fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = errno;
        return;
    }
    ::fchmod(m_fd, 0644); // readable for every user whatever the umask (fails harmlessly if not ours)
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
