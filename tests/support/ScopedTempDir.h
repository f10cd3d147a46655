#pragma once
// @short Points TMPDIR at a fresh folder for one test, so that the files an export leaves for the
// engine (the item header file above all) meet no other test's running at the same time.

#include <QByteArray>
#include <QTemporaryDir>

namespace testsupport {

class ScopedTempDir
{
public:
    ScopedTempDir()
        : m_had(qEnvironmentVariableIsSet("TMPDIR"))
        , m_previous(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", m_dir.path().toUtf8());
    }
    ~ScopedTempDir()
    {
        if (m_had)
            qputenv("TMPDIR", m_previous);
        else
            qunsetenv("TMPDIR");
    }
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    QString Path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_had;
    QByteArray m_previous;
};

} // namespace testsupport
