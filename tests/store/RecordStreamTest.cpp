// Record streams (whole chunks of a backing file, then an in-memory tail) and the recovery tables.

#include "store/RecordStream.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {
// Builds record streams over a backing device plus an in-memory tail, and recovery tables made of
// three parallel 8-byte streams, then checks what they deliver. Records64 packs 64-bit values in
// host byte order, 8 bytes each, so row i of every table lines up with row i of the others.
QByteArray Records64(std::initializer_list<qint64> values)
{
    QByteArray b;
    for (qint64 v : values)
        b.append(reinterpret_cast<const char*>(&v), 8);
    return b;
}
} // namespace

TEST(RecordStream, TailOnlyThenRewind)
{
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    CRecordStream s;
    // An empty backing device makes all 12 tail bytes the whole stream, which gives three 4-byte
    // records.
    ASSERT_TRUE(s.Attach(&empty, 64, 4, QByteArray("aaaabbbbcccc")));
    char r[4];
    QByteArray got;
    while (s.Read(r))
        got.append(r, 4);
    EXPECT_EQ(got, "aaaabbbbcccc");
    EXPECT_FALSE(s.Read(r));
    // After Rewind, reading starts again at the first record, and RecordsDelivered counts only the
    // records read since then.
    s.Rewind();
    EXPECT_TRUE(s.Read(r));
    EXPECT_EQ(QByteArray(r, 4), "aaaa");
    EXPECT_EQ(s.RecordsDelivered(), 1);
}

TEST(RecordStream, ChunksThenTailWithUnevenChunkSize)
{
    // A chunk size of 10 holds two 4-byte records (8 bytes used per chunk).
    QByteArray file = "r001r002r003r004";
    QBuffer backing(&file);
    backing.open(QIODevice::ReadOnly);
    CRecordStream s;
    // The tail has 9 bytes, so the trailing "x" is too short to form a record and is never
    // delivered.
    ASSERT_TRUE(s.Attach(&backing, 10, 4, QByteArray("t001t002x")));
    char r[4];
    QStringList got;
    while (s.Read(r))
        got << QString::fromLatin1(r, 4);
    EXPECT_EQ(got, (QStringList{"r001", "r002", "r003", "r004", "t001", "t002"}));
    // Chunk sizes 70000 and 2 are refused, and so is a record size of 0, while 10, 64 and 4096 are
    // accepted.
    EXPECT_FALSE(s.Attach(&backing, 70000, 4, {}));
    EXPECT_FALSE(s.Attach(&backing, 2, 4, {}));
    EXPECT_FALSE(s.Attach(&backing, 8, 0, {}));
}

TEST(RecoveryTables, FindBlockReadsTheThreeTablesInStep)
{
    CRecoveryTables t;
    QBuffer none;
    none.open(QIODevice::ReadOnly);
    ASSERT_TRUE(t.Stream(CRecoveryTables::BlockBid).Attach(&none, 4096, 8, Records64({4, 8, 0x100000000LL})));
    ASSERT_TRUE(t.Stream(CRecoveryTables::BlockOffset).Attach(&none, 4096, 8, Records64({1024, 2048, 4096})));
    ASSERT_TRUE(t.Stream(CRecoveryTables::BlockSize).Attach(&none, 4096, 8, Records64({10, 20, 30})));
    qint64 offset = 0, size = 0;
    // A block id above 32 bits is still found and takes the offset and size from the same row, row
    // 2.
    EXPECT_TRUE(t.FindBlock(0x100000000LL, offset, size));
    EXPECT_EQ(offset, 4096);
    EXPECT_EQ(size, 30);
    EXPECT_TRUE(t.FindBlock(4, offset, size)); // every look-up starts again from the first row
    EXPECT_EQ(offset, 1024);
    // An id missing from the bid table returns false.
    EXPECT_FALSE(t.FindBlock(12, offset, size));
}
