// The listing's walk over real folders: order, recursion, stop, links, pipes and unreadable folders.
#include "frame/MessageFileWalk.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ListingWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        // b.eml, sub/ (c.eml, deeper/d.EML), A.eml, notes.eml.bak, plain.txt, x.eml/ (inner.txt)
        Make("b.eml");
        Make("A.eml");
        Make("notes.eml.bak");
        Make("plain.txt");
        Make("sub/c.eml");
        Make("sub/deeper/d.EML");
        Make("x.eml/inner.txt");
        Make("zz/message.txt");
    }
    void Make(const QString& relative)
    {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QStringList Walk(bool recurse, const QString& folder = QString(), int stopAfterPumps = -1)
    {
        QStringList found;
        int pumps = 0;
        CMessageFileWalk walk(
            recurse, [&] { return stopAfterPumps >= 0 && ++pumps > stopAfterPumps; },
            [&](const QString& p) { found << p.mid(root.size() + 1); });
        walk.ListMessageFiles(folder.isNull() ? root : folder);
        return found;
    }

    QTemporaryDir dir;
    QString root;
};

TEST_F(ListingWalk, RecursionOffListsTheFolderOwnFilesOnly)
{
    EXPECT_EQ(Walk(false), (QStringList{"A.eml", "b.eml", "notes.eml.bak"}));
}

TEST_F(ListingWalk, RecursionOnWalksSubFoldersDepthFirstWhereTheyAppear)
{
    // A folder whose name holds .eml makes its files message files.
    EXPECT_EQ(Walk(true), (QStringList{"A.eml", "b.eml", "notes.eml.bak", "sub/c.eml",
                                       "sub/deeper/d.EML", "x.eml/inner.txt"}));
}

TEST_F(ListingWalk, StopEndsTheWalkAtEveryLevel)
{
    // Entries in order: A.eml b.eml notes.eml.bak plain.txt sub/ [c.eml deeper/ [d.EML]] ...
    EXPECT_EQ(Walk(true, QString(), 2), (QStringList{"A.eml", "b.eml"}));
    EXPECT_EQ(Walk(true, QString(), 6), (QStringList{"A.eml", "b.eml", "notes.eml.bak", "sub/c.eml"}));
}

TEST_F(ListingWalk, EmptyOrMissingFolderListsNothing)
{
    EXPECT_TRUE(Walk(true, QStringLiteral("")).isEmpty());
    EXPECT_TRUE(Walk(true, root + QStringLiteral("/missing")).isEmpty());
}

TEST_F(ListingWalk, SymbolicLinkLoopIsWalkedOnce)
{
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/sub"), root + QStringLiteral("/sub/deeper/back")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/b.eml"), root + QStringLiteral("/zz/link.eml")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/gone"), root + QStringLiteral("/zz/dangling.eml")));
    const QStringList found = Walk(true);
    EXPECT_EQ(found.count(QStringLiteral("sub/c.eml")), 1);
    EXPECT_TRUE(found.contains(QStringLiteral("zz/link.eml"))) << "a link to a message file is read";
    EXPECT_FALSE(found.contains(QStringLiteral("zz/dangling.eml")));
}

// Links that lead above the picked folder are not entered at all: neither its parent nor the root
// (whose walk would take the whole file system), from the folder itself or from deeper down.
TEST_F(ListingWalk, LinksToAnAncestorAreNotEntered)
{
    const QString picked = root + QStringLiteral("/sub");
    const struct {
        const char* link;
        QString target;
    } cases[] = {
        {"/up", QStringLiteral("..")},
        {"/deeper/top", QStringLiteral("../..")},
        {"/root", QStringLiteral("/")},
        {"/named", root},
        {"/self", QStringLiteral(".")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const QString link = picked + QLatin1String(c.link);
        ASSERT_TRUE(QFile::link(c.target, link));
        // Entries met are bounded, so that a walk that escapes ends quickly and fails.
        QStringList found;
        int pumps = 0;
        CMessageFileWalk walk(true, [&] { return ++pumps > 2000; },
                              [&](const QString& p) { found << p.mid(root.size() + 1); });
        walk.ListMessageFiles(picked);
        EXPECT_EQ(found, (QStringList{"sub/c.eml", "sub/deeper/d.EML"}));
        EXPECT_LT(pumps, 20);
        ASSERT_TRUE(QFile::remove(link));
    }
}

// An archive kept beside the picked folder, reached through two links (one to a folder inside it),
// is walked once; its link back above the picked folder and its loop lead nowhere new.
TEST_F(ListingWalk, SiblingTreeBehindTwoLinksIsListedOnce)
{
    Make("archive/old.eml");
    Make("archive/2019/jan.eml");
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/archive"), root + QStringLiteral("/sub/all")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../../archive/2019"), root + QStringLiteral("/sub/deeper/y2019")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../.."), root + QStringLiteral("/archive/2019/home")));
    ASSERT_TRUE(QFile::link(QStringLiteral(".."), root + QStringLiteral("/archive/2019/loop")));
    EXPECT_EQ(Walk(true, root + QStringLiteral("/sub")),
              (QStringList{"sub/all/2019/jan.eml", "sub/all/old.eml", "sub/c.eml", "sub/deeper/d.EML"}));
}

// Reading a folder of thousands of files takes a while: the window is let answer meanwhile, before
// the first of them is met, and a stop asked for then ends the walk.
TEST_F(ListingWalk, ALargeFolderTurnsThePumpWhileItIsRead)
{
    QTemporaryDir large;
    ASSERT_TRUE(large.isValid());
    for (int i = 0; i < 1500; ++i)
        ASSERT_TRUE(QFile(large.path() + QStringLiteral("/m%1.eml").arg(i)).open(QIODevice::WriteOnly));
    int pumps = 0;
    int pumpsBeforeFirst = -1;
    CMessageFileWalk walk(false, [&] { return ++pumps < 0; }, [&](const QString&) {
        if (pumpsBeforeFirst < 0)
            pumpsBeforeFirst = pumps;
    });
    walk.ListMessageFiles(large.path());
    EXPECT_GE(pumpsBeforeFirst, 3);

    int found = 0;
    CMessageFileWalk stopped(false, [] { return true; }, [&](const QString&) { ++found; });
    stopped.ListMessageFiles(large.path());
    EXPECT_EQ(found, 0);
}

TEST_F(ListingWalk, PipeNamedLikeAMessageIsPassedOver)
{
    const QByteArray fifo = QFile::encodeName(root + QStringLiteral("/pipe.eml"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    EXPECT_EQ(Walk(false), (QStringList{"A.eml", "b.eml", "notes.eml.bak"}));
}

TEST_F(ListingWalk, UnreadableFolderIsPassedOverQuietly)
{
    const QByteArray sub = QFile::encodeName(root + QStringLiteral("/sub"));
    ASSERT_EQ(::chmod(sub.constData(), 0), 0);
    const QStringList expected{"A.eml", "b.eml", "notes.eml.bak", "x.eml/inner.txt"};
    if (::geteuid() != 0) {
        EXPECT_EQ(Walk(true), expected);
        return;
    }
    // Permissions do not bind root: walk as an unprivileged user in a child process.
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0755), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        ::_exit(dropped && Walk(true) == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(sub.constData(), 0700);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
