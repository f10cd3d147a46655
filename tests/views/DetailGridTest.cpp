// The card grid's filling, its card headings and the title tip's size rule.
#include "views/DetailGrid.h"
#include "views/TitleTip.h"

#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>

TEST(DetailGrid, CardsFillRowsOfThreeWithAnEmptyNextRow)
{
    // Each case gives the cards added, the rows expected and the column the next card would take.
    // Six cards fill two rows of three and open a third, empty row, so rows is 3 and column is 0.
    // Seven cards put card 6 at row 2, column 0, so column 1 is next.
    struct {
        int cards, rows, column;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {6, 3, 0}, {7, 3, 1}};
    for (const auto& c : cases) {
        CDetailGrid grid;
        grid.ApplyListSettings();
        for (int i = 0; i < c.cards; ++i)
            grid.AddCell(QStringLiteral("card %1").arg(i));
        EXPECT_EQ(grid.rowCount(), c.rows) << c.cards;
        EXPECT_EQ(grid.CurrentColumn(), c.column) << c.cards;
        if (c.cards == 7) {
            EXPECT_EQ(grid.item(2, 0)->text(), QStringLiteral("card 6"));
            EXPECT_EQ(grid.item(2, 1), nullptr);
            EXPECT_EQ(grid.rowHeight(2), 175);
            EXPECT_EQ(grid.columnWidth(1), 260);
        }
        grid.RemoveAll();
        EXPECT_EQ(grid.rowCount(), 0);
        EXPECT_EQ(grid.CurrentColumn(), 0);
    }
}

TEST(DetailGrid, HeadingIsTheFileUnderValue)
{
    // The heading is the value after "FILE UNDER : ". On the first line it stops at the line feed
    // and keeps the carriage return before it. In the third case, where the key comes later, it
    // runs to the end of the text. Without the key the heading is empty.
    EXPECT_EQ(GetCardHeading(QStringLiteral("Name : Ann\nPhone : 1")), QString());
    EXPECT_EQ(GetCardHeading(QStringLiteral("FILE UNDER : Smith, Ann\r\nPhone : 1")), QStringLiteral("Smith, Ann\r"));
    EXPECT_EQ(GetCardHeading(QStringLiteral("Name : Ann\nFILE UNDER : Smith\nX")), QStringLiteral("Smith\nX"));
}

TEST(TitleTip, LinesAreMeasuredByCharactersAndLineCount)
{
    const QFontMetrics fm(QFont{});
    // Pieces run to their line feed; the next one starts two characters after it (" a\n", "cd\n").
    EXPECT_EQ(MeasureTitleTip(QStringLiteral(" a\nbcd\nxy "), fm), QSize(5 * 3, 15 * 2));
    EXPECT_EQ(MeasureTitleTip(QStringLiteral(" plain "), fm), fm.size(Qt::TextSingleLine, QStringLiteral(" plain ")));

    CTitleTip tip;
    QWidget parent;
    parent.resize(300, 300);
    parent.show();
    tip.Create(&parent);
    QApplication::setActiveWindow(&parent);
    parent.setFocus();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // The semicolon becomes a line break and a space pads each end. The tip's top-left lands 20
    // pixels right of and below the given rect's corner, in global coordinates.
    tip.Show(QRect(10, 10, 100, 20), QStringLiteral("a;b"), 100);
    EXPECT_EQ(tip.ShownText(), QStringLiteral(" a\nb "));
    EXPECT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.geometry().topLeft(), parent.mapToGlobal(QPoint(30, 30)));
    tip.Hide();
    EXPECT_FALSE(tip.isVisible());
}
