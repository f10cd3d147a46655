// Table contexts built byte by byte: rows in the heap and in a multi-block subnode, existence bits,
// and damaged column descriptions.

#include "store/PropList.h"
#include "MiniStore.h"

#include "store/StoreReader.h"
#include "store/TableContext.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace ministore;
using store::CryptMethod;
using store::StoreError;

namespace {
const QList<TcColumn> kColumns{{0x67F20003, 0, 4, 0}, {0x0037001F, 4, 4, 1}, {0x0E070003, 8, 4, 2}};
}

TEST(TableContext, RowsInTheHeapWithCellsAndExistenceBits)
{
    const QByteArray rows = Row3(0x200024, Hid(0, 3), 7, 0xE0) + Row3(0x200044, 0, 9, 0xA0);
    const QByteArray heap = TableContext(kColumns, 13, 12, rows, {U16("Hello")}).first();
    store::CTableContext table;
    ASSERT_EQ(table.Open(heap, nullptr, nullptr), StoreError::None);
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.RowId(1), 0x200044u);
    EXPECT_EQ(table.CellValue(0, 0x0037001F), U16("Hello"));
    EXPECT_TRUE(table.Cell(1, 0x0037001F).isEmpty()); // its existence bit is clear
    EXPECT_EQ(table.Cell(1, 0x0E070003), QByteArray("\x09\x00\x00\x00", 4));
    EXPECT_TRUE(table.Cell(0, 0x12340003).isEmpty());
    EXPECT_TRUE(table.Cell(5, 0x0E070003).isEmpty());
}

TEST(TableContext, RowMatrixInASubnodeSpanningBlocks)
{
    // 700 rows of 13 bytes: the matrix runs over two data blocks, each ending in padding.
    for (Layout l : {Layout::Ansi32, Layout::Unicode64}) {
        Builder b(l, CryptMethod::Cyclic);
        const int perBlock = 8000 / 13;
        QList<quint64> blocks;
        for (int first = 0; first < 700; first += perBlock) {
            QByteArray block;
            for (int i = first; i < qMin(700, first + perBlock); ++i)
                block += Row3(0x200004 + (quint32(i) << 5), 0, quint32(i), 0xA0);
            if (first + perBlock < 700)
                block.append(QByteArray(8000 - block.size(), '\0'));
            blocks.append(b.AddBlock(block));
        }
        const quint64 matrix = b.AddBlock(DataTree(l, 1, blocks, 0), true);
        const quint64 sl = b.AddBlock(SlBlock(l, {{0x803F, matrix, 0}}), true);
        b.AddNode(0x802E, b.AddHeap(TableContext(kColumns, 13, 12, QByteArray(), {}, 0x803F)), sl, 0x8022);
        store::CStoreReader reader;
        QTemporaryDir work;
        reader.SetSpillFolder(work.path());
        ASSERT_EQ(reader.OpenMemory(b.Finish()), StoreError::None);
        store::CTableContext table;
        ASSERT_EQ(reader.ReadTable(0x802E, table), StoreError::None);
        ASSERT_EQ(table.RowCount(), 700);
        EXPECT_EQ(table.RowId(699), 0x200004u + (699u << 5));
        EXPECT_EQ(table.Cell(650, 0x0E070003), QByteArray("\x8A\x02\x00\x00", 4)); // 650
    }
}

TEST(TableContext, DamagedDescriptionsEndQuietly)
{
    const QByteArray rows = Row3(0x200024, 0, 7, 0xE0);
    // A column whose cell runs past the row, and one whose bit lies past the bitmap, are dropped.
    const QList<TcColumn> bad{{0x67F20003, 0, 4, 0}, {0x0E070003, 11, 4, 2}, {0x0E080003, 8, 4, 200}};
    store::CTableContext table;
    ASSERT_EQ(table.Open(TableContext(bad, 13, 12, rows, {}).first(), nullptr, nullptr), StoreError::None);
    EXPECT_EQ(table.Columns().size(), 1);
    // A row size of zero, a bitmap past the row, a property context instead of a table.
    EXPECT_NE(table.Open(TableContext(kColumns, 0, 0, rows, {}).first(), nullptr, nullptr), StoreError::None);
    EXPECT_NE(table.Open(TableContext(kColumns, 13, 40, rows, {}).first(), nullptr, nullptr), StoreError::None);
    EXPECT_NE(table.Open(PropertyContext({{0x0037, PT_LONG, QByteArray(4, 'a')}}).first(), nullptr, nullptr),
              StoreError::None);
    EXPECT_EQ(table.RowCount(), 0);
}
