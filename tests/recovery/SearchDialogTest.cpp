/*
 * Exercises CDlgSearchPstFiles, which searches a folder tree for .pst names in any letter case
 * while the window stays usable. It lists each find and lets the user stop the search or pick a
 * row. The SearchDialog fixture swaps in scripted message boxes for each test and restores the
 * earlier ones afterwards. It also builds a small tree in a temporary directory: a.pst,
 * inner/b.PST, c.txt and a folder named inner/x.pst. FinishWatch counts SearchFinished signals so
 * a test can wait for a search to end, and Rows strips the root so listed paths compare as short
 * names.
 */
#include "controls/BrowseEdit.h"
#include "platform/MessageBox.h"
#include "recovery/DlgSearchPstFiles.h"
#include "support/ScriptedFileChoosers.h"
#include "support/WebWait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Counts the ends of a dialog's searches.
class FinishWatch
{
public:
    explicit FinishWatch(CDlgSearchPstFiles& dialog)
    {
        // Connected in the constructor, before the click, so a search that ends during the click
        // is still counted.
        m_connection = QObject::connect(&dialog, &CDlgSearchPstFiles::SearchFinished, [this] { ++m_count; });
    }
    // Disconnects so the lambda, which captures this, never runs after the watch is gone while the
    // dialog lives on.
    ~FinishWatch() { QObject::disconnect(m_connection); }
    bool isEmpty() const { return m_count == 0; }
    int count() const { return m_count; }
    // True once at least one end has been counted, using WaitFor with a limit of ms milliseconds.
    bool wait(int ms) { return testsupport::WaitFor([this] { return m_count > 0; }, ms); }

private:
    int m_count = 0;
    QMetaObject::Connection m_connection;
};

class SearchDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        // SetMessageBoxes returns the boxes in use before, kept here for TearDown to put back.
        m_previousBoxes = SetMessageBoxes(&boxes);
        root = m_dir.path() + QStringLiteral("/");
        // mkpath makes inner/x.pst a directory, so one name matching .pst is a folder, and it also
        // creates inner for b.PST.
        QDir(root).mkpath(QStringLiteral("inner/x.pst"));
        for (const char* name : {"a.pst", "inner/b.PST", "c.txt"}) {
            // Opening for writing creates each empty file, and the ASSERT in SetUp stops the test
            // if one cannot be made.
            QFile file(root + QLatin1String(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    void TearDown() override { SetMessageBoxes(m_previousBoxes); }

    // Starts a search of `folder` and waits until the dialog is idle again.
    void SearchAndWait(CDlgSearchPstFiles& dialog, const QString& folder)
    {
        dialog.FolderEdit()->setText(folder);
        FinishWatch finished(dialog);
        dialog.SearchButton()->click();
        // The count is checked first because the search may already have ended during the click.
        ASSERT_TRUE(finished.count() == 1 || finished.wait(10000));
    }

    QStringList Rows(const CDlgSearchPstFiles& dialog) const
    {
        QStringList rows;
        for (int i = 0; i < dialog.List()->topLevelItemCount(); ++i)
            rows << dialog.List()->topLevelItem(i)->text(0).mid(root.size());
        return rows;
    }

    CScriptedMessageBoxes boxes;
    IMessageBoxes* m_previousBoxes = nullptr;
    QTemporaryDir m_dir;
    QString root;
};

} // namespace

TEST_F(SearchDialog, OpensWithItsTextsAndIdleInputs)
{
    CDlgSearchPstFiles dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Search PST File(s)"));
    EXPECT_EQ(dialog.Message()->text(),
              QStringLiteral("Click Browse button to select and list the path for .PST file. After path selection, click Search button to locate the .PST file(s)."));
    EXPECT_TRUE(dialog.Message()->font().bold());
    EXPECT_EQ(dialog.List()->headerItem()->text(0), QStringLiteral("File Name"));
    EXPECT_EQ(dialog.List()->columnWidth(0), 400);
    EXPECT_EQ(dialog.SearchButton()->text(), QStringLiteral("Search"));
    EXPECT_EQ(dialog.SearchButton()->toolTip(), QStringLiteral("Start search"));
    EXPECT_EQ(dialog.BrowseButton()->toolTip(), QStringLiteral("Select path for searching PST file(s)"));
    EXPECT_EQ(dialog.OkButton()->text(), QStringLiteral("&OK"));
    EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("&Cancel"));
    EXPECT_TRUE(dialog.AnimationMovie()->isValid());
    dialog.show();
    EXPECT_FALSE(dialog.Progress()->isVisible());
    EXPECT_FALSE(dialog.Animation()->isVisible());
}

TEST_F(SearchDialog, ASearchRunsBesideTheWindowAndListsTheLatestFindOnTop)
{
    CDlgSearchPstFiles dialog;
    dialog.show();
    dialog.FolderEdit()->setText(m_dir.path()); // without the trailing separator
    FinishWatch finished(dialog);
    dialog.SearchButton()->click();
    // The click has returned while the search runs: the window is free, its Stop button live.
    if (finished.isEmpty()) {
        // IsSearchRunning is static, so the running state belongs to the class rather than to this
        // dialog.
        EXPECT_TRUE(CDlgSearchPstFiles::IsSearchRunning());
        EXPECT_EQ(dialog.SearchButton()->text(), QStringLiteral("Stop"));
        EXPECT_TRUE(dialog.SearchButton()->isEnabled());
        for (QWidget* input : {static_cast<QWidget*>(dialog.FolderEdit()), static_cast<QWidget*>(dialog.BrowseButton()),
                               static_cast<QWidget*>(dialog.OkButton()), static_cast<QWidget*>(dialog.CancelButton())})
            EXPECT_FALSE(input->isEnabled());
        EXPECT_TRUE(dialog.Progress()->isVisible());
        EXPECT_TRUE(dialog.Animation()->isVisible());
        EXPECT_EQ(dialog.AnimationMovie()->state(), QMovie::Running);
        ASSERT_TRUE(finished.wait(10000));
    }
    EXPECT_FALSE(CDlgSearchPstFiles::IsSearchRunning());
    // Sub-folders are searched first; each find goes on top.
    EXPECT_EQ(Rows(dialog), (QStringList{"a.pst", "inner/x.pst/", "inner/b.PST"}));
    EXPECT_EQ(dialog.Message()->text(),
              QStringLiteral("Please select the path for searching, using the Browse button and click the Search button"));
    EXPECT_EQ(dialog.SearchButton()->text(), QStringLiteral("Search"));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_FALSE(dialog.Progress()->isVisible());
    EXPECT_FALSE(dialog.Animation()->isVisible());

    // OK without a selected row keeps the dialog; with one it closes on that path.
    dialog.OkButton()->click();
    EXPECT_EQ(boxes.lastText, QStringLiteral("Please Select file from list"));
    EXPECT_TRUE(dialog.isVisible());
    // Row 2 is inner/b.PST in the order above. OK then accepts, and GetSelectedPath returns its
    // full path.
    dialog.List()->topLevelItem(2)->setSelected(true);
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.GetSelectedPath(), root + QStringLiteral("inner/b.PST"));
}

TEST_F(SearchDialog, NothingFoundAndBadFoldersAreTold)
{
    CDlgSearchPstFiles dialog;
    // An empty edit and then a path that does not exist are each refused with a message box, and
    // no search starts.
    dialog.SearchButton()->click();
    EXPECT_EQ(boxes.lastText, QStringLiteral("Please select path using Browse button"));
    dialog.FolderEdit()->setText(root + QStringLiteral("nowhere"));
    dialog.SearchButton()->click();
    EXPECT_EQ(boxes.lastText, QStringLiteral("Please select valid path using Browse button"));
    EXPECT_FALSE(CDlgSearchPstFiles::IsSearchRunning());

    // Searching inside the empty folder x.pst finishes with no rows and the nothing-found message.
    SearchAndWait(dialog, root + QStringLiteral("inner/x.pst"));
    EXPECT_EQ(dialog.List()->topLevelItemCount(), 0);
    EXPECT_EQ(dialog.Message()->text(),
              QStringLiteral("No file found. Please select different location and click the Search button"));
}

TEST_F(SearchDialog, StopKeepsWhatWasFoundAndTheTextFollowsTheRows)
{
    // A deep tree, so that the Stop click lands while the search runs.
    QString deep = root;
    for (int i = 0; i < 200; ++i) {
        deep += QStringLiteral("level%1/").arg(i);
        QDir().mkpath(deep);
        // The result of open is ignored; the temporary QFile is destroyed at once, which leaves an
        // empty s.pst on each level.
        QFile(deep + QStringLiteral("s.pst")).open(QIODevice::WriteOnly);
    }
    CDlgSearchPstFiles dialog;
    dialog.show();
    dialog.FolderEdit()->setText(root);
    FinishWatch finished(dialog);
    dialog.SearchButton()->click();
    // The second click on the same button, now reading Stop, asks the search to end.
    dialog.SearchButton()->click(); // "Stop"
    ASSERT_TRUE(finished.count() == 1 || finished.wait(10000));
    const int rows = dialog.List()->topLevelItemCount();
    // A full search would list 203 rows: 200 s.pst files plus a.pst, inner/b.PST and the folder
    // inner/x.pst. Fewer rows show that Stop cut it short.
    EXPECT_LT(rows, 203);
    // The final text depends only on whether any row is present: kFoundText for some,
    // kNothingFoundText for none.
    EXPECT_EQ(dialog.Message()->text(),
              QString::fromLatin1(rows > 0 ? CDlgSearchPstFiles::kFoundText : CDlgSearchPstFiles::kNothingFoundText));
    EXPECT_EQ(dialog.SearchButton()->text(), QStringLiteral("Search"));
}

TEST_F(SearchDialog, EnterAndEscapeNeverCloseIt)
{
    CDlgSearchPstFiles dialog;
    dialog.show();
    // Return, Enter and Escape are each sent to the dialog, the edit and the OK button.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        for (QWidget* target : {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(dialog.FolderEdit()),
                                static_cast<QWidget*>(dialog.OkButton())}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
        }
    }
    EXPECT_TRUE(dialog.isVisible());
    // Visibility is what shows no close happened, because 0 is also the value of
    // QDialog::Rejected.
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(SearchDialog, BrowsePutsTheChosenFolderIntoTheEdit)
{
    testsupport::ScriptedFileChoosers choosers;
    CDlgSearchPstFiles dialog;
    dialog.FolderEdit()->setText(QStringLiteral("/kept"));
    // No folder is scripted, so the chooser returns nothing and the edit keeps its text.
    dialog.OnBrowse(); // cancelled
    EXPECT_EQ(dialog.FolderEdit()->text(), QStringLiteral("/kept"));
    choosers.folder = QUrl::fromLocalFile(root + QStringLiteral("inner"));
    dialog.OnBrowse();
    EXPECT_EQ(dialog.FolderEdit()->text(), root + QStringLiteral("inner"));
}

TEST_F(SearchDialog, ClosingDuringASearchStopsItFirst)
{
    CDlgSearchPstFiles dialog;
    dialog.show();
    dialog.FolderEdit()->setText(root);
    FinishWatch finished(dialog);
    dialog.SearchButton()->click();
    // reject during a search stops it first: SearchFinished still arrives, and nothing is running
    // afterwards.
    dialog.reject();
    ASSERT_TRUE(finished.count() == 1 || finished.wait(10000));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    EXPECT_FALSE(CDlgSearchPstFiles::IsSearchRunning());
}

TEST_F(SearchDialog, TheProgressBarStepsAndStartsAgainOnceFull)
{
    CDlgSearchPstFiles dialog;
    // Each OnTimer call adds 10. After reaching the maximum of 100 the bar goes back to 10, not 0
    // or 110, as the eleventh value shows.
    dialog.Progress()->setRange(0, 100);
    dialog.Progress()->setValue(0);
    QList<int> values;
    for (int i = 0; i < 12; ++i) {
        dialog.OnTimer();
        values << dialog.Progress()->value();
    }
    EXPECT_EQ(values, (QList<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 10, 20}));
}
