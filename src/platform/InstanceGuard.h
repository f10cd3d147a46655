#pragma once
// @short Keeps a second copy of the program from running: a machine-wide lock the kernel frees at exit.

#include <QString>

inline constexpr int ERROR_ALREADY_EXISTS = 183;

/// Takes an exclusive lock on a file named after `name` in a folder every user shares. The lock
/// ends with the process, also when it crashes. Another holder, of any user, makes CreationError()
/// ERROR_ALREADY_EXISTS; any other failure leaves the program unguarded with that errno.
class CInstanceGuard
{
public:
    explicit CInstanceGuard(const QString& name, const QString& folder = DefaultFolder());
    ~CInstanceGuard();
    CInstanceGuard(const CInstanceGuard&) = delete;
    CInstanceGuard& operator=(const CInstanceGuard&) = delete;

    int CreationError() const { return m_error; }
    bool AlreadyExists() const { return m_error == ERROR_ALREADY_EXISTS; }
    /// The lock file's path.
    QString LockPath() const { return m_path; }

    /// /run/lock where the system offers it to everyone, else /tmp.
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
