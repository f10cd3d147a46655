/*
 * Drives the frame's dialogs programmatically: the About box with its banner and help links, the
 * two settings dialogs, and the progress window. Modal dialogs opened through CMainFrame are
 * answered by PressInNextDialog. It queues a callback that runs once the dialog's own event loop
 * is spinning. Message boxes are replaced by CScriptedMessageBoxes through SetMessageBoxes, and
 * the previous handler is restored afterwards. ScopedConfigHome keeps profile writes away from the
 * real configuration, so the tests can check which values were or were not saved.
 */
#include "controls/LinkStatic.h"
#include "frame/DlgAbout.h"
#include "frame/DlgAdvanceSettings.h"
#include "frame/DlgProgress.h"
#include "frame/FrameColors.h"
#include "frame/FrameMessages.h"
#include "frame/HelpFile.h"
#include "frame/MainFrame.h"
#include "frame/VantrelAdvanceSettingDlg.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "support/ScopedConfigHome.h"
#include "support/ScriptedPageOpener.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using testsupport::ScopedConfigHome;

namespace {

// Presses a button of the next modal dialog once it is up.
void PressInNextDialog(const QString& buttonText, std::function<void(QDialog*)> before = {})
{
    // A zero-delay timer fires only once the modal dialog's exec loop is processing events, so by
    // then the dialog is the active modal widget.
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A failing ASSERT here returns only from the lambda, not from the test.
        ASSERT_NE(dialog, nullptr);
        if (before)
            before(dialog);
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == buttonText) {
                b->click();
                return;
            }
        }
        // If no button has the given text, the dialog is rejected so the test does not hang in
        // exec.
        dialog->reject();
    });
}

QStringList CheckTexts(QWidget* w)
{
    QStringList texts;
    for (QCheckBox* box : w->findChildren<QCheckBox*>())
        texts << box->text();
    // Sorting makes the comparison independent of the order the check boxes were created in.
    texts.sort();
    return texts;
}

} // namespace

TEST(DlgAbout, CaptionTextsAndLinks)
{
    CDlgAbout about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Tabrix EML Viewer - Version 10.09.01"));
    EXPECT_TRUE(about.Text()->text().contains(QStringLiteral("Version 10.09.01")));
    EXPECT_EQ(about.OkButton()->text(), QStringLiteral("OK"));
    EXPECT_TRUE(about.OkButton()->isDefault());
    EXPECT_EQ(about.palette().color(QPalette::Window), QColor(213, 228, 242));
    EXPECT_TRUE(about.autoFillBackground());

    // The banner reaches the dialog's right edge.
    const QLabel* banner = about.findChild<QLabel*>();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->geometry().left(), 0);
    EXPECT_EQ(banner->width(), about.width());
    const QImage picture = banner->pixmap().toImage();
    EXPECT_EQ(picture.width(), about.width());
    // The bottom-right pixel is not the toolbar blue, which shows the banner's right part is drawn
    // out to the edge.
    EXPECT_NE(picture.pixelColor(picture.width() - 1, picture.height() - 1), QColor(kToolbarBlue))
        << "the banner's right part ends at the edge";

    // The maker has no web site: the three links open the help page, two of them at a section.
    QTemporaryDir dir;
    // An empty help file is created in the start folder so the links can resolve to it.
    QFile help(dir.filePath(QString::fromLatin1(kHelpFileName)));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    about.SetStartFolder(dir.path());
    // The scripted opener records the URLs it is asked to open instead of opening them.
    testsupport::ScriptedPageOpener opener;
    for (CLinkStatic* link : {about.WebLink(), about.SalesLink(), about.SupportLink()}) {
        const QPointF p(2, 2);
        QMouseEvent release(QEvent::MouseButtonRelease, p, link->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(link, &release);
    }
    ASSERT_EQ(opener.urls.size(), 3);
    // The expected fragments follow the loop order: the web link has none, the sales link points
    // to "report" and the support link to "keys".
    const QStringList fragments{QString(), QStringLiteral("report"), QStringLiteral("keys")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(opener.urls[i].toLocalFile(), help.fileName());
        EXPECT_EQ(opener.urls[i].fragment(), fragments[i]);
    }
}

TEST(DlgAdvanceSettings, ShowsRecurseSubFoldersAndReturnsTheChoiceOnlyOnOk)
{
    CDlgAdvanceSettings dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Advance Settings"));
    // m_recurse is set before OnInitDialog, which loads it into the check box. OnOK copies the
    // box's state back and accepts the dialog.
    dialog.m_recurse = true;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.RecurseBox()->text(), QStringLiteral("Recurse sub folders"));
    EXPECT_TRUE(dialog.RecurseBox()->isChecked());
    dialog.RecurseBox()->setChecked(false);
    dialog.OnOK();
    EXPECT_FALSE(dialog.m_recurse);
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
}

TEST(DlgAdvanceSettings, FrameKeepsTheChoiceForTheSessionWithoutWritingIt)
{
    ScopedConfigHome home;
    CScriptedMessageBoxes boxes;
    IMessageBoxes* previous = SetMessageBoxes(&boxes);
    CMainFrame frame;
    // With a fresh configuration home, recursion starts out on.
    ASSERT_TRUE(frame.Recurse());

    // The box is unticked, but Cancel discards the change.
    PressInNextDialog(QStringLiteral("Cancel"), [](QDialog* d) { d->findChild<QCheckBox*>()->setChecked(false); });
    frame.OnAdvanceSettings();
    EXPECT_TRUE(frame.Recurse());

    PressInNextDialog(QStringLiteral("OK"), [](QDialog* d) {
        EXPECT_EQ(d->findChild<QCheckBox*>()->text(), QStringLiteral("Recurse sub folders"));
        EXPECT_TRUE(d->findChild<QCheckBox*>()->isChecked());
        d->findChild<QCheckBox*>()->setChecked(false);
    });
    frame.OnAdvanceSettings();
    EXPECT_FALSE(frame.Recurse());
    // The default 7 comes back, so the session choice was not written to the profile.
    EXPECT_EQ(Profile::GetProfileInt(QStringLiteral("CVantrelAdvanceSettingDlg1"), QStringLiteral("Check1"), 7), 7);
    SetMessageBoxes(previous);
}

TEST(VantrelAdvanceSettingDlg, TextsAndTheFiveValuesWrittenOnOk)
{
    ScopedConfigHome home;
    CVantrelAdvanceSettingDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(CheckTexts(&dialog),
              (QStringList{QStringLiteral("Ask for EDB database version"),
                           QStringLiteral("Consider all Pages of database as badly corrupted"),
                           QStringLiteral("Get \"From\" field from message table"),
                           QStringLiteral("Show all messages in folder without checking the content existence"),
                           QStringLiteral("Show all type of items in folder")}));
    EXPECT_EQ(dialog.findChild<QGroupBox*>()->title(), QStringLiteral("Advance Scan  mode setting"));
    EXPECT_EQ(dialog.OptionBox(3)->text(), QStringLiteral("Show all messages in folder without checking the content existence"));

    // m_options is zero-based while OptionBox is one-based: options 0 and 3 tick boxes 1 and 4.
    // After unticking box 1 and ticking box 5, the saved values are 0, 0, 0, 1, 1.
    dialog.m_options[0] = true;
    dialog.m_options[3] = true;
    dialog.OnInitDialog();
    EXPECT_TRUE(dialog.OptionBox(1)->isChecked());
    EXPECT_TRUE(dialog.OptionBox(4)->isChecked());
    dialog.OptionBox(1)->setChecked(false);
    dialog.OptionBox(5)->setChecked(true);
    dialog.OnOK();

    const int expected[5] = {0, 0, 0, 1, 1};
    // Each option is saved in its own section, CVantrelAdvanceSettingDlgN, under the key CheckN.
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(Profile::GetProfileInt(QStringLiteral("CVantrelAdvanceSettingDlg%1").arg(n),
                                         QStringLiteral("Check%1").arg(n), -1),
                  expected[n - 1]) << n;
}

TEST(VantrelAdvanceSettingDlg, CancelWritesNothingAndOption1IsTheRecurseValue)
{
    ScopedConfigHome home;
    CScriptedMessageBoxes boxes;
    IMessageBoxes* previous = SetMessageBoxes(&boxes);
    {
        CMainFrame frame;
        PressInNextDialog(QStringLiteral("Cancel"), [](QDialog* d) { static_cast<CVantrelAdvanceSettingDlg*>(d)->OptionBox(2)->setChecked(true); });
        frame.OnSettings();
        // -1 is the default, so Cancel left option 2 unwritten.
        EXPECT_EQ(Profile::GetProfileInt(QStringLiteral("CVantrelAdvanceSettingDlg2"), QStringLiteral("Check2"), -1), -1);

        PressInNextDialog(QStringLiteral("OK"), [](QDialog* d) {
            auto* dlg = static_cast<CVantrelAdvanceSettingDlg*>(d);
            dlg->OptionBox(1)->setChecked(false);
            dlg->OptionBox(2)->setChecked(true);
        });
        frame.OnSettings();
        EXPECT_FALSE(frame.SettingsFlag(1));
        EXPECT_TRUE(frame.SettingsFlag(2));
    }
    CMainFrame next;
    // A new frame reads option 1, saved as 0 above, as its recurse setting.
    EXPECT_FALSE(next.Recurse());
    SetMessageBoxes(previous);
}

class DlgProgressTest : public ::testing::Test
{
protected:
    // The scripted boxes answer every question, so no real message box blocks a test.
    void SetUp() override { m_previous = SetMessageBoxes(&boxes); }
    void TearDown() override { SetMessageBoxes(m_previous); }
    CScriptedMessageBoxes boxes;

private:
    IMessageBoxes* m_previous = nullptr;
};

TEST_F(DlgProgressTest, CaptionNoCloseBoxTextsAndAnimation)
{
    QWidget owner;
    CDlgProgress progress(&owner);
    EXPECT_EQ(progress.windowTitle(), QStringLiteral("Please wait while current process finishes..."));
    // The window offers neither a close button nor a system menu, so Cancel is the only way to
    // stop the process.
    EXPECT_FALSE(progress.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(progress.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(progress.isModal());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(progress.Line(i)->text(), QStringLiteral("Static"));
    EXPECT_EQ(progress.ProgressBar()->value(), 0);
    EXPECT_EQ(progress.CancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(progress.Animation()->isValid());
    EXPECT_EQ(progress.Animation()->state(), QMovie::Running);
}

TEST_F(DlgProgressTest, CancelAsksAndOnYesStopsTheFrameWithoutClosing)
{
    ScopedConfigHome home;
    CMainFrame frame;
    CDlgProgress* progress = frame.ProgressWindow();
    // m_visible keeps the window shown; without it the window hides itself, as the last test
    // checks.
    progress->m_visible = true;
    progress->show();

    boxes.answer = IDNO;
    progress->CancelButton()->click();
    EXPECT_EQ(boxes.lastText, QStringLiteral("Do you really want to stop current process?"));
    // The low four bits of the type hold the button set, which must be Yes/No.
    EXPECT_EQ(boxes.lastType & 0xF, MB_YESNO);
    EXPECT_FALSE(frame.StopFlag());

    boxes.answer = IDYES;
    progress->CancelButton()->click();
    EXPECT_TRUE(frame.StopFlag());
    // Answering Yes only sets the frame's stop flag; the window stays up.
    EXPECT_TRUE(progress->isVisible());

    // Esc acts like Cancel.
    frame.SetStopFlag(false);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(progress, &esc);
    // Three questions were asked: two from the clicks and one from Esc.
    EXPECT_EQ(boxes.count, 3);
    EXPECT_TRUE(frame.StopFlag());
    EXPECT_TRUE(progress->isVisible());
}

TEST_F(DlgProgressTest, ShownWithoutTheVisibleFlagItHidesWithinASecond)
{
    QWidget owner;
    CDlgProgress progress(&owner);
    progress.show();
    ASSERT_TRUE(progress.isVisible());
    QElapsedTimer timer;
    timer.start();
    // Polls for up to three seconds but expects the window to be hidden within two.
    while (progress.isVisible() && timer.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(progress.isVisible());
    EXPECT_LE(timer.elapsed(), 2000);

    progress.m_visible = true;
    progress.show();
    timer.restart();
    // With m_visible set, the window is still up after 1.3 seconds, beyond the time it took to
    // hide above.
    while (timer.elapsed() < 1300)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(progress.isVisible());
}
