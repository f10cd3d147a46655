#pragma once
// @short Keeps a second copy of the program from running for one user: a lock the kernel frees at exit.

#include <QString>

inline constexpr int ERROR_ALREADY_EXISTS = 183;

/// Takes an exclusive lock on a file named after `name` in `folder`. The lock ends with the process,
/// also when it crashes. Another holder makes CreationError() ERROR_ALREADY_EXISTS; any other failure
/// (no folder, a planted link) leaves the program unguarded with that errno.
class CInstanceGuard
{
public:
    explicit CInstanceGuard(const QString& name, const QString& folder = DefaultFolder());
    ~CInstanceGuard();
    CInstanceGuard(const CInstanceGuard&) = delete;
    CInstanceGuard& operator=(const CInstanceGuard&) = delete;

    int CreationError() const { return m_error; }
    bool AlreadyExists() const { return m_error == ERROR_ALREADY_EXISTS; }
    /// The lock file's path; empty when there was no folder to put it in.
    QString LockPath() const { return m_path; }

    /// The user's own lock folder, so that one user's copy never stops another's: $XDG_RUNTIME_DIR
    /// when it is this user's private folder, else "tabrix-instance-<user id>" in the temporary
    /// folder, made 0700. Empty when that name is taken by a link, a file or someone else's folder.
    static QString DefaultFolder();
    /// The lock file's name for a mutex name: separators become '_', ".lock" is added.
    static QString LockFileName(const QString& name);

private:
    int m_fd = -1;
    int m_error = 0;
    QString m_path;
};

/// The name of the program's single-instance mutex. The program keeps its lock in
/// CInstanceGuard::DefaultFolder(), or in the folder named by TABRIX_INSTANCE_LOCK_DIR (whole-program
/// tests use a private one so that they never meet a copy the developer runs).
inline constexpr const char* kInstanceMutexName = "Global\\{71993500-DBSSD-49b5-9C61-DE9117608DSA}";
