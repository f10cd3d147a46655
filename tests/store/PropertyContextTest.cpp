// Heaps, BTHs and property contexts built byte by byte, read through the reader and the exporter.

#include "MiniStore.h"

#include "export/StoreExporter.h"
#include "store/Heap.h"
#include "store/PropertyContext.h"
#include "store/StoreReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace ministore;
using store::CryptMethod;
using store::StoreError;

namespace {

/// A store holding one message node (0x200024) whose PC is `heap`, with the given subnodes.
struct MessageStore {
    // Work folder for spill files. Declared first, so it is destroyed last, after the exporter and
    // props have removed their files.
    QTemporaryDir work;
    CStoreExporter ex;
    CPropList props;
    CSubnodeTable subnodes;

    // Stores the heap as the data of node 0x200024 under parent 0x8082, each subnode as its own
    // data tree listed in one SL block, and a root folder node so the store opens. With no
    // subnodes the node's subnode BID is 0.
    void Build(Layout l, CryptMethod m, const QList<QByteArray>& heap, const QList<QPair<quint32, QByteArray>>& subs = {})
    {
        Builder b(l, m);
        const quint64 data = b.AddHeap(heap);
        QList<SubnodeRow> rows;
        for (const auto& s : subs)
            rows.append({s.first, b.AddData(s.second), 0});
        const quint64 sl = rows.isEmpty() ? 0 : b.AddBlock(SlBlock(l, rows), true);
        b.AddNode(0x200024, data, sl, 0x8082);
        // The root folder, without which the store has nothing to open.
        b.AddNode(store::kNidRootFolder, b.AddHeap(PropertyContext({{0x3001, PT_UNICODE, U16("Root")}})), 0,
                  store::kNidRootFolder);
        ex.SetWorkFolder(work.path());
        // An ASSERT failure ends only Build; the caller then reads from an exporter that never
        // opened.
        ASSERT_EQ(ex.OpenStoreMemory(b.Finish()), StoreError::None);
    }
    // Clears both outputs first, so consecutive reads with different headerOnly values do not mix
    // their results.
    StoreError Read(bool headerOnly = false)
    {
        props.Clear();
        subnodes.Clear();
        return ex.Reader().ReadNode(0x200024, props, subnodes, headerOnly);
    }
    QStringList SpillFiles() const { return QDir(work.path()).entryList({"*.Bin"}, QDir::Files); }
};

} // namespace

TEST(PropertyContext, InlineHeapAndSubnodeValuesInEveryLayoutAndEncoding)
{
    const QByteArray body = QByteArray(5000, 'b');
    for (Layout l : {Layout::Ansi32, Layout::Unicode64}) {
        for (CryptMethod m : {CryptMethod::None, CryptMethod::Permute, CryptMethod::Cyclic}) {
            SCOPED_TRACE(testing::Message() << int(l) << "/" << int(m));
            MessageStore s;
            // A row's fourth field is a reference written instead of the value: 0 gives HID 0, and
            // 0x8025 names the subnode passed in the second argument.
            s.Build(l, m,
                    PropertyContext({{0x0037, PT_UNICODE, U16("Hello")},
                                     {0x0E07, PT_LONG, Le32(0x31)},
                                     {0x0E06, PT_SYSTIME, Le64(129130483279515197ULL)},
                                     {0x0017, PT_LONG, Le32(0)},           // inline zero: kept
                                     {0x0070, PT_UNICODE, QByteArray(), 0}, // HID 0: no entry
                                     {0x1000, PT_STRING8, QByteArray(), 0x8025}}),
                    {{0x8025, body}});
            // The 5000-byte body lives in subnode 0x8025 and, as the checks on 0x1000 show, comes
            // back as a spill file rather than in memory.
            ASSERT_EQ(s.Read(), StoreError::None);
            EXPECT_EQ(s.props.GetString(0x0037), "Hello");
            EXPECT_EQ(s.props.GetLong(0x0E07), 0x31);
            // GetInteger returns the raw 64-bit time value.
            EXPECT_EQ(s.props.GetInteger(0x0E06), 129130483279515197LL);
            ASSERT_NE(s.props.Find(0x0017), nullptr);
            EXPECT_EQ(s.props.Find(0x0017)->size, 4u);
            EXPECT_EQ(s.props.Find(0x0070), nullptr);
            EXPECT_EQ(s.props.GetString(0x1000), QString(body));
            const PropEntry* spilled = s.props.Find(0x1000);
            ASSERT_NE(spilled, nullptr);
            // A spilled entry has size 0 in memory; its bytes are only in the file at spillPath
            // inside the work folder.
            EXPECT_EQ(spilled->size, 0u);
            EXPECT_TRUE(spilled->spillPath.startsWith(s.work.path()));
            EXPECT_TRUE(spilled->spillPath.endsWith(".Bin"));
            EXPECT_EQ(s.SpillFiles().size(), 1);
            s.props.Clear();
            EXPECT_TRUE(s.SpillFiles().isEmpty()); // the list deletes its spill files
        }
    }
}

TEST(PropertyContext, ValuesInLaterHeapBlocksAndJoinedDataOverSixtyFourKiB)
{
    // Values spread over three heap blocks, the node's data well over 65,536 bytes.
    const QByteArray large1(3000, 'x'), large2(3000, 'y');
    // The fifth field places a value in heap block 1 or 2 instead of the first, so HIDs must
    // resolve across blocks.
    QList<PcProp> props{{0x0037, PT_UNICODE, U16("first block")},
                        {0x0E1D, PT_UNICODE, U16("second block"), 0, 1},
                        {0x1013, PT_BINARY, large1, 0, 1},
                        {0x3FFA, PT_UNICODE, U16("third block"), 0, 2},
                        {0x1014, PT_BINARY, large2, 0, 2}};
    QList<QByteArray> heap = PropertyContext(props);
    // Twenty more heap blocks of 3500 + 100 bytes add 72,000 bytes, pushing the joined node data
    // past 65,536.
    for (int i = 0; i < 20; ++i)
        heap.append(HeapBlock(false, 0, 0, {QByteArray(3500, char('a' + i)), QByteArray(100, 'z')}));
    qsizetype total = 0;
    for (const QByteArray& b : heap)
        total += b.size();
    ASSERT_GT(total, 65536);
    for (Layout l : {Layout::Ansi32, Layout::Unicode64}) {
        MessageStore s;
        s.Build(l, CryptMethod::Cyclic, heap);
        ASSERT_EQ(s.Read(), StoreError::None);
        EXPECT_EQ(s.props.GetString(0x0037), "first block");
        EXPECT_EQ(s.props.GetString(0x0E1D), "second block");
        EXPECT_EQ(s.props.GetString(0x3FFA), "third block");
        EXPECT_EQ(s.props.GetBytes(0x1013).value_or(QByteArray()), large1);
        EXPECT_EQ(s.props.GetBytes(0x1014).value_or(QByteArray()), large2);
    }
}

TEST(PropertyContext, MultiLevelBthIsDescended)
{
    QList<PcProp> props;
    for (quint16 i = 0; i < 30; ++i)
        props.append({quint16(0x6000 + i), PT_LONG, Le32(1000u + i)});
    MessageStore s;
    // The second argument 7 is what the test's name ties to a multi-level BTH.
    s.Build(Layout::Unicode64, CryptMethod::Permute, PropertyContext(props, 7));
    ASSERT_EQ(s.Read(), StoreError::None);
    EXPECT_EQ(s.props.Count(), 30);
    EXPECT_EQ(s.props.GetLong(0x6000), 1000);
    // 0x601D is the 30th tag, 0x6000 + 29, so its value is 1000 + 29.
    EXPECT_EQ(s.props.GetLong(0x601D), 1029);
}

TEST(PropertyContext, NotAPropertyContextYieldsNothing)
{
    QList<QByteArray> tc = PropertyContext({{0x0037, PT_UNICODE, U16("x")}});
    tc[0][3] = char(0x7C); // a table context's client signature
    QList<QByteArray> wideEntries = PropertyContext({{0x0037, PT_UNICODE, U16("x")}});
    // BTHHEADER is the first allocation, right after the 12-byte HNHDR: make cbEnt 8.
    wideEntries[0][12 + 2] = 8;
    for (const QList<QByteArray>& heap : {tc, wideEntries}) {
        MessageStore s;
        s.Build(Layout::Ansi32, CryptMethod::None, heap);
        // The return code is not checked; only the empty list is required.
        s.Read();
        EXPECT_TRUE(s.props.IsEmpty());
    }
}

TEST(PropertyContext, HeaderOnlyAndAttachmentDataReference)
{
    MessageStore s;
    s.Build(Layout::Unicode64, CryptMethod::Permute,
            PropertyContext({{0x007D, PT_UNICODE, QByteArray(), 0x8045},
                             {0x1000, PT_UNICODE, QByteArray(), 0x8065},
                             {0x3701, PT_BINARY, QByteArray(), 0x80A5}}), // its subnode is missing
            {{0x8045, U16("Received: x")}, {0x8065, U16("body")}});
    // The header-only read still loads 0x007D from its subnode but leaves out 0x1000 and 0x3701.
    ASSERT_EQ(s.Read(true), StoreError::None);
    EXPECT_EQ(s.props.GetString(0x007D), "Received: x");
    EXPECT_EQ(s.props.Find(0x1000), nullptr);
    EXPECT_EQ(s.props.Find(0x3701), nullptr);
    ASSERT_EQ(s.Read(false), StoreError::None);
    EXPECT_EQ(s.props.GetString(0x1000), "body");
    ASSERT_NE(s.props.Find(0x3701), nullptr);
    // With its subnode missing, 0x3701 keeps the raw reference 0x80A5 as its value.
    EXPECT_EQ(s.props.GetLong(0x3701), 0x80A5); // the subnode id stays for the attachment reader
}

TEST(PropList, SubjectMarkerAndTextAccessors)
{
    CPropList list;
    list.AddEntry(0x0037, PT_UNICODE, U16(QString(QChar(1)) + QChar(5) + "Re: hello"));
    list.AddEntry(0x0038, PT_UNICODE, U16(QString(QChar(0x0401)) + "Ёлка"));
    list.AddEntry(0x0039, PT_STRING8, QByteArray("\x01\x0AUpdated: x"));
    list.AddEntry(0x003A, PT_STRING8, QByteArray("caf\xE9"));
    list.AddEntry(0x003B, PT_UNICODE, U16("cut") + QByteArray(2, '\0') + U16("tail"));
    // A second entry with tag 0x0037; look-ups return the first one.
    list.AddEntry(0x0037, PT_UNICODE, U16("second entry with the same id"));
    // With true a two-character marker opening with 0x01 is dropped; 0x0038 starts with another
    // character and keeps it, and the 8-bit 0x0039 loses its bytes 0x01 and 0x0A the same way.
    EXPECT_EQ(list.GetString(0x0037, true), "Re: hello");
    EXPECT_EQ(list.GetString(0x0037, false), QString(QChar(1)) + QChar(5) + "Re: hello");
    EXPECT_EQ(list.GetString(0x0038, true), QString(QChar(0x0401)) + "Ёлка"); // keeps its first letter
    EXPECT_EQ(list.GetString(0x0039, true), "Updated: x");
    // The byte 0xE9 alone is not valid UTF-8, yet the text must come back as "café".
    EXPECT_EQ(list.GetString(0x003A), QString::fromUtf8("café"));
    // The UTF-16 value ends at its first zero character, so "tail" is dropped.
    EXPECT_EQ(list.GetString(0x003B), "cut");
    EXPECT_EQ(list.GetString(0x7777), QString());
    EXPECT_EQ(list.ReadProp<QString>(0x0038).value_or("?"), QString(QChar(0x0401)) + "Ёлка");
    EXPECT_FALSE(list.ReadProp<QString>(0x7777).has_value());
}

TEST(PropList, IntegersTimesBytesAndFiles)
{
    CPropList list;
    list.AddEntry(0x0001, PT_I8, Le64(0x1122334455667788ULL));
    list.AddEntry(0x0002, PT_LONG, Le32(0xFFFFFFFE));
    // 2010-03-14 13:52:07 UTC, 1 January 1900, 1 January 1901.
    list.AddEntry(0x0E06, PT_SYSTIME, Le64(129130483279515197ULL));
    list.AddEntry(0x0E07, PT_SYSTIME, Le64(94354848000000000ULL));
    list.AddEntry(0x0E08, PT_SYSTIME, Le64(94670208000000000ULL));
    list.AddEntry(0x1013, PT_BINARY, QByteArray("<html>"));
    EXPECT_EQ(list.GetInteger(0x0001), 0x1122334455667788LL);
    // GetLong takes only 4-byte values and gives 0 otherwise; GetInteger widens 0xFFFFFFFE without
    // sign, while GetLong reads it as signed -2.
    EXPECT_EQ(list.GetLong(0x0001), 0); // an 8-byte value is no long
    EXPECT_EQ(list.GetInteger(0x0002), 0xFFFFFFFELL);
    EXPECT_EQ(list.GetLong(0x0002), -2);
    EXPECT_EQ(list.ReadProp<quint32>(0x0002).value_or(0), 0xFFFFFFFEu);
    // true gives the raw count as decimal digits, false the formatted date.
    EXPECT_EQ(list.GetTimeText(0x0E06, true), "129130483279515197");
    EXPECT_EQ(list.GetTimeText(0x0E06, false), "Sun 03/14/2010 13:52 PM");
    // The 1900 value gives empty text even in raw form, while the 1901 value is formatted.
    EXPECT_EQ(list.GetTimeText(0x0E07, true), QString());
    EXPECT_EQ(list.GetTimeText(0x0E08, false), "Tue 01/01/1901 00:00 AM");
    EXPECT_EQ(list.GetTimeText(0x0002, false), QString()); // not 8 bytes
    EXPECT_EQ(list.GetBytes(0x1013).value_or(QByteArray()), "<html>");
    EXPECT_FALSE(list.GetBytes(0x4444).has_value());

    QTemporaryDir dir;
    quint64 size = 0;
    bool utf16 = true;
    // For a binary value the file is written at the given path and utf16 comes back false.
    const QString path = list.SaveToFile(0x1013, dir.path() + "/body.html", size, utf16);
    EXPECT_EQ(path, dir.path() + "/body.html");
    EXPECT_EQ(size, 6u);
    EXPECT_FALSE(utf16);
    EXPECT_TRUE(list.SaveToFile(0x4444, dir.path() + "/none", size, utf16).isEmpty());
    // A folder that does not exist yields an empty path instead of being created.
    EXPECT_TRUE(list.SaveToFile(0x1013, dir.path() + "/no/such/folder/x", size, utf16).isEmpty());
    // A spilled value is handed over as its spill file.
    const QString spill = store::WriteSpillFile(dir.path(), U16("spilled"));
    ASSERT_FALSE(spill.isEmpty());
    list.AddSpillEntry(0x1000, PT_UNICODE, spill);
    // For a spilled value the existing spill file is returned and the target path is unused; size
    // is 7 UTF-16 characters × 2 = 14 bytes and utf16 is true.
    EXPECT_EQ(list.SaveToFile(0x1000, dir.path() + "/ignored", size, utf16), spill);
    EXPECT_EQ(size, 14u);
    EXPECT_TRUE(utf16);
    EXPECT_EQ(list.GetString(0x1000), "spilled");
    list.Clear();
    // Clear deletes spill files only; files written for callers remain.
    EXPECT_FALSE(QFile::exists(spill));
    EXPECT_TRUE(QFile::exists(dir.path() + "/body.html")); // files written for the caller stay
}

TEST(Heap, AllocationsAreCheckedWhole)
{
    // One first heap block with two allocations, 8 and 4 bytes, reached as Hid(0, 1) and Hid(0,
    // 2).
    const QByteArray block = HeapBlock(true, 0xBC, Hid(0, 1), {QByteArray(8, 'a'), QByteArray(4, 'b')});
    store::CHeapOnNode heap;
    ASSERT_EQ(heap.Open(block, nullptr), StoreError::None);
    QByteArrayView v;
    EXPECT_EQ(heap.Resolve(Hid(0, 2), v), StoreError::None);
    EXPECT_EQ(v.toByteArray(), "bbbb");
    EXPECT_EQ(heap.Resolve(Hid(0, 3), v), StoreError::BadHeapId); // beyond cAlloc
    EXPECT_EQ(heap.Resolve(Hid(1, 1), v), StoreError::BadHeapId); // no second block
    // Adding 0x4 makes the value no longer a HID, so it is refused even though its index is in
    // range.
    EXPECT_EQ(heap.Resolve(Hid(0, 1) | 0x4, v), StoreError::BadHeapId); // not a HID
    // A forged cAlloc whose offsets would run past the block, and an ibHnpm past its end.
    QByteArray forged = block;
    // ibHnpm, the page map's offset, is read little-endian from the block's first two bytes.
    const quint16 ibHnpm = quint16(quint8(block[0]) | (quint8(block[1]) << 8));
    // The page map's first field is the allocation count, forged to 0x7FFF; Open still succeeds,
    // so bounds are checked when a HID is resolved.
    Put16(forged, ibHnpm, 0x7FFF);
    ASSERT_EQ(heap.Open(forged, nullptr), StoreError::None);
    EXPECT_EQ(heap.Resolve(Hid(0, 1), v), StoreError::BadHeapId);
    // Next the page map offset itself is pushed to 0xFFF0, far past the block's end.
    Put16(forged, 0, 0xFFF0);
    ASSERT_EQ(heap.Open(forged, nullptr), StoreError::None);
    EXPECT_EQ(heap.Resolve(Hid(0, 1), v), StoreError::BadHeapId);
    // An allocation whose end lies beyond the page map.
    QByteArray pastMap = block;
    // The page map's 4-byte header is followed by 16-bit allocation offsets; the third, at ibHnpm
    // + 4 + 2×2, ends allocation 2 and is moved 20 bytes into the page map.
    Put16(pastMap, ibHnpm + 4 + 2 * 2, quint16(ibHnpm + 20));
    ASSERT_EQ(heap.Open(pastMap, nullptr), StoreError::None);
    EXPECT_EQ(heap.Resolve(Hid(0, 2), v), StoreError::BadHeapId);
    EXPECT_EQ(heap.Open(QByteArray(5, '\0'), nullptr), StoreError::NotAHeap);
}

TEST(Heap, BthLoopsEndQuietly)
{
    // An index level whose entries name the index itself.
    QByteArray bth(8, '\0');
    // Bytes 1 and 2 give key size 2 and entry size 6, byte 3 two index levels, and the root at
    // byte 4 is Hid(0, 2), the index allocation below.
    bth[0] = char(0xB5);
    bth[1] = 2;
    bth[2] = 6;
    bth[3] = 2;
    Put32(bth, 4, Hid(0, 2));
    QByteArray index;
    // Two 6-byte index entries, a 2-byte key then a 4-byte HID, both naming Hid(0, 2), the
    // allocation that holds them.
    Put16(index, 0, 1);
    Put32(index, 2, Hid(0, 2));
    Put16(index, 6, 2);
    Put32(index, 8, Hid(0, 2));
    const QByteArray block = HeapBlock(true, 0xBC, Hid(0, 1), {bth, index});
    store::CHeapOnNode heap;
    ASSERT_EQ(heap.Open(block, nullptr), StoreError::None);
    QList<store::PcRecord> records;
    // The walk must fail instead of looping, and leave no records.
    EXPECT_NE(store::ReadPcRecords(heap, records), StoreError::None);
    EXPECT_TRUE(records.isEmpty());
}

TEST(PropertyContext, RepeatedSubnodeValuesCannotFillTheDisk)
{
    // Two hundred records all naming one 20,000-byte subnode: together far more than the store holds.
    QList<PcProp> props;
    // 200 records all name one 20,000-byte subnode, which would spill 4,000,000 bytes if each were
    // written in full.
    for (quint16 i = 0; i < 200; ++i)
        props.append({quint16(0x7000 + i), PT_BINARY, QByteArray(), 0x8025});
    MessageStore s;
    s.Build(Layout::Unicode64, CryptMethod::None, PropertyContext(props), {{0x8025, QByteArray(20000, 'v')}});
    s.Read();
    quint64 spilled = 0;
    for (const QString& f : s.SpillFiles())
        spilled += quint64(QFileInfo(s.work.path() + "/" + f).size());
    EXPECT_GT(spilled, 0u);
    // At least something is spilled, but the total must stay within the store file's size.
    EXPECT_LE(spilled, s.ex.Reader().FileSize());
}
