/*
 * Drives the mail preview view at 800 by 600 through its states and checks the result as geometry,
 * visibility and painted pixels. At start the pane fills the view inside a 14-pixel margin and
 * shows the start page in the browser. Header, date, recipients and attachments then bring up a
 * card above the pane, and a full-pane page hides it again. Other tests check that the preview
 * pane host swallows some keys and clicks sent to its children, that attachments cannot be opened,
 * and that RTF files and item text reach the text controls.
 */
#include "controls/WebBrowser2.h"
#include "views/AttachmentListCtrl.h"
#include "views/DlgMailPreviewPane.h"
#include "views/VantrelMailPreviewView.h"

#include "platform/Folders.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {
// Reads the rows top to bottom, so a comparison checks both the names and their order.
QStringList Names(const CAttachmentListCtrl* list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

// A child of the host that counts what reaches it.
class Recorder : public QWidget
{
public:
    using QWidget::QWidget;
    // Event types in arrival order, holding only the four kinds tested in event().
    QList<QEvent::Type> seen;

protected:
    bool event(QEvent* e) override
    {
        // Only the kinds the host may hold back are recorded; paint, show and similar events would
        // make the list depend on timing.
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress
            || e->type() == QEvent::MouseButtonDblClick || e->type() == QEvent::ContextMenu)
            seen << e->type();
        // Passing every event on keeps the widget's usual handling, so recording changes nothing
        // else.
        return QWidget::event(e);
    }
};
}

TEST(VantrelMailPreviewView, StartsWithTheStartPageOverTheWholePane)
{
    CVantrelMailPreviewView view;
    view.resize(800, 600);
    view.show();
    CDlgMailPreviewPane* pane = view.GetPreviewPane();
    EXPECT_TRUE(view.FullPaneLayout());
    // The margin is 14 on every side: 800 - 2 * 14 = 772 wide, 600 - 2 * 14 = 572 high.
    EXPECT_EQ(pane->geometry(), QRect(14, 14, 772, 572));
    // The folder string is joined to the file name with no separator added here.
    EXPECT_EQ(pane->NavigatedPath(), GetModuleFolder() + QStringLiteral("SelFolder.mht"));
    EXPECT_TRUE(pane->Browser()->isVisible());
    EXPECT_FALSE(pane->RichEdit()->isVisible());
    // With the whole pane in use, the attachment row takes no area at all.
    EXPECT_TRUE(view.AttachmentList()->geometry().isEmpty());
    // Before any message, the card's fields hold their caption words.
    EXPECT_EQ(view.From(), QStringLiteral("From"));
    EXPECT_EQ(view.Date(), QStringLiteral("Date"));
    EXPECT_EQ(view.To(), QStringLiteral("To"));
}

TEST(VantrelMailPreviewView, ShowsAMessageUnderItsCard)
{
    CVantrelMailPreviewView view;
    view.resize(800, 600);
    view.show();
    // What a listing does first: empty card, empty text area over the whole pane.
    view.SetTo(QString());
    view.SetDate(QString());
    view.SetHeader(QString(), QString(), -1);
    // Empty text still counts as text: the rich edit replaces the browser while the layout stays
    // full-pane.
    view.GetPreviewPane()->ShowMessageText(QString());
    EXPECT_TRUE(view.FullPaneLayout());
    EXPECT_FALSE(view.GetPreviewPane()->Browser()->isVisible());
    EXPECT_TRUE(view.GetPreviewPane()->RichEdit()->isVisible());

    view.SetHeader(QStringLiteral("Ann <ann@example.org>"), QStringLiteral("Plans"), 0);
    view.SetDate(QStringLiteral("Mon 01 Jan"));
    view.SetTo(QStringLiteral("bob@example.org"));
    view.SetAttachments({ QStringLiteral("a.pdf"), QStringLiteral("b.doc"), QStringLiteral("readme") });
    view.NavigateTo(QStringLiteral("/Mail/Inbox/Plans.EML"));
    EXPECT_FALSE(view.FullPaneLayout());
    EXPECT_TRUE(view.AttachmentsLayout());
    EXPECT_EQ(Names(view.AttachmentList()), (QStringList { "readme.msg", "b.doc", "a.pdf" }));
    // The row ends at the right margin, 114 + 672 = 786, and spans y 75 to 110.
    EXPECT_EQ(view.AttachmentList()->geometry(), QRect(114, 75, 672, 35));
    // The pane starts below the row and its separator and still ends at the bottom margin: 131 +
    // 455 = 586.
    EXPECT_EQ(view.GetPreviewPane()->geometry(), QRect(14, 131, 772, 455));
    // The real path, not a lower-cased one: only it names the file here.
    EXPECT_EQ(view.GetPreviewPane()->NavigatedPath(), QStringLiteral("/Mail/Inbox/Plans.EML"));
    EXPECT_TRUE(view.GetPreviewPane()->Browser()->isVisible());

    // The card as painted: grey frame, white card, separator under the attachment row.
    QImage shot = view.grab().toImage();
    // x 3 lies in the outer frame; x 7 is a black pixel just inside it.
    EXPECT_EQ(QColor(shot.pixel(3, 300)), QColor(133, 133, 133));
    EXPECT_EQ(QColor(shot.pixel(7, 300)), QColor(Qt::black));
    // y 115 lies between the row's bottom at 110 and the pane's top at 131.
    EXPECT_EQ(QColor(shot.pixel(400, 115)), QColor(192, 192, 192));
    EXPECT_EQ(QColor(shot.pixel(400, 95)), QColor(Qt::white));

    // The next message has no attachments: no row, the browser moves up to y 130.
    view.SetHeader(QStringLiteral("Cy"), QStringLiteral("Visit"), 8);
    view.SetAttachments({});
    view.NavigateTo(QStringLiteral("/Mail/x.eml"));
    EXPECT_FALSE(view.AttachmentsLayout());
    EXPECT_EQ(view.AttachmentList()->count(), 0);
    EXPECT_TRUE(view.AttachmentList()->geometry().isEmpty());
    // The browser takes the right part, 407 + 379 = 786, and starts at y 130, 130 + 456 = 586.
    EXPECT_EQ(view.GetPreviewPane()->geometry(), QRect(407, 130, 379, 456));
    // The text pane fills the left part up to the browser's edge, 14 + 393 = 407, from y 110 down
    // to 586.
    EXPECT_EQ(view.TextPane()->geometry(), QRect(14, 110, 393, 476));
    shot = view.grab().toImage();
    // For this message the frame is painted blue-violet instead of grey.
    EXPECT_EQ(QColor(shot.pixel(3, 300)), QColor(80, 80, 255));
    // y 95 lay inside the attachment row's rectangle before; with no row, the same point is grey
    // 192.
    EXPECT_EQ(QColor(shot.pixel(400, 95)), QColor(192, 192, 192));

    // A full-pane page hides the card again, whatever its case.
    view.NavigateTo(QStringLiteral("/opt/Tabrix/Completed.HTML"));
    EXPECT_TRUE(view.FullPaneLayout());
    // The geometry is that of the start page again.
    EXPECT_EQ(view.GetPreviewPane()->geometry(), QRect(14, 14, 772, 572));
}

// A subject of tall letters and stacked accents stays on its own line: nothing of it is painted
// where the From and To lines are.
TEST(VantrelMailPreviewView, TallSubjectNeverReachesTheLinesBelow)
{
    CVantrelMailPreviewView view;
    view.resize(800, 600);
    view.show();
    QString subject = QStringLiteral("\u65e5\u672c\u8a9e \U0001F600 ");
    // Thirty repeats make the subject wider than the line as well as tall.
    for (int i = 0; i < 30; ++i)
        subject += QStringLiteral("Z\u0321\u0327\u0316\u0317\u0318\u0319\u031c\u031d\u031e\u031f\u0320\u0324\u0325");
    view.SetHeader(QString(), subject, 0);
    view.SetDate(QString());
    view.SetTo(QString());
    view.SetAttachments({});
    view.NavigateTo(QStringLiteral("/Mail/x.eml"));
    const QImage shot = view.grab().toImage();
    int inked = 0;
    // Rows 21 to 40 inside the card's side margins form the subject line; more than 100 non-white
    // pixels there prove it was drawn at all.
    for (int y = 21; y < 41; ++y)
        for (int x = 21; x < 779; ++x)
            inked += QColor(shot.pixel(x, y)) != QColor(Qt::white);
    EXPECT_GT(inked, 100) << "the subject is drawn on its line";
    // The only ink allowed in rows 41 to 94 is inside this rectangle, which is left out of the
    // white check.
    const QRect toLabel(21, 60, 30, 16);
    for (int y = 41; y < 95; ++y)
        for (int x = 21; x < 779; ++x)
            if (!toLabel.contains(x, y))
                ASSERT_EQ(QColor(shot.pixel(x, y)), QColor(Qt::white)) << x << "," << y;
}

TEST(VantrelMailPreviewView, HostKeepsKeysAndClicksFromItsControls)
{
    // The pane is tested alone, without the view around it.
    CDlgMailPreviewPane pane;
    pane.resize(300, 200);
    // A descendant of the pane's browser, so events sent to it stand for events aimed at the
    // browser's content.
    auto* inside = new Recorder(pane.Browser());
    pane.show();
    const QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    const QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    // This key press carries the text "a", so it is an ordinary typed character.
    const QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent left(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    // Enter, Backspace, a right press and a left double click; const_cast is needed because
    // sendEvent takes a non-const event.
    for (QEvent* e : std::initializer_list<QEvent*> { const_cast<QKeyEvent*>(&enter),
                                                      const_cast<QKeyEvent*>(&backspace), &right, &twice })
        QApplication::sendEvent(inside, e);
    // None of the four reached the child's event().
    EXPECT_TRUE(inside->seen.isEmpty());
    QApplication::sendEvent(inside, const_cast<QKeyEvent*>(&letter));
    QApplication::sendEvent(inside, &left);
    // The typed letter and the single left press pass, in that order.
    EXPECT_EQ(inside->seen, (QList<QEvent::Type> { QEvent::KeyPress, QEvent::MouseButtonPress }));

    // Windows outside the host are not filtered.
    Recorder outside;
    QApplication::sendEvent(&outside, const_cast<QKeyEvent*>(&enter));
    // The same Enter reaches a widget outside the pane exactly once.
    EXPECT_EQ(outside.seen.size(), 1);
}

TEST(VantrelMailPreviewView, AttachmentsCannotBeOpened)
{
    CAttachmentListCtrl list;
    list.addItem(QStringLiteral("a.pdf"));
    list.resize(200, 40);
    list.show();
    int doubleClicked = 0, activated = 0;
    QObject::connect(&list, &QListWidget::itemDoubleClicked, [&] { ++doubleClicked; });
    QObject::connect(&list, &QAbstractItemView::activated, [&] { ++activated; });
    const QPoint at = list.visualItemRect(list.item(0)).center();
    // A left double click at the centre of the first row, given in viewport and global
    // coordinates.
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, list.viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &twice);
    // Neither item signal fires, so nothing can open the attachment from the list.
    EXPECT_EQ(doubleClicked, 0);
    EXPECT_EQ(activated, 0);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.viewport(), &menu);
    // Accepted means the list took the menu event itself, so it does not pass on to a parent.
    EXPECT_TRUE(menu.isAccepted());
}

TEST(VantrelMailPreviewView, RtfFilesAndTextsShowInTheTextControl)
{
    CVantrelMailPreviewView view;
    view.resize(800, 600);
    view.show();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString rtf = dir.filePath(QStringLiteral("item.rtf"));
    QFile f(rtf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A minimal RTF body: a font table, a bold run and a paragraph break.
    f.write("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Call \\b Ann\\b0\\par back}");
    f.close();
    view.ShowRtfFile(rtf);
    CDlgMailPreviewPane* pane = view.GetPreviewPane();
    // An RTF file uses the card layout and the text control, not the browser.
    EXPECT_FALSE(view.FullPaneLayout());
    EXPECT_FALSE(pane->Browser()->isVisible());
    ASSERT_TRUE(pane->RichEdit()->isVisible());
    // The bold markers leave no text behind, and the paragraph break becomes a newline.
    EXPECT_EQ(pane->RichEdit()->toPlainText(), QStringLiteral("Call Ann\nback"));
    // A file that cannot be read leaves an empty text, not a failure.
    view.ShowRtfFile(dir.filePath(QStringLiteral("missing.rtf")));
    // The unreadable file clears the text shown before it.
    EXPECT_TRUE(pane->RichEdit()->toPlainText().isEmpty());

    view.SetItemText(QStringLiteral("Subject : Call"));
    // Item text goes to the view's own text pane, apart from the preview pane's rich edit.
    EXPECT_EQ(view.TextPane()->toPlainText(), QStringLiteral("Subject : Call"));
}
