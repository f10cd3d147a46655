/*
 * Checks that OLE day numbers and QDateTime convert both ways, with the year helper agreeing, and
 * that values outside years 100 to 9999 or not finite give no date.
 */
#include "mail/OleDate.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

struct OleCase
{
    double ole;
    QDateTime local;
};

// Tests run with TZ=UTC, so local time is UTC here.
TEST(OleDate, BothWaysAroundTheEpoch)
{
    // The whole-day part counts days from 1899-12-30 and the fraction is the time of day, which
    // still runs forward for negative values: -1.25 is one day back, then 0.25 × 24 = 6 hours on,
    // so 06:00 on 1899-12-29.
    const OleCase cases[] = {
        {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {2.5, QDateTime(QDate(1900, 1, 1), QTime(12, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {44621.4375, QDateTime(QDate(2022, 3, 1), QTime(10, 30))},
        {-657434.0, QDateTime(QDate(100, 1, 1), QTime(0, 0))},
        {2958465.5, QDateTime(QDate(9999, 12, 31), QTime(12, 0))},
    };
    for (const OleCase& c : cases) {
        SCOPED_TRACE(c.ole);
        EXPECT_NEAR(DateTimeToOleDate(c.local), c.ole, 1e-9);
        QDateTime back;
        ASSERT_TRUE(OleDateToDateTime(c.ole, back));
        EXPECT_EQ(back, c.local);
        EXPECT_EQ(OleDateYear(c.ole), c.local.date().year());
    }
}

TEST(OleDate, OutsideTheCalendarHasNoDate)
{
    QDateTime dt;
    for (double v : {-657435.0, 2958466.0, std::nan(""), 1e300}) {
        EXPECT_FALSE(OleDateToDateTime(v, dt)) << v;
        EXPECT_EQ(OleDateYear(v), 0) << v;
    }
    EXPECT_EQ(DateTimeToOleDate(QDateTime()), kNoOleDate);
}

} // namespace
