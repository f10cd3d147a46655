/*
 * Checks frame logic that needs no window, through tables of cases with the expected result beside
 * each input. DecideKey maps a key and its modifiers to a command and to whether the key is
 * consumed. InBannerLink and ComputeBannerLayout place the banner's link and bitmaps for a given
 * bar width. CFrameState::Close answers the close question, and its result depends on the
 * process-wide ProcessFlags, so the CloseProtocol fixture resets them after each test.
 */
#include "frame/BannerLayout.h"
#include "frame/FrameState.h"
#include "frame/KeyFilter.h"

#include <gtest/gtest.h>

TEST(KeyFilter, ControlKeysAndWhatTheyAsk)
{
    // Only the two Ctrl+S rows expect consume to be true; PostClose and Help are asked for without
    // consuming the key, and every other combination gives None.
    struct Case { int key; Qt::KeyboardModifiers mods; KeyCommand command; bool consume; };
    const Case cases[] = {
        {Qt::Key_S, Qt::ControlModifier, KeyCommand::Save, true},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, KeyCommand::Save, true},
        {Qt::Key_X, Qt::ControlModifier, KeyCommand::PostClose, false},
        {Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier, KeyCommand::Help, false},
        {Qt::Key_S, Qt::NoModifier, KeyCommand::None, false},
        {Qt::Key_X, Qt::AltModifier, KeyCommand::None, false},
        {Qt::Key_F4, Qt::ControlModifier, KeyCommand::None, false},
        {Qt::Key_F9, Qt::ControlModifier, KeyCommand::None, false},
        {Qt::Key_8, Qt::ControlModifier | Qt::KeypadModifier, KeyCommand::None, false},
        {Qt::Key_F1, Qt::NoModifier, KeyCommand::None, false},
        {Qt::Key_N, Qt::ControlModifier, KeyCommand::None, false},
    };
    for (const Case& c : cases) {
        const KeyDecision d = DecideKey(c.key, c.mods);
        // Streaming the key code makes a failed row name itself, since the cases have no names of
        // their own.
        EXPECT_EQ(d.command, c.command) << c.key;
        EXPECT_EQ(d.consume, c.consume) << c.key;
    }
}

TEST(BannerLink, HotAreaIsRightOfWidthMinus450AndStrictlyBetween40And100)
{
    struct Case { int width; QPoint pos; bool hot; };
    // With width 1600 the edge is 1600 - 450 = 1150: x 1151 is hot and x 1150 is not, so the edge
    // is exclusive, as are y 40 and y 100.
    const Case cases[] = {
        {1600, {1151, 41}, true},  {1600, {1150, 60}, false}, {1600, {1599, 99}, true},
        {1600, {1300, 40}, false}, {1600, {1300, 100}, false}, {1600, {1300, 20}, false},
        {300, {0, 50}, true}, // narrower than the area: the whole width counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(InBannerLink(c.width, c.pos), c.hot) << c.width << " " << c.pos.x() << "," << c.pos.y();
}

TEST(BannerLayout, WideBarGetsTheRightPartAtItsEndAndTheLeftPartStretched)
{
    // Bar 1600x70, right bitmap 389x67, left bitmap 211x71: the right part starts at 1600 - 389 =
    // 1211, and the middle stretch fills the 1211 pixels before it.
    const BannerLayout l = ComputeBannerLayout(QSize(1600, 70), QSize(389, 67), QSize(211, 71));
    EXPECT_EQ(l.right, QRect(1211, 4, 389, 67));
    EXPECT_EQ(l.source, QRect(0, 0, 211, 67));
    EXPECT_EQ(l.middle, QRect(0, 3, 1211, 67));
    EXPECT_EQ(l.left, QRect(0, 3, 217, 67));
}

TEST(BannerLayout, NarrowBarNeverDrawsWithANegativeWidth)
{
    const BannerLayout l = ComputeBannerLayout(QSize(300, 70), QSize(389, 67), QSize(211, 71));
    // 300 - 389 = -89, so the right bitmap keeps its size and its right edge.
    EXPECT_EQ(l.right, QRect(-89, 4, 389, 67)); // cut off at the left, still at the right edge
    EXPECT_TRUE(l.middle.isNull());
    EXPECT_EQ(l.left, QRect(0, 3, 300, 67));

    // A bar of zero width leaves no middle or left rectangle to draw.
    const BannerLayout empty = ComputeBannerLayout(QSize(0, 70), QSize(389, 67), QSize(211, 71));
    EXPECT_TRUE(empty.middle.isNull());
    EXPECT_TRUE(empty.left.isNull());

    // Empty bitmap sizes give a null right rectangle, not a zero-sized one at the edge.
    const BannerLayout noBitmaps = ComputeBannerLayout(QSize(800, 70), QSize(), QSize());
    EXPECT_TRUE(noBitmaps.right.isNull());
}

class CloseProtocol : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Later tests in this binary expect an idle process, so flags set by a test must not
        // outlive it.
        ProcessFlags::listing = false;
        ProcessFlags::saving = false;
    }
};

TEST_F(CloseProtocol, NoKeepsEverything)
{
    CFrameState s;
    // false stands for the user answering no; nothing changes.
    EXPECT_EQ(s.Close(false), CloseStep::Kept);
    EXPECT_FALSE(s.stop);
    EXPECT_FALSE(s.closeDeferred);
}

TEST_F(CloseProtocol, YesWhenIdleClosesAndSetsTheStopFlag)
{
    CFrameState s;
    EXPECT_EQ(s.Close(true), CloseStep::Close);
    EXPECT_TRUE(s.stop);
    EXPECT_FALSE(s.closeDeferred);
}

TEST_F(CloseProtocol, YesDuringAListingOrASaveIsDeferred)
{
    // Each flag is tried alone, so either a listing or a save defers the close, and stop is still
    // raised.
    for (bool listing : {true, false}) {
        ProcessFlags::listing = listing;
        ProcessFlags::saving = !listing;
        CFrameState s;
        EXPECT_EQ(s.Close(true), CloseStep::Deferred) << listing;
        EXPECT_TRUE(s.stop);
        EXPECT_TRUE(s.closeDeferred);
    }
}
