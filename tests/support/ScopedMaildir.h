#pragma once
// @short Points MAILDIR at a fresh folder for one test, so that no test ever writes into the real
// user's mail store.

#include <QByteArray>
#include <QTemporaryDir>

namespace testsupport {

class ScopedMaildir
{
public:
    /// MAILDIR names "Maildir" inside a fresh empty folder; the store itself does not exist yet.
    ScopedMaildir()
        : m_previous(qgetenv("MAILDIR"))
        , m_hadPrevious(qEnvironmentVariableIsSet("MAILDIR"))
    {
        qputenv("MAILDIR", Root().toUtf8());
    }
    ~ScopedMaildir()
    {
        if (m_hadPrevious)
            qputenv("MAILDIR", m_previous);
        else
            qunsetenv("MAILDIR");
    }
    ScopedMaildir(const ScopedMaildir&) = delete;
    ScopedMaildir& operator=(const ScopedMaildir&) = delete;

    /// The folder that holds the store.
    QString Base() const { return m_dir.path(); }
    /// The store's root.
    QString Root() const { return m_dir.path() + QLatin1String("/Maildir"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

} // namespace testsupport
