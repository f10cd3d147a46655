/*
 * Runs CFileSearch over real temporary trees. It covers recursive pattern searches that list
 * subfolders' finds before a folder's own and pass over a link back to the root, and finds that
 * pile up across searches until Reset. It also covers Stop called from inside the callback and the
 * size, time and attribute filters of CFileSearchCriteria. Recorder is the callback's context,
 * counting each event and optionally stopping the search. Found turns the results into
 * root-relative paths for comparison.
 */
#include "recovery/FileSearch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utime.h>

namespace {

// Writes size bytes of 'x'. A non-zero modified sets both the access and the modification time to
// that epoch second, while 0 leaves both at the current time.
void MakeFile(const QString& path, int size, qint64 modified = 0)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
    file.close();
    if (modified) {
        const utimbuf times{time_t(modified), time_t(modified)};
        ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    }
}

// Records every event with the folder being examined and the found list's size at that moment.
struct Recorder {
    // Full path of each folder as its event arrives, in the order visited.
    QStringList folders;        // event 2
    int accepted = 0;           // event 0
    int rejected = 0;           // event 1
    // The accepted count only grows from 1, so the default -1 never matches and the search runs to
    // its end.
    int stopAfterAccepted = -1; // stops the search when this many were accepted

    static void OnEvent(CFileSearch* search, int event, void* context)
    {
        auto* self = static_cast<Recorder*>(context);
        // The search passes itself in, so the callback can read the current folder or call Stop
        // mid-search.
        if (event == CFileSearch::kFolderStarted)
            self->folders << search->GetCurrentFolder();
        else if (event == CFileSearch::kEntryAccepted && ++self->accepted == self->stopAfterAccepted)
            search->Stop();
        else if (event == CFileSearch::kEntryRejected)
            ++self->rejected;
    }
};

// Strips the root prefix by its length; a found folder keeps its trailing separator, as
// sub2/x.pst/ shows.
QStringList Found(const CFileSearch& search, const QString& root)
{
    QStringList found;
    for (int i = 0; i < search.GetCount(); ++i)
        found << search.GetPathAt(i).mid(root.size());
    return found;
}

// root/ a.pst B.PST notes.txt loop->root sub1/{s1.pst, deep/d.pst} sub2/x.pst/
class StoreTree : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // root ends in a separator, so the expected relative paths and folder strings join onto it
        // directly.
        root = m_dir.path() + QStringLiteral("/");
        QDir d(root);
        ASSERT_TRUE(d.mkpath(QStringLiteral("sub1/deep")));
        // A folder whose name matches *.pst, so folders are among the finds too.
        ASSERT_TRUE(d.mkpath(QStringLiteral("sub2/x.pst")));
        MakeFile(root + QStringLiteral("a.pst"), 1);
        MakeFile(root + QStringLiteral("B.PST"), 1);
        MakeFile(root + QStringLiteral("notes.txt"), 1);
        MakeFile(root + QStringLiteral("sub1/s1.pst"), 1);
        MakeFile(root + QStringLiteral("sub1/deep/d.pst"), 1);
        // loop points at the tree's own root, so following it would recurse without end.
        ASSERT_TRUE(QFile::link(m_dir.path(), root + QStringLiteral("loop")));
    }

    CFileSearchCriteria StoreCriteria(const QString& folder) const
    {
        CFileSearchCriteria c;
        c.folder = folder;
        c.pattern = QStringLiteral("*.pst");
        c.recurse = true;
        return c;
    }

    QTemporaryDir m_dir;
    QString root;
};

} // namespace

TEST_F(StoreTree, SubFoldersComeFirstDepthFirstAndALinkBackIsPassedOver)
{
    // Both spellings give the same results, and Search writes the form with one trailing separator
    // back into the criteria.
    for (const QString& folder : {root, m_dir.path()}) { // with and without the trailing separator
        CFileSearch search;
        Recorder recorder;
        search.SetCallback(&Recorder::OnEvent, &recorder);
        CFileSearchCriteria c = StoreCriteria(folder);
        EXPECT_EQ(search.Search(c), 5);
        EXPECT_EQ(c.folder, root);
        // The deepest finds come first, sub1 before sub2, and the root's own files last. a.pst
        // comes before B.PST although 'B' sorts before 'a' in byte order, and B.PST matching *.pst
        // shows the pattern ignores case.
        EXPECT_EQ(Found(search, root), (QStringList{"sub1/deep/d.pst", "sub1/s1.pst", "sub2/x.pst/", "a.pst", "B.PST"}));
        // Each folder's event comes after its subfolders' events, with the root last; loop never
        // appears.
        EXPECT_EQ(recorder.folders, (QStringList{root + "sub1/deep/", root + "sub1/", root + "sub2/x.pst/", root + "sub2/", root}));
        EXPECT_EQ(recorder.accepted, 5);
        EXPECT_EQ(recorder.rejected, 0); // names that do not match the pattern are not examined
        // After the search the current folder is the last one reported, the root.
        EXPECT_EQ(search.GetCurrentFolder(), root);
        // GetAt is zero-based, so index 4 is the fifth find. Index 5 is past the end and gives an
        // empty path.
        EXPECT_EQ(search.GetAt(4).GetFileName(), QStringLiteral("B.PST"));
        EXPECT_EQ(search.GetAt(5).GetFullPath(), QString());
    }
}

TEST_F(StoreTree, FindsAccumulateUntilReset)
{
    CFileSearch search;
    CFileSearchCriteria c = StoreCriteria(root);
    c.recurse = false;
    EXPECT_EQ(search.Search(c), 2);
    // Without recursion the root gives a.pst and B.PST. The second search appends the same two
    // again, and Search returns the total held, 4.
    EXPECT_EQ(search.Search(c), 4);
    search.Reset();
    EXPECT_EQ(search.GetCount(), 0);
    EXPECT_EQ(search.Search(c), 2);
}

TEST_F(StoreTree, StopEndsTheLevelAndEachEnclosingLevelAfterOneMoreFolderEvent)
{
    CFileSearch search;
    Recorder recorder;
    // The first accept is d.pst in sub1/deep, so Stop comes at the very first find.
    recorder.stopAfterAccepted = 1;
    search.SetCallback(&Recorder::OnEvent, &recorder);
    CFileSearchCriteria c = StoreCriteria(root);
    EXPECT_EQ(search.Search(c), 1);
    EXPECT_EQ(Found(search, root), QStringList{"sub1/deep/d.pst"});
    // After Stop, sub1 and the root still report their folder event but add nothing, and sub2 is
    // never entered.
    EXPECT_EQ(recorder.folders, (QStringList{root + "sub1/deep/", root + "sub1/", root}));

    // The next search starts afresh.
    recorder = Recorder();
    // A fresh Recorder never stops, and after Reset the search runs to the end again with all five
    // finds.
    search.Reset();
    EXPECT_EQ(search.Search(c), 5);
}

TEST(FileSearch, AFolderThatCannotBeReadGivesNothing)
{
    CFileSearch search;
    Recorder recorder;
    search.SetCallback(&Recorder::OnEvent, &recorder);
    CFileSearchCriteria c;
    c.folder = QStringLiteral("/nonexistent-folder-of-the-search");
    c.recurse = true;
    EXPECT_EQ(search.Search(c), 0);
    // A folder that cannot be read produces no accepted or rejected event at all.
    EXPECT_EQ(recorder.accepted + recorder.rejected, 0);
}

namespace {
struct FilterCase {
    const char* label;
    quint32 bits;
    std::function<void(CFileSearchCriteria&)> set;
    QStringList expected;
};
} // namespace

TEST(FileSearch, FiltersTestTheirRangesAndMask)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/");
    // A fixed time long before now, so old differs from the other files, which carry the current
    // time.
    const qint64 old = QDateTime(QDate(2001, 6, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    MakeFile(root + QStringLiteral("small"), 10);
    MakeFile(root + QStringLiteral("old"), 50, old);
    MakeFile(root + QStringLiteral("big"), 5000);
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("d")));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // A folder's own size depends on the file system: it is listed where its size falls in the range.
    const qint64 folderSize = QFileInfo(root + QStringLiteral("d")).size();
    const auto withFolder = [folderSize](QStringList names, qint64 from, qint64 to) {
        if (folderSize >= from && folderSize <= to)
            names.insert(names.isEmpty() || names[0] != QStringLiteral("big") ? 0 : 1, QStringLiteral("d/"));
        return names;
    };

    // Ranges include both ends: 10 to 50 keeps small (10) and old (50), while 11 to 5000 drops
    // small and keeps big (5000). MakeFile set old's access time as well, so the window old-1 to
    // old+1 picks only old. No entry here was created in the first 1000 seconds of the epoch. The
    // text filter with no text set rejects nothing.
    const QList<FilterCase> cases = {
        {"none", 0, {}, {"big", "d/", "old", "small"}},
        {"size", CFileSearchCriteria::kFilterSize, [](auto& c) { c.minSize = 10; c.maxSize = 50; }, withFolder({"old", "small"}, 10, 50)},
        {"size bounds", CFileSearchCriteria::kFilterSize, [](auto& c) { c.minSize = 11; c.maxSize = 5000; }, withFolder({"big", "old"}, 11, 5000)},
        {"modified", CFileSearchCriteria::kFilterModified,
         [old](auto& c) { c.modifiedFrom = old; c.modifiedTo = old; }, {"old"}},
        {"modified recently", CFileSearchCriteria::kFilterModified,
         [now](auto& c) { c.modifiedFrom = now - 3600; c.modifiedTo = now + 3600; }, {"big", "d/", "small"}},
        {"accessed", CFileSearchCriteria::kFilterAccessed,
         [old](auto& c) { c.accessedFrom = old - 1; c.accessedTo = old + 1; }, {"old"}},
        {"created long ago", CFileSearchCriteria::kFilterCreated,
         [](auto& c) { c.createdFrom = 0; c.createdTo = 1000; }, {}},
        {"created recently", CFileSearchCriteria::kFilterCreated,
         [now](auto& c) { c.createdFrom = now - 3600; c.createdTo = now + 3600; }, {"big", "d/", "old", "small"}},
        {"folders", CFileSearchCriteria::kFilterAttributes,
         [](auto& c) { c.attributeMask = CFileSearchCriteria::FILE_ATTRIBUTE_DIRECTORY; }, {"d/"}},
        {"plain files", CFileSearchCriteria::kFilterAttributes,
         [](auto& c) { c.attributeMask = CFileSearchCriteria::FILE_ATTRIBUTE_NORMAL; }, {"big", "old", "small"}},
        {"text accepts all", CFileSearchCriteria::kFilterText, {}, {"big", "d/", "old", "small"}},
        {"size and modified", CFileSearchCriteria::kFilterSize | CFileSearchCriteria::kFilterModified,
         [now](auto& c) { c.minSize = 0; c.maxSize = 100; c.modifiedFrom = now - 3600; c.modifiedTo = now + 3600; },
         withFolder({"small"}, 0, 100)},
    };
    for (const FilterCase& fc : cases) {
        CFileSearch search;
        Recorder recorder;
        search.SetCallback(&Recorder::OnEvent, &recorder);
        CFileSearchCriteria c;
        c.folder = root;
        // The filters used are those whose bits are set, whatever other fields the case fills in.
        c.filterBits = fc.bits;
        if (fc.set)
            fc.set(c);
        search.Search(c);
        EXPECT_EQ(Found(search, root), fc.expected) << fc.label;
        EXPECT_EQ(recorder.accepted, fc.expected.size()) << fc.label;
        // With no pattern and no recursion each of the root's four entries is examined once, so
        // every entry counts as either accepted or rejected.
        EXPECT_EQ(recorder.rejected, 4 - fc.expected.size()) << fc.label;
    }
}

TEST(FileSearchCriteria, ResetKeepsOnlyTheTextToFind)
{
    CFileSearchCriteria c;
    c.folder = QStringLiteral("/x");
    c.pattern = QStringLiteral("*.pst");
    c.textToFind = QStringLiteral("needle");
    c.recurse = true;
    c.filterBits = 0x3F;
    c.minSize = 5;
    c.maxSize = 9;
    c.attributeMask = 0x10;
    c.modifiedFrom = 1;
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // Reset clears every criterion except textToFind and restores the match-all pattern. It also
    // sets all six time bounds to the current time, so each is at least the time read just before
    // the call.
    c.Reset();
    EXPECT_TRUE(c.folder.isEmpty());
    EXPECT_EQ(c.pattern, QStringLiteral("*.*"));
    EXPECT_EQ(c.textToFind, QStringLiteral("needle"));
    EXPECT_FALSE(c.recurse);
    EXPECT_EQ(c.filterBits, 0u);
    EXPECT_EQ(c.minSize + c.maxSize, 0);
    EXPECT_EQ(c.attributeMask, 0u);
    for (qint64 t : {c.createdFrom, c.createdTo, c.modifiedFrom, c.modifiedTo, c.accessedFrom, c.accessedTo})
        EXPECT_GE(t, before);
}
