// Rows selected while a long listing runs: the body under the card is the selected message's, or an
// empty page while it loads, never the message shown before.
#include "controls/WebBrowser2.h"
#include "frame/FolderRequests.h"
#include "frame/FrameMessages.h"
#include "frame/MainFrame.h"
#include "platform/MessageBox.h"
#include "support/WebWait.h"
#include "views/DlgMailPreviewPane.h"
#include "views/ListReportCtrl.h"
#include "views/ReportRow.h"
#include "views/VantrelListView.h"
#include "views/VantrelMailPreviewView.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {
using testsupport::PageText;
using testsupport::WaitFor;

QString BodyOf(int i)
{
    return QStringLiteral("Body of message #%1.").arg(i);
}

void WriteMessage(const QString& path, const QDateTime& date, const QString& body,
                  const char* type = "text/plain")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("From: a@x\r\nSubject: s\r\nDate: " + date.toString(Qt::RFC2822Date)
             + "\r\nContent-Type: " + type + "\r\n\r\n" + body + "\r\n").toUtf8());
}

// Pixels of the widget as the user sees it: those that are not white, and those of pure red.
struct Pixels {
    int ink = 0;
    int red = 0;
};
Pixels Look(QWidget* widget)
{
    const QImage shot = widget->grab().toImage();
    Pixels p;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c(shot.pixel(x, y));
            p.ink += c != QColor(Qt::white);
            p.red += c == QColor(Qt::red);
        }
    }
    return p;
}

// What one selection saw at the drains of the walk after it.
struct Watch {
    QString path;
    QString body;
    bool emptyAtOnce = false;
    int drains = 0;
    int wrongPage = 0;      ///< drains at which the browser showed a page that was not this one's
    int oldOnScreen = 0;    ///< drains at which the message shown before was on the screen
    bool shownWhileListing = false;
};
}

TEST(PreviewDuringListing, RowsSelectedWhileALargeSortedListingRunsShowTheirOwnMessage)
{
    CScriptedMessageBoxes boxes{IDYES};
    IMessageBoxes* previous = SetMessageBoxes(&boxes);
    {
        QTemporaryDir temp;
        QTemporaryDir before;
        QTemporaryDir many;
        ASSERT_TRUE(temp.isValid() && before.isValid() && many.isValid());
        const QString old = before.filePath(QStringLiteral("old.eml"));
        // Red, so that any sight of it on the screen is told apart.
        WriteMessage(old, QDateTime::currentDateTimeUtc(),
                     QStringLiteral("<div style=\"background:#ff0000;height:300px\">The message shown before.</div>"),
                     "text/html");
        const QDateTime base(QDate(2022, 3, 1), QTime(9, 0), Qt::UTC);
        constexpr int kFiles = 20000;
        QHash<QString, QString> bodies;
        for (int i = 0; i < kFiles; ++i) {
            const QString path = many.filePath(QStringLiteral("m%1.eml").arg(i, 5, 10, QLatin1Char('0')));
            WriteMessage(path, base.addSecs(qint64(i) * 7919 % 20011 * 60), BodyOf(i));
            bodies.insert(path, BodyOf(i));
        }

        CMainFrame frame;
        frame.State().recurse = false;
        frame.State().tempFolder = temp.path() + QLatin1Char('/');
        frame.resize(1200, 900);
        frame.show();
        CDlgMailPreviewPane* pane = frame.MailPreviewView()->GetPreviewPane();
        CWebBrowser2* browser = pane->Browser();
        CListReportCtrl* report = frame.ListView()->ReportCtrl();
        // Newest first by Date: every batch of rows joins the list in order.
        report->OnHeaderClicked(kColDate);
        report->OnHeaderClicked(kColDate);

        // A message of another folder is shown first.
        frame.ShowItemHeader(QStringLiteral("a@x"), QStringLiteral("old"), 0, QString());
        CFrameMessage selectOld(WM_LIST_ITEM_SELECTED, 0, old);
        QCoreApplication::sendEvent(&frame, &selectOld);
        ASSERT_TRUE(WaitFor([&] { return !frame.PreviewPending() && !browser->Busy(); }, 20000));
        ASSERT_TRUE(PageText(browser).contains(QStringLiteral("The message shown before.")));
        ASSERT_TRUE(WaitFor([&] { return Look(browser).red > 1000; }, 5000)) << "the old page is on the screen";

        Watch watches[2];
        int current = -1;
        const auto select = [&](int row) {
            Watch& w = watches[++current];
            w.path = report->GetRow(row)->Cell(kColMessageId).text;
            w.body = bodies.value(w.path);
            report->SetCurrentRow(row);
            EXPECT_EQ(pane->NavigatedPath(), w.path);
            w.emptyAtOnce = browser->Covered() && Look(browser).ink == 0;
        };
        std::function<void()> probe = [&] {
            if (!CFolderRequests::IsListing())
                return;
            if (current < 0 && report->GetRowCount() > 1000) {
                select(report->GetRowCount() / 2);
            } else if (current >= 0) {
                Watch& w = watches[current];
                ++w.drains;
                const bool own = !browser->Busy() && pane->NavigatedPath() == w.path;
                if (!browser->Covered() && !own)
                    ++w.wrongPage;
                if (Look(browser).red > 0)
                    ++w.oldOnScreen;
                if (own && !browser->Covered()) {
                    w.shownWhileListing = true;
                    // The next selection replaces a page that is shown, also while the walk runs.
                    if (current == 0)
                        select(3);
                }
            }
            QMetaObject::invokeMethod(&frame, probe, Qt::QueuedConnection);
        };
        QMetaObject::invokeMethod(&frame, probe, Qt::QueuedConnection);
        CFrameMessage listing(WM_FOLDER_SELECTED, many.path());
        QCoreApplication::sendEvent(&frame, &listing);
        ASSERT_EQ(report->GetRowCount(), kFiles);

        for (const Watch& w : watches) {
            SCOPED_TRACE(w.path.toStdString());
            ASSERT_FALSE(w.path.isEmpty()) << "no selection during the listing";
            EXPECT_TRUE(w.emptyAtOnce) << "an empty page covers the one shown before at once";
            EXPECT_EQ(w.wrongPage, 0) << "of " << w.drains << " drains";
            EXPECT_EQ(w.oldOnScreen, 0) << "of " << w.drains << " drains";
        }
        EXPECT_TRUE(watches[0].shownWhileListing) << "the selected message shows while the listing runs";
        ASSERT_TRUE(WaitFor([&] { return !browser->Busy() && !browser->Covered(); }, 20000));
        const QString text = PageText(browser);
        EXPECT_TRUE(text.contains(watches[1].body)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("The message shown before.")));
        EXPECT_EQ(pane->NavigatedPath(), watches[1].path);
        ASSERT_NE(report->GetCurrentRow(), nullptr);
        EXPECT_EQ(report->GetCurrentRow()->Cell(kColMessageId).text, watches[1].path);
        EXPECT_EQ(frame.MailPreviewView()->Date(), report->GetCurrentRow()->Cell(kColDate).text);
    }
    SetMessageBoxes(previous);
}
