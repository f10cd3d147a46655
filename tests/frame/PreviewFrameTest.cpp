// The selection road through the real frame: the card shows the row's fields and the browser the message.
#include "controls/WebBrowser2.h"
#include "frame/FrameMessages.h"
#include "frame/MainFrame.h"
#include "support/Fixtures.h"
#include "support/WebWait.h"
#include "views/AttachmentListCtrl.h"
#include "views/VantrelMailPreviewView.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <functional>

namespace {
using testsupport::PageText;
using testsupport::WaitFor;
}

// The row's header text is set before the selection, and the selection itself carries only the
// message path, so From, Subject and Date below can only have come from that header.
TEST(PreviewFrame, SelectedMessageShownUnderItsCard)
{
    REQUIRE_SHARED_FIXTURES();
    CMainFrame frame;
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // The trailing slash is kept, and the copy checked at the end must start with this path, so
    // the frame's copy lands in this test's own temporary folder.
    frame.State().tempFolder = temp.path() + QLatin1Char('/');
    frame.resize(1200, 900);
    frame.show();
    CVantrelMailPreviewView* preview = frame.MailPreviewView();
    ASSERT_NE(preview, nullptr);
    CWebBrowser2* browser = preview->GetPreviewPane()->Browser();

    const QString path = testsupport::FixturesDir() + QStringLiteral("/eml/attachment_emails/attachment_pdf.eml");
    frame.ShowItemHeader(QStringLiteral("Sender\tName"), QStringLiteral("With a PDF"), 0, QStringLiteral("row date"));
    int loads = 0;
    // Connected before the event is sent, so a load that finishes while sendEvent is still running
    // is counted too.
    QObject::connect(browser->View(), &QWebEngineView::loadFinished, [&] { ++loads; });
    CFrameMessage message(WM_LIST_ITEM_SELECTED, 0, path);
    // sendEvent delivers at once, so message.result already holds the frame's answer when it
    // returns.
    QCoreApplication::sendEvent(&frame, &message);
    EXPECT_EQ(message.result, 1);
    ASSERT_TRUE(WaitFor([&] { return !frame.PreviewPending(); }, 20000));

    // The tab in the sender text is shown as given, so the row's text is taken unchanged.
    EXPECT_EQ(preview->From(), QStringLiteral("Sender\tName"));
    EXPECT_EQ(preview->Subject(), QStringLiteral("With a PDF"));
    EXPECT_EQ(preview->Date(), QStringLiteral("row date"));
    // To is not in the row header; it is read from the message file itself.
    EXPECT_EQ(preview->To(), QStringLiteral("xxxx@xxxx.com, xxxx@xxxx.com"));
    ASSERT_EQ(preview->AttachmentList()->count(), 1);
    EXPECT_EQ(preview->AttachmentList()->item(0)->text(), QStringLiteral("broken.pdf"));
    EXPECT_FALSE(preview->FullPaneLayout());
    // The browser is sent to the original path, not to the private copy.
    EXPECT_EQ(preview->GetPreviewPane()->NavigatedPath(), path);
    EXPECT_EQ(frame.SelectedDateText(), QStringLiteral("row date"));
    // Both conditions are needed: a finished load alone could be followed by another, and an idle
    // browser alone could mean that nothing has started yet.
    ASSERT_TRUE(WaitFor([&] { return loads > 0 && !browser->Busy(); }, 20000));
    EXPECT_TRUE(PageText(browser).contains(QStringLiteral("Just attaching another PDF"))) << PageText(browser).toStdString();

    // The copy the frame keeps is private to the user and named in registry form.
    const QString copy = frame.LastPreviewCopy();
    EXPECT_TRUE(copy.endsWith(QStringLiteral("}.mht"))) << copy.toStdString();
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_TRUE(copy.startsWith(temp.path()));
    EXPECT_EQ(QFile::permissions(copy) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}
