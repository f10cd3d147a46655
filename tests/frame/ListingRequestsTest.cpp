// The folder-request protocol driven through the real walk, with a pump that the test feeds.
#include "frame/FolderRequests.h"
#include "frame/MessageFileWalk.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Creates an empty file. A failed ASSERT here returns only from this helper, and the calling test
// goes on running.
void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

/// A frame stand-in: a posted-request queue, a pump that first runs what the test scheduled for the
/// n-th entry of the walk, and a record of what was listed, closed and saved.
struct FakeFrame {
    QString root;
    std::deque<QString> posted;
    // pumps starts at 0 and is read before it is incremented, so atEntry[1] runs on the second
    // call of the walk's pump.
    std::map<int, std::function<void()>> atEntry; // pump count -> action
    int pumps = 0;
    QStringList listed;
    QStringList found;
    int closes = 0;
    int saves = 0;
    // state is declared before requests, so it is already constructed when requests is built from
    // it. In order, the four hooks list a folder at once, queue it on posted, count a close and
    // count a save.
    CFrameState state;
    CFolderRequests requests{state, CFolderRequests::Hooks{
        [this](const QString& folder) { ListFolder(folder); },
        [this](const QString& folder) { posted.push_back(folder); },
        [this] { ++closes; },
        [this] { ++saves; },
    }};

    // Runs one listing: BeginListing, record the folder, ClearStop, walk without recursion, then
    // EndListing. The stop flag is cleared just before the walk, because the pump returns
    // IsStopRequested and a flag still set would end the walk at its first check.
    void ListFolder(const QString& folder)
    {
        requests.BeginListing(folder);
        listed << folder;
        requests.ClearStop();
        CMessageFileWalk walk(
            false,
            [this] {
                // The scheduled action runs before the stop flag is read, so a request made inside
                // it can end the walk at this same check.
                auto it = atEntry.find(pumps++);
                if (it != atEntry.end())
                    it->second();
                return requests.IsStopRequested();
            },
            [this](const QString& path) { found << path; });
        walk.ListMessageFiles(folder);
        requests.EndListing();
    }

    /// The event loop after the handler returned: serves posted requests.
    void RunPosted()
    {
        // A request served here may post another one; the loop tests for emptiness on every round,
        // so that one is served too, in first-in first-out order.
        while (!posted.empty()) {
            const QString f = posted.front();
            posted.pop_front();
            requests.OnFolderSelected(f);
        }
    }
};

// Builds three folders, A, B and C, each holding five .eml files, so a complete walk of one folder
// finds 5.
class ListingRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char* name : {"A", "B", "C"}) {
            QDir(dir.path()).mkdir(QString::fromLatin1(name));
            for (int i = 0; i < 5; ++i)
                Touch(Folder(name) + QStringLiteral("/m%1.eml").arg(i));
        }
    }
    QString Folder(const char* name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }

    QTemporaryDir dir;
    FakeFrame frame;
};

TEST_F(ListingRequests, SameFolderAgainChangesNothing)
{
    // At pump index 2, while A is still being walked, A is asked for again. The expectations show
    // this neither stops the walk nor queues a second listing: A is listed once, all five rows are
    // found, and nothing is left listing or stopping.
    frame.atEntry[2] = [&] { frame.requests.OnFolderSelected(Folder("A")); };
    frame.requests.OnFolderSelected(Folder("A"));
    frame.RunPosted();
    EXPECT_EQ(frame.listed, QStringList{Folder("A")});
    EXPECT_EQ(frame.found.size(), 5);
    EXPECT_FALSE(frame.requests.IsListing());
    EXPECT_FALSE(frame.requests.IsStopRequested());
}

TEST_F(ListingRequests, NewestOfTwoRequestsDuringAListingWins)
{
    // At pump index 1, B and then C are asked for. A's walk stops with one row found, and only the
    // newest request, C, is listed afterwards, bringing the total to 1 + 5 = 6.
    frame.atEntry[1] = [&] {
        frame.requests.OnFolderSelected(Folder("B"));
        frame.requests.OnFolderSelected(Folder("C"));
    };
    frame.requests.OnFolderSelected(Folder("A"));
    EXPECT_EQ(frame.found.size(), 1) << "A's walk stops at its next check";
    frame.RunPosted();
    EXPECT_EQ(frame.listed, (QStringList{Folder("A"), Folder("C")}));
    EXPECT_EQ(frame.found.size(), 6);
}

TEST_F(ListingRequests, OtherFolderThenListedFolderLeavesTheRowsFound)
{
    // At pump index 3, B and then A are asked for. The walk still stops with 3 rows found, and A,
    // already listed, is not listed a second time.
    frame.atEntry[3] = [&] {
        frame.requests.OnFolderSelected(Folder("B"));
        frame.requests.OnFolderSelected(Folder("A"));
    };
    frame.requests.OnFolderSelected(Folder("A"));
    frame.RunPosted();
    EXPECT_EQ(frame.listed, QStringList{Folder("A")});
    EXPECT_EQ(frame.found.size(), 3);
}

TEST_F(ListingRequests, DeferredCloseRunsAfterTheWalkAndWinsOverSave)
{
    struct Case {
        bool close, save;
        int closes, saves;
    };
    // The third case asks for both a close and a save and expects one close and no save.
    for (const Case c : {Case{true, false, 1, 0}, Case{false, true, 0, 1}, Case{true, true, 1, 0}}) {
        FakeFrame f;
        f.atEntry[1] = [&] {
            EXPECT_TRUE(f.requests.IsListing());
            // A close asked for while a listing runs returns Deferred instead of closing.
            f.requests.Stop();
            if (c.close) {
                EXPECT_EQ(f.state.Close(true), CloseStep::Deferred);
            }
            if (c.save)
                f.state.saveDeferred = true;
            // A nested request never carries out what was deferred.
            f.requests.OnFolderSelected(Folder("B"));
            EXPECT_EQ(f.closes + f.saves, 0);
        };
        // Only after this outermost request returns are the deferred close or save carried out,
        // once each. The stop flag and saveDeferred are cleared by then.
        f.requests.OnFolderSelected(Folder("A"));
        EXPECT_EQ(f.closes, c.closes);
        EXPECT_EQ(f.saves, c.saves);
        EXPECT_EQ(f.found.size(), 1);
        EXPECT_FALSE(f.requests.IsStopRequested());
        EXPECT_FALSE(f.state.saveDeferred);
    }
}

} // namespace
