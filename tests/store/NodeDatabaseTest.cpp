// The node-and-block layer on hand-made stores: header checks, page checks, look-ups, data trees,
// subnode blocks, and damaged structures that must end quietly.

#include "MiniStore.h"

#include "export/StoreExporter.h"
#include "store/BlockCrypt.h"
#include "store/NodeDatabase.h"
#include "store/StoreFile.h"
#include "store/StoreReader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>

using namespace ministore;
using store::CryptMethod;
using store::StoreError;

namespace {

// Fills a buffer with a repeatable byte sequence: byte i is (i*7 + seed*13 + i/256) & 0xFF, so
// different seeds give different contents and each 256-byte stretch is shifted from the one
// before. For example size 3 with seed 1 gives 13, 20, 27.
QByteArray Pattern(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + seed * 13 + (i >> 8)) & 0xFF);
    return b;
}

// Keeps the reader alive beside the database reference that db() hands out; that reference is
// usable only while this object lives.
struct Opened {
    store::CStoreReader reader;
    const store::CNodeDatabase& db() const { return reader.Database(); }
};

// An ASSERT failure here ends only this helper, and the calling test continues with the reader it
// has.
void Open(Opened& o, const QByteArray& bytes)
{
    ASSERT_EQ(o.reader.OpenMemory(bytes), StoreError::None);
}

// Tests that loop over both arrays cover all six pairs of layout and encoding.
const Layout kLayouts[] = {Layout::Ansi32, Layout::Unicode64};
const CryptMethod kCrypts[] = {CryptMethod::None, CryptMethod::Permute, CryptMethod::Cyclic};

} // namespace

TEST(BlockCrypt, PermutativeAndCyclicRoundTrip)
{
    // All 256 byte values, so every position of the byte tables is exercised.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    for (CryptMethod m : {CryptMethod::Permute, CryptMethod::Cyclic}) {
        QByteArray b = all;
        // The fourth argument false encodes and true decodes, as the round trip shows; the same
        // key is used both ways.
        store::CryptBlock(reinterpret_cast<quint8*>(b.data()), 256, 0x12345678, false, m);
        EXPECT_NE(b, all);
        store::CryptBlock(reinterpret_cast<quint8*>(b.data()), 256, 0x12345678, true, m);
        EXPECT_EQ(b, all);
    }
    // Permutative encoding of 0x00 is the first byte of the table (65); decoding undoes it.
    quint8 x = 0;
    store::CryptBlock(&x, 1, 0, false, CryptMethod::Permute);
    EXPECT_EQ(x, 65);
    // The cyclic key matters, and only its folded 16 bits do.
    QByteArray a = all, b = all, c = all;
    // All three are decoded with the cyclic method from the same input. Key 0x00010005 must act
    // like key 4, which is what an XOR of its halves gives (0x0001 XOR 0x0005 = 0x0004), while key
    // 8 must give different bytes.
    store::CryptBlock(reinterpret_cast<quint8*>(a.data()), 256, 4, true, CryptMethod::Cyclic);
    store::CryptBlock(reinterpret_cast<quint8*>(b.data()), 256, 8, true, CryptMethod::Cyclic);
    store::CryptBlock(reinterpret_cast<quint8*>(c.data()), 256, 0x00010005, true, CryptMethod::Cyclic);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, c);
    // The integer-method entry point must reject a null buffer and method value 3 with -1, and
    // accept method value 2 with 0.
    EXPECT_EQ(DecryptBlock(nullptr, 4, 0, true, 1), -1);
    EXPECT_EQ(DecryptBlock(reinterpret_cast<quint8*>(a.data()), 4, 0, true, 3), -1);
    EXPECT_EQ(DecryptBlock(reinterpret_cast<quint8*>(a.data()), 4, 0, true, 2), 0);
}

TEST(StoreHeader, ValidationTable)
{
    // One row per header variant: the field values written, how many bytes the parser gets, and
    // the result it must return.
    struct Case {
        const char* what;
        quint32 magic;
        quint16 client;
        quint16 version;
        quint8 crypt;
        int size;
        StoreError expected;
    };
    const Case cases[] = {
        {"32-bit wVer 14", 0x4E444221, 0x4D53, 14, 1, 1024, StoreError::None},
        {"32-bit wVer 15", 0x4E444221, 0x4D53, 15, 0, 1024, StoreError::None},
        {"64-bit", 0x4E444221, 0x4D53, 23, 2, 1024, StoreError::None},
        {"offline store", 0x4E444221, 0x4F53, 23, 1, 1024, StoreError::None},
        {"4 KiB pages", 0x4E444221, 0x4D53, 36, 1, 1024, StoreError::UnsupportedVersion},
        {"old version", 0x4E444221, 0x4D53, 12, 1, 1024, StoreError::UnsupportedVersion},
        {"other encoding", 0x4E444221, 0x4D53, 23, 0x10, 1024, StoreError::UnknownEncoding},
        {"wrong magic", 0x4E444222, 0x4D53, 23, 1, 1024, StoreError::NotAStore},
        {"other client", 0x4E444221, 0x4241, 23, 1, 1024, StoreError::UnknownClient},
        {"cut header", 0x4E444221, 0x4D53, 23, 1, 400, StoreError::NotAStore},
        {"tiny file", 0x4E444221, 0x4D53, 23, 1, 6, StoreError::NotAStore},
    };
    for (const Case& c : cases) {
        // Every row writes both layouts' root fields, the 64-bit pair at 224 and 240 and the
        // 32-bit pair at 188 and 196, so the version alone decides which pair the parser takes;
        // the checks below tell them apart by their values.
        QByteArray h(1024, '\0');
        Put32(h, 0, c.magic);
        Put16(h, 8, c.client);
        Put16(h, 10, c.version);
        Put64(h, 224, 0x4400);
        Put64(h, 240, 0x4600);
        Put32(h, 188, 0x4200);
        Put32(h, 196, 0x4300);
        // The crypt byte is written at both offsets, so whichever one the parser reads for the
        // layout sees the row's value.
        h[461] = char(c.crypt);
        h[513] = char(c.crypt);
        // Cuts the buffer after all fields are set; the 400-byte and 6-byte rows keep a valid
        // magic yet must still be refused as NotAStore.
        h.truncate(c.size);
        store::StoreHeader out;
        EXPECT_EQ(store::ParseStoreHeader(reinterpret_cast<const quint8*>(h.constData()), std::size_t(h.size()), out),
                  c.expected)
            << c.what;
        if (c.expected == StoreError::None) {
            // Among the passing rows only version 23 is 64-bit; 14 and 15 are the 32-bit layout.
            const bool ansi = c.version != 23;
            EXPECT_EQ(out.layout, ansi ? Layout::Ansi32 : Layout::Unicode64) << c.what;
            EXPECT_EQ(int(out.crypt), c.crypt) << c.what;
            EXPECT_EQ(out.nbtRoot, ansi ? 0x4200u : 0x4400u) << c.what;
            EXPECT_EQ(out.bbtRoot, ansi ? 0x4300u : 0x4600u) << c.what;
        }
    }
    CStoreExporter ex;
    // Opening by path must fail for a missing file and for a device, and leave the exporter
    // closed.
    EXPECT_EQ(ex.OpenStore("/nonexistent/store.pst"), StoreError::CannotOpen);
    EXPECT_EQ(ex.OpenStore("/dev/null"), StoreError::CannotOpen); // not a regular file
    EXPECT_FALSE(ex.IsStoreOpen());
}

TEST(NodeDatabase, PageCheckTable)
{
    // entries is how many entries are written, cEntMax and cbEnt are the counts stored in the
    // page, and valid is the expected verdict.
    struct Case {
        Layout layout;
        quint8 ptype;
        quint8 level;
        int entries, cEntMax, cbEnt;
        bool valid;
    };
    // Valid rows fill each page to capacity: 41×12 = 492, 31×16 = 496, 20×24 = 480 and 15×32 = 480
    // bytes, all inside a 512-byte page. Each invalid row breaks one rule: a count above its
    // maximum, a leaf with the index-entry size, or one layout's counts on the other layout.
    const Case cases[] = {
        {Layout::Ansi32, store::kPtypeBBT, 0, 41, 41, 12, true},
        {Layout::Ansi32, store::kPtypeNBT, 0, 31, 31, 16, true},
        {Layout::Ansi32, store::kPtypeNBT, 1, 41, 41, 12, true},
        {Layout::Ansi32, store::kPtypeBBT, 0, 42, 41, 12, false}, // cEnt above cEntMax
        {Layout::Ansi32, store::kPtypeNBT, 0, 10, 31, 12, false}, // NBT leaf with index entries
        {Layout::Unicode64, store::kPtypeBBT, 0, 20, 20, 24, true},
        {Layout::Unicode64, store::kPtypeNBT, 0, 15, 15, 32, true},
        {Layout::Unicode64, store::kPtypeNBT, 0, 16, 15, 32, false},
        {Layout::Unicode64, store::kPtypeBBT, 2, 5, 41, 12, false}, // the other layout's counts
    };
    for (const Case& c : cases) {
        // An empty store is opened only to get a database of the row's layout, since the page
        // check depends on it.
        Builder b(c.layout, CryptMethod::None);
        Opened o;
        Open(o, b.Finish());
        QList<QByteArray> entries;
        for (int i = 0; i < c.entries; ++i)
            entries.append(QByteArray(c.cbEnt, '\0'));
        const QByteArray page = Page(c.layout, c.ptype, c.level, entries, c.cEntMax, c.cbEnt);
        store::PageCounts counts;
        // The last argument tells the check which tree the page belongs to; it is true exactly for
        // BBT pages.
        EXPECT_EQ(o.db().CheckBTreePage(reinterpret_cast<const quint8*>(page.constData()), counts,
                                        c.ptype == store::kPtypeBBT),
                  c.valid)
            << int(c.layout) << " " << c.entries << "/" << c.cEntMax << "/" << c.cbEnt;
        // cEnt is filled in even when the page is refused.
        EXPECT_EQ(counts.cEnt, quint8(c.entries));
    }
}

TEST(NodeDatabase, BlocksAndDataTreesInEveryLayoutAndEncoding)
{
    for (Layout l : kLayouts) {
        for (CryptMethod m : kCrypts) {
            SCOPED_TRACE(testing::Message() << "layout " << int(l) << " crypt " << int(m));
            Builder b(l, m);
            QList<quint64> singles;
            // 50 is above both BBT leaf capacities, 41 and 20.
            for (int i = 0; i < 50; ++i) // more than one BBT leaf: the look-ups descend an index page
                singles.append(b.AddBlock(Pattern(100 + i, i)));
            const QByteArray big = Pattern(70000, 99); // more than 65,536 bytes over nine blocks
            // The map checks below show 8000-byte blocks: eight of 8000 and a last one of 70000 -
            // 64000 = 6000.
            const quint64 tree = b.AddData(big);
            // An XXBLOCK over two XBLOCKs.
            const QByteArray partA = Pattern(9000, 1), partB = Pattern(5000, 2);
            // With 4000-byte blocks partA becomes an XBLOCK over 4000, 4000 and 1000 bytes and
            // partB one over 4000 and 1000; the XXBLOCK declares their total, 9000 + 5000 = 14000.
            const quint64 xa = b.AddData(partA, 4000), xb = b.AddData(partB, 4000);
            const quint64 xx = b.AddBlock(DataTree(l, 2, {xa, xb}, 14000), true);
            Opened o;
            Open(o, b.Finish());
            for (int i = 0; i < singles.size(); ++i) {
                QByteArray out;
                ASSERT_EQ(o.db().ReadDataBlock(singles[i], out), StoreError::None);
                EXPECT_EQ(out, Pattern(100 + i, i));
            }
            QByteArray out;
            NodeBlockMap map;
            ASSERT_EQ(o.db().ReadNodeData(tree, out, &map), StoreError::None);
            EXPECT_EQ(out, big);
            ASSERT_EQ(map.Count(), 9);
            EXPECT_EQ(map.offsets[1], 8000u);
            EXPECT_EQ(map.sizes[8], 70000u - 8 * 8000u);
            // Reading the two-level tree must join the XBLOCKs' data in entry order.
            ASSERT_EQ(o.db().ReadNodeData(xx, out), StoreError::None);
            EXPECT_EQ(out, partA + partB);
            // Bit 0 of a BID is cleared on look-up.
            ASSERT_EQ(o.db().ReadDataBlock(singles[3] | 1, out), StoreError::None);
            EXPECT_EQ(out, Pattern(103, 3));
            // A BID below the first key, and one that is not there.
            store::BlockRef ref;
            EXPECT_EQ(o.db().LookupBlock(0, ref), StoreError::NotFound);
            EXPECT_EQ(o.db().LookupBlock(0x100000, ref), StoreError::NotFound);
        }
    }
}

TEST(NodeDatabase, SixtyFourBitBidsKeepTheirUpperHalf)
{
    // Same lower 32 bits as BID 4; only the upper half tells them apart.
    const quint64 high = 0x100000004ULL;
    Builder b64(Layout::Unicode64, CryptMethod::None);
    b64.AddBlockWithBid(high, "upper", false);
    b64.AddBlockWithBid(4, "lower", false);
    Opened o;
    Open(o, b64.Finish());
    QByteArray out;
    // Both must come back with their own payloads, so the 64-bit look-up compares whole BIDs.
    ASSERT_EQ(o.db().ReadDataBlock(high, out), StoreError::None);
    EXPECT_EQ(out, "upper");
    ASSERT_EQ(o.db().ReadDataBlock(4, out), StoreError::None);
    EXPECT_EQ(out, "lower");
    // In the 32-bit layout a BID with an upper half is never found.
    Builder b32(Layout::Ansi32, CryptMethod::None);
    b32.AddBlockWithBid(4, "lower", false);
    Opened o32;
    Open(o32, b32.Finish());
    store::BlockRef ref;
    // The lower half alone would match BID 4; NotFound shows the 32-bit layout does not cut the
    // BID down to match.
    EXPECT_EQ(o32.db().LookupBlock(high, ref), StoreError::NotFound);
}

TEST(NodeDatabase, DamagedDataTreesEndQuietly)
{
    for (Layout l : kLayouts) {
        SCOPED_TRACE(int(l));
        Builder b(l, CryptMethod::Permute);
        const quint64 data = b.AddBlock(Pattern(3000, 5));
        // An XXBLOCK that holds a data block directly, an XBLOCK holding an XBLOCK, an XBLOCK that names itself.
        const quint64 badXX = b.AddBlock(DataTree(l, 2, {data}, 3000), true);
        const quint64 x = b.AddBlock(DataTree(l, 1, {data}, 3000), true);
        const quint64 nested = b.AddBlock(DataTree(l, 1, {x}, 3000), true);
        // An explicit BID lets the XBLOCK below list itself as its own entry.
        const quint64 selfBid = 4 * 1000 + 2;
        b.AddBlockWithBid(selfBid, DataTree(l, 1, {selfBid}, 3000), true);
        // A count that claims more entries than the block holds.
        const quint64 forged = b.AddBlock(DataTree(l, 1, {data, data}, 6000, 40), true);
        // A tree that names one XBLOCK thousands of times, each naming one block thousands of times.
        QList<quint64> many(2000, data);
        // Each entry names the 3000-byte block, so wide expands to 2000 × 3000 = 6,000,000 bytes
        // and bomb to 2000 × 6,000,000 = 12,000,000,000. Both declare a total of 0, so only the
        // reader's own limit can stop the expansion.
        const quint64 wide = b.AddBlock(DataTree(l, 1, many, 0), true);
        QList<quint64> manyX(2000, wide);
        const quint64 bomb = b.AddBlock(DataTree(l, 2, manyX, 0), true);
        Opened o;
        Open(o, b.Finish());
        QByteArray out;
        EXPECT_EQ(o.db().ReadNodeData(badXX, out), StoreError::BadBlock);
        // An XXBLOCK whose entry is a plain data block fails before anything is appended.
        EXPECT_TRUE(out.isEmpty());
        EXPECT_EQ(o.db().ReadNodeData(nested, out), StoreError::BadBlock);
        // A self-naming tree must fail, but the exact code is not pinned down.
        EXPECT_NE(o.db().ReadNodeData(selfBid, out), StoreError::None);
        EXPECT_EQ(o.db().ReadNodeData(forged, out), StoreError::BadBlock);
        // A count larger than the block holds is reported as BadBlock, yet the data of the entries
        // really present is already in out.
        EXPECT_EQ(out, Pattern(3000, 5) + Pattern(3000, 5)); // the entries inside the block are read
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(o.db().ReadNodeData(bomb, out), StoreError::TooLarge);
        // The expansion must stop with output no larger than the store file and within five
        // seconds.
        EXPECT_LT(out.size(), qsizetype(o.reader.FileSize()) + 1);
        EXPECT_LT(t.elapsed(), 5000);
    }
}

TEST(NodeDatabase, DamagedPagesEndQuietly)
{
    for (Layout l : kLayouts) {
        SCOPED_TRACE(int(l));
        Builder b(l, CryptMethod::None);
        b.AddBlock("abc");
        QByteArray file = b.Finish();
        const bool ansi = l == Layout::Ansi32;
        // An index page at 0x10000 of the BBT whose only child is itself.
        const qsizetype at = 0x10000;
        file.resize(at, '\0');
        // One index entry with key 0 pointing at the page's own offset, so each descent step lands
        // on the same page.
        file.append(Page(l, store::kPtypeBBT, 1, {BtEntry(l, 0, at)}));
        QByteArray selfRef = file;
        // Points the header's BBT root at the new page: offset 196 in the 32-bit layout, 240 in
        // the 64-bit one, as in the header table.
        if (ansi)
            Put32(selfRef, 196, quint32(at));
        else
            Put64(selfRef, 240, at);
        Opened o;
        Open(o, selfRef);
        store::BlockRef ref;
        // The descent must hit its depth limit and report TooDeep instead of looping.
        EXPECT_EQ(o.db().LookupBlock(4, ref), StoreError::TooDeep);
        // The same page as the NBT root, with the NBT page type: the walk visits nothing and ends.
        QByteArray nbtSelf = file;
        // Replaces exactly the page's 512 bytes in place; the NBT root field sits at 188 or 224.
        nbtSelf.replace(at, 512, Page(l, store::kPtypeNBT, 1, {BtEntry(l, 0, at), BtEntry(l, 5, at)}));
        if (ansi)
            Put32(nbtSelf, 188, quint32(at));
        else
            Put64(nbtSelf, 224, at);
        Opened o2;
        Open(o2, nbtSelf);
        int visited = 0;
        // The enumeration must fail, and since both entries lead back to the index page the
        // callback is never reached.
        EXPECT_NE(o2.db().EnumerateNodes([&](const store::NodeEntry&) { return ++visited, true; }), StoreError::None);
        EXPECT_EQ(visited, 0);
        // A BBT root of the wrong page type; a root at the file's end; a page cut by the end of the file.
        QByteArray wrongType = file;
        // An NBT leaf with no entries, placed where a BBT page is expected.
        wrongType.replace(at, 512, Page(l, store::kPtypeNBT, 0, {}));
        if (ansi)
            Put32(wrongType, 196, quint32(at));
        else
            Put64(wrongType, 240, at);
        Opened o3;
        Open(o3, wrongType);
        EXPECT_EQ(o3.db().LookupBlock(4, ref), StoreError::BadPage);
        // A look-up starting at an offset equal to the file size has no page to read.
        EXPECT_EQ(o3.db().LookupBlockFrom(quint64(wrongType.size()), 4, ref), StoreError::BadPage);
        Opened o4;
        // Keeps only 300 of the page's 512 bytes.
        Open(o4, wrongType.left(at + 300));
        EXPECT_EQ(o4.db().LookupBlock(4, ref), StoreError::BadPage);
    }
}

TEST(NodeDatabase, NodeWalkRepeatedChildrenAreReadOnce)
{
    for (Layout l : kLayouts) {
        Builder b(l, CryptMethod::None);
        // NIDs step by 32 from 0x200004; 40 nodes is more than one NBT leaf in either layout (31
        // or 15), so the root is an index page.
        for (quint32 i = 0; i < 40; ++i)
            b.AddNode(0x200004 + (i << 5), 4, 0, 0x8082);
        QByteArray file = b.Finish();
        // Root the NBT at a new index page naming its first leaf's page twice.
        Opened first;
        Open(first, file);
        const quint64 root = first.reader.Header().nbtRoot;
        const QByteArray rootPage = file.mid(qsizetype(root), 512);
        // Takes the first index entry's page offset: 32-bit index entries are 12 bytes of key, BID
        // and offset, so the offset is at byte 8; 64-bit entries are 24 bytes, so it is at byte
        // 16.
        const quint64 leaf = l == Layout::Ansi32 ? store::ReadU32(reinterpret_cast<const quint8*>(rootPage.constData()) + 8)
                                                 : store::ReadU64(reinterpret_cast<const quint8*>(rootPage.constData()) + 16);
        // Rounds the file size up to a multiple of 512, for example 0x10234 to 0x10400.
        const qsizetype at = (file.size() + 511) & ~511;
        file.resize(at, '\0');
        file.append(Page(l, store::kPtypeNBT, 1, {BtEntry(l, 0, leaf), BtEntry(l, 0, leaf)}));
        if (l == Layout::Ansi32)
            Put32(file, 188, quint32(at));
        else
            Put64(file, 224, at);
        Opened o;
        Open(o, file);
        int visited = 0;
        o.db().EnumerateNodes([&](const store::NodeEntry&) { return ++visited, true; });
        // The expected counts equal the full NBT leaf capacities, 31 and 15, so the leaf named
        // twice is walked once.
        EXPECT_EQ(visited, l == Layout::Ansi32 ? 31 : 15);
    }
}

TEST(NodeDatabase, SubnodeBlocksDescendFromSiblocks)
{
    for (Layout l : kLayouts) {
        SCOPED_TRACE(int(l));
        Builder b(l, CryptMethod::Cyclic);
        const quint64 d1 = b.AddBlock("first"), d2 = b.AddBlock("second"), d3 = b.AddBlock("third");
        // Rows are NID, data BID and subnode BID; NID 0x21 appears in both SL blocks with
        // different data.
        const quint64 sl1 = b.AddBlock(SlBlock(l, {{0x21, d1, 0}, {0x41, d2, 0}}), true);
        const quint64 sl2 = b.AddBlock(SlBlock(l, {{0x61, d3, 0x1234}, {0x21, d3, 0}}), true);
        // The SI block lists sl1 before sl2, which sets the row order of the joined table.
        const quint64 si = b.AddBlock(SiBlock(l, {{0x21, sl1}, {0x61, sl2}}), true);
        const quint64 siSelf = 4 * 3000 + 2;
        b.AddBlockWithBid(siSelf, SiBlock(l, {{0x21, siSelf}}), true);
        QByteArray forged = SlBlock(l, {{0x21, d1, 0}});
        // Overwrites the entry count at byte 2 with 500 though the block holds one row.
        Put16(forged, 2, 500);
        const quint64 forgedBid = b.AddBlock(forged, true);
        Opened o;
        Open(o, b.Finish());
        CSubnodeTable table;
        ASSERT_EQ(o.db().ReadSubnodeTable(si, table), StoreError::None);
        // Two rows come from each SL block; index 2 is sl2's first row, so rows keep SI order.
        ASSERT_EQ(table.Count(), 4);
        EXPECT_EQ(table.Nid(2), 0x61);
        QByteArray out;
        quint64 sub = 0;
        // A node id that occurs twice gives the first row.
        ASSERT_EQ(o.db().ReadSubnodeData(table, 0x21, out, &sub), StoreError::None);
        EXPECT_EQ(out, "first");
        ASSERT_EQ(o.db().ReadSubnodeData(table, 0x61, out, &sub), StoreError::None);
        EXPECT_EQ(out, "third");
        // The row's third field comes back through the optional output.
        EXPECT_EQ(sub, 0x1234u);
        EXPECT_EQ(o.db().ReadSubnodeData(table, 0x99, out), StoreError::NotFound);
        CSubnodeTable bad;
        EXPECT_NE(o.db().ReadSubnodeTable(siSelf, bad), StoreError::None);
        EXPECT_NE(o.db().ReadSubnodeTable(forgedBid, bad), StoreError::None);
        // After both failures the table is still empty.
        EXPECT_EQ(bad.Count(), 0);
        // BID 0 means no subnodes: success with an empty table.
        EXPECT_EQ(o.db().ReadSubnodeTable(0, bad), StoreError::None);
        EXPECT_EQ(bad.Count(), 0);
    }
}

TEST(StoreExporterReader, ForwardsBlocksSubnodesAndWalks)
{
    const Layout l = Layout::Unicode64;
    Builder b(l, CryptMethod::Permute);
    const quint64 d1 = b.AddBlock("payload");
    const quint64 sl = b.AddBlock(SlBlock(l, {{0x8025, d1, 0}}), true);
    // This node carries both a data BID and a subnode BID for the search walk below to return.
    b.AddNode(0x200024, d1, sl, 0x8082);
    b.AddNode(0x200028, d1, 0, 0x8082); // an associated message (type 8) is not handed on
    b.AddNode(0x200044, d1, 0, 0x8082);
    // Parent 0x80A2 instead of 0x8082, so walking 0x8082's children skips it.
    b.AddNode(0x200064, d1, 0, 0x80A2);
    // The root folder, without which the store has nothing to open.
    b.AddNode(store::kNidRootFolder, b.AddHeap(PropertyContext({{0x3001, PT_UNICODE, U16("Root")}})), 0,
              store::kNidRootFolder);
    CStoreExporter ex;
    ASSERT_EQ(ex.OpenStoreMemory(b.Finish()), StoreError::None);
    // 2 is expected for the 64-bit layout and 1 for the Permute method.
    EXPECT_EQ(ex.GetFormat(), 2);
    EXPECT_EQ(ex.GetCryptMethod(), 1);
    QList<quint64> seen;
    ex.SetMessageHandler([&](quint64, quint64 nid, quint64, int recovered) {
        EXPECT_EQ(recovered, 0);
        seen.append(nid);
    });
    qint64 bidData = -1, bidSub = -1;
    // With false the walk hands each child of parent 0x8082 to the handler; bidData and bidSub are
    // filled only by the search form below.
    ex.WalkNodeTree(qint64(ex.NodeIndexRoot()), 0x8082, false, bidData, bidSub);
    EXPECT_EQ(seen, (QList<quint64>{0x200024, 0x200044}));
    // With true the walk looks for node 0x200024 and returns its data and subnode BIDs.
    ex.WalkNodeTree(qint64(ex.NodeIndexRoot()), 0x200024, true, bidData, bidSub);
    EXPECT_EQ(quint64(bidData), d1);
    EXPECT_EQ(quint64(bidSub), sl);
    // A cancel answer stops the walk before any message is handed on.
    seen.clear();
    // The callback answers 1 on every call, so the walk stops at its first check.
    ex.SetCancelCallback([](void*) -> quint8 { return 1; }, nullptr);
    ex.WalkNodeTree(qint64(ex.NodeIndexRoot()), 0x8082, false, bidData, bidSub);
    EXPECT_TRUE(seen.isEmpty());
    ex.SetCancelCallback(nullptr, nullptr);

    qint64 offset = 0, size = 0;
    EXPECT_TRUE(ex.LookupBlock(qint64(ex.BlockIndexRoot()), qint64(d1), offset, size));
    // 7 is the length of "payload".
    EXPECT_EQ(size, 7);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // The buffer holds "x" with its position after it, so ReadBlock and ReadSubnode append.
    buffer.write("x");
    ex.ReadBlock(qint64(d1), buffer);
    CSubnodeTable table;
    ex.ReadSubnodeBlock(qint64(sl), table);
    qint64 sub = -1;
    ex.ReadSubnode(0x8025, table, buffer, sub);
    EXPECT_EQ(sub, 0);
    // One "payload" from the block and one from subnode 0x8025, whose row also supplies the 0 in
    // sub.
    EXPECT_EQ(buffer.data(), "xpayloadpayload");
}
