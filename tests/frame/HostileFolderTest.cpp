// A folder of hostile files through the real frame: every file listed in walk order and opened by its
// real bytes, the reading away from the window's thread, and each file previewed without holding it.
#include "controls/WebBrowser2.h"
#include "frame/FrameMessages.h"
#include "frame/ListingCells.h"
#include "frame/MainFrame.h"
#include "frame/MessageRowReader.h"
#include "frame/PreviewSelection.h"
#include "platform/FileNames.h"
#include "platform/MessageBox.h"
#include "support/HostileFolder.h"
#include "support/WebWait.h"
#include "views/AttachmentListCtrl.h"
#include "views/ListReportCtrl.h"
#include "views/VantrelListView.h"
#include "views/VantrelMailPreviewView.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEngineView>
#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using testsupport::HostileEntry;
using testsupport::PageText;
using testsupport::WaitFor;

class HostileFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(temp.isValid());
        testsupport::HostileSizes sizes;
        sizes.largeBytes = qint64(96) * 1024 * 1024;
        entries = testsupport::MakeHostileFolder(dir.path(), sizes);
        ASSERT_FALSE(entries.isEmpty());
        previous = SetMessageBoxes(&boxes);
        frame = std::make_unique<CMainFrame>();
        frame->State().tempFolder = temp.path() + QLatin1Char('/');
        frame->resize(1200, 900);
        frame->show();
    }
    void TearDown() override
    {
        frame.reset();
        SetMessageBoxes(previous);
    }
    QString PathOf(const HostileEntry& e) const { return dir.path() + QLatin1Char('/') + DecodeFileName(e.relative); }
    CListReportCtrl* Report() const { return frame->ListView()->ReportCtrl(); }
    int RowOf(const char* relative) const
    {
        const QString path = dir.path() + QLatin1Char('/') + DecodeFileName(relative);
        for (int i = 0; i < Report()->GetRowCount(); ++i)
            if (Report()->GetRow(i)->Cell(kColMessageId).text == path)
                return i;
        return -1;
    }
    void List()
    {
        CFrameMessage message(WM_FOLDER_SELECTED, dir.path());
        QCoreApplication::sendEvent(frame.get(), &message);
    }

    testsupport::ByteNamedTempDir dir;
    QTemporaryDir temp;
    QList<HostileEntry> entries;
    CScriptedMessageBoxes boxes{IDYES};
    IMessageBoxes* previous = nullptr;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(HostileFolder, EveryFileIsListedInWalkOrderAndReadAwayFromTheWindow)
{
    QThread* window = QThread::currentThread();
    std::atomic<int> onWindowThread{0};
    std::atomic<bool> answered{false};
    frame->SetRowReader([&](const QString& path) {
        if (QThread::currentThread() == window)
            ++onWindowThread;
        if (path.endsWith(QStringLiteral("/many-parts.eml"))) {
            // The window must take a posted event while this file is still being read.
            QMetaObject::invokeMethod(frame.get(), [&] { answered = true; }, Qt::QueuedConnection);
            for (int i = 0; i < 3000 && !answered; ++i)
                QThread::msleep(10);
        }
        return ReadMessageRowFields(path);
    });
    frame->State().recurse = true;
    List();

    EXPECT_EQ(onWindowThread, 0);
    EXPECT_TRUE(answered) << "the window answered nothing while a file was read";
    QStringList expected;
    for (const HostileEntry& e : entries)
        if (e.listed)
            expected << PathOf(e);
    QStringList listed;
    for (int i = 0; i < Report()->GetRowCount(); ++i)
        listed << Report()->GetRow(i)->Cell(kColMessageId).text;
    ASSERT_EQ(listed, expected);
    // Each row opens the file it names, and the user reads the names with replacement characters.
    for (const QString& path : listed)
        EXPECT_EQ(::access(EncodeFileName(path).constData(), R_OK), 0) << DisplayFileName(path).toStdString();
    const CReportRow* inner = Report()->GetRow(RowOf("dir-\xe9\xff/inner.eml"));
    EXPECT_TRUE(inner->Cell(kColFolder).text.endsWith(QStringLiteral("/dir-\ufffd\ufffd")))
        << inner->Cell(kColFolder).text.toStdString();
    EXPECT_EQ(Report()->GetRow(RowOf("latin1-\xe9t\xe9.eml"))->Cell(kColSubject).text,
              QStringLiteral("A name that is no UTF-8"));

    // Values kept for showing are cut, and the tip of the long one stays small.
    const CReportRow* longRow = Report()->GetRow(RowOf("long-subject.eml"));
    EXPECT_EQ(longRow->Cell(kColSubject).text.size(), kMaxShownHeaderChars);
    EXPECT_TRUE(longRow->Cell(kColSubject).text.endsWith(QChar(0x2026)));
    const QString tip =
        Report()->Model()->index(RowOf("long-subject.eml"), kColSubject).data(Qt::ToolTipRole).toString();
    EXPECT_LE(tip.size(), 12 * 101 + 1);
    EXPECT_GE(tip.count(QLatin1Char('\n')), 5);
    // Parts past the limit are not walked, but a named one before it still marks the row.
    EXPECT_EQ(Report()->GetRow(RowOf("many-parts.eml"))->Cell(kColAttachment).image, kImageAttachment);
    EXPECT_EQ(Report()->GetRow(RowOf("large.eml"))->Cell(kColAttachment).image, kImageAttachment);
    const CReportRow* binary = Report()->GetRow(RowOf("binary.eml"));
    EXPECT_TRUE(binary->Cell(kColFrom).text.isEmpty());
}

TEST_F(HostileFolder, EachFileIsPreviewedAwayFromTheWindow)
{
    frame->State().recurse = false;
    List();
    CVantrelMailPreviewView* preview = frame->MailPreviewView();
    CWebBrowser2* browser = preview->GetPreviewPane()->Browser();
    struct Case {
        const char* file;
        const char* to;
        qsizetype names;
        const char* shown;   ///< text the page shows, or null for an empty page
    };
    const Case cases[] = {
        {"long-subject.eml", "Reader <reader@example.com>", 0, "Short body."},
        {"many-parts.eml", "Reader <reader@example.com>", -1, "The first part is the body."},
        // Its one attachment, and no note: only the closing line follows what was read.
        {"large.eml", "Reader <reader@example.com>", 1, "The body of a large message."},
        {"bad-\xff\xfe\x80.eml", "Reader <reader@example.com>", 0, "Found by its real bytes."},
        {"binary.eml", "", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const int row = RowOf(c.file);
        ASSERT_GE(row, 0);
        int loads = 0;
        const auto connection = QObject::connect(browser->View(), &QWebEngineView::loadFinished, [&] { ++loads; });
        Report()->SetCurrentRow(row);
        // The handler has returned before the file is read: the reading is another thread's.
        EXPECT_TRUE(frame->PreviewPending());
        ASSERT_TRUE(WaitFor([&] { return !frame->PreviewPending(); }, 60000));
        EXPECT_EQ(preview->To(), QString::fromUtf8(c.to));
        const QStringList names = [&] {
            QStringList n;
            for (int i = 0; i < preview->AttachmentList()->count(); ++i)
                n << preview->AttachmentList()->item(i)->text();
            return n;
        }();
        if (c.names >= 0) {
            EXPECT_EQ(names.size(), c.names);
        } else {
            // Shown newest first: the note that more were left out comes first.
            EXPECT_LE(names.size(), kMaxShownAttachmentNames + 1);
            EXPECT_GT(names.size(), 100);
            EXPECT_EQ(names.first(), QString::fromUtf16(kMoreAttachmentsNote));
        }
        ASSERT_TRUE(WaitFor([&] { return loads > 0 && !browser->Busy(); }, 60000));
        const QString text = PageText(browser, 20000);
        if (c.shown)
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.shown))) << text.left(200).toStdString();
        else
            EXPECT_TRUE(text.trimmed().isEmpty()) << text.left(200).toStdString();
        QObject::disconnect(connection);
    }
}

} // namespace
