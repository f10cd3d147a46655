#pragma once
// @short Makes an empty folder that this process cannot write into, for one scope: by its mode for
// an ordinary user, and for the superuser, whom modes do not bind, by a read-only file system
// mounted on it. IsSet() is false where neither can be had.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

class ScopedReadOnlyFolder
{
public:
    explicit ScopedReadOnlyFolder(const QString& folder)
        : m_path(QFile::encodeName(folder))
    {
        if (::geteuid() != 0)
            m_set = ::chmod(m_path.constData(), 0555) == 0;
        else
            m_mounted = m_set = ::mount("tabrix-read-only", m_path.constData(), "tmpfs", MS_RDONLY, "size=64k") == 0;
    }
    ~ScopedReadOnlyFolder()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
        else if (m_set)
            ::chmod(m_path.constData(), 0755);
    }
    ScopedReadOnlyFolder(const ScopedReadOnlyFolder&) = delete;
    ScopedReadOnlyFolder& operator=(const ScopedReadOnlyFolder&) = delete;

    bool IsSet() const { return m_set; }

private:
    QByteArray m_path;
    bool m_set = false;
    bool m_mounted = false;
};

} // namespace testsupport
