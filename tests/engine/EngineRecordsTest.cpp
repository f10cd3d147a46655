// The engine's reading of the exporter's records and its writing of the reports.
#include "EngineRecordBytes.h"
#include "EngineRecords.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace enginetest;

// Each record reader is fed bytes built by the helpers, which pad with 0x5A after each NUL, so the
// reader must stop at the NUL and ignore whatever follows it.
TEST(EngineRecords, ReadsEachRecordAndRefusesBrokenOnes)
{
    const auto open = ReadOpenRecord(OpenRecordBytes(QStringLiteral("/out/"), QStringLiteral("P-ARCHIVE.PST")));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->destination, QStringLiteral("/out/"));
    EXPECT_EQ(open->storeName, QStringLiteral("P-ARCHIVE.PST"));
    EXPECT_TRUE(open->third.isEmpty() && open->fourth.isEmpty());

    // Units outside Latin-1 and backslash-separated levels must come back unchanged from the
    // UTF-16LE field.
    const QString deep = QStringLiteral("Top\\\u0412\u0445\u043e\u0434\u044f\u0449\u0438\u0435\\\u65e5\u672c\\");
    const auto folder = ReadFolderRecord(FolderRecordBytes(deep, 6));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->path, deep);
    EXPECT_EQ(folder->type, 6u);

    const auto item = ReadItemRecord(ItemRecordBytes(QStringLiteral("/w/"), QStringLiteral("/d/1.msg")));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->itemFolder, QStringLiteral("/w/"));
    EXPECT_EQ(item->msgPath, QStringLiteral("/d/1.msg"));

    // Texts that fill their field to the last unit have room for a NUL and are kept whole.
    EXPECT_TRUE(ReadOpenRecord(OpenRecordBytes(QString(259, QLatin1Char('d')), QStringLiteral("s"))));
    // 4999 units plus the NUL exactly fill the 5000-unit field (10000 bytes), just as 259 plus the
    // NUL fill the 260-unit field.
    EXPECT_TRUE(ReadFolderRecord(FolderRecordBytes(QString(4999, QLatin1Char('f')), 1)));

    // 0xD800 replaces the first unit of "/w/" and is followed by '/' rather than a low surrogate,
    // so the folder text is not valid UTF-16 and must be refused.
    QByteArray loneSurrogate = ItemRecordBytes(QStringLiteral("/w/"));
    qToLittleEndian<quint16>(0xD800, loneSurrogate.data());
    // Results are gathered into a table so that any case read by mistake is named in the failure.
    const struct {
        const char* name;
        bool read;
    } refused[] = {
        {"open record one byte short", bool(ReadOpenRecord(OpenRecordBytes(QStringLiteral("/o/"), QStringLiteral("s")).chopped(1)))},
        {"folder record one byte long", bool(ReadFolderRecord(FolderRecordBytes(QStringLiteral("a\\"), 1) + 'x'))},
        {"item record empty", bool(ReadItemRecord(QByteArray()))},
        {"destination without NUL", bool(ReadOpenRecord(OpenRecordBytes(QString(260, QLatin1Char('d')), QStringLiteral("s"))))},
        {"store name without NUL", bool(ReadOpenRecord(OpenRecordBytes(QStringLiteral("/o/"), QString(300, QLatin1Char('s')))))},
        {"folder path without NUL", bool(ReadFolderRecord(FolderRecordBytes(QString(5000, QLatin1Char('f')), 1)))},
        {"folder type 0", bool(ReadFolderRecord(FolderRecordBytes(QStringLiteral("a\\"), 0)))},
        {"folder type 7", bool(ReadFolderRecord(FolderRecordBytes(QStringLiteral("a\\"), 7)))},
        {"msg path without NUL", bool(ReadItemRecord(ItemRecordBytes(QStringLiteral("/w/"), QString(300, QLatin1Char('m')))))},
        {"a lone surrogate", bool(ReadItemRecord(loneSurrogate))},
    };
    // Sizes must match exactly: 3041 bytes for the open record or 10005 for the folder record is
    // refused. Folder types 1 and 6 pass, while 0 and 7 fail.
    for (const auto& r : refused)
        EXPECT_FALSE(r.read) << r.name;
}

TEST(EngineRecords, ReportsHaveTheirLayout)
{
    // 0x123456789A needs more than 32 bits, so reading it back proves all 8 little-endian bytes
    // are written.
    const QByteArray size = SizeReport(0x123456789ALL);
    ASSERT_EQ(size.size(), 8);
    EXPECT_EQ(qFromLittleEndian<qint64>(size.constData()), 0x123456789ALL);

    const QByteArray file = FileReport(QStringLiteral("ARCHIVE (2).PST"), QStringLiteral("ARCHIVE (2)"));
    ASSERT_EQ(file.size(), 1200);
    EXPECT_EQ(ReportText(file, 0, 300), QStringLiteral("ARCHIVE (2).PST"));
    EXPECT_EQ(ReportText(file, 600, 300), QStringLiteral("ARCHIVE (2)"));
    // 299 units plus the NUL fit the 300-unit field, but 300 units leave no room for a NUL, so
    // FileReport returns an empty array instead.
    EXPECT_EQ(FileReport(QString(299, QLatin1Char('n')), QString()).size(), 1200);
    EXPECT_TRUE(FileReport(QString(300, QLatin1Char('n')), QString()).isEmpty());
}
