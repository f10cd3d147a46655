// What the listing writes into cells: date text, folder part, the message-file rule, caption texts.
#include "frame/ListingCells.h"

#include <gtest/gtest.h>

// Dates count days from Sat Dec 30 1899, so 45000.5 is noon on Mar 15 2023, and -1.25 is Dec 29
// plus a quarter day, 06:00. The valid range runs from -657434 (year 100) to 2958465 (year 9999);
// one day past either end, or NaN, gives empty text. The day of the month is padded with a space,
// as in Jan  2.
TEST(ListingCells, FormatListDateUsesTheCLocaleFormAndTheFrameworkRange)
{
    struct {
        double date;
        const char* text;
    } cases[] = {
        {0.0, "Sat Dec 30 00:00:00 1899"},
        {45000.5, "Wed Mar 15 12:00:00 2023"},
        {-1.25, "Fri Dec 29 06:00:00 1899"}, // a negative date's fraction counts forwards
        {36526.999999, "Sun Jan  2 00:00:00 2000"}, // rounded to the second
        {-657434.0, "Fri Jan  1 00:00:00 100"},
        {2958465.0, "Fri Dec 31 00:00:00 9999"},
        {-657435.0, ""},
        {2958466.0, ""},
        {std::numeric_limits<double>::quiet_NaN(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatListDate(c.date).toStdString(), c.text) << c.date;
}

TEST(ListingCells, FolderPartAndMessageFileRule)
{
    // The folder part is everything before the last slash, so a file at the root or a bare name
    // gives an empty string.
    EXPECT_EQ(GetFolderPart(QStringLiteral("/HOME/MAIL/A.EML")), QStringLiteral("/HOME/MAIL"));
    EXPECT_EQ(GetFolderPart(QStringLiteral("/A.EML")), QString());
    EXPECT_EQ(GetFolderPart(QStringLiteral("A.EML")), QString());
    // These cases show that .eml counts in any case and anywhere in the path, not only as the
    // ending, while .em does not.
    EXPECT_TRUE(IsMessageFilePath(QStringLiteral("/m/notes.Eml.bak")));
    EXPECT_TRUE(IsMessageFilePath(QStringLiteral("/m/x.eml/readme.txt")));
    EXPECT_FALSE(IsMessageFilePath(QStringLiteral("/m/mail.em")));
}

TEST(ListingCells, CaptionCarriesTheCountOnlyWithRows)
{
    EXPECT_EQ(FormatCaptionCount(QStringLiteral("Inbox"), 0), QStringLiteral("Inbox"));
    // The count sits in parentheses with a space before the closing one; a count of zero leaves
    // the bare name.
    EXPECT_EQ(FormatCaptionCount(QStringLiteral("Inbox"), 12), QStringLiteral("Inbox (12 )"));
}

TEST(ListingCells, RowKeepsTheRealPathAndShowsTheRealFolder)
{
    // Field order as the assertions read it: from, subject, to, date text, has-attachment, date
    // value.
    MessageRowFields fields{QStringLiteral("a@b"), QStringLiteral("Hi"), QStringLiteral("c@d"),
                            QStringLiteral("date"), true, 44621.5};
    const CReportRow row = BuildMessageRow(QStringLiteral("/Mail/In/Msg.eml"), fields);
    EXPECT_EQ(row.Cell(kColIcon).image, kImageMail);
    EXPECT_EQ(row.Cell(kColAttachment).image, kImageAttachment);
    EXPECT_EQ(row.Cell(kColMessageId).text, QStringLiteral("/Mail/In/Msg.eml"));
    EXPECT_EQ(row.Cell(kColFolder).text, QStringLiteral("/Mail/In"));
    EXPECT_EQ(row.date, 44621.5);
    EXPECT_EQ(row.Cell(kColFrom).text, QStringLiteral("a@b"));
    EXPECT_EQ(row.Cell(kColSubject).text, QStringLiteral("Hi"));
    EXPECT_EQ(row.Cell(kColDate).text, QStringLiteral("date"));
    EXPECT_EQ(row.Cell(kColTo).text, QStringLiteral("c@d"));
    EXPECT_TRUE(row.Cell(kColImportance).text.isEmpty());
    fields.hasAttachment = false;
    // Without an attachment the cell carries kNoImage, not an empty icon.
    EXPECT_EQ(BuildMessageRow(QStringLiteral("/a.eml"), fields).Cell(kColAttachment).image, kNoImage);
}
