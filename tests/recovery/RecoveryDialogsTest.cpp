/*
 * Drives the recovery dialogs through their widgets and checks texts, colours, enabled states,
 * sizes and what clicks cause. Click sends a lone mouse release, which the link and label controls
 * here react to. HelpReceiver acts as the main window and records the number carried by each
 * help-link message. The list-dump tests check the row format of ListDumpText and how
 * WriteListDump creates rrr.txt. Browse buttons are served by ScriptedFileChoosers, so they return
 * the folder the test sets, and an empty QUrl leaves the edit as it was.
 */
#include "controls/LinkStatic.h"
#include "controls/MdcText.h"
#include "controls/NotifyStatic.h"
#include "controls/RichText.h"
#include "frame/FrameMessages.h"
#include "platform/MessageBox.h"
#include "frame/DialogUnits.h"
#include "recovery/DlgAboutDefault.h"
#include "recovery/DlgFirstPageSelection.h"
#include "recovery/DlgListDump.h"
#include "recovery/DlgPageSecond1.h"
#include "recovery/DlgRebuildResult.h"
#include "recovery/DlgSaveTarget.h"
#include "recovery/DlgSearchPstFiles.h"
#include "recovery/DlgSourceSelection.h"
#include "recovery/DlgTempPath.h"
#include "recovery/ListDump.h"
#include "recovery/TabrixAttachmentView.h"
#include "support/ScriptedFileChoosers.h"
#include "support/UrlCatcher.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWizard>
#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::ScriptedFileChoosers;

namespace {

// Only a release is sent, with no press, at (2,2) inside the widget. sendEvent delivers it
// synchronously, so its effect can be checked as soon as Click returns.
void Click(QWidget* widget)
{
    const QPointF p(2, 2);
    QMouseEvent release(QEvent::MouseButtonRelease, p, widget->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// A main window that answers help links and keeps their numbers.
class HelpReceiver : public QMainWindow
{
public:
    // Help numbers in the order their messages arrived.
    QList<int> numbers;

protected:
    // The source-selection and first-page tests give their dialogs no pointer to this window, yet
    // the numbers arrive here, so those dialogs find the main window themselves.
    bool event(QEvent* e) override
    {
        if (e->type() == WM_HELP_LINK) {
            // A WM_HELP_LINK event is a CFrameMessage whose wParam holds the help number; result
            // is set to 1 and true returned to mark it as handled.
            auto* message = static_cast<CFrameMessage*>(e);
            numbers << message->wParam.toInt();
            message->result = 1;
            return true;
        }
        return QMainWindow::event(e);
    }
};

} // namespace

// Each cell is followed by four blanks, and a row is padded or cut to seven cells and ends in CR
// LF. Worked example: {"a","b"} gives a, 4 blanks, b, 4 blanks, then 5 empty cells of 4 blanks
// each, that is 24 blanks after b. The eight-cell row loses "8".
TEST(ListDump, EachRowGivesSevenCellsWithFourBlanksAndCrLf)
{
    EXPECT_EQ(ListDumpText({}), QByteArray());
    EXPECT_EQ(ListDumpText({{"a", "b"}, {}, {"1", "2", "3", "4", "5", "6", "7", "8"}}),
              QByteArray("a    b                        \r\n"
                         "                            \r\n"
                         "1    2    3    4    5    6    7    \r\n"));
    // Cells are written as UTF-8, so one character takes two bytes here while the padding still
    // counts whole cells.
    EXPECT_EQ(ListDumpText({{QStringLiteral("\u00e9")}}), QByteArray("\xc3\xa9                            \r\n"));
}

// rrr.txt is first planted as a symbolic link to another file. WriteListDump must leave a regular
// file with mode 0600 in its place holding only the new rows, while the link's target keeps its
// text.
TEST(ListDump, TheFileIsNewAndPrivateAndAPlantedLinkIsReplacedNotFollowed)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/");
    const QString outside = folder + QStringLiteral("outside.txt");
    {
        QFile target(outside);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write("keep me");
    }
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("rrr.txt")));
    ASSERT_TRUE(WriteListDump(folder, QByteArray("row\r\n")));

    QFile dump(folder + QStringLiteral("rrr.txt"));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    EXPECT_EQ(dump.readAll(), QByteArray("row\r\n"));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(dump.fileName()).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QFile kept(outside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    // QDir::System also lists links and special entries, so the exact two-name list shows that no
    // stray or temporary file stays behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System), (QStringList{"outside.txt", "rrr.txt"}));

    QString error;
    // A folder that does not exist fails and fills the optional error string.
    EXPECT_FALSE(WriteListDump(folder + QStringLiteral("missing"), QByteArray("x"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(DlgListDump, ADoubleClickWritesTheRowsAndTheListCoversTheDialogOnceResized)
{
    QTemporaryDir dir;
    CDlgListDump dialog;
    dialog.SetDumpFolder(dir.path());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Dialog"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    dialog.show();
    // Geometry before any resize, kept for comparison with the layout after the resize below.
    const QRect before = dialog.List()->geometry();
    EXPECT_GT(before.x(), 0); // the buttons are below it at first

    // An empty list writes an empty file.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The double click goes to the viewport, where the tree widget takes mouse input, and writes
    // rrr.txt into the folder set above even with no rows.
    QApplication::sendEvent(dialog.List()->viewport(), &dbl);
    QFile dump(dir.path() + QStringLiteral("/rrr.txt"));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    EXPECT_EQ(dump.readAll(), QByteArray());
    dump.close();

    dialog.List()->setColumnCount(2);
    new QTreeWidgetItem(dialog.List(), QStringList{"x", "y"});
    // Calling the slot directly writes the file again, replacing the earlier empty content with
    // the one row.
    dialog.OnListDblClk();
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    EXPECT_EQ(dump.readAll(), QByteArray("x    y                        \r\n"));

    // After a resize, the list fills the whole dialog from the origin.
    dialog.resize(dialog.width() + 40, dialog.height() + 30);
    EXPECT_EQ(dialog.List()->geometry(), QRect(QPoint(0, 0), dialog.size()));
}

TEST(DlgListDump, WritesIntoTheProgramsPrivateTemporaryFolderByDefault)
{
    CDlgListDump dialog;
    const QString folder = dialog.DumpFolder();
    ASSERT_FALSE(folder.isEmpty());
    struct stat st {};
    // DumpFolder ends in a separator, so chopped(1) gives the directory itself for lstat. It must
    // be a real directory, not a link, with mode 0700 and owned by the effective user.
    ASSERT_EQ(::lstat(QFile::encodeName(folder.chopped(1)).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST(DlgTempPath, TextsAndBrowse)
{
    ScriptedFileChoosers choosers;
    CDlgTempPath dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Temp path selection"));
    // Gathers the text of every label in the dialog, so the check below does not depend on which
    // label holds the message.
    const QStringList texts = [&] {
        QStringList t;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            t << label->text();
        return t;
    }();
    EXPECT_TRUE(texts.contains(
        QStringLiteral("The selected temp folder path does not have sufficent space, please provide diffrent path ")));
    EXPECT_EQ(dialog.Link()->text(), QStringLiteral("To know more about the temp path please click here"));
    EXPECT_EQ(dialog.BrowseButton()->text(), QStringLiteral("Browse"));

    dialog.FolderEdit()->setText(QStringLiteral("/start"));
    choosers.folder = QUrl::fromLocalFile(QStringLiteral("/chosen"));
    // OnBrowse starts the chooser at the edit's current text and writes the chosen local path
    // back; an empty result leaves the edit unchanged.
    dialog.OnBrowse();
    EXPECT_EQ(choosers.starts, QStringList{"/start"});
    EXPECT_EQ(dialog.FolderEdit()->text(), QStringLiteral("/chosen"));
    choosers.folder = QUrl();
    dialog.OnBrowse();
    EXPECT_EQ(dialog.FolderEdit()->text(), QStringLiteral("/chosen"));
}

TEST(DlgRebuildResult, TheLocationOpensAndTheHelpLinkTellsTheOwner)
{
    HelpReceiver owner;
    CDlgRebuildResult dialog(&owner);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Tabrix EML Viewer"));
    EXPECT_EQ(dialog.HelpLink()->text(),
              QStringLiteral("Click here to read the instructions from help file to mount the file in exchange server."));
    // The location holds angle brackets and a blank, and the label is plain text, so they show
    // literally rather than as markup.
    dialog.SetLocation(QStringLiteral("/srv/new <db>.edb"));
    EXPECT_EQ(dialog.LocationLink()->text(), QStringLiteral("/srv/new <db>.edb"));
    EXPECT_EQ(dialog.LocationLink()->textFormat(), Qt::PlainText);

    testsupport::UrlCatcher catcher;
    // Routing file URLs to the catcher stops the click from opening anything and records the URL
    // the dialog passes to QDesktopServices::openUrl.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    Click(dialog.LocationLink());
    // Unset at once so that later code gets the normal handler again.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toLocalFile(), QStringLiteral("/srv/new <db>.edb"));

    // Here the owner is passed to the constructor and receives exactly one number.
    Click(dialog.HelpLink());
    EXPECT_EQ(owner.numbers, QList<int>{565});
}

TEST(DlgFirstPageSelection, ModesLabelsColoursAndHelpLinks)
{
    HelpReceiver mainWindow;
    QWizard sheet;
    auto* page = new CDlgFirstPageSelection;
    sheet.addPage(page);
    // The wizard title checked below is read from the sheet, not from the page.
    page->SetSheet(&sheet);
    sheet.show();
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Select Recovery Mode"));
    // m_wizardButtons holds the class constant kWizardButtons, whose value is 5.
    EXPECT_EQ(page->m_wizardButtons, CDlgFirstPageSelection::kWizardButtons);
    EXPECT_EQ(page->m_wizardButtons, 5);

    // Static and Link take a numeric id and return the matching child widget.
    EXPECT_EQ(page->Static(1067)->text(),
              QStringLiteral("Select a recovery mode to recover user mailbox from corrupted .EDB database."));
    EXPECT_EQ(page->Static(1067)->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_TRUE(page->Static(1067)->font().bold());
    EXPECT_EQ(page->AutomaticLabel()->text(), QStringLiteral("1. Automatic analyze and recover (Recommended) "));
    EXPECT_EQ(page->AutomaticLabel()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(page->AdvanceScanRadio()->text(), QStringLiteral("2. Advance Scan (This mode is slow)  "));
    EXPECT_TRUE(page->AdvanceScanRadio()->font().bold());
    EXPECT_EQ(page->RebuildRadio()->text(), QStringLiteral("3. Rebuild corrupted database"));
    EXPECT_TRUE(page->AutomaticRadio()->text().isEmpty());
    for (int id : {1074, 1075, 1076})
        EXPECT_EQ(page->Static(id)->palette().color(QPalette::WindowText), QColor(0, 60, 0)) << id;
    EXPECT_EQ(page->palette().color(QPalette::Window), QColor(251, 252, 253));
    // Once shown, the rebuild radio and link 1072 stay hidden while link 1073 is visible.
    EXPECT_FALSE(page->RebuildRadio()->isVisible());
    EXPECT_FALSE(page->Link(1072)->isVisible());
    EXPECT_TRUE(page->Link(1073)->isVisible());

    // The initial state finishes as mode 0; a click on the red label chooses the first mode again.
    EXPECT_TRUE(page->AutomaticRadio()->isChecked());
    // OnWizardFinish returns true and stores the chosen mode in m_recoveryMode: 0 for the
    // automatic radio, 2 for advance scan.
    EXPECT_TRUE(page->OnWizardFinish());
    EXPECT_EQ(page->m_recoveryMode, 0);
    page->AdvanceScanRadio()->click();
    EXPECT_FALSE(page->AutomaticRadio()->isChecked());
    EXPECT_TRUE(page->OnWizardFinish());
    EXPECT_EQ(page->m_recoveryMode, 2);
    // Clicking the red label checks the automatic radio and unchecks advance scan, as if that
    // radio had been clicked.
    Click(page->AutomaticLabel());
    EXPECT_TRUE(page->AutomaticRadio()->isChecked());
    EXPECT_FALSE(page->AdvanceScanRadio()->isChecked());
    EXPECT_TRUE(page->OnWizardFinish());
    EXPECT_EQ(page->m_recoveryMode, 0);

    // The links are clicked in this order, and the numbers must arrive in the same order.
    for (int id : {1073, 1070, 1071, 1072})
        Click(page->Link(id));
    EXPECT_EQ(mainWindow.numbers, (QList<int>{561, 562, 563, 564}));
}

TEST(DlgSourceSelection, TheHelpLinkTellsTheMainWindow)
{
    HelpReceiver mainWindow;
    CDlgSourceSelection dialog;
    // No owner is given; the number still reaches the main window.
    Click(dialog.HelpLink());
    EXPECT_EQ(mainWindow.numbers, QList<int>{560});
}

TEST(DlgSaveTarget, TheRadioButtonsSwitchTheGroupsAndBrowseFillsThePath)
{
    ScriptedFileChoosers choosers;
    CDlgSaveTarget dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Dialog"));
    EXPECT_EQ(dialog.PstRadio()->text(), QStringLiteral("Save in PST"));
    EXPECT_EQ(dialog.ServerRadio()->text(), QStringLiteral("Save in Exchange Server"));
    EXPECT_EQ(dialog.SeparateFolder()->text(), QStringLiteral("Make Seprate folder for save items"));
    EXPECT_EQ(dialog.BrowseButton()->text(), QStringLiteral("..."));
    // Edit 1004 hides what is typed.
    EXPECT_EQ(dialog.Edit(1004)->echoMode(), QLineEdit::Password);

    // The server radio sets m_saveTarget to 1 and swaps the enabled groups: browse, 1023 and 1025
    // turn off while the other four edits turn on. The PST radio sets 0 and reverses this.
    dialog.ServerRadio()->click();
    EXPECT_EQ(dialog.m_saveTarget, 1);
    EXPECT_FALSE(dialog.BrowseButton()->isEnabled());
    for (int id : {1023, 1025})
        EXPECT_FALSE(dialog.Edit(id)->isEnabled()) << id;
    for (int id : {1029, 1030, 1004, 1035})
        EXPECT_TRUE(dialog.Edit(id)->isEnabled()) << id;
    dialog.PstRadio()->click();
    EXPECT_EQ(dialog.m_saveTarget, 0);
    EXPECT_TRUE(dialog.BrowseButton()->isEnabled());
    for (int id : {1023, 1025})
        EXPECT_TRUE(dialog.Edit(id)->isEnabled()) << id;
    for (int id : {1029, 1030, 1004, 1035})
        EXPECT_FALSE(dialog.Edit(id)->isEnabled()) << id;

    choosers.folder = QUrl::fromLocalFile(QStringLiteral("/data/out"));
    // Browse opens a folder chooser with the title checked below and puts the chosen local path
    // into edit 1023.
    dialog.BrowseButton()->click();
    EXPECT_EQ(choosers.titles, QStringList{"Select the Saving Location"});
    EXPECT_EQ(dialog.Edit(1023)->text(), QStringLiteral("/data/out"));
    choosers.folder = QUrl();
    dialog.OnBrowseFolder();
    EXPECT_EQ(dialog.Edit(1023)->text(), QStringLiteral("/data/out"));
    // A place that is no file-system folder empties the path.
    choosers.folder = QUrl(QStringLiteral("sftp://host/share"));
    dialog.OnBrowseFolder();
    EXPECT_EQ(dialog.Edit(1023)->text(), QString());
}

TEST(RecoveryDialogs, TheSmallOnesHoldWhatTheyShould)
{
    CDlgAboutDefault about;
    EXPECT_EQ(about.VersionText()->text(), QStringLiteral("Tabrix EML Viewer, Version 10.09.01"));
    EXPECT_EQ(about.OkButton()->text(), QStringLiteral("OK"));
    about.show();
    // TextBox and RichText exist but stay hidden after show.
    EXPECT_FALSE(about.TextBox()->isVisible());
    EXPECT_FALSE(about.RichText()->isVisible());

    CDlgPageSecond1 page;
    // CDlgPageSecond1 has no child widgets at all.
    EXPECT_TRUE(page.findChildren<QWidget*>().isEmpty());

    CTabrixAttachmentView view;
    view.resize(40, 30);
    // The pixmap starts magenta, so a matching centre pixel shows that the view painted its own
    // window colour over it.
    QPixmap blank(view.size());
    blank.fill(Qt::magenta);
    view.render(&blank);
    EXPECT_EQ(blank.toImage().pixelColor(20, 15), view.palette().color(QPalette::Window));
}

TEST(RecoveryDialogs, EachDialogTakesItsTemplateSize)
{
    // Set TABRIX_GRAB_DIR to keep a picture of each and look at it.
    const QString grabDir = qEnvironmentVariable("TABRIX_GRAB_DIR");
    const QList<std::pair<QWidget*, QSize>> dialogs = {
        {new CDlgSourceSelection, {436, 154}}, {new CDlgSearchPstFiles, {426, 234}}, {new CDlgTempPath, {263, 90}},
        {new CDlgRebuildResult, {347, 97}},    {new CDlgListDump, {328, 271}},       {new CDlgAboutDefault, {235, 55}},
        {new CDlgSaveTarget, {425, 228}},      {new CDlgFirstPageSelection, {430, 198}}};
    for (const auto& [dialog, units] : dialogs) {
        // CDialogUnits turns the template's dialog units into pixels for the dialog font, so the
        // expected sizes follow the font in use.
        const CDialogUnits du(CDialogUnits::DialogFont());
        dialog->show();
        const QSize expected = du.Size(units.width(), units.height());
        // A wizard page is checked through its minimum size; every other dialog through its size
        // after show.
        if (auto* page = qobject_cast<QWizardPage*>(dialog))
            EXPECT_EQ(page->minimumSize(), expected);
        else
            EXPECT_EQ(dialog->size(), expected) << dialog->objectName().toStdString();
        if (!grabDir.isEmpty())
            dialog->grab().save(grabDir + QLatin1Char('/') + dialog->objectName() + QStringLiteral(".png"));
        // The dialogs have no parent, so each is deleted here. EXPECT rather than ASSERT keeps the
        // loop running, so every one is reached.
        delete dialog;
    }
}
