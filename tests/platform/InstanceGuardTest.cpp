#include "platform/InstanceGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const QString kName = QString::fromLatin1(kInstanceMutexName);
}

TEST(InstanceGuard, LockFileIsNamedAfterTheMutexWithoutSeparators)
{
    EXPECT_EQ(CInstanceGuard::LockFileName(kName),
              QStringLiteral("Global_{71993500-DBSSD-49b5-9C61-DE9117608DSA}.lock"));
    EXPECT_EQ(CInstanceGuard::LockFileName(QStringLiteral("a/b\\c")), QStringLiteral("a_b_c.lock"));
}

TEST(InstanceGuard, DefaultFolderIsSharedByEveryUser)
{
    const QString folder = CInstanceGuard::DefaultFolder();
    EXPECT_TRUE(folder == QStringLiteral("/run/lock/") || folder == QStringLiteral("/tmp/")) << folder.toStdString();
}

TEST(InstanceGuard, SecondHolderIsRefusedUntilTheFirstEnds)
{
    QTemporaryDir dir;
    {
        CInstanceGuard first(kName, dir.path());
        EXPECT_EQ(first.CreationError(), 0);
        EXPECT_TRUE(QFileInfo(first.LockPath()).isFile());
        EXPECT_EQ(QFileInfo(first.LockPath()).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);

        CInstanceGuard second(kName, dir.path());
        EXPECT_TRUE(second.AlreadyExists());
        EXPECT_EQ(second.CreationError(), ERROR_ALREADY_EXISTS);
    }
    CInstanceGuard third(kName, dir.path());
    EXPECT_EQ(third.CreationError(), 0);
}

TEST(InstanceGuard, AHolderThatCrashesFreesTheLock)
{
    QTemporaryDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CInstanceGuard holder(kName, dir.path());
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
    ASSERT_TRUE(QFile::link(target, link));
    CInstanceGuard guard(kName, dir.path());
    EXPECT_NE(guard.CreationError(), 0);
    EXPECT_FALSE(guard.AlreadyExists());
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(InstanceGuard, AnotherUserIsRefusedWhileTheFirstHolds)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 01777), 0);
    CInstanceGuard first(kName, dir.path());
    ASSERT_EQ(first.CreationError(), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        CInstanceGuard other(kName, dir.path());
        ::_exit(other.AlreadyExists() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
