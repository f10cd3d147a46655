/*
 * Tests the source-selection rules and the dialog built on them, each run in a fresh temporary
 * tree holding a store, an OST file, two STM files whose names differ in case, a log file and an
 * empty tmp folder. The rule tests call FirstFailedCheck, PathContainsText, FindFirstStmFile,
 * IsFileInUse and CreateWorkingFolder directly. Where the check takes one, the in-use test is
 * passed in as a callable, so no file has to be locked. The dialog tests swap in scripted message
 * boxes and file choosers. They then drive the browse handlers and the OK button and read back the
 * combos, the message shown and the fields the dialog keeps.
 */
#include "controls/BrowseEdit.h"
#include "controls/HistoryCombo.h"
#include "controls/LinkStatic.h"
#include "platform/MessageBox.h"
#include "recovery/DlgSourceSelection.h"
#include "recovery/SourceSelectionRules.h"
#include "support/ScriptedFileChoosers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ScriptedFileChoosers;
namespace ss = sourceselection;

namespace {

// Creates an empty file or fails the test. The ASSERT returns only from this helper, so the caller
// carries on after a failure.
void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Reads the permission bits with lstat, so a symbolic link reports its own mode and is not
// followed. A path that cannot be read gives 0, which never equals 0700.
mode_t Mode(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Each test gets its own tree. data holds store.pst, store.ost, b.STM, c.stm and a logs folder
// with x.log, and tmp starts empty.
class SourceFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        // base ends with a slash, so the relative names below are appended to it directly.
        base = m_dir.path() + QStringLiteral("/");
        ASSERT_TRUE(QDir(base).mkpath(QStringLiteral("data/logs")));
        ASSERT_TRUE(QDir(base).mkpath(QStringLiteral("tmp")));
        Touch(base + QStringLiteral("data/store.pst"));
        Touch(base + QStringLiteral("data/store.ost"));
        Touch(base + QStringLiteral("data/b.STM"));
        Touch(base + QStringLiteral("data/c.stm"));
        Touch(base + QStringLiteral("data/logs/x.log"));
    }

    // Removed with everything in it when the fixture is destroyed, so no test sees another's
    // files.
    QTemporaryDir m_dir;
    QString base;
};

} // namespace

TEST_F(SourceFiles, ChecksRunInOrderAndTheFirstFailureIsTold)
{
    const QString pst = base + "data/store.pst";
    const QString stm = base + "data/b.STM";
    const QString tmp = base + "tmp";
    const QString logs = base + "data/logs";
    const QString missing = base + "missing";
    const QString file = base + "data/logs/x.log";
    // notInUse clears every path, and stmInUse reports only the STM file as in use, which isolates
    // the last check.
    const auto notInUse = [](const QString&) { return false; };
    const auto stmInUse = [&](const QString& path) { return path == stm; };

    struct Case {
        // The brace lists fill logFolder, pstFile, stmFile and tempFolder in that order, as the
        // failure message prints them.
        ss::Selection selection;
        std::function<bool(const QString&)> inUse;
        const char* expected;
    };
    // The first row breaks every rule and gets kInvalidLogFolder, so the log folder is checked
    // before the others. Apart from it and the two passing rows, each row breaks one rule and
    // expects that check's message. An existing file as log folder gets past the first check and
    // fails later with kLogNotFolder. An empty expectation means no check failed.
    const QList<Case> cases = {
        {{missing, missing, missing, missing}, notInUse, ss::kInvalidLogFolder},
        {{logs, QString(), stm, tmp}, notInUse, ss::kInvalidPstPath},
        {{logs, missing, stm, tmp}, notInUse, ss::kInvalidPstPath},
        {{logs, pst, stm, QString()}, notInUse, ss::kInvalidTempFolder},
        {{logs, pst, stm, missing}, notInUse, ss::kInvalidTempFolder},
        {{logs, base + "data/store.ost", stm, tmp}, notInUse, ss::kNotPstFile},
        {{logs, pst, base + "data/logs/x.log", tmp}, notInUse, ss::kNotStmFile},
        {{logs, pst, stm, file}, notInUse, ss::kTempNotFolder},
        {{file, pst, stm, tmp}, notInUse, ss::kLogNotFolder},
        {{logs, pst, stm, tmp}, stmInUse, ss::kFileInUse},
        // An empty log folder and an empty STM file pass every check.
        {{QString(), pst, QString(), tmp}, notInUse, ""},
        {{logs, pst, stm, tmp}, notInUse, ""},
    };
    // The whole selection is streamed on failure so the failing row can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(ss::FirstFailedCheck(c.selection, c.inUse), QString::fromLatin1(c.expected))
            << c.selection.logFolder.toStdString() << " | " << c.selection.pstFile.toStdString() << " | "
            << c.selection.stmFile.toStdString() << " | " << c.selection.tempFolder.toStdString();
}

// The path is upper-cased before the search but the needle is not, so a.pst matches PST while the
// lower-case needle fails even against a lower-case extension. An empty path counts as containing
// the text.
TEST(SourceSelectionRules, PathContainsTextIsAnUpperCaseSearchThatEmptyPathsPass)
{
    EXPECT_TRUE(PathContainsText(QString(), QStringLiteral("PST")));
    EXPECT_TRUE(PathContainsText(QStringLiteral("/home/u/a.pst"), QStringLiteral("PST")));
    EXPECT_FALSE(PathContainsText(QStringLiteral("/home/u/a.ost"), QStringLiteral("PST")));
    EXPECT_FALSE(PathContainsText(QStringLiteral("/home/u/a.pst"), QStringLiteral("pst")));
}

// Both b.STM and c.stm match, so the extension is compared without regard to case and b.STM wins
// by name order. A folder with no STM file gives an empty string.
TEST_F(SourceFiles, TheFirstStmFileIsTakenInNameOrderWithoutRegardToCase)
{
    EXPECT_EQ(FindFirstStmFile(base + "data/"), base + "data/b.STM");
    EXPECT_EQ(FindFirstStmFile(base + "tmp/"), QString());
}

// A missing path and a folder count as in use, while an empty path does not. The exempt list is
// matched without regard to case, as pst.toUpper() shows, and its empty entry does not get in the
// way.
TEST_F(SourceFiles, AFileIsInUseWhenMissingNotAFileOrLockedUnlessExempt)
{
    const QString pst = base + "data/store.pst";
    EXPECT_FALSE(IsFileInUse(pst, {}));
    EXPECT_FALSE(IsFileInUse(QString(), {}));
    EXPECT_TRUE(IsFileInUse(base + "missing.stm", {})); // a missing file counts as in use
    EXPECT_TRUE(IsFileInUse(base + "tmp", {}));

    // The lock is taken on a separate descriptor, so the function under test sees another holder
    // until that descriptor closes.
    const int holder = ::open(QFile::encodeName(pst).constData(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_TRUE(IsFileInUse(pst, {}));
    EXPECT_FALSE(IsFileInUse(pst, {QString(), pst.toUpper()})); // exempt: not even opened
    ::close(holder);
    EXPECT_FALSE(IsFileInUse(pst, {}));
}

// The first call creates TempBkp itself with mode 0700. Later calls, with or without a trailing
// slash on the temp folder, create numbered folders ((0)), ((1)) and so on inside it, each 0700.
TEST_F(SourceFiles, TheWorkingFolderIsNewAndPrivateAndNumberedInsideTempBkp)
{
    const QString tmp = base + "tmp";
    EXPECT_EQ(CreateWorkingFolder(tmp), tmp + "/TempBkp/");
    EXPECT_EQ(Mode(tmp + "/TempBkp"), mode_t(0700));
    EXPECT_EQ(CreateWorkingFolder(tmp + "/"), tmp + "/TempBkp/((0))/");
    EXPECT_EQ(CreateWorkingFolder(tmp), tmp + "/TempBkp/((1))/");
    EXPECT_EQ(Mode(tmp + "/TempBkp/((1))"), mode_t(0700));
    // A name planted inside is passed over, never entered.
    ASSERT_TRUE(QFile::link(base + "data", tmp + "/TempBkp/((2))"));
    EXPECT_EQ(CreateWorkingFolder(tmp), tmp + "/TempBkp/((3))/");
    // Had the link at ((2)) been entered, the new folder would show up inside data.
    EXPECT_FALSE(QFileInfo::exists(base + "data/((3))"));
}

// When TempBkp itself is a link into data, the function makes a fresh 0700 folder whose name
// starts with TempBkp- instead, and data keeps only its logs folder.
TEST_F(SourceFiles, APlantedTempBkpLinkIsNeverFollowed)
{
    const QString tmp = base + "tmp";
    ASSERT_TRUE(QFile::link(base + "data", tmp + "/TempBkp"));
    const QString working = CreateWorkingFolder(tmp);
    EXPECT_TRUE(working.startsWith(tmp + "/TempBkp-")) << working.toStdString();
    EXPECT_TRUE(QFileInfo(working).isDir());
    // The returned path ends with a slash, and chopped(1) removes it before the mode is read.
    EXPECT_EQ(Mode(working.chopped(1)), mode_t(0700));
    EXPECT_EQ(QDir(base + "data").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"logs"});
}

namespace {
// Adds scripted message boxes to the file fixture. SetUp installs them and keeps the previous set,
// and TearDown puts that set back, so later tests see the boxes they had before.
class SourceDialog : public SourceFiles
{
protected:
    void SetUp() override
    {
        SourceFiles::SetUp();
        m_previousBoxes = SetMessageBoxes(&boxes);
    }
    void TearDown() override { SetMessageBoxes(m_previousBoxes); }

    // Records what the dialog shows; the tests read lastText and count.
    CScriptedMessageBoxes boxes;
    IMessageBoxes* m_previousBoxes = nullptr;
};
} // namespace

// Texts are compared exactly, trailing spaces included, and buttons are found by control id. After
// show(), the store and temp combos are visible, while the log folder and STM combos and the
// chooser stay hidden.
TEST_F(SourceDialog, TextsAndTheControlsShown)
{
    CDlgSourceSelection dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Source file selection"));
    EXPECT_EQ(dialog.Static(1062)->text(),
              QStringLiteral("Please click the Browse button and select the source exchange .edb database and other required files. "));
    EXPECT_EQ(dialog.Static(1053)->text(), QStringLiteral("*Select .edb file "));
    EXPECT_EQ(dialog.Static(1061)->text(), QStringLiteral("Select temp path"));
    EXPECT_EQ(dialog.Static(1077)->text(), QStringLiteral("Select the path for creating temporary files during the repair process"));
    EXPECT_EQ(dialog.HelpLink()->text(), QStringLiteral("To know more about this step, please click here."));
    const QList<std::pair<int, const char*>> buttons = {
        {1034, "&Browse"}, {1064, "&Search "}, {1037, "B&rowse"}, {1098, "&Ok"}, {1099, "&Cancel"}};
    for (const auto& [id, text] : buttons)
        EXPECT_EQ(dialog.Button(id)->text(), QString::fromLatin1(text)) << id;
    EXPECT_EQ(dialog.Static(1077)->palette().color(QPalette::WindowText), QColor(0, 60, 0));
    EXPECT_EQ(dialog.Static(1062)->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(213, 228, 242));

    dialog.show();
    EXPECT_TRUE(dialog.PstFileCombo()->isVisible());
    EXPECT_TRUE(dialog.TempFolderCombo()->isVisible());
    EXPECT_FALSE(dialog.LogFolderCombo()->isVisible());
    EXPECT_FALSE(dialog.StmFileCombo()->isVisible());
    EXPECT_FALSE(dialog.Chooser()->isVisible());
}

// The scripted choosers answer each browse call with file or folder and record the filters and
// start folders asked for. Choosing a store fills the log folder combo with the store's folder,
// without a trailing slash. It fills the STM combo with the first STM file found there, b.STM by
// name order.
TEST_F(SourceDialog, AChosenStoreFillsTheStoreLogAndStmCombos)
{
    ScriptedFileChoosers choosers;
    CDlgSourceSelection dialog;
    choosers.file = base + "data/store.pst";
    dialog.OnBrowseStore();
    EXPECT_EQ(choosers.filters, QStringList{"Pst File(*.PST) (*.PST)"});
    EXPECT_EQ(dialog.PstFileCombo()->currentText(), base + "data/store.pst");
    EXPECT_EQ(dialog.LogFolderCombo()->currentText(), base + "data");
    EXPECT_EQ(dialog.StmFileCombo()->currentText(), base + "data/b.STM");

    // A folder without STM files empties the STM combo.
    choosers.file = base + "data/logs/x.log";
    // x.log is taken as a store, so this handler does not check the extension. Its folder, logs,
    // has no STM file.
    dialog.OnBrowseStore();
    EXPECT_EQ(dialog.StmFileCombo()->currentText(), QString());

    // A cancelled chooser changes nothing; a path whose only separator leads changes only the store combo.
    choosers.file.clear();
    dialog.OnBrowseStore();
    EXPECT_EQ(dialog.PstFileCombo()->currentText(), base + "data/logs/x.log");
    // This path's only separator is at index 0, so no folder is taken from it and the log folder
    // keeps data/logs from the choice before.
    choosers.file = QStringLiteral("/store.pst");
    dialog.OnBrowseStore();
    EXPECT_EQ(dialog.PstFileCombo()->currentText(), QStringLiteral("/store.pst"));
    EXPECT_EQ(dialog.LogFolderCombo()->currentText(), base + "data/logs");

    choosers.file = base + "data/c.stm";
    dialog.OnBrowseStmFile();
    EXPECT_EQ(choosers.filters.last(), QStringLiteral("Stm File(*.stm) (*.stm)"));
    EXPECT_EQ(dialog.StmFileCombo()->currentText(), base + "data/c.stm");

    // The folder chooser answers with a URL. The empty URL set below counts as cancelled and
    // leaves the log folder as it was.
    choosers.folder = QUrl::fromLocalFile(base + "tmp");
    dialog.TempFolderCombo()->setEditText(base + "data");
    dialog.OnBrowseTempFolder();
    EXPECT_EQ(choosers.starts.last(), base + "data"); // the chooser starts at the combo's folder
    EXPECT_EQ(dialog.TempFolderCombo()->currentText(), base + "tmp");
    choosers.folder = QUrl();
    dialog.OnBrowseLogFolder();
    EXPECT_EQ(dialog.LogFolderCombo()->currentText(), base + "data/logs");
}

// The missing STM file passes the extension check but fails the in-use check, because IsFileInUse
// counts a missing file as in use. That failure shows one message box and the dialog stays open.
// Clearing the STM combo then lets OK pass, create TempBkp in the temp folder and accept the
// dialog with no second box.
TEST_F(SourceDialog, OkShowsTheFirstFailureAndStaysThenMakesTheWorkingFolder)
{
    CDlgSourceSelection dialog;
    dialog.show();
    dialog.PstFileCombo()->setEditText(base + "data/store.pst");
    dialog.TempFolderCombo()->setEditText(base + "tmp");
    dialog.StmFileCombo()->setEditText(base + "data/gone.stm"); // passes the text check, missing
    // Control 1098 is the &Ok button, as the text test shows.
    dialog.Button(1098)->click();
    EXPECT_EQ(boxes.lastText, QString::fromLatin1(ss::kFileInUse));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.m_workingFolder, base + "tmp"); // as read; only a successful OK replaces it
    EXPECT_FALSE(QFileInfo::exists(base + "tmp/TempBkp"));

    dialog.StmFileCombo()->setEditText(QString());
    dialog.Button(1098)->click();
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.m_pstFile, base + "data/store.pst");
    EXPECT_EQ(dialog.m_stmFile, QString());
    EXPECT_EQ(dialog.m_workingFolder, base + "tmp/TempBkp/");
    EXPECT_TRUE(QFileInfo(base + "tmp/TempBkp").isDir());
}
