#pragma once
// @short Points an environment variable at a fresh folder for one test, and puts it back after.

#include <QByteArray>
#include <QTemporaryDir>

namespace testsupport {

class ScopedEnvFolder
{
public:
    explicit ScopedEnvFolder(const char* variable)
        : m_variable(variable)
        , m_had(qEnvironmentVariableIsSet(variable))
        , m_previous(qgetenv(variable))
    {
        qputenv(m_variable, m_dir.path().toUtf8());
    }
    ~ScopedEnvFolder()
    {
        if (m_had)
            qputenv(m_variable, m_previous);
        else
            qunsetenv(m_variable);
    }
    ScopedEnvFolder(const ScopedEnvFolder&) = delete;
    ScopedEnvFolder& operator=(const ScopedEnvFolder&) = delete;

    QString Path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    const char* m_variable;
    bool m_had;
    QByteArray m_previous;
};

} // namespace testsupport
