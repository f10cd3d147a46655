#pragma once
// @short Points XDG_CONFIG_HOME at a fresh empty folder for one test, so profile values never leak.

#include <QByteArray>
#include <QTemporaryDir>

namespace testsupport {

class ScopedConfigHome
{
public:
    ScopedConfigHome()
        : m_previous(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    }
    ~ScopedConfigHome() { qputenv("XDG_CONFIG_HOME", m_previous); }
    ScopedConfigHome(const ScopedConfigHome&) = delete;
    ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;

    QString Path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

} // namespace testsupport
