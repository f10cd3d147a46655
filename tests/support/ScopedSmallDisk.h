#pragma once
// @short A small file system mounted on a folder for one scope, so that writing into it fills it;
// only the superuser can have one. It can be made read-only while mounted, files and all.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

class ScopedSmallDisk
{
public:
    /// `size` as tmpfs takes it: "200k", "2m".
    ScopedSmallDisk(const QString& folder, const char* size)
        : m_path(QFile::encodeName(folder))
        , m_options(QByteArray("size=") + size)
    {
        m_set = ::geteuid() == 0 && ::mount("tabrix-full", m_path.constData(), "tmpfs", 0, m_options.constData()) == 0;
    }
    ~ScopedSmallDisk()
    {
        if (m_set)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    ScopedSmallDisk(const ScopedSmallDisk&) = delete;
    ScopedSmallDisk& operator=(const ScopedSmallDisk&) = delete;

    bool IsSet() const { return m_set; }
    /// From now on nothing in it can be written; what it holds can still be read.
    bool MakeReadOnly()
    {
        return m_set
               && ::mount("tabrix-full", m_path.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, m_options.constData()) == 0;
    }

private:
    QByteArray m_path;
    QByteArray m_options;
    bool m_set = false;
};

} // namespace testsupport
