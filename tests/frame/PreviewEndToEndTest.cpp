// A user's road through the real frame: list a fixture folder, pick rows, read them under the card.
#include "controls/WebBrowser2.h"
#include "frame/FrameMessages.h"
#include "frame/MainFrame.h"
#include "platform/MessageBox.h"
#include "support/Fixtures.h"
#include "support/WebWait.h"
#include "views/AttachmentListCtrl.h"
#include "views/DlgOtherItemTypes.h"
#include "views/ListReportCtrl.h"
#include "views/ReportRow.h"
#include "views/VantrelListView.h"
#include "views/VantrelFolderView.h"
#include "views/VantrelMailPreviewView.h"
#include "views/VantrelOtherItemView.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <functional>

namespace {
using testsupport::PageText;
using testsupport::WaitFor;

// Returns the index of the first row whose message-id cell, a full path, ends in the given file
// name, or -1 if no row does; callers assert the index is not negative.
int RowOf(CListReportCtrl* report, const QString& fileName)
{
    for (int i = 0; i < report->GetRowCount(); ++i) {
        // Only the file name part is compared, so the fixture folder's location does not matter.
        if (QFileInfo(report->GetRow(i)->Cell(kColMessageId).text).fileName() == fileName)
            return i;
    }
    return -1;
}
}

TEST(PreviewEndToEnd, ListAFolderSelectRowsAndReadThem)
{
    REQUIRE_SHARED_FIXTURES();
    CScriptedMessageBoxes boxes { IDYES };
    // The scripted boxes answer IDYES to any box the frame raises, and the handler they replace is
    // restored only after the frame's scope has closed.
    IMessageBoxes* previous = SetMessageBoxes(&boxes);
    {
        CMainFrame frame;
        frame.State().recurse = false;
        QTemporaryDir temp; // a temporary folder of this test's own, shared with no other run
        ASSERT_TRUE(temp.isValid());
        frame.State().tempFolder = temp.path() + QLatin1Char('/');
        frame.resize(1400, 1000);
        frame.show();
        CVantrelMailPreviewView* preview = frame.MailPreviewView();
        CWebBrowser2* browser = preview->GetPreviewPane()->Browser();
        const QString folder = testsupport::FixturesDir() + QStringLiteral("/eml/attachment_emails");

        CFrameMessage listing(WM_FOLDER_SELECTED, folder);
        // sendEvent delivers the message synchronously, and the row count is checked straight
        // after it, so the test relies on the listing being finished when the call returns.
        QCoreApplication::sendEvent(&frame, &listing);
        CListReportCtrl* report = frame.ListView()->ReportCtrl();
        ASSERT_GT(report->GetRowCount(), 3);
        // A listing empties the card and hides the browser behind an empty text.
        EXPECT_TRUE(preview->From().isEmpty());
        EXPECT_TRUE(preview->Date().isEmpty());
        EXPECT_EQ(preview->ItemKind(), -1);
        EXPECT_FALSE(browser->isVisible());

        const int pdfRow = RowOf(report, QStringLiteral("attachment_pdf.eml"));
        const int otherRow = RowOf(report, QStringLiteral("attachment_only_email.eml"));
        ASSERT_GE(pdfRow, 0);
        ASSERT_GE(otherRow, 0);
        report->SetCurrentRow(otherRow);
        // This third, distinct selection lands on row 0, or on the last row if row 0 is one of the
        // two rows above. For example, with pdfRow 0 it picks the last row, so the PDF row is
        // always the third message selected.
        report->SetCurrentRow(0 == otherRow || 0 == pdfRow ? report->GetRowCount() - 1 : 0);

        int loads = 0;
        // Counts every finished load, so a value above zero only shows that some page finished,
        // not which page.
        QObject::connect(browser->View(), &QWebEngineView::loadFinished, [&] { ++loads; });
        report->SetCurrentRow(pdfRow);
        // Waits for the card to fill, up to 20000 ms, before its fields are compared with the
        // selected row's cells.
        ASSERT_TRUE(WaitFor([&] { return !frame.PreviewPending(); }, 20000));
        const CReportRow* row = report->GetRow(pdfRow);
        EXPECT_EQ(preview->From(), row->Cell(kColFrom).text);
        EXPECT_EQ(preview->Subject(), row->Cell(kColSubject).text);
        EXPECT_TRUE(preview->Subject().contains(QStringLiteral("Another PDF")));
        EXPECT_EQ(preview->Date(), row->Cell(kColDate).text);
        EXPECT_FALSE(preview->Date().isEmpty());
        EXPECT_EQ(preview->To(), QStringLiteral("xxxx@xxxx.com, xxxx@xxxx.com"));
        ASSERT_EQ(preview->AttachmentList()->count(), 1);
        EXPECT_EQ(preview->AttachmentList()->item(0)->text(), QStringLiteral("broken.pdf"));
        // The PDF message has exactly one attachment, so the card is expected to use the
        // attachments layout rather than the full pane.
        EXPECT_TRUE(preview->AttachmentsLayout());
        EXPECT_FALSE(preview->FullPaneLayout());
        EXPECT_EQ(preview->GetPreviewPane()->NavigatedPath(), folder + QStringLiteral("/attachment_pdf.eml"));
        EXPECT_TRUE(browser->isVisible());
        // The page text is read only once a load has finished and the browser is idle, so text
        // left over from an earlier page is not mistaken for this one.
        ASSERT_TRUE(WaitFor([&] { return loads > 0 && !browser->Busy(); }, 20000));
        EXPECT_TRUE(PageText(browser).contains(QStringLiteral("Just attaching another PDF")));

        // Three selections leave one private copy, of the last message; the same row again makes none.
        const QString copy = frame.LastPreviewCopy();
        const QDir copies(QFileInfo(copy).absolutePath());
        // Exactly one .mht file beside the last copy shows that the copies made for the earlier
        // selections were removed.
        EXPECT_EQ(copies.entryList({ QStringLiteral("*.mht") }, QDir::Files).size(), 1);
        EXPECT_TRUE(QFile::exists(copy));
        report->SetCurrentRow(pdfRow);
        // Reselecting the current row and sending the change again must start no new preview and
        // keep the same copy path.
        frame.ListView()->OnItemChanged();
        EXPECT_FALSE(frame.PreviewPending());
        EXPECT_EQ(frame.LastPreviewCopy(), copy);

        // The collapsed other-items panel works on the folder pane's tree and keeps its pane collapsed.
        CDlgOtherItemTypes* panel = frame.OtherItemView()->Panel();
        EXPECT_EQ(panel->FolderTree(), frame.FolderView()->ShellTree());
        panel->Button(CDlgOtherItemTypes::IDC_CALENDAR)->click();
        // isVisibleTo is used because the other-items pane has zero height, so plain isVisible
        // would report false even when the text is shown.
        EXPECT_TRUE(panel->NoItemText()->isVisibleTo(panel));
        EXPECT_EQ(frame.OtherItemView()->height(), 0);
    }
    SetMessageBoxes(previous);
}
