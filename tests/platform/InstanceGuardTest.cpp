/*
 * Tests CInstanceGuard, a per-user single-instance lock kept as a file named after the mutex name.
 * A guard is built either on a given folder or, with no folder, on DefaultFolder, which depends on
 * XDG_RUNTIME_DIR and TMPDIR; ScopedRuntime and ScopedEnvFolder set these for one test and put
 * them back. Crash and second-user cases run in forked children, and AsNobody turns the child's
 * verdict into its exit code. A guard that cannot make its lock reports a non-zero CreationError
 * without AlreadyExists, so the program runs unguarded rather than failing.
 */
#include "platform/InstanceGuard.h"

#include "support/ScopedEnvFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const QString kName = QString::fromLatin1(kInstanceMutexName);
constexpr uid_t kNobody = 65534;

// Path in the platform's file-name encoding, for POSIX calls such as chmod, lstat and mkdir.
QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Fallback folder expected when no runtime folder is usable: one folder per effective uid under
// the temporary folder, with a trailing '/'. With temp "/t" and euid 1000 it is
// "/t/tabrix-instance-1000/".
QString Fallback(const QString& temp)
{
    return temp + QStringLiteral("/tabrix-instance-%1/").arg(::geteuid());
}

// Points XDG_RUNTIME_DIR at `path` (unset when empty) for one test.
class ScopedRuntime
{
public:
    // Whether the variable was set and its old value are taken before any change, so the
    // destructor can tell an empty value from an unset one.
    explicit ScopedRuntime(const QByteArray& path)
        : m_had(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        , m_previous(qgetenv("XDG_RUNTIME_DIR"))
    {
        if (path.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", path);
    }
    // Restores the earlier state: the old value when one existed, otherwise the variable is unset
    // again.
    ~ScopedRuntime()
    {
        if (m_had)
            qputenv("XDG_RUNTIME_DIR", m_previous);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

private:
    bool m_had;
    QByteArray m_previous;
};

// Runs `body` in a child process as the user nobody; its exit code, or -1 when it did not end normally.
int AsNobody(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // Groups are dropped first because after setuid to a non-root user the child could no
        // longer change them; 100 marks a failed drop and is kept apart from body's own results,
        // and _exit keeps the child from running the parent's exit handlers.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives -1, which no normal exit code can be.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

TEST(InstanceGuard, LockFileIsNamedAfterTheMutexWithoutSeparators)
{
    // Path separators '/' and '\\' become '_' and ".lock" is appended, so the lock name cannot
    // reach into another folder.
    EXPECT_EQ(CInstanceGuard::LockFileName(kName),
              QStringLiteral("Global_{71993500-DBSSD-49b5-9C61-DE9117608DSA}.lock"));
    EXPECT_EQ(CInstanceGuard::LockFileName(QStringLiteral("a/b\\c")), QStringLiteral("a_b_c.lock"));
}

// The lock lasts as long as its guard: the inner scope ends both guards, after which a third guard
// gets the lock.
TEST(InstanceGuard, SecondHolderIsRefusedUntilTheFirstEnds)
{
    QTemporaryDir dir;
    {
        CInstanceGuard first(kName, dir.path());
        EXPECT_EQ(first.CreationError(), 0);
        EXPECT_TRUE(QFileInfo(first.LockPath()).isFile());

        CInstanceGuard second(kName, dir.path());
        EXPECT_TRUE(second.AlreadyExists());
        // A refused guard reports both AlreadyExists and ERROR_ALREADY_EXISTS as its
        // CreationError.
        EXPECT_EQ(second.CreationError(), ERROR_ALREADY_EXISTS);
    }
    CInstanceGuard third(kName, dir.path());
    EXPECT_EQ(third.CreationError(), 0);
}

TEST(InstanceGuard, AHolderThatCrashesFreesTheLock)
{
    QTemporaryDir dir;
    int ready[2];
    // The pipe makes the parent wait until the child has tried for the lock; without it the parent
    // could take the lock first and the test would prove nothing.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CInstanceGuard holder(kName, dir.path());
        // '1' means the child holds the lock; the child then pauses so the lock stays held until
        // it is killed.
        const char ok = holder.CreationError() == 0 ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, '1');
    {
        CInstanceGuard whileHeld(kName, dir.path());
        EXPECT_TRUE(whileHeld.AlreadyExists());
    }
    ::kill(child, SIGKILL);
    // SIGKILL runs no destructor, so the lock becoming free after the child is reaped shows that
    // the lock ends with the process itself.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    CInstanceGuard after(kName, dir.path());
    EXPECT_EQ(after.CreationError(), 0);
}

TEST(InstanceGuard, APlantedLinkIsNotFollowedAndLeavesTheProgramUnguarded)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("victim"));
    const QString link = dir.filePath(CInstanceGuard::LockFileName(kName));
    // The lock path is made in advance as a symbolic link to a file that does not exist.
    ASSERT_TRUE(QFile::link(target, link));
    CInstanceGuard guard(kName, dir.path());
    // The link is refused, not followed: the guard fails without claiming another instance, and
    // the target is never created.
    EXPECT_NE(guard.CreationError(), 0);
    EXPECT_FALSE(guard.AlreadyExists());
    EXPECT_FALSE(QFileInfo::exists(target));
}

// The lock lies in the user's runtime folder when that is truly the user's, else in a folder of the
// user's own in the temporary folder.
TEST(InstanceGuard, DefaultFolderIsTheUsersOwn)
{
    // TMPDIR points at a folder for this test alone, whose Path is what Fallback builds on.
    testsupport::ScopedEnvFolder temp("TMPDIR");
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray path = Native(runtime.path());
    // Only a runtime folder with mode 0700 is chosen; any group or other bits, or no variable at
    // all, send the lock to the fallback.
    const struct {
        const char* what;
        mode_t mode;
        bool set;
        bool chosen;
    } cases[] = {
        {"private runtime folder", 0700, true, true},
        {"runtime folder open to the group", 0750, true, false},
        {"runtime folder open to everyone", 0777, true, false},
        {"no runtime folder", 0700, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chmod(path.constData(), c.mode), 0);
        ScopedRuntime scoped(c.set ? path : QByteArray());
        const QString folder = CInstanceGuard::DefaultFolder();
        // A chosen runtime folder comes back with a trailing '/'.
        EXPECT_EQ(folder, c.chosen ? runtime.path() + QLatin1Char('/') : Fallback(temp.Path()));
        struct stat st {};
        // lstat, so a link would show as a link and fail the directory check; whichever folder is
        // chosen, the fallback included, must be a real directory with mode 0700.
        ASSERT_EQ(::lstat(Native(folder).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    ASSERT_EQ(::chmod(path.constData(), 0700), 0);
}

// A fallback name that something else holds is never used: the program runs unguarded instead of
// locking in a place another user controls.
TEST(InstanceGuard, AFallbackFolderNotTheUsersOwnIsRefused)
{
    testsupport::ScopedEnvFolder temp("TMPDIR");
    ScopedRuntime noRuntime{QByteArray()};
    // The fallback without its trailing '/', so link, mkdir and file creation act on the name
    // itself.
    const QString fallback = Fallback(temp.Path()).chopped(1);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // The link target is private, so the link case fails only because the fallback is a link, not
    // because its target is open.
    ASSERT_EQ(::chmod(Native(elsewhere.path()).constData(), 0700), 0);

    // Each case plants something at the fallback name before DefaultFolder looks there; the chmod
    // after mkdir undoes the umask so the mode is exactly 0755, and handing a folder to kNobody
    // needs root.
    const struct {
        const char* what;
        std::function<bool()> plant;
        bool needsRoot;
    } cases[] = {
        {"a link to a private folder", [&] { return QFile::link(elsewhere.path(), fallback); }, false},
        {"a folder open to others", [&] { return ::mkdir(Native(fallback).constData(), 0755) == 0
                                                  && ::chmod(Native(fallback).constData(), 0755) == 0; }, false},
        {"a file", [&] { QFile f(fallback); return f.open(QIODevice::WriteOnly); }, false},
        {"another user's folder", [&] { return ::mkdir(Native(fallback).constData(), 0700) == 0
                                                && ::chown(Native(fallback).constData(), kNobody, kNobody) == 0; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases needing root are skipped for other users rather than failing.
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        ::unlink(Native(fallback).constData());
        ::rmdir(Native(fallback).constData());
        // The unlink and rmdir above cleared any earlier plant, so each case starts from an empty
        // name.
        ASSERT_TRUE(c.plant());
        // A fallback that is not this user's own private folder gives an empty folder, and a guard
        // built with no folder then fails instead of locking there.
        EXPECT_EQ(CInstanceGuard::DefaultFolder(), QString());
        CInstanceGuard guard(kName);
        EXPECT_NE(guard.CreationError(), 0);
        EXPECT_FALSE(guard.AlreadyExists());
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << "nothing is made through the link";
    }
    ::unlink(Native(fallback).constData());
    ::rmdir(Native(fallback).constData());
}

// Two users on one machine each run their copy; the same user is still refused.
TEST(InstanceGuard, AnotherUsersCopyDoesNotStopOnesOwn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    testsupport::ScopedEnvFolder temp("TMPDIR");
    // The temporary folder is shared by every user, as /tmp is.
    ASSERT_EQ(::chmod(Native(temp.Path()).constData(), 01777), 0);
    QTemporaryDir rootRuntime;
    QTemporaryDir nobodyRuntime;
    ASSERT_TRUE(rootRuntime.isValid() && nobodyRuntime.isValid());
    ASSERT_EQ(::chmod(Native(rootRuntime.path()).constData(), 0700), 0);
    // The second user's runtime folder is owned by kNobody and private, so DefaultFolder accepts
    // it inside the child.
    ASSERT_EQ(::chown(Native(nobodyRuntime.path()).constData(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(Native(nobodyRuntime.path()).constData(), 0700), 0);

    // Both users first use runtime folders, then both use the temporary folder; either way each
    // user's lock must stand apart.
    const struct {
        const char* what;
        QByteArray rootRuntime;
        QByteArray nobodyRuntime;
    } cases[] = {
        {"each in a runtime folder", Native(rootRuntime.path()), Native(nobodyRuntime.path())},
        {"both in the temporary folder", QByteArray(), QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedRuntime mine(c.rootRuntime);
        CInstanceGuard first(kName);
        ASSERT_EQ(first.CreationError(), 0);
        const QByteArray theirs = c.nobodyRuntime;
        // The child inherits root's environment through fork, so it sets its own runtime folder
        // first; it exits 0 only if it gets a lock despite root's and its own second guard is
        // refused.
        EXPECT_EQ(AsNobody([&theirs] {
            if (theirs.isEmpty())
                ::unsetenv("XDG_RUNTIME_DIR");
            else
                ::setenv("XDG_RUNTIME_DIR", theirs.constData(), 1);
            CInstanceGuard other(kName);
            if (other.AlreadyExists())
                return 1;
            CInstanceGuard again(kName);
            return other.CreationError() == 0 && again.AlreadyExists() ? 0 : 2;
        }), 0) << "1: refused by the other user's lock, 2: not guarded for itself, 100: no second user";
        // Back as root, first still holds root's lock, so another root guard is refused.
        CInstanceGuard second(kName);
        EXPECT_TRUE(second.AlreadyExists());
    }
}
