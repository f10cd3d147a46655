/*
 * Checks a built store file against an independent reading of its layout and collects every
 * mismatch as a string in an SLayoutReport rather than stopping at the first. CChecker::Run reads
 * the header for the width and the encoding, walks the node and block B-trees into m_nbt and
 * m_bbt, then checks each indexed block, each node's heap or table and each subnode tree from
 * those lists. Every page and block reached is recorded with Mark, and the allocation maps must
 * then set exactly the 64-byte slots those records cover. Pages or blocks reached twice count as
 * cycles instead of being walked again.
 */
#include "StoreWriterLayoutCheck.h"

#include "store/writer/WriterCodec.h"

#include <QMap>
#include <QSet>
#include <functional>

namespace storewritertest {
namespace {

constexpr uint64_t kFirstAMap = 0x4400;
// Each allocation map covers 496 × 8 slots of 64 bytes, 253952 bytes from its own start.
constexpr uint64_t kAMapSpan = 496 * 8 * 64;

class CChecker
{
public:
    explicit CChecker(const QByteArray& file)
        : m_file(file)
    {
    }

    SLayoutReport Run();

private:
    // Reads width bytes at at as a little-endian number: bytes 00 44 with width 2 give 0x4400, and
    // width 0 gives 0.
    uint64_t U(uint64_t at, int width) const
    {
        uint64_t v = 0;
        for (int i = width - 1; i >= 0; --i)
            v = (v << 8) | uint8_t(m_file[qsizetype(at) + i]);
        return v;
    }
    // The second test rejects an at + size that wraps around 64 bits.
    bool Within(uint64_t at, uint64_t size) const { return at + size <= uint64_t(m_file.size()) && at + size >= at; }
    void Problem(const QString& p) { m_report.problems.append(p); }
    void Mark(uint64_t ib, uint64_t size);
    int WalkTree(uint64_t ib, uint64_t bid, uint8_t ptype, int expectLevel, int depth);
    void CheckBlock(uint64_t bid, uint64_t ib, uint64_t cb);
    QByteArray Block(uint64_t bid);
    QList<QByteArray> NodeData(uint64_t bid, int depth);
    void CheckHeap(uint64_t bidData);
    void WalkSubnodes(uint64_t bid, QSet<uint64_t>& seen, int depth);
    QByteArray HeapItem(const QList<QByteArray>& blocks, uint32_t hid);

    // Only a reference is kept, so the array must outlive the checker, as it does inside
    // CheckLayout.
    const QByteArray& m_file;
    SLayoutReport m_report;
    bool m_wide = false;
    int m_bidSize = 4;
    uint8_t m_encoding = 0;
    // Shared by both tree walks, so a page reached twice anywhere counts as a cycle.
    QSet<uint64_t> m_pagesSeen;
    QMap<uint64_t, std::pair<uint64_t, uint64_t>> m_bbt; // bid -> ib, cb
    QList<std::pair<uint32_t, uint64_t>> m_nbt;          // nid, bidData
    QList<uint64_t> m_subnodeRoots;
    std::vector<std::pair<uint64_t, uint64_t>> m_used;
    // The previous leaf key, reset before each tree, so keys must rise across all leaves of one
    // tree.
    uint64_t m_lastKey = 0;
};

void CChecker::Mark(uint64_t ib, uint64_t size)
{
    m_used.push_back({ib, size});
}

// Walks one 512-byte page and its children, checking trailer, footer and key order, and returns
// the levels from this page down, the page's level plus one. BBT leaves fill m_bbt; NBT leaves
// fill m_nbt and m_subnodeRoots.
int CChecker::WalkTree(uint64_t ib, uint64_t bid, uint8_t ptype, int expectLevel, int depth)
{
    // Depth over 16 also counts as a cycle, which bounds the recursion on a forged level.
    if (m_pagesSeen.contains(ib) || depth > 16) {
        ++m_report.cycles;
        return 0;
    }
    m_pagesSeen.insert(ib);
    if (ib % 512 != 0 || !Within(ib, 512)) {
        Problem(QStringLiteral("page at %1 misplaced").arg(ib));
        return 0;
    }
    Mark(ib, 512);
    // The trailer sits at 496 in the wide layout and 500 in the narrow one; the wide trailer holds
    // the CRC at +4 and the page BID at +8, the narrow one the reverse, and the CRC covers the
    // bytes before the trailer.
    const uint64_t trailer = ib + (m_wide ? 496 : 500);
    const uint64_t dataSize = m_wide ? 496 : 500;
    if (uint8_t(m_file[qsizetype(trailer)]) != ptype || uint8_t(m_file[qsizetype(trailer) + 1]) != ptype)
        Problem(QStringLiteral("page at %1 has type %2").arg(ib).arg(uint8_t(m_file[qsizetype(trailer)])));
    const uint64_t pageBid = m_wide ? U(trailer + 8, 8) : U(trailer + 4, 4);
    const uint64_t crc = m_wide ? U(trailer + 4, 4) : U(trailer + 8, 4);
    if (pageBid != bid)
        Problem(QStringLiteral("page at %1 names bid %2, its parent %3").arg(ib).arg(pageBid).arg(bid));
    if (crc != storewriter::StoreCrc(m_file.constData() + ib, dataSize))
        Problem(QStringLiteral("page at %1: CRC").arg(ib));
    if (U(trailer + 2, 2) != storewriter::BlockSignature(ib, bid))
        Problem(QStringLiteral("page at %1: signature").arg(ib));
    // The footer holds the entry count at +0, the entry size at +2 and the level at +3.
    const uint64_t footer = ib + (m_wide ? 488 : 496);
    const int count = int(U(footer, 1));
    const int cbEnt = int(U(footer + 2, 1));
    const int level = int(U(footer + 3, 1));
    if (expectLevel >= 0 && level != expectLevel)
        Problem(QStringLiteral("page at %1: level %2, expected %3").arg(ib).arg(level).arg(expectLevel));
    // A narrow page with 12-byte entries holds 41 in its 496 bytes, so a count of 42 is reported.
    if (count * cbEnt > (m_wide ? 488 : 496))
        Problem(QStringLiteral("page at %1: %2 entries overflow").arg(ib).arg(count));
    const int w = m_bidSize;
    // The loop repeats the overflow test, so a forged count reads no entries at all.
    for (int i = 0; i < count && count * cbEnt <= (m_wide ? 488 : 496); ++i) {
        const uint64_t e = ib + uint64_t(i * cbEnt);
        if (level > 0) {
            // An intermediate entry holds the key, the child's BID at w and its offset at 2w; the
            // child must sit exactly one level lower.
            WalkTree(U(e + 2 * w, w), U(e + w, w), ptype, level - 1, depth + 1);
            continue;
        }
        const uint64_t key = U(e, w);
        if (key < m_lastKey)
            Problem(QStringLiteral("keys out of order at %1").arg(key));
        m_lastKey = key;
        // A BBT leaf holds BID, offset and a 16-bit size, kept under the BID with bit 0 cleared as
        // Block looks it up. An NBT leaf holds node id, data BID and subnode BID, and a nonzero
        // subnode BID is kept for WalkSubnodes.
        if (ptype == 0x80)
            m_bbt.insert(key & ~uint64_t(1), {U(e + w, w), U(e + 2 * w, 2)});
        else {
            m_nbt.append({uint32_t(key), U(e + w, w)});
            if (U(e + 2 * w, w) != 0)
                m_subnodeRoots.append(U(e + 2 * w, w));
        }
    }
    return level + 1;
}

// A block takes its data plus a 12- or 16-byte trailer, rounded up to 64: narrow cb 100 gives 112,
// stored in 128 bytes. The trailer repeats the size, then the signature, and must name the same
// BID with a CRC over the data only.
void CChecker::CheckBlock(uint64_t bid, uint64_t ib, uint64_t cb)
{
    const uint64_t trailerSize = m_wide ? 16 : 12;
    const uint64_t total = (cb + trailerSize + 63) / 64 * 64;
    if (ib % 64 != 0 || total > 8192 || !Within(ib, total)) {
        Problem(QStringLiteral("block %1 out of place").arg(bid));
        return;
    }
    Mark(ib, total);
    const uint64_t t = ib + total - trailerSize;
    if (U(t, 2) != cb)
        Problem(QStringLiteral("block %1: trailer size %2, index size %3").arg(bid).arg(U(t, 2)).arg(cb));
    // The wide trailer holds the CRC before the BID, the narrow one the BID before the CRC.
    const uint64_t trailerBid = m_wide ? U(t + 8, 8) : U(t + 4, 4);
    const uint64_t trailerCrc = m_wide ? U(t + 4, 4) : U(t + 8, 4);
    if (trailerBid != bid)
        Problem(QStringLiteral("block %1: trailer names %2").arg(bid).arg(trailerBid));
    if (trailerCrc != storewriter::StoreCrc(m_file.constData() + ib, cb))
        Problem(QStringLiteral("block %1: CRC").arg(bid));
    if (U(t + 2, 2) != storewriter::BlockSignature(ib, bid))
        Problem(QStringLiteral("block %1: signature").arg(bid));
    // A BID with the 2 bit set marks an internal block, whose first two bytes give the kind and
    // level that sort it into the report's counters.
    if ((bid & 2) && cb >= 2) {
        const int btype = int(U(ib, 1));
        const int level = int(U(ib + 1, 1));
        if (btype == 1 && level == 1)
            ++m_report.xblocks;
        else if (btype == 1 && level == 2)
            ++m_report.xxblocks;
        else if (btype == 2 && level == 0)
            ++m_report.slblocks;
        else if (btype == 2 && level == 1)
            ++m_report.siblocks;
        else
            Problem(QStringLiteral("internal block %1 of kind %2/%3").arg(bid).arg(btype).arg(level));
    }
}

// Looks up the block by BID with bit 0 cleared and copies its cb bytes; a missing entry or one
// past the file gives an empty array. Data blocks are decoded by the header's encoding, the cyclic
// one keyed with the BID's low 32 bits since it undoes itself with the same key; internal blocks
// come back as stored.
QByteArray CChecker::Block(uint64_t bid)
{
    const auto it = m_bbt.constFind(bid & ~uint64_t(1));
    if (it == m_bbt.constEnd() || !Within(it->first, it->second))
        return {};
    QByteArray data = m_file.mid(qsizetype(it->first), qsizetype(it->second));
    if ((bid & 2) == 0) {
        if (m_encoding == 1)
            storewriter::DecodePermutative(data);
        else if (m_encoding == 2)
            storewriter::EncodeCyclic(data, uint32_t(bid));
    }
    return data;
}

// Returns the data blocks of one node: a data BID gives itself, and a tree block lists child BIDs
// from byte 8, m_bidSize bytes each, after a 16-bit count at 2 and a 32-bit total at 4. Level 2
// lists level-1 blocks, which are expanded in turn; level 1 lists data blocks.
QList<QByteArray> CChecker::NodeData(uint64_t bid, int depth)
{
    const QByteArray b = Block(bid);
    if ((bid & 2) == 0)
        return {b};
    if (b.size() < 8 || b[0] != 1)
        return {};
    const int level = b[1];
    const int count = int(U(0, 0)) + int(uint8_t(b[2]) | (uint8_t(b[3]) << 8));
    uint64_t total = 0;
    for (int i = 0; i < 4; ++i)
        total |= uint64_t(uint8_t(b[4 + i])) << (8 * i);
    QList<QByteArray> out;
    // The bound stops at the block's end even when the count claims more children.
    for (int i = 0; i < count && 8 + (i + 1) * m_bidSize <= b.size(); ++i) {
        uint64_t child = 0;
        for (int k = 0; k < m_bidSize; ++k)
            child |= uint64_t(uint8_t(b[8 + i * m_bidSize + k])) << (8 * k);
        // A child naming its parent, or nesting past depth 2, counts as a cycle and is skipped.
        if ((child & ~uint64_t(1)) == (bid & ~uint64_t(1)) || depth > 2) {
            ++m_report.cycles;
            continue;
        }
        if (level == 2 && (child & 2) == 0)
            Problem(QStringLiteral("XXBLOCK %1 lists data block %2").arg(bid).arg(child));
        if (level == 2)
            out.append(NodeData(child, depth + 1));
        else
            out.append(Block(child));
    }
    uint64_t sum = 0;
    for (const QByteArray& part : out)
        sum += uint64_t(part.size());
    // The parts' sizes must add up to the total the top block states.
    if (sum != total)
        Problem(QStringLiteral("data tree %1 claims %2 bytes, holds %3").arg(bid).arg(total).arg(sum));
    return out;
}

// A heap id keeps its low 5 bits zero, an item index from 1 in bits 5 to 15 and a block number
// above: 0x00010040 names item 2 of block 1. The block's 16-bit page-map offset sits at byte 0;
// the map holds the item count, two more bytes and count + 1 offsets, and item i spans offsets i -
// 1 to i.
QByteArray CChecker::HeapItem(const QList<QByteArray>& blocks, uint32_t hid)
{
    const int block = int(hid >> 16);
    const int index = int((hid >> 5) & 0x7FF);
    if ((hid & 0x1F) != 0 || block >= blocks.size() || index == 0)
        return {};
    const QByteArray& b = blocks[block];
    const int map = int(uint8_t(b[0]) | (uint8_t(b[1]) << 8));
    if (map + 4 > b.size())
        return {};
    const int cAlloc = int(uint8_t(b[map]) | (uint8_t(b[map + 1]) << 8));
    if (index > cAlloc || map + 4 + 2 * (cAlloc + 1) > b.size())
        return {};
    auto off = [&](int i) { return int(uint8_t(b[map + 4 + 2 * i]) | (uint8_t(b[map + 5 + 2 * i]) << 8)); };
    return b.mid(off(index - 1), off(index) - off(index - 1));
}

// Walks one subnode tree; seen holds BIDs with bit 0 cleared, so a block reached twice from the
// same root counts as a cycle, as does depth over 8. Entries follow a 4- or 8-byte header: a
// level-0 block holds node id, data BID and nested subnode BID, a level-1 block a key and a child
// BID.
void CChecker::WalkSubnodes(uint64_t bid, QSet<uint64_t>& seen, int depth)
{
    if (seen.contains(bid & ~uint64_t(1)) || depth > 8) {
        ++m_report.cycles;
        return;
    }
    seen.insert(bid & ~uint64_t(1));
    const QByteArray b = Block(bid);
    if (b.size() < 4 || b[0] != 2) {
        Problem(QStringLiteral("subnode block %1 missing").arg(bid));
        return;
    }
    const int level = b[1];
    const int count = int(uint8_t(b[2]) | (uint8_t(b[3]) << 8));
    const int header = m_wide ? 8 : 4;
    const int width = (level == 0 ? 3 : 2) * m_bidSize;
    if (header + count * width > b.size()) {
        Problem(QStringLiteral("subnode block %1 overflows").arg(bid));
        return;
    }
    auto field = [&](int at) {
        uint64_t v = 0;
        for (int k = 0; k < m_bidSize; ++k)
            v |= uint64_t(uint8_t(b[at + k])) << (8 * k);
        return v;
    };
    for (int i = 0; i < count; ++i) {
        const int at = header + i * width;
        if (level == 1) {
            WalkSubnodes(field(at + m_bidSize), seen, depth + 1);
        } else {
            if (field(at + m_bidSize) != 0)
                CheckHeap(field(at + m_bidSize));
            if (field(at + 2 * m_bidSize) != 0)
                WalkSubnodes(field(at + 2 * m_bidSize), seen, depth + 1);
        }
    }
}

// Only nodes whose first block has 0xEC at byte 2 are checked; others are skipped without a
// problem. Each block's page map must end exactly at the block's end: a map at 100 with 3 items
// needs 100 + 4 + 8 = 112 bytes.
void CChecker::CheckHeap(uint64_t bidData)
{
    const QList<QByteArray> blocks = NodeData(bidData, 0);
    if (blocks.isEmpty() || blocks.front().size() < 12 || uint8_t(blocks.front()[2]) != 0xEC)
        return;
    m_report.maxHeapBlocks = std::max(m_report.maxHeapBlocks, int(blocks.size()));
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const QByteArray& b = blocks[i];
        const int map = b.size() >= 2 ? int(uint8_t(b[0]) | (uint8_t(b[1]) << 8)) : 0;
        const int cAlloc = map + 4 <= b.size() ? int(uint8_t(b[map]) | (uint8_t(b[map + 1]) << 8)) : -1;
        if (cAlloc < 0 || map + 4 + 2 * (cAlloc + 1) != b.size())
            Problem(QStringLiteral("heap block %1 of %2: page map").arg(i).arg(bidData));
    }
    const QByteArray& first = blocks.front();
    const uint8_t client = uint8_t(first[3]);
    const uint32_t root = uint32_t(uint8_t(first[4]) | (uint8_t(first[5]) << 8) | (uint8_t(first[6]) << 16)
                                   | (uint32_t(uint8_t(first[7])) << 24));
    uint32_t bthHid = 0;
    // Client byte 0xBC makes the root item the B-tree header itself; 0x7C makes it a table header,
    // whose row size at 8, B-tree header id at 10 and rows id at 14 are read.
    if (client == 0xBC) {
        bthHid = root;
    } else if (client == 0x7C) {
        const QByteArray info = HeapItem(blocks, root);
        if (info.size() >= 22) {
            bthHid = uint32_t(uint8_t(info[10]) | (uint8_t(info[11]) << 8) | (uint8_t(info[12]) << 16)
                              | (uint32_t(uint8_t(info[13])) << 24));
            const uint32_t rowsHnid = uint32_t(uint8_t(info[14]) | (uint8_t(info[15]) << 8)
                                               | (uint8_t(info[16]) << 16) | (uint32_t(uint8_t(info[17])) << 24));
            const int rowSize = int(uint8_t(info[8]) | (uint8_t(info[9]) << 8));
            const QByteArray rows = HeapItem(blocks, rowsHnid);
            const QByteArray bth = HeapItem(blocks, bthHid);
            // With a one-level B-tree, each record is 4 plus the data size at byte 2 wide, and its
            // 16-bit row index at +4 must fall below the whole rows held, the rows size divided by
            // the row size.
            if (rowSize > 0 && !rows.isEmpty() && bth.size() == 8 && bth[3] == 0) {
                const QByteArray records = HeapItem(blocks, uint32_t(uint8_t(bth[4]) | (uint8_t(bth[5]) << 8)
                                                                     | (uint8_t(bth[6]) << 16)));
                const int width = 4 + uint8_t(bth[2]);
                for (int at = 0; at + width <= records.size(); at += width)
                    if (int(uint8_t(records[at + 4]) | (uint8_t(records[at + 5]) << 8)) >= rows.size() / rowSize)
                        Problem(QStringLiteral("table %1: row index past its rows").arg(bidData));
            }
        }
    }
    const QByteArray bth = HeapItem(blocks, bthHid);
    if (bth.size() == 8 && uint8_t(bth[0]) == 0xB5 && bth[3] > 0)
        ++m_report.multiLevelBths;
}

SLayoutReport CChecker::Run()
{
    // The header needs at least 564 bytes and the !BDN magic before any field is read.
    if (m_file.size() < 564 || !m_file.startsWith("!BDN")) {
        Problem(QStringLiteral("not a store"));
        return m_report;
    }
    const int version = int(U(10, 2));
    m_wide = version >= 23;
    m_bidSize = m_wide ? 8 : 4;
    m_encoding = uint8_t(m_file[m_wide ? 513 : 461]);
    // A partial CRC at 4 covers 471 bytes from offset 8; the wide header adds a full CRC at 524
    // over 516 bytes.
    if (U(4, 4) != storewriter::StoreCrc(m_file.constData() + 8, 471))
        Problem(QStringLiteral("header: partial CRC"));
    if (m_wide && U(524, 4) != storewriter::StoreCrc(m_file.constData() + 8, 516))
        Problem(QStringLiteral("header: full CRC"));
    // The root structure starts at 180 or 164; after 4 bytes it holds w-wide fields: end of file,
    // last allocation map and free bytes, then BID and offset of the NBT root at 4w and 5w and of
    // the BBT root at 6w and 7w.
    const uint64_t root = m_wide ? 180 : 164;
    const int w = m_bidSize;
    const uint64_t eof = U(root + 4, w);
    const uint64_t amapLast = U(root + 4 + w, w);
    const uint64_t amapFree = U(root + 4 + 2 * w, w);
    if (eof != uint64_t(m_file.size()))
        Problem(QStringLiteral("header: end of file %1, file has %2").arg(eof).arg(m_file.size()));
    m_lastKey = 0;
    // NBT pages carry type 0x81 and BBT pages 0x80; a level of -1 accepts whatever level the root
    // page has.
    m_report.nbtLevels = WalkTree(U(root + 4 + 5 * w, w), U(root + 4 + 4 * w, w), 0x81, -1, 0);
    m_lastKey = 0;
    m_report.bbtLevels = WalkTree(U(root + 4 + 7 * w, w), U(root + 4 + 6 * w, w), 0x80, -1, 0);
    m_report.nodes = int(m_nbt.size());
    m_report.blocks = int(m_bbt.size());
    for (auto it = m_bbt.constBegin(); it != m_bbt.constEnd(); ++it)
        CheckBlock(it.key(), it->first, it->second);
    for (const auto& [nid, bidData] : m_nbt)
        if (bidData != 0)
            CheckHeap(bidData);
    // Each subnode root gets its own seen set, so a block shared by two trees is not taken for a
    // cycle.
    for (uint64_t sub : m_subnodeRoots) {
        QSet<uint64_t> seen;
        WalkSubnodes(sub, seen, 0);
    }

    // Allocation maps: exactly the pages and blocks in use, nothing more, nothing less.
    uint64_t freeBytes = 0;
    // One map every 253952 bytes from 0x4400 while its page lies in the file; region is the map's
    // index, and each map needs type 0x84 and a CRC.
    for (uint64_t base = kFirstAMap; base < eof && Within(base, 512); base += kAMapSpan) {
        const uint64_t region = (base - kFirstAMap) / kAMapSpan;
        ++m_report.allocationMaps;
        if (uint8_t(m_file[qsizetype(base + (m_wide ? 496 : 500))]) != 0x84)
            Problem(QStringLiteral("no allocation map at %1").arg(base));
        const uint64_t dataSize = m_wide ? 496 : 500;
        const uint64_t trailer = base + dataSize;
        if ((m_wide ? U(trailer + 4, 4) : U(trailer + 8, 4)) != storewriter::StoreCrc(m_file.constData() + base, dataSize))
            Problem(QStringLiteral("allocation map at %1: CRC").arg(base));
        Mark(base, 512);
        // Every eighth map, starting with the first, is followed by one more used page.
        if (region % 8 == 0)
            Mark(base + 512, 512);
        // From region 128 on, every 496th map is followed two pages on by a free-map page of type
        // 0x82; region 128's map sits at 0x4400 + 128 × 253952 = 32523264.
        if (region >= 128 && (region - 128) % 496 == 0) {
            if (uint8_t(m_file[qsizetype(base + 1024 + (m_wide ? 496 : 500))]) != 0x82)
                Problem(QStringLiteral("no free map at %1").arg(base + 1024));
            Mark(base + 1024, 512);
        }
        // The header's last-map offset must name the final map before the end of file.
        if (base == amapLast && base + kAMapSpan < eof)
            Problem(QStringLiteral("allocation maps go past the last one"));
    }
    // Each map has 3968 slots of 64 bytes; the page at 0x4400 fills slots 0 to 7, and a slot
    // claimed by two records is reported.
    const uint64_t slots = uint64_t(m_report.allocationMaps) * 496 * 8;
    std::vector<uint8_t> expected(slots, 0);
    for (const auto& [ib, size] : m_used)
        for (uint64_t s = (ib - kFirstAMap) / 64; s < (ib - kFirstAMap + size + 63) / 64 && s < slots; ++s) {
            if (expected[s])
                Problem(QStringLiteral("slot %1 used twice").arg(s));
            expected[s] = 1;
        }
    for (uint64_t s = 0; s < slots; ++s) {
        // The bitmap starts at the map's first byte in the wide layout and 4 bytes in for the
        // narrow one, most significant bit first; the first mismatch ends the scan and with it the
        // free-byte count.
        const uint64_t base = kFirstAMap + (s / (496 * 8)) * kAMapSpan + (m_wide ? 0 : 4);
        const uint64_t bit = s % (496 * 8);
        const bool set = (uint8_t(m_file[qsizetype(base + bit / 8)]) >> (7 - bit % 8)) & 1;
        if (set != bool(expected[s])) {
            Problem(QStringLiteral("allocation bit of slot %1 is %2").arg(s).arg(set));
            break;
        }
        freeBytes += set ? 0 : 64;
    }
    // Each clear bit counted stands for 64 free bytes, and the sum must equal the header's figure.
    if (freeBytes != amapFree)
        Problem(QStringLiteral("header: %1 free bytes, maps show %2").arg(amapFree).arg(freeBytes));
    return m_report;
}

} // namespace

// The temporary array and checker both live until Run returns, as the checker's reference
// requires.
SLayoutReport CheckLayout(const QByteArray& file)
{
    return CChecker(file).Run();
}

} // namespace storewritertest
