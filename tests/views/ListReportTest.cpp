// The HTML report: its file name choice and the exact bytes of a few rows.
#include "views/ListReport.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Builds a report row from an item-kind image, an attachment image and the From, Subject, Date and
// To texts; the other cells stay as CReportRow leaves them.
CReportRow Row(int kind, int attach, const QString& from, const QString& subject, const QString& date,
               const QString& to)
{
    CReportRow r;
    r.Cell(kColIcon).image = kind;
    r.Cell(kColAttachment).image = attach;
    r.Cell(kColFrom).text = from;
    r.Cell(kColSubject).text = subject;
    r.Cell(kColDate).text = date;
    r.Cell(kColTo).text = to;
    return r;
}
}

TEST(ListReport, FileNameTakesTheFirstFreeName)
{
    QSet<QString> taken;
    // The lambda answers from the set whether folder plus name exists, so names are chosen without
    // touching the disk.
    auto exists = [&](const QString& p) { return taken.contains(p); };
    EXPECT_EQ(ChooseReportFileName(QStringLiteral("/d/"), exists), QStringLiteral("VantrelTabrixReport.html"));
    taken << QStringLiteral("/d/VantrelTabrixReport.html");
    // Numbering starts at (0) and moves on to the first number whose name is free. Only the name
    // is returned, not the folder.
    EXPECT_EQ(ChooseReportFileName(QStringLiteral("/d/"), exists), QStringLiteral("VantrelTabrixReport(0).html"));
    taken << QStringLiteral("/d/VantrelTabrixReport(0).html");
    EXPECT_EQ(ChooseReportFileName(QStringLiteral("/d/"), exists), QStringLiteral("VantrelTabrixReport(1).html"));
}

TEST(ListReport, BytesOfThreeRows)
{
    // Attachment image 5 reads "Yes". The characters <, >, &, the double quote and the single
    // quote are escaped, and the tab is kept.
    const CReportRow mail = Row(0, 5, QStringLiteral("Ann\t<ann@x>"), QStringLiteral("<b>Hi</b> & \"so\" 'on'"),
                                QStringLiteral("Tue Mar 14 12:00:00 2023"), QString());
    // Kind 11 reads "Contact". The file holds é as a single byte, and the euro sign and the emoji
    // as numeric references to their code points, with the emoji as one reference rather than two.
    const CReportRow contact = Row(11, kNoImage, QString(), QStringLiteral("caf\u00e9 \u20ac \U0001F600"),
                                   QString(), QStringLiteral("b@c"));
    // The line feed inside the subject is written as a carriage return and line feed, like every
    // other line end.
    const CReportRow journal = Row(6, kNoImage, QStringLiteral("x"), QStringLiteral("line1\nline2"),
                                   QString(), QString());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    const QString path = WriteListReport(folder, {&mail, &contact, &journal});
    ASSERT_EQ(path, folder + QStringLiteral("VantrelTabrixReport.html"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Empty cells are written as &nbsp;, and rows are numbered from 1 in the first column.
    const QByteArray expected =
        "<TABLE BORDER=1>\r\n<TR>\r\n<TH>S.No</TH>\r\n<TH>Item Type</TH>\r\n<TH>Attachment</TH>\r\n"
        "<TH>From</TH>\r\n<TH>Subject</TH>\r\n<TH>Date/Time</TH>\r\n<TH>Stat</TH>\r\n</TR>\r\n"
        "<TR><TD>1</TD>\r\n<TD>Email</TD>\r\n<TD>Yes</TD>\r\n<TD>Ann\t&lt;ann@x&gt;</TD>\r\n"
        "<TD>&lt;b&gt;Hi&lt;/b&gt; &amp; &quot;so&quot; &#39;on&#39;</TD>\r\n"
        "<TD>Tue Mar 14 12:00:00 2023</TD>\r\n<TD>&nbsp;</TD>\r\n</TR>\r\n"
        "<TR><TD>2</TD>\r\n<TD>Contact</TD>\r\n<TD>&nbsp;</TD>\r\n<TD>&nbsp;</TD>\r\n"
        "<TD>caf\xe9 &#8364; &#128512;</TD>\r\n<TD>&nbsp;</TD>\r\n<TD>b@c</TD>\r\n</TR>\r\n"
        "<TR><TD>3</TD>\r\n<TD>Journal</TD>\r\n<TD>&nbsp;</TD>\r\n<TD>x</TD>\r\n"
        "<TD>line1\r\nline2</TD>\r\n<TD>&nbsp;</TD>\r\n<TD>&nbsp;</TD>\r\n</TR>\r\n"
        "</TABLE BORDER=1>\r\n";
    EXPECT_EQ(f.readAll(), expected);
    // The first report still exists, so an empty list is written under the next free name.
    EXPECT_EQ(WriteListReport(folder, {}), folder + QStringLiteral("VantrelTabrixReport(0).html"));
}

TEST(ListReport, KindWordsAndMissingCells)
{
    struct {
        int image;
        const char* word;
    } kinds[] = {{0, "Email"}, {1, "Email"}, {6, "Journal"}, {7, "Task"}, {8, "Calendar"},
                 {9, "Contact"}, {10, "Email"}, {11, "Contact"}, {kNoImage, "Email"}};
    // 6, 7, 8, 9 and 11 have their own words, while 0, 1, 10 and kNoImage read "Email". Here a
    // cell ends in a bare line feed; in the written file lines end in carriage return and line
    // feed.
    for (const auto& k : kinds) {
        QString out;
        CReportCell cell{QString(), k.image};
        AppendReportCell(out, &cell, QStringLiteral("Item Type"));
        EXPECT_EQ(out, QStringLiteral("<TD>%1</TD>\n").arg(QLatin1String(k.word))) << k.image;
    }
    QString out;
    // A missing cell is written as &nbsp;.
    AppendReportCell(out, nullptr, QStringLiteral("From"));
    CReportCell five{QStringLiteral("x"), kImageAttachment};
    AppendReportCell(out, &five, QStringLiteral("From")); // image 5 means "Yes" only in the Attachment column
    EXPECT_EQ(out, QStringLiteral("<TD>&nbsp;</TD>\n<TD>x</TD>\n"));
}

TEST(ListReport, UnwritableFolderGivesNoReport)
{
    // When the file cannot be created, the returned path is empty.
    EXPECT_TRUE(WriteListReport(QStringLiteral("/nonexistent-folder/"), {}).isEmpty());
}
