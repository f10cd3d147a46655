#pragma once
// @short Points XDG_RUNTIME_DIR at a fresh folder for one test, so its record sockets meet no others.

#include <QByteArray>
#include <QTemporaryDir>

namespace testsupport {

class ScopedRuntimeDir
{
public:
    ScopedRuntimeDir()
        : m_had(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        , m_previous(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", m_dir.path().toUtf8());
    }
    ~ScopedRuntimeDir()
    {
        if (m_had)
            qputenv("XDG_RUNTIME_DIR", m_previous);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    ScopedRuntimeDir(const ScopedRuntimeDir&) = delete;
    ScopedRuntimeDir& operator=(const ScopedRuntimeDir&) = delete;

    QString Path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_had;
    QByteArray m_previous;
};

} // namespace testsupport
