/*
 * Tests the two attachment-name helpers. SafeAttachmentBaseName reduces a stored name to a bare
 * file name. CreateAttachmentFile opens a new file under such a name in a given folder through a
 * CFileWriter and returns the path it chose. The cases cover both separator styles, control
 * characters, dot names, long names and a planted link.
 */
#include "store/AttachmentFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SafeAttachmentBaseName, KeepsOnlyAFileName)
{
    const struct {
        QString name;
        QString expected;
    } cases[] = {
        {QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
        {QStringLiteral("C:\\Users\\me\\report.pdf"), QStringLiteral("report.pdf")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("..\\..\\autoexec.bat"), QStringLiteral("autoexec.bat")},
        {QStringLiteral("name:with:colons.txt"), QStringLiteral("name:with:colons.txt")},
        {QStringLiteral(" a\r\nb\t.txt "), QStringLiteral("ab.txt")},
        {QStringLiteral("dir/"), QString()},
        {QStringLiteral(".."), QString()},
        {QStringLiteral("."), QString()},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeAttachmentBaseName(c.name), c.expected) << c.name.toStdString();
}

TEST(SafeAttachmentBaseName, LongNamesKeepTheirExtensionAndStayValidText)
{
    // 305 ASCII characters must be cut to at most 240 UTF-8 bytes while the .docx ending survives.
    const QString longAscii = QString(300, QLatin1Char('x')) + QStringLiteral(".docx");
    const QString a = SafeAttachmentBaseName(longAscii);
    EXPECT_LE(a.toUtf8().size(), 240);
    EXPECT_TRUE(a.endsWith(QStringLiteral(".docx")));

    // Each round adds an emoji, a surrogate pair in QString and four UTF-8 bytes, and é, two
    // bytes. 150 rounds give 900 bytes, so the cut must fall between characters.
    QString wide;
    for (int i = 0; i < 150; ++i)
        wide += QString::fromUcs4(U"\U0001F600\u00E9");
    const QString b = SafeAttachmentBaseName(wide);
    EXPECT_LE(b.toUtf8().size(), 240);
    EXPECT_FALSE(b.isEmpty());
    EXPECT_EQ(QString::fromUtf8(b.toUtf8()), b); // no half of a surrogate pair left behind
    EXPECT_FALSE(b.back().isHighSurrogate());
}

// A taken name gets a number from 2 upward before the extension. sub\a.txt reduces to a.txt, which
// exists, so it becomes a (2).txt and the next becomes a (3).txt. link.txt already exists as a
// link to a path outside the folder, so ../link.txt becomes link (2).txt and nothing is written
// through the link. A name that reduces to nothing gets a braced 36-character name of hex digits
// and dashes with .Bin, still inside the folder and open.
TEST(CreateAttachmentFile, NeverReplacesOrFollowsAndStaysInTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    const QString outside = dir.path() + QStringLiteral("-outside.txt");

    CFileWriter first, second, third, planted, unusable;
    const QString p1 = CreateAttachmentFile(folder, QStringLiteral("a.txt"), first);
    const QString p2 = CreateAttachmentFile(folder, QStringLiteral("sub\\a.txt"), second);
    const QString p3 = CreateAttachmentFile(folder, QStringLiteral("a.txt"), third);
    EXPECT_EQ(p1, folder + QStringLiteral("a.txt"));
    EXPECT_EQ(p2, folder + QStringLiteral("a (2).txt"));
    EXPECT_EQ(p3, folder + QStringLiteral("a (3).txt"));
    ASSERT_TRUE(first.IsOpen() && second.IsOpen() && third.IsOpen());
    first.Write("one");
    second.Write("two");
    EXPECT_TRUE(first.Close());
    EXPECT_TRUE(second.Close());
    // Three bytes, from "one", show the first file kept its own data.
    EXPECT_EQ(QFileInfo(p1).size(), 3);

    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("link.txt")));
    const QString p4 = CreateAttachmentFile(folder, QStringLiteral("../link.txt"), planted);
    EXPECT_EQ(p4, folder + QStringLiteral("link (2).txt"));
    planted.Write("data");
    EXPECT_TRUE(planted.Close());
    EXPECT_FALSE(QFileInfo::exists(outside));

    const QString p5 = CreateAttachmentFile(folder, QStringLiteral(".."), unusable);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F-]{36}\\}\\.Bin$")).match(QFileInfo(p5).fileName()).hasMatch())
        << p5.toStdString();
    EXPECT_EQ(QFileInfo(p5).absolutePath() + QLatin1Char('/'), folder);
    EXPECT_TRUE(unusable.IsOpen());
}
