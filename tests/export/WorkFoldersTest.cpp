/*
 * Tests the export work-folder helpers: creating and deleting folder trees, choosing private
 * temporary folders, and copying a file whole. Each test makes its own QTemporaryDir, and most
 * point TMPDIR at it through ScopedTempFolder, so the folders the helpers pick are checked inside
 * that sandbox. The Lstat and IsPrivate helpers inspect the folder entry itself rather than what
 * it links to. This lets the tests tell a real private folder from a planted link or from a folder
 * that is open to others or owned by someone else.
 */
#include "export/WorkFolders.h"

#include "platform/Folders.h"
#include "platform/KeepAlive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reports success only if the file opened and every byte was written. A short write counts as
// failure, so the callers' ASSERTs catch a partly written fixture.
bool WriteFile(const QString& path, const QByteArray& bytes = "x")
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Points the user's temporary folder at a private test folder for the life of the object.
class ScopedTempFolder {
public:
    // Records both the old value and whether TMPDIR was set at all. This lets the destructor tell
    // an empty value apart from an unset variable.
    explicit ScopedTempFolder(const QString& path) : m_old(qgetenv("TMPDIR")), m_had(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~ScopedTempFolder()
    {
        // Restores the previous state exactly, so later tests see the environment they started
        // with.
        if (m_had)
            qputenv("TMPDIR", m_old);
        else
            qunsetenv("TMPDIR");
    }

private:
    QByteArray m_old;
    bool m_had;
};

struct stat Lstat(const QString& path)
{
    struct stat st {};
    // Trailing separators are stripped because lstat on "link/" resolves the link, and the test
    // would then see the target instead of the link. The size check keeps a lone "/" intact.
    QByteArray native = QFile::encodeName(path);
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    ::lstat(native.constData(), &st);
    // If lstat fails, st stays zeroed, so S_ISDIR is false and IsPrivate reports false for a
    // missing path.
    return st;
}

bool IsPrivate(const QString& path)
{
    const struct stat st = Lstat(path);
    // The entry must be a real folder, not a link to one. It must be owned by the effective user,
    // and its permission bits must be exactly 0700: for example, 0755 or 0777 fails.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0700;
}

} // namespace

TEST(CreateFolderPath, CreatesEveryFolderAlongThePath)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A path without any separator is refused, and nothing is created relative to the current
    // directory.
    EXPECT_FALSE(CreateFolderPath(QStringLiteral("nofolderseparator")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("nofolderseparator")));

    EXPECT_TRUE(CreateFolderPath(root.path() + QStringLiteral("/A/B")));
    EXPECT_TRUE(QFileInfo(root.path() + QStringLiteral("/A/B")).isDir());

    // A trailing separator is accepted, and the last component is still created as a folder.
    EXPECT_TRUE(CreateFolderPath(root.path() + QStringLiteral("/Out/Inbox/")));
    EXPECT_TRUE(QFileInfo(root.path() + QStringLiteral("/Out/Inbox")).isDir());

    // An existing path is fine and reported as done.
    EXPECT_TRUE(CreateFolderPath(root.path() + QStringLiteral("/A/B")));
}

TEST(DeleteFolderTree, RemovesTheWholeTree)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString tree = root.path() + QStringLiteral("/tree");
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/a/b/c")));
    ASSERT_TRUE(WriteFile(tree + QStringLiteral("/top.txt")));
    ASSERT_TRUE(WriteFile(tree + QStringLiteral("/a/b/c/deep.bin")));
    ASSERT_TRUE(WriteFile(tree + QStringLiteral("/a/.hidden")));
    // A FIFO and a hidden file sit in the tree so the deletion also has to handle entries that are
    // not plain visible files.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree + QStringLiteral("/a/fifo")).constData(), 0600), 0);

    // A nonzero result means the whole tree went. An empty path and a tree that no longer exists
    // both give 0.
    EXPECT_NE(DeleteFolderTree(tree + QLatin1Char('/')), 0);
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(DeleteFolderTree(QString()), 0);
    EXPECT_EQ(DeleteFolderTree(tree), 0); // gone already
}

TEST(DeleteFolderTree, NeverFollowsLinksOutOfTheTree)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString outside = root.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/sub")));
    ASSERT_TRUE(WriteFile(outside + QStringLiteral("/keep.txt")));
    ASSERT_TRUE(WriteFile(outside + QStringLiteral("/sub/keep2.txt")));

    const QString tree = root.path() + QStringLiteral("/tree");
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/inner")));
    // Three traps: a link to an outside folder, a link to an outside file, and a link looping back
    // to the tree's root. Only the links themselves may be removed, never what they point at.
    ASSERT_TRUE(QFile::link(outside, tree + QStringLiteral("/linkToFolder")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), tree + QStringLiteral("/inner/linkToFile")));
    ASSERT_TRUE(QFile::link(tree, tree + QStringLiteral("/inner/loop")));

    EXPECT_NE(DeleteFolderTree(tree), 0);
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/sub/keep2.txt")));

    // A folder name that is itself a link is not followed either, with or without a separator.
    const QString link = root.path() + QStringLiteral("/linkedTree");
    ASSERT_TRUE(QFile::link(outside, link));
    // When the root itself is a link, the call returns 0 and leaves the linked folder's content in
    // place.
    EXPECT_EQ(DeleteFolderTree(link + QLatin1Char('/')), 0);
    EXPECT_EQ(DeleteFolderTree(link), 0);
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/sub/keep2.txt")));
}

TEST(DeleteFolderTree, LeavesWhatCannotBeRemovedAndReportsIt)
{
    // The superuser ignores the 0500 mode below, so the locked folder would be emptied and the
    // check would be meaningless.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString tree = root.path() + QStringLiteral("/tree");
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/locked")));
    ASSERT_TRUE(WriteFile(tree + QStringLiteral("/locked/stays.txt")));
    ASSERT_TRUE(WriteFile(tree + QStringLiteral("/goes.txt")));
    // Without write permission on "locked", stays.txt cannot be unlinked. The deletion still
    // removes goes.txt but reports 0 for the partial result. Write permission is restored at the
    // end so QTemporaryDir can clean up.
    ASSERT_EQ(::chmod(QFile::encodeName(tree + QStringLiteral("/locked")).constData(), 0500), 0);

    EXPECT_EQ(DeleteFolderTree(tree), 0);
    EXPECT_TRUE(QFileInfo::exists(tree + QStringLiteral("/locked/stays.txt")));
    EXPECT_FALSE(QFileInfo::exists(tree + QStringLiteral("/goes.txt")));
    ::chmod(QFile::encodeName(tree + QStringLiteral("/locked")).constData(), 0700);
}

TEST(GetWorkFolder, ConfiguredFolderIsCreatedAndReturnedUnchanged)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString configured = root.path() + QStringLiteral("/work/export/");
    // A configured folder comes back exactly as given, trailing separator included, and is created
    // on disk.
    EXPECT_EQ(GetWorkFolder(configured), configured);
    EXPECT_TRUE(QFileInfo(configured).isDir());
}

TEST(GetWorkFolder, DefaultFolderIsPrivateAndMadeAgainWhenDeleted)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    ScopedTempFolder scoped(temp.path());
    // The default work folder sits directly under the temporary folder and ends with a separator.
    const QString expected = GetTempFolder() + QStringLiteral("tempjj32125/");

    EXPECT_EQ(GetWorkFolder(), expected);
    EXPECT_TRUE(IsPrivate(expected));

    ASSERT_NE(DeleteFolderTree(expected), 0);
    // An empty configured path behaves like the default and makes the deleted folder again with
    // private permissions.
    EXPECT_EQ(GetWorkFolder(QString()), expected);
    EXPECT_TRUE(IsPrivate(expected));
}

TEST(GetWorkFolder, RefusesAPlantedFolderOrLink)
{
    enum Plant { OtherOwner, Link, OpenToOthers };
    // OtherOwner runs last because its GTEST_SKIP ends the whole test. Non-root runs therefore
    // still cover the Link and OpenToOthers cases first.
    for (const Plant plant : {Link, OpenToOthers, OtherOwner}) {
        SCOPED_TRACE(int(plant));
        QTemporaryDir temp;
        ASSERT_TRUE(temp.isValid());
        ScopedTempFolder scoped(temp.path());
        const QString usual = GetTempFolder() + QStringLiteral("tempjj32125");
        const QString target = temp.path() + QStringLiteral("/target");
        ASSERT_TRUE(QDir().mkpath(target));
        switch (plant) {
        case OtherOwner:
            if (::geteuid() != 0)
                GTEST_SKIP() << "only the superuser can plant another user's folder";
            ASSERT_TRUE(QDir().mkpath(usual));
            ASSERT_EQ(::chmod(QFile::encodeName(usual).constData(), 0700), 0);
            // Handing the folder to a different uid and gid needs the superuser, which is why the
            // case above skips otherwise.
            ASSERT_EQ(::chown(QFile::encodeName(usual).constData(), 65534, 65534), 0);
            break;
        case Link:
            ASSERT_TRUE(QFile::link(target, usual));
            break;
        case OpenToOthers:
            ASSERT_TRUE(QDir().mkpath(usual));
            ASSERT_EQ(::chmod(QFile::encodeName(usual).constData(), 0777), 0);
            break;
        }

        const QString work = GetWorkFolder();
        ASSERT_FALSE(work.isEmpty());
        // Each planted entry is refused in favour of another private folder under the temporary
        // folder. That folder is then returned unchanged by later calls in the same process.
        EXPECT_NE(work, usual + QLatin1Char('/'));
        EXPECT_TRUE(work.startsWith(GetTempFolder()));
        EXPECT_TRUE(work.endsWith(QLatin1Char('/')));
        EXPECT_TRUE(IsPrivate(work));
        EXPECT_EQ(GetWorkFolder(), work); // stable for the process
        // The target is still empty, so nothing was written through the planted link.
        EXPECT_TRUE(QDir(target).isEmpty());
    }
}

TEST(GetModuleTempFolder, IsTheUsersOwnPrivateFolderUnderTheSameNameEveryTime)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    ScopedTempFolder scoped(temp.path());
    // The name carries the effective uid, so each user gets a separate folder under the same
    // temporary folder. After deletion the same path is made again.
    const QString expected = GetTempFolder() + QStringLiteral("tabrix-temp-%1/").arg(::geteuid());
    EXPECT_EQ(GetModuleTempFolder(), expected);
    EXPECT_TRUE(IsPrivate(expected));
    ASSERT_NE(DeleteFolderTree(expected), 0);
    EXPECT_EQ(GetModuleTempFolder(), expected);
    EXPECT_TRUE(IsPrivate(expected));
}

TEST(GetEngineTempFolder, EachRunHasAPrivateFolderAndOnlyAPlainNameGetsOne)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    ScopedTempFolder scoped(temp.path());
    const QString title = QStringLiteral("<GUID>{0A1B2C3D-0000-4000-8000-00000000000A}");
    const QString expected = GetModuleTempFolder() + title + QLatin1Char('/');
    // Passing false only computes the path; the folder is created when the flag is left at its
    // default.
    EXPECT_EQ(GetEngineTempFolder(title, false), expected);
    EXPECT_FALSE(QFileInfo::exists(expected)) << "not made when not asked to";
    EXPECT_EQ(GetEngineTempFolder(title), expected);
    EXPECT_TRUE(IsPrivate(expected));
    EXPECT_NE(GetEngineTempFolder(QStringLiteral("<GUID>{other}")), expected);
    // Refused names: empty, the dot entries, anything holding a separator (which would escape the
    // module folder), and a name of 201 characters.
    for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x"),
                               QStringLiteral("a/b"), QString(201, QLatin1Char('t'))}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(GetEngineTempFolder(bad), QString());
    }
}

TEST(GetModuleTempFolder, APlantedFolderOrLinkLeavesNoFolderAtAll)
{
    // No other name will do: the engine program looks for the item header file under this one.
    enum Plant { OtherOwner, Link, OpenToOthers };
    for (const Plant plant : {Link, OpenToOthers, OtherOwner}) {
        SCOPED_TRACE(int(plant));
        QTemporaryDir temp;
        ASSERT_TRUE(temp.isValid());
        ScopedTempFolder scoped(temp.path());
        const QString usual = GetTempFolder() + QStringLiteral("tabrix-temp-%1").arg(::geteuid());
        const QString target = temp.path() + QStringLiteral("/target");
        ASSERT_TRUE(QDir().mkpath(target));
        // The target is itself private, so the refusal has to come from the planted entry at the
        // usual name, not from the target's mode.
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0700), 0);
        switch (plant) {
        case OtherOwner:
            if (::geteuid() != 0)
                GTEST_SKIP() << "only the superuser can plant another user's folder";
            ASSERT_TRUE(QDir().mkpath(usual));
            ASSERT_EQ(::chmod(QFile::encodeName(usual).constData(), 0700), 0);
            ASSERT_EQ(::chown(QFile::encodeName(usual).constData(), 65534, 65534), 0);
            break;
        case Link:
            ASSERT_TRUE(QFile::link(target, usual));
            break;
        case OpenToOthers:
            ASSERT_TRUE(QDir().mkpath(usual));
            ASSERT_EQ(::chmod(QFile::encodeName(usual).constData(), 0777), 0);
            break;
        }
        // Unlike GetWorkFolder, there is no fallback name: the result is empty and nothing is
        // written through the link.
        EXPECT_EQ(GetModuleTempFolder(), QString());
        EXPECT_TRUE(QDir(target).isEmpty());
    }
}

TEST(CopyFileWhole, CopiesInPiecesKeepsThePermissionsAndRefusesWhatItMustNotTouch)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.eml"));
    // Three whole chunks plus a 7-byte tail force at least four pieces, so the keep-alive callback
    // below must tick at least four times.
    QByteArray bytes(int(3 * CKeepAlive::kChunkBytes + 7), Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 251);
    ASSERT_TRUE(WriteFile(source, bytes));
    ASSERT_TRUE(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    int ticks = 0;
    const CKeepAlive::Scope alive([&] { ++ticks; });
    const QString target = dir.filePath(QStringLiteral("1.eml"));
    ASSERT_TRUE(CopyFileWhole(source, target));
    EXPECT_GE(ticks, 4);
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll() == bytes);
    // The copy carries the source's owner-only read/write mode rather than taking default
    // permissions.
    EXPECT_EQ(copy.permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                               | QFileDevice::WriteUser);

    // An existing target (or a link in its place) stays as it is; a missing source or folder leaves nothing.
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("2.eml")), "keep"));
    // 3.eml is a dangling link. Refusing to copy onto it must also leave its target "elsewhere"
    // uncreated.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), dir.filePath(QStringLiteral("3.eml"))));
    EXPECT_FALSE(CopyFileWhole(source, dir.filePath(QStringLiteral("2.eml"))));
    EXPECT_FALSE(CopyFileWhole(source, dir.filePath(QStringLiteral("3.eml"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("elsewhere"))));
    EXPECT_FALSE(CopyFileWhole(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("4.eml"))));
    EXPECT_FALSE(CopyFileWhole(source, dir.filePath(QStringLiteral("no/such/folder/5.eml"))));
    // Only source.eml, 1.eml, 2.eml and the 3.eml link remain. QDir::System is needed to list the
    // broken link at all.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 4);
}
