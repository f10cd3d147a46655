/*
 * Tests the recent-file list's order and its storage in the profile, which files the document
 * agrees to open, and the single-instance lock, by starting the built viewer as child processes.
 * Program sets each child's environment (offscreen display, lock folder, config home, message-box
 * answer) and kills any child still running when it goes out of scope, so a failed assertion
 * leaves no process behind. WaitForLockHeld polls until some process holds the lock, so a test
 * starts a later copy only once the earlier one has taken it.
 */
#include "app/RecentFileList.h"
#include "app/TabrixHolvaneDoc.h"
#include "platform/InstanceGuard.h"
#include "platform/Profile.h"
#include "support/Fixtures.h"
#include "support/ScopedConfigHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ScopedConfigHome;

TEST(RecentFileList, KeepsFourNewestFirstWithoutDuplicates)
{
    ScopedConfigHome home;
    CRecentFileList list(4);
    // Traced: after a to d the list is d, c, b, a; adding b again moves it to the front (b, d, c,
    // a); adding e pushes a out of the four, giving e, b, d, c.
    for (const char* path : {"/a.eml", "/b.eml", "/c.eml", "/d.eml", "/b.eml", "/e.eml"})
        list.Add(QString::fromLatin1(path));
    EXPECT_EQ(list.Entries(), (QStringList{QStringLiteral("/e.eml"), QStringLiteral("/b.eml"),
                                           QStringLiteral("/d.eml"), QStringLiteral("/c.eml")}));
    // Entries are written newest first, as File1 to File4.
    list.WriteList();
    EXPECT_EQ(Profile::GetProfileString(QStringLiteral("Recent File List"), QStringLiteral("File1")), QStringLiteral("/e.eml"));
    EXPECT_EQ(Profile::GetProfileString(QStringLiteral("Recent File List"), QStringLiteral("File4")), QStringLiteral("/c.eml"));

    // A fresh list reading the same profile gets the same four entries in the same order.
    CRecentFileList again(4);
    again.ReadList();
    EXPECT_EQ(again.Entries(), list.Entries());
}

TEST(RecentFileList, AShorterListRemovesTheValuesBeyondIt)
{
    ScopedConfigHome home;
    // A stale File3, written before the list holds only one entry.
    Profile::WriteProfileString(QStringLiteral("Recent File List"), QStringLiteral("File3"), QStringLiteral("/old.eml"));
    CRecentFileList list(4);
    list.Add(QStringLiteral("/new.eml"));
    list.WriteList();
    // Getting the default back shows that writing a single entry removed the File3 value.
    EXPECT_EQ(Profile::GetProfileString(QStringLiteral("Recent File List"), QStringLiteral("File3"), QStringLiteral("none")),
              QStringLiteral("none"));
}

TEST(TabrixHolvaneDoc, OpensOnlyReadableRegularFilesAndReadsNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("m.eml"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Subject: x\r\n\r\nbody");
    f.close();
    const QString fifo = dir.filePath(QStringLiteral("pipe.eml"));
    // An owner-only named pipe beside the regular file, to show that a file that is not regular is
    // refused.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    CTabrixHolvaneDoc doc;
    EXPECT_TRUE(doc.OnOpenDocument(file));
    EXPECT_EQ(doc.PathName(), file);
    EXPECT_FALSE(doc.OnOpenDocument(dir.filePath(QStringLiteral("missing.eml"))));
    EXPECT_FALSE(doc.OnOpenDocument(fifo)); // returns at once instead of waiting for a writer
    // A folder is refused too.
    EXPECT_FALSE(doc.OnOpenDocument(dir.path()));
    // A new document clears the path of the one opened before.
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_TRUE(doc.PathName().isEmpty());
}

namespace {

constexpr uid_t kNobody = 65534;

class Program
{
public:
    Program(const QString& lockDir, const QString& configHome, const QByteArray& answer = "ok")
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TABRIX_INSTANCE_LOCK_DIR"), lockDir);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        env.insert(QStringLiteral("TABRIX_MESSAGEBOX_ANSWER"), QString::fromLatin1(answer));
        // An empty lockDir removes the variable; the two-user test then finds each lock under the
        // XDG_RUNTIME_DIR it sets.
        if (lockDir.isEmpty())
            env.remove(QStringLiteral("TABRIX_INSTANCE_LOCK_DIR"));
        process.setProcessEnvironment(env);
        process.setProgram(testsupport::BinDir() + QStringLiteral("/tabrix-eml-viewer"));
    }
    void SetEnv(const QString& name, const QString& value)
    {
        QProcessEnvironment env = process.processEnvironment();
        env.insert(name, value);
        process.setProcessEnvironment(env);
    }
    void RunAsNobody()
    {
        // The modifier runs in the child after fork and before exec. Groups and gid are dropped
        // before the uid, since once the uid is no longer root the other two can't be changed; any
        // failure ends the child with 100.
        process.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(100);
        });
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QProcess process;
};

bool WaitForLockHeld(const QString& lockDir, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    const QString name = QString::fromLatin1(kInstanceMutexName);
    while (timer.elapsed() < timeoutMs) {
        // The file's existence alone is not enough: only a probe guard that finds the lock taken
        // shows that a process holds it; the probe lets go at the end of this scope.
        if (QFile::exists(lockDir + QLatin1Char('/') + CInstanceGuard::LockFileName(name))) {
            CInstanceGuard probe(name, lockDir);
            if (probe.AlreadyExists())
                return true;
        }
        // Polled every 50 ms until the time is up.
        QThread::msleep(50);
    }
    return false;
}

} // namespace

TEST(Program, SecondCopyRefusesWithTheMessageAndEndsAndAFreshStartWorksOnceTheFirstHasEnded)
{
    QTemporaryDir lockDir;
    QTemporaryDir config;

    Program first(lockDir.path(), config.path());
    first.process.start();
    ASSERT_TRUE(first.process.waitForStarted(10000));
    ASSERT_TRUE(WaitForLockHeld(lockDir.path(), 20000));

    Program second(lockDir.path(), config.path());
    second.process.start();
    // The second copy must end on its own, without being killed.
    ASSERT_TRUE(second.process.waitForFinished(30000));
    EXPECT_NE(second.process.exitCode(), 0);
    // The refusal is read from standard error, and the first copy must still be running.
    EXPECT_TRUE(second.process.readAllStandardError().contains("Tabrix EML Viewer: Another instance of program is running"));
    EXPECT_EQ(first.process.state(), QProcess::Running);

    // The first copy dies without any clean-up: the kernel frees its lock all the same.
    first.process.kill();
    ASSERT_TRUE(first.process.waitForFinished(10000));

    // Once the killed copy's lock is freed, a fresh start takes it and stays up.
    Program third(lockDir.path(), config.path());
    third.process.start();
    ASSERT_TRUE(third.process.waitForStarted(10000));
    EXPECT_TRUE(WaitForLockHeld(lockDir.path(), 20000));
    // Still running after 1.5 seconds counts as a successful start.
    EXPECT_FALSE(third.process.waitForFinished(1500));
    EXPECT_FALSE(third.process.readAllStandardError().contains("Another instance"));
}

// The lock is the user's own: another user's copy runs beside one's own, and one's own second copy
// is still refused.
TEST(Program, AnotherUsersCopyRunsBesideOnesOwn)
{
    // Acting as a second user needs root; otherwise the test is skipped.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    QTemporaryDir myRuntime;
    QTemporaryDir myConfig;
    QTemporaryDir theirHome;
    ASSERT_TRUE(myRuntime.isValid() && myConfig.isValid() && theirHome.isValid());
    const QString theirRuntime = theirHome.filePath(QStringLiteral("runtime"));
    const QString theirConfig = theirHome.filePath(QStringLiteral("config"));
    for (const QString& folder : {theirHome.path(), theirRuntime, theirConfig}) {
        const QByteArray native = QFile::encodeName(folder);
        ::mkdir(native.constData(), 0700);
        // The folders belong to kNobody, so the child that has dropped to that user can use them.
        ASSERT_EQ(::chown(native.constData(), kNobody, kNobody), 0);
        // chmod follows mkdir because the umask can narrow the mode given to mkdir.
        ASSERT_EQ(::chmod(native.constData(), 0700), 0);
    }

    // No lock folder is set, so each copy puts its lock under the XDG_RUNTIME_DIR set for it, one
    // per user.
    Program mine(QString(), myConfig.path());
    mine.SetEnv(QStringLiteral("XDG_RUNTIME_DIR"), myRuntime.path());
    mine.process.start();
    ASSERT_TRUE(mine.process.waitForStarted(10000));
    ASSERT_TRUE(WaitForLockHeld(myRuntime.path(), 20000));

    Program theirs(QString(), theirConfig);
    theirs.SetEnv(QStringLiteral("XDG_RUNTIME_DIR"), theirRuntime);
    theirs.SetEnv(QStringLiteral("HOME"), theirHome.path());
    // The other user's copy runs as kNobody, with its own runtime folder and HOME.
    theirs.RunAsNobody();
    theirs.process.start();
    ASSERT_TRUE(theirs.process.waitForStarted(10000));
    EXPECT_TRUE(WaitForLockHeld(theirRuntime, 20000));
    EXPECT_FALSE(theirs.process.waitForFinished(1500)) << theirs.process.readAllStandardError().toStdString();
    EXPECT_FALSE(theirs.process.readAllStandardError().contains("Another instance"));

    // One's own second copy, using the same runtime folder, is still refused while both earlier
    // copies keep running.
    Program again(QString(), myConfig.path());
    again.SetEnv(QStringLiteral("XDG_RUNTIME_DIR"), myRuntime.path());
    again.process.start();
    ASSERT_TRUE(again.process.waitForFinished(30000));
    EXPECT_NE(again.process.exitCode(), 0);
    EXPECT_TRUE(again.process.readAllStandardError().contains("Tabrix EML Viewer: Another instance of program is running"));
    EXPECT_EQ(mine.process.state(), QProcess::Running);
    EXPECT_EQ(theirs.process.state(), QProcess::Running);
}

TEST(Program, AnUnopenableFileOnTheCommandLineEndsTheStart)
{
    QTemporaryDir lockDir;
    QTemporaryDir config;
    Program program(lockDir.path(), config.path());
    // A path that does not exist, given on the command line.
    program.process.setArguments({lockDir.filePath(QStringLiteral("missing.eml"))});
    program.process.start();
    ASSERT_TRUE(program.process.waitForFinished(30000));
    // The start ends with a non-zero exit and the open error on standard error.
    EXPECT_NE(program.process.exitCode(), 0);
    EXPECT_TRUE(program.process.readAllStandardError().contains("Failed to open document."));
}
