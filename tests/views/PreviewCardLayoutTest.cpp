/*
 * Checks the preview card's layout functions without building widgets. KindColour maps an item
 * kind to a colour. RecalcLayout places the host, attachment list and text pane for a given pane
 * size. PlanCard produces the frame strips, card rectangle, separator and positioned texts that
 * are drawn. ElideSingleLine, IsFullPanePage and AttachmentDisplayName are each checked on a few
 * inputs. Every expected value is an exact pixel rectangle or colour, so any change to margins
 * shows up here.
 */
#include "views/PreviewCardLayout.h"
#include "views/PreviewPages.h"

#include <QFont>
#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace previewcard;

TEST(PreviewCardLayout, KindColours)
{
    // Only kinds 6 to 10 get their own colour; 0, 1, 11 and -1 all fall back to the same grey 133.
    const struct { int kind; QColor colour; } cases[] = {
        { 6, QColor(0, 128, 0) },      { 7, QColor(255, 85, 85) },    { 8, QColor(80, 80, 255) },
        { 9, QColor(255, 191, 128) },  { 10, QColor(255, 255, 128) }, { 0, QColor(133, 133, 133) },
        { 1, QColor(133, 133, 133) },  { 11, QColor(133, 133, 133) }, { -1, QColor(133, 133, 133) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(KindColour(c.kind), c.colour) << c.kind;
}

TEST(PreviewCardLayout, ChildrenByLayout)
{
    // Each case gives the inputs to RecalcLayout and the three rectangles it must return.
    const struct {
        bool fullPane; int kind; bool attachments; int cx, cy;
        QRect host, attachmentList, textPane;
    } cases[] = {
        // Start page and other full-pane pages: the host covers the card, nothing else shows.
        { true, 0, true, 800, 600, QRect(14, 14, 772, 572), QRect(), QRect() },
        // Mail without attachments: browser from y 130, text pane without width.
        { false, 0, false, 800, 600, QRect(14, 130, 772, 456), QRect(), QRect(14, 110, 0, 476) },
        // Mail with attachments: browser from y 131, list right of the label.
        { false, 0, true, 800, 600, QRect(14, 131, 772, 455), QRect(114, 75, 672, 35), QRect(14, 131, 0, 455) },
        // Appointment, width 801: text pane 14..407, browser from 407.
        { false, 8, false, 801, 600, QRect(407, 130, 380, 456), QRect(), QRect(14, 110, 393, 476) },
        { false, 11, true, 801, 600, QRect(407, 131, 380, 455), QRect(114, 75, 673, 35), QRect(14, 131, 393, 455) },
        // Sticky note: no text pane, the browser spans the card.
        { false, 10, false, 800, 600, QRect(14, 130, 772, 456), QRect(), QRect(14, 110, 0, 476) },
        // A pane too small for the card gives children no room instead of negative sizes.
        { false, 0, true, 50, 60, QRect(14, 131, 22, 0), QRect(114, 75, 0, 0), QRect(14, 131, 0, 0) },
        // A low one cuts the attachment list above the frame.
        { false, 0, true, 800, 100, QRect(14, 131, 772, 0), QRect(114, 75, 672, 17), QRect(14, 131, 0, 0) },
    };
    for (const auto& c : cases) {
        const ChildLayout l = RecalcLayout(c.fullPane, c.kind, c.attachments, c.cx, c.cy);
        EXPECT_EQ(l.host, c.host) << c.kind << ' ' << c.cx;
        // Empty results and null expectations both become QRect(), so a zero-sized list at any
        // position counts as no list.
        EXPECT_EQ(l.attachments.size().isEmpty() ? QRect() : l.attachments,
                  c.attachmentList.isNull() ? QRect() : c.attachmentList) << c.kind;
        // For full-pane pages only the text pane's emptiness matters, not its position.
        if (c.fullPane) {
            EXPECT_TRUE(l.textPane.isEmpty());
        } else {
            EXPECT_EQ(l.textPane, c.textPane) << c.kind;
        }
        EXPECT_TRUE(l.caption.isEmpty());
        // The attachment row exists only for a non-full-pane page that has attachments.
        EXPECT_EQ(l.attachmentsRow, !c.fullPane && c.attachments);
    }
}

TEST(PreviewCardLayout, CardPlanWithoutAndWithAttachments)
{
    const CardFields fields { QStringLiteral("Subject"), QStringLiteral("Ann"), QString(), QStringLiteral("d") };
    const CardPlan plain = PlanCard(800, 600, 8, false, fields);
    EXPECT_EQ(plain.kindColour, QColor(80, 80, 255));
    // Four 7-pixel frame strips: left, top, right and bottom, which leaves the card at 7..793 by
    // 7..593.
    EXPECT_EQ(plain.strips, (QList<QRect> { QRect(0, 0, 7, 600), QRect(0, 0, 800, 7), QRect(793, 0, 7, 600),
                                            QRect(0, 593, 800, 7) }));
    EXPECT_EQ(plain.card, QRect(7, 7, 786, 586));
    // The separator sits at y 95 without attachments and 20 pixels lower, at y 115, with them.
    EXPECT_EQ(plain.separator, QLine(14, 95, 785, 95));
    QStringList texts;
    for (const CardText& t : plain.texts)
        texts << t.text;
    // An empty To still has its label; no "Attachments:" label without attachments.
    EXPECT_EQ(texts, (QStringList { "Subject", "To:", "", "Ann", "d" }));
    EXPECT_EQ(plain.texts[0].rect.topLeft(), QPoint(21, 21));
    EXPECT_EQ(plain.texts[0].rect.right() + 1, 800 - 21);
    EXPECT_EQ(plain.texts[1].colour, QColor(130, 130, 130));
    EXPECT_EQ(plain.texts[2].rect.topLeft(), QPoint(51, 60));
    // The From text spans x 21 to 21 + 558 = 579, where the date text begins (800 - 221), and the
    // date runs to 779, so the two share the line without overlap.
    EXPECT_EQ(plain.texts[3].rect, QRect(21, 41, 800 - 242, 19));
    EXPECT_EQ(plain.texts[4].rect.left(), 800 - 221);
    EXPECT_EQ(plain.texts[4].rect.right() + 1, 800 - 21);

    const CardPlan withAttachments = PlanCard(800, 600, 0, true, fields);
    EXPECT_EQ(withAttachments.kindColour, QColor(133, 133, 133));
    EXPECT_EQ(withAttachments.separator, QLine(14, 115, 785, 115));
    ASSERT_EQ(withAttachments.texts.size(), 6);
    EXPECT_EQ(withAttachments.texts[1].text, QStringLiteral("Attachments:"));
    EXPECT_EQ(withAttachments.texts[1].rect.topLeft(), QPoint(21, 76));
    EXPECT_EQ(withAttachments.texts[1].font, CardFont::Bold);

    // A card that shows no item has no labels.
    QStringList empty;
    // With kKindNone and empty fields, only four empty texts remain, with no labels.
    for (const CardText& t : PlanCard(800, 600, kKindNone, false, {}).texts)
        empty << t.text;
    EXPECT_EQ(empty, (QStringList { "", "", "", "" }));
}

// Every text keeps to its own line: none overlaps another, and the Subject ends above From.
TEST(PreviewCardLayout, TextsKeepToTheirOwnLines)
{
    const CardFields fields { QStringLiteral("S"), QStringLiteral("F"), QStringLiteral("T"), QStringLiteral("D") };
    for (bool attachments : { false, true }) {
        // The sizes include low views (140 and 70 high), where texts may be squeezed down to empty
        // rects.
        for (QSize size : { QSize(800, 600), QSize(300, 200), QSize(2000, 140), QSize(800, 70) }) {
            const CardPlan plan = PlanCard(size.width(), size.height(), 0, attachments, fields);
            // Nothing of a text reaches the card's outline or its frame, also in a low view.
            const QRect inside = plan.card.adjusted(1, 1, -1, -1);
            for (qsizetype i = 0; i < plan.texts.size(); ++i) {
                EXPECT_TRUE(inside.contains(plan.texts[i].rect) || plan.texts[i].rect.isEmpty()) << i;
                for (qsizetype j = i + 1; j < plan.texts.size(); ++j)
                    EXPECT_FALSE(plan.texts[i].rect.intersects(plan.texts[j].rect))
                        << plan.texts[i].text.toStdString() << " / " << plan.texts[j].text.toStdString();
            }
            // The From line starts at y 41, so the Subject must end by y 40.
            EXPECT_LE(plan.texts[0].rect.bottom(), 40) << "the Subject ends above the From line";
        }
    }
}

TEST(PreviewCardLayout, LongTextsEndWithEllipsisInsideTheirRoom)
{
    const QFontMetrics metrics { QFont() };
    const QString longText = QString(QStringLiteral("A long subject line ")).repeated(40);
    // The elided text must end in U+2026 and still fit within 300 pixels.
    const QString elided = ElideSingleLine(longText, metrics, 300);
    EXPECT_TRUE(elided.endsWith(QChar(0x2026))) << elided.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(elided), 300);
    EXPECT_EQ(ElideSingleLine(QStringLiteral("short"), metrics, 300), QStringLiteral("short"));
    // The CR and the LF each become one space, giving two spaces.
    EXPECT_EQ(ElideSingleLine(QStringLiteral("two\r\nlines"), metrics, 300), QStringLiteral("two  lines"));
    // A width of 0 leaves no room, and the result is an empty string.
    EXPECT_EQ(ElideSingleLine(longText, metrics, 0), QString());
}

TEST(PreviewPages, FullPanePagesInAnyCase)
{
    // An uppercase ".HTML" still counts as full-pane, but ".htm" does not, and an empty path is
    // never full-pane.
    const struct { const char* path; bool fullPane; } cases[] = {
        { "/opt/app/SelFolder.mht", true },
        { "/home/u/Mail/Completed.HTML", true },
        { "/x/progress.html", true },
        { "/x/progress.htm", false },
        { "/home/u/Mail/a.eml", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsFullPanePage(QString::fromUtf8(c.path)), c.fullPane) << c.path;
}

TEST(PreviewPages, AttachmentNamesWithoutDotBecomeMessages)
{
    // A name with no dot gets ".msg" appended; any dot, even a leading one as in ".hidden", keeps
    // the name as it is.
    EXPECT_EQ(AttachmentDisplayName(QStringLiteral("readme")), QStringLiteral("readme.msg"));
    EXPECT_EQ(AttachmentDisplayName(QStringLiteral("a.pdf")), QStringLiteral("a.pdf"));
    EXPECT_EQ(AttachmentDisplayName(QStringLiteral("archive.tar.gz")), QStringLiteral("archive.tar.gz"));
    EXPECT_EQ(AttachmentDisplayName(QStringLiteral(".hidden")), QStringLiteral(".hidden"));
}
