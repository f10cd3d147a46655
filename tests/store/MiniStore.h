/*
 * Builds, byte by byte, the structures a store reader parses, so tests can feed it small and exact
 * inputs. The helpers cover little-endian field writers, B-tree pages and their entries, data and
 * subnode trees, heap blocks, and property and table contexts. The free functions each return
 * fresh bytes, or a list of heap blocks. Builder places data and internal blocks into an in-memory
 * file and encodes the data blocks with the chosen method; Finish then writes the BBT and NBT
 * pages and the header fields. A test builds heaps with PropertyContext or TableContext, stores
 * them through AddHeap or AddData, registers nodes with AddNode, and calls Finish last, since only
 * Finish writes the trees and the header. Optional count arguments let a test write values that
 * disagree with the contents.
 */
#pragma once
// @short Byte-level builders of small stores, heaps and property contexts for the reader's tests.

#include "store/BlockCrypt.h"
#include "store/StoreFormat.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

namespace ministore {

using store::Layout;

// Writes v little-endian at `at`, first zero-extending the buffer when it ends short, so records
// can be built by writing fields at their offsets in any order while the gaps between them stay
// zero.
inline void Put16(QByteArray& b, qsizetype at, quint16 v)
{
    if (b.size() < at + 2)
        b.resize(at + 2, '\0');
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
// Writes two 16-bit halves, low half first; Put64 likewise splits into 32-bit halves, so all three
// share Put16's growth rule.
inline void Put32(QByteArray& b, qsizetype at, quint32 v)
{
    Put16(b, at, quint16(v));
    Put16(b, at + 2, quint16(v >> 16));
}
inline void Put64(QByteArray& b, qsizetype at, quint64 v)
{
    Put32(b, at, quint32(v));
    Put32(b, at + 4, quint32(v >> 32));
}
// A value on its own, little-endian.
inline QByteArray Le32(quint32 v)
{
    QByteArray b;
    Put32(b, 0, v);
    return b;
}
inline QByteArray Le64(quint64 v)
{
    QByteArray b;
    Put64(b, 0, v);
    return b;
}
// A BID field is 4 bytes in the Ansi32 layout and 8 in the other; for Ansi32 the value is cut to
// its low 32 bits.
inline void PutBid(QByteArray& b, Layout l, qsizetype at, quint64 v)
{
    if (l == Layout::Ansi32)
        Put32(b, at, quint32(v));
    else
        Put64(b, at, v);
}
// Gives the same width, 4 or 8, for stepping over arrays of BIDs.
inline int BidSize(Layout l) { return l == Layout::Ansi32 ? 4 : 8; }

// Encodes s as UTF-16 little-endian, low byte first, with no ending NUL; a character outside the
// BMP arrives as two QChars and so as four bytes.
inline QByteArray U16(const QString& s)
{
    QByteArray b;
    for (QChar c : s) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    return b;
}

/// A BTPAGE with the given entries; counts default to the layout's valid ones.
inline QByteArray Page(Layout l, quint8 ptype, quint8 level, const QList<QByteArray>& entries, int cEntMax = -1,
                       int cbEnt = -1)
{
    const bool ansi = l == Layout::Ansi32;
    // Index pages (level above 0) and every BBT page take the shorter entries; only NBT leaves use
    // the long ones.
    const bool index = level > 0 || ptype == store::kPtypeBBT;
    // The defaults keep the entries clear of the trailer. For example, an Ansi32 NBT leaf takes 31
    // × 16 = 496 bytes, exactly up to the trailer at 496, and a unicode index takes 20 × 24 = 480,
    // below 488.
    if (cEntMax < 0)
        cEntMax = ansi ? (index ? 41 : 31) : (index ? 20 : 15);
    if (cbEnt < 0)
        cbEnt = ansi ? (index ? 12 : 16) : (index ? 24 : 32);
    QByteArray p(512, '\0');
    // Entry i starts at i × cbEnt and is copied with its own length, so a test passing a cbEnt
    // other than the entries' real size gets the entries at the declared stride.
    for (int i = 0; i < entries.size(); ++i)
        p.replace(i * cbEnt, entries[i].size(), entries[i]);
    // The trailer holds the entry count, maximum, entry size and level as single bytes, so the
    // count is kept modulo 256; the page type then follows twice.
    const int base = ansi ? 496 : 488;
    p[base] = char(entries.size());
    p[base + 1] = char(cEntMax);
    p[base + 2] = char(cbEnt);
    p[base + 3] = char(level);
    p[ansi ? 500 : 496] = char(ptype);
    p[ansi ? 501 : 497] = char(ptype);
    return p;
}

// An index entry holds the key, then the child page's file offset. The field between them stays
// zero through Put's zero fill (bytes 4..7 for Ansi32, otherwise 8..15), giving 12 or 24 bytes.
inline QByteArray BtEntry(Layout l, quint64 key, quint64 ib)
{
    QByteArray e;
    if (l == Layout::Ansi32) {
        Put32(e, 0, quint32(key));
        Put32(e, 8, quint32(ib));
        e.resize(12, '\0');
    } else {
        Put64(e, 0, key);
        Put64(e, 16, ib);
        e.resize(24, '\0');
    }
    return e;
}

// A BBT leaf entry holds the BID, the file offset, the byte count and a 16-bit 1 at the end;
// Ansi32 lands on exactly 12 bytes, while the other layout is padded from 20 to 24.
inline QByteArray BbtEntry(Layout l, quint64 bid, quint64 ib, quint16 cb)
{
    QByteArray e;
    if (l == Layout::Ansi32) {
        Put32(e, 0, quint32(bid));
        Put32(e, 4, quint32(ib));
        Put16(e, 8, cb);
        Put16(e, 10, 1);
    } else {
        Put64(e, 0, bid);
        Put64(e, 8, ib);
        Put16(e, 16, cb);
        Put16(e, 18, 1);
        e.resize(24, '\0');
    }
    return e;
}

// In the 8-byte layout the 32-bit NID is followed by four zero bytes, so the BIDs sit at 8 and 16
// and the parent NID at 24, padded to 32 bytes.
inline QByteArray NbtEntry(Layout l, quint32 nid, quint64 bidData, quint64 bidSub, quint32 parent)
{
    QByteArray e;
    if (l == Layout::Ansi32) {
        Put32(e, 0, nid);
        Put32(e, 4, quint32(bidData));
        Put32(e, 8, quint32(bidSub));
        Put32(e, 12, parent);
    } else {
        Put32(e, 0, nid);
        Put64(e, 8, bidData);
        Put64(e, 16, bidSub);
        Put32(e, 24, parent);
        e.resize(32, '\0');
    }
    return e;
}

/// XBLOCK (level 1) or XXBLOCK (level 2).
inline QByteArray DataTree(Layout l, quint8 level, const QList<quint64>& bids, quint32 total, int cEnt = -1)
{
    QByteArray b;
    // The layout is: byte 0 the type, byte 1 the level, bytes 2..3 the entry count, bytes 4..7 the
    // total byte count, then the BIDs from offset 8. For example, unicode with three BIDs gives 8
    // + 3 × 8 = 32 bytes.
    b.append(char(store::kBtypeDataTree));
    b.append(char(level));
    // cEnt overrides the written count, so a test can declare more or fewer BIDs than actually
    // follow; by default it is bids.size().
    Put16(b, 2, quint16(cEnt < 0 ? bids.size() : cEnt));
    Put32(b, 4, total);
    for (int i = 0; i < bids.size(); ++i)
        PutBid(b, l, 8 + i * BidSize(l), bids[i]);
    return b;
}

// One row of a subnode leaf block, as SlBlock lays it out.
struct SubnodeRow {
    quint32 nid;
    quint64 bidData;
    quint64 bidSub;
};

// Writes a level-0 header with the row count, padded to 4 or 8 bytes, followed by rows of 12 or 24
// bytes; an empty list yields the header alone.
inline QByteArray SlBlock(Layout l, const QList<SubnodeRow>& rows)
{
    QByteArray b;
    b.append(char(store::kBtypeSubnode));
    b.append(char(0));
    Put16(b, 2, quint16(rows.size()));
    const int header = l == Layout::Ansi32 ? 4 : 8;
    const int width = l == Layout::Ansi32 ? 12 : 24;
    b.resize(header, '\0');
    for (int i = 0; i < rows.size(); ++i) {
        const int at = header + i * width;
        Put32(b, at, rows[i].nid);
        if (l == Layout::Ansi32) {
            Put32(b, at + 4, quint32(rows[i].bidData));
            Put32(b, at + 8, quint32(rows[i].bidSub));
        } else {
            // As in NbtEntry, the 8-byte layout leaves four zero bytes after the NID.
            Put64(b, at + 8, rows[i].bidData);
            Put64(b, at + 16, rows[i].bidSub);
        }
    }
    return b;
}

// Writes a level-1 subnode block whose entries are (NID, BID) pairs of 8 or 16 bytes, laid out
// like SlBlock's rows.
inline QByteArray SiBlock(Layout l, const QList<QPair<quint32, quint64>>& children)
{
    QByteArray b;
    b.append(char(store::kBtypeSubnode));
    b.append(char(1));
    Put16(b, 2, quint16(children.size()));
    const int header = l == Layout::Ansi32 ? 4 : 8;
    const int width = l == Layout::Ansi32 ? 8 : 16;
    b.resize(header, '\0');
    for (int i = 0; i < children.size(); ++i) {
        const int at = header + i * width;
        Put32(b, at, children[i].first);
        if (l == Layout::Ansi32)
            Put32(b, at + 4, quint32(children[i].second));
        else
            Put64(b, at + 8, children[i].second);
    }
    return b;
}

/// One block of a heap-on-node: its allocations in order, the page map after them.
inline QByteArray HeapBlock(bool first, quint8 clientSig, quint32 userRoot, const QList<QByteArray>& allocations)
{
    QByteArray b;
    // The first block gets a 12-byte header: bytes 0..1 later take the page-map offset, byte 2 a
    // fixed marker, byte 3 the client signature and bytes 4..7 the user root HID. Later blocks
    // carry only the 2-byte page-map offset.
    if (first) {
        b.resize(12, '\0');
        b[2] = char(0xEC);
        b[3] = char(clientSig);
        Put32(b, 4, userRoot);
    } else {
        b.resize(2, '\0');
    }
    // Offsets start at the header's end and gain one entry per allocation end. So n allocations
    // give n + 1 offsets, allocation i spans offsets[i]..offsets[i+1], and an empty allocation has
    // two equal offsets.
    QList<quint16> offsets{quint16(b.size())};
    for (const QByteArray& a : allocations) {
        b.append(a);
        offsets.append(quint16(b.size()));
    }
    // The page map must start at an even offset, so one pad byte follows an odd-length last
    // allocation.
    if (b.size() % 2)
        b.append('\0');
    // Trace: a first block with allocations of 8 and 3 bytes gives offsets 12, 20, 23 and is
    // padded to 24. The map at 24 then holds count 2, a zero, and 12, 20, 23, for 34 bytes in all.
    // Offsets are 16-bit, so a block must stay below 65536 bytes.
    const quint16 ibHnpm = quint16(b.size());
    Put16(b, 0, ibHnpm);
    Put16(b, ibHnpm, quint16(allocations.size()));
    Put16(b, ibHnpm + 2, 0);
    for (int i = 0; i < offsets.size(); ++i)
        Put16(b, ibHnpm + 4 + 2 * i, offsets[i]);
    return b;
}

// Returns the heap ID of 1-based allocation `index` in heap block `block`: the block goes in the
// high 16 bits, the index from bit 5 up, and the low five bits stay zero. For example, Hid(0, 1) =
// 0x20 and Hid(1, 3) = 0x10060.
inline quint32 Hid(quint32 block, quint32 index) { return (block << 16) | (index << 5); }

// One property for PropertyContext; its fields decide what fills the record's 32-bit value field.
struct PcProp {
    quint16 id;
    quint16 type;
    QByteArray value;     // heap value (or 4 inline bytes for inline types)
    quint32 hnid = 0;     // when non-zero, used as dwValueHnid as it stands (a subnode id)
    quint32 block = 0;    // heap block that holds the value
};

/// A property context over one or more heap blocks (each block's bytes returned in order).
/// With `leafSplit` > 0 the BTH gets an index level over leaves of that many records.
inline QList<QByteArray> PropertyContext(QList<PcProp> props, int leafSplit = 0)
{
    // Records are sorted by id so the leaves and index keys come out ascending; a duplicate id
    // still yields two records.
    std::sort(props.begin(), props.end(), [](const PcProp& a, const PcProp& b) { return a.id < b.id; });
    // The heap has as many blocks as the highest `block` named plus one, even when some of those
    // blocks receive no values.
    int blocks = 1;
    for (const PcProp& p : props)
        blocks = std::max<int>(blocks, int(p.block) + 1);
    // With a split there are ceil(n / leafSplit) leaves: 5 properties split by 2 give 3 leaves and
    // firstValue0 = 2 + 3 + 1 = 6. Without a split firstValue0 is 3: the header, one leaf, then
    // the values.
    const int leafCount = leafSplit > 0 ? int((props.size() + leafSplit - 1) / leafSplit) : 1;
    // Block 0 holds: 1 = BTH header, 2.. = leaves, then the index (when split), then values.
    const quint32 firstValue0 = 2 + quint32(leafCount) + (leafSplit > 0 ? 1 : 0);
    QList<QList<QByteArray>> allocs(blocks);
    QList<QByteArray> records;
    for (const PcProp& p : props) {
        QByteArray r;
        Put16(r, 0, p.id);
        Put16(r, 2, p.type);
        quint32 hnid = p.hnid;
        // Types up to 0x000B except 5..9 are stored inline: the first four value bytes,
        // zero-padded, become the 32-bit field little-endian, and any hnid given is ignored.
        const bool inlineType = p.type <= 0x000B && !(p.type >= 5 && p.type <= 9);
        if (inlineType) {
            QByteArray v = p.value.left(4);
            v.resize(4, '\0');
            hnid = quint32(quint8(v[0])) | (quint32(quint8(v[1])) << 8) | (quint32(quint8(v[2])) << 16)
                | (quint32(quint8(v[3])) << 24);
        } else if (hnid == 0 && !p.value.isEmpty()) {
            // The allocation number is the value's position in its block, shifted past the header,
            // leaves and index in block 0. Without a split, the first value in block 0 gets 1 + 3
            // − 1 = 3, so HID 0x60; the first value in block 1 gets HID 0x10020. A non-inline
            // property with neither an hnid nor a value keeps 0.
            allocs[p.block].append(p.value);
            const quint32 index = quint32(allocs[p.block].size()) + (p.block == 0 ? firstValue0 - 1 : 0);
            hnid = Hid(p.block, index);
        }
        // Each record is 8 bytes: id, type, then the HID, the inline value or the given subnode
        // id.
        Put32(r, 4, hnid);
        records.append(r);
    }
    QList<QByteArray> leaves;
    // Without a split one leaf takes every record; with no properties that leaf is an empty
    // allocation.
    const int per = leafSplit > 0 ? leafSplit : int(std::max<qsizetype>(records.size(), 1));
    for (int i = 0; i < leafCount; ++i) {
        QByteArray leaf;
        for (int j = i * per; j < std::min<int>((i + 1) * per, int(records.size())); ++j)
            leaf.append(records[j]);
        leaves.append(leaf);
    }
    QList<QByteArray> block0;
    // BTH header: bytes 1 and 2 give each record's 2-byte key and 6-byte remainder, byte 3 the
    // index depth (0 or 1), and bytes 4..7 the root HID.
    QByteArray bth(8, '\0');
    bth[0] = char(0xB5);
    bth[1] = 2;
    bth[2] = 6;
    bth[3] = char(leafSplit > 0 ? 1 : 0);
    // The root is the only leaf (allocation 2) or, when split, the index allocation right after
    // the leaves; an empty property list stores a root of 0.
    const quint32 rootIndex = leafSplit > 0 ? 2 + quint32(leafCount) : 2;
    Put32(bth, 4, props.isEmpty() ? 0 : Hid(0, rootIndex));
    block0.append(bth);
    block0.append(leaves);
    if (leafSplit > 0) {
        QByteArray index;
        for (int i = 0; i < leafCount; ++i) {
            // Each index entry is the 2-byte id of leaf i's first record followed by that leaf's
            // HID, 6 bytes in all.
            QByteArray e = leaves[i].left(2);
            Put32(e, 2, Hid(0, 2 + quint32(i)));
            index.append(e);
        }
        block0.append(index);
    }
    // Block-0 values come last so that their allocation numbers match firstValue0.
    block0.append(allocs[0]);
    QList<QByteArray> out;
    // The user root Hid(0, 1) points at the BTH header, the block's first allocation.
    out.append(HeapBlock(true, 0xBC, Hid(0, 1), block0));
    // Each further block holds only its own values, numbered from 1.
    for (int b = 1; b < blocks; ++b)
        out.append(HeapBlock(false, 0, 0, allocs[b]));
    return out;
}

/// An in-memory store: blocks placed after the header, then the BBT and NBT as single leaves
/// (or one index level over several leaves when they do not fit).
class Builder
{
public:
    // The file starts as 1024 zero bytes reserved for the header that Finish fills in; blocks are
    // placed after it.
    Builder(Layout layout, store::CryptMethod crypt) : m_layout(layout), m_crypt(crypt) { m_file = QByteArray(1024, '\0'); }

    Layout layout() const { return m_layout; }

    /// A data block (encoded with the store's method, keyed by its BID) or an internal block (never encoded).
    quint64 AddBlock(const QByteArray& data, bool internal = false)
    {
        // BIDs step by 4 from 4, and internal blocks add 2. Data and internal blocks share one
        // counter, so the sequence data, internal, data gives 4, 10, 12.
        const quint64 bid = (m_nextBid++) * 4 + (internal ? 2 : 0);
        AddBlockWithBid(bid, data, internal);
        return bid;
    }
    void AddBlockWithBid(quint64 bid, const QByteArray& data, bool internal)
    {
        // The copy is encoded in place, keyed by the BID's low 32 bits; the caller's bytes stay as
        // they were.
        QByteArray bytes = data;
        if (!internal && m_crypt != store::CryptMethod::None)
            store::CryptBlock(reinterpret_cast<quint8*>(bytes.data()), std::size_t(bytes.size()), quint32(bid), false,
                              m_crypt);
        // Blocks start on 64-byte boundaries: Align(1030) = 1088, and the first block lands at
        // 1024.
        const quint64 at = Align(m_file.size());
        m_file.resize(qsizetype(at), '\0');
        m_file.append(bytes);
        m_file.append(QByteArray(16, '\0')); // trailer space
        // The recorded size is the unencoded length cut to 16 bits; in-place encoding keeps the
        // length unchanged.
        m_blocks.append({bid, at, quint16(data.size())});
    }
    /// A node's data: one block, or an XBLOCK over several (chunks of `chunk` bytes).
    quint64 AddData(const QByteArray& data, int chunk = 8000)
    {
        // Data that fits becomes one block, including empty data. Otherwise it is split into
        // chunk-sized data blocks under an internal XBLOCK: 20000 bytes with the default chunk
        // give blocks of 8000, 8000 and 4000 plus an XBLOCK with a total of 20000.
        if (data.size() <= chunk)
            return AddBlock(data);
        QList<quint64> bids;
        for (qsizetype at = 0; at < data.size(); at += chunk)
            bids.append(AddBlock(data.mid(at, chunk)));
        return AddBlock(DataTree(m_layout, 1, bids, quint32(data.size())), true);
    }
    /// The blocks of a multi-block heap joined through an XBLOCK.
    quint64 AddHeap(const QList<QByteArray>& heapBlocks)
    {
        // A one-block heap is stored as a plain data block. Otherwise each heap block becomes a
        // data block, and the XBLOCK total is the sum of their sizes.
        if (heapBlocks.size() == 1)
            return AddBlock(heapBlocks.first());
        QList<quint64> bids;
        quint32 total = 0;
        for (const QByteArray& b : heapBlocks) {
            bids.append(AddBlock(b));
            total += quint32(b.size());
        }
        return AddBlock(DataTree(m_layout, 1, bids, total), true);
    }
    // Nodes are only collected here; Finish sorts them and writes them into the NBT.
    void AddNode(quint32 nid, quint64 bidData, quint64 bidSub, quint32 parent)
    {
        m_nodes.append({nid, bidData, bidSub, parent});
    }
    // Rounds up to a multiple of 64.
    quint64 Align(quint64 v) const { return (v + 63) & ~quint64(63); }

    // Call this after every block and node has been added. It works on a copy, so m_file stays
    // without trees or header and Finish can run again after further additions.
    QByteArray Finish()
    {
        QByteArray file = m_file;
        // Sorting by BID and by NID makes the tree entries and index keys ascend.
        std::sort(m_blocks.begin(), m_blocks.end(), [](const Blk& a, const Blk& b) { return a.bid < b.bid; });
        std::sort(m_nodes.begin(), m_nodes.end(), [](const Node& a, const Node& b) { return a.nid < b.nid; });
        QList<QByteArray> bbt, nbt;
        QList<quint64> bbtKeys, nbtKeys;
        for (const Blk& b : m_blocks) {
            bbt.append(BbtEntry(m_layout, b.bid, b.offset, b.cb));
            bbtKeys.append(b.bid);
        }
        for (const Node& n : m_nodes) {
            nbt.append(NbtEntry(m_layout, n.nid, n.bidData, n.bidSub, n.parent));
            nbtKeys.append(n.nid);
        }
        // Both trees follow all the blocks, BBT first, each page on a 512-byte boundary; the
        // returned values are the root pages' file offsets.
        const quint64 bbtRoot = WriteTree(file, store::kPtypeBBT, bbt, bbtKeys);
        const quint64 nbtRoot = WriteTree(file, store::kPtypeNBT, nbt, nbtKeys);
        // HEADER
        Put32(file, 0, 0x4E444221);
        Put16(file, 8, 0x4D53);
        const bool ansi = m_layout == Layout::Ansi32;
        Put16(file, 10, ansi ? 14 : 23);
        Put16(file, 12, 19);
        // The two layouts keep the root offsets and the encoding-method byte at different offsets;
        // the method is written as its enum value.
        if (ansi) {
            Put32(file, 188, quint32(nbtRoot));
            Put32(file, 196, quint32(bbtRoot));
            file[461] = char(int(m_crypt));
        } else {
            Put64(file, 224, nbtRoot);
            Put64(file, 240, bbtRoot);
            file[513] = char(int(m_crypt));
        }
        return file;
    }

private:
    // Pads the file to the next multiple of 512, appends the 512-byte page there and returns its
    // offset.
    quint64 WritePage(QByteArray& file, const QByteArray& page)
    {
        const quint64 at = (quint64(file.size()) + 511) & ~quint64(511);
        file.resize(qsizetype(at), '\0');
        file.append(page);
        return at;
    }
    quint64 WriteTree(QByteArray& file, quint8 ptype, const QList<QByteArray>& entries, const QList<quint64>& keys)
    {
        const bool ansi = m_layout == Layout::Ansi32;
        // Leaf capacity equals Page's default cEntMax for that tree, so no leaf holds more than
        // its declared maximum.
        const int perLeaf = ptype == store::kPtypeBBT ? (ansi ? 41 : 20) : (ansi ? 31 : 15);
        // Up to capacity, the tree is a single leaf page, which is also the root.
        if (entries.size() <= perLeaf)
            return WritePage(file, Page(m_layout, ptype, 0, entries));
        QList<QByteArray> index;
        // Otherwise leaves of perLeaf entries are each indexed by their first key. For example, 50
        // Ansi32 NBT entries give leaves of 31 and 19 with index keys keys[0] and keys[31] under
        // one level-1 root; only one index level is ever built.
        for (qsizetype i = 0; i < entries.size(); i += perLeaf) {
            const quint64 at = WritePage(file, Page(m_layout, ptype, 0, entries.mid(i, perLeaf)));
            index.append(BtEntry(m_layout, keys[i], at));
        }
        return WritePage(file, Page(m_layout, ptype, 1, index));
    }

    // Holds a block's BID, file offset and unencoded size, as Finish writes them into the BBT.
    struct Blk {
        quint64 bid;
        quint64 offset;
        quint16 cb;
    };
    // Holds one NBT row as passed to AddNode.
    struct Node {
        quint32 nid;
        quint64 bidData;
        quint64 bidSub;
        quint32 parent;
    };
    Layout m_layout;
    store::CryptMethod m_crypt;
    QByteArray m_file;
    QList<Blk> m_blocks;
    QList<Node> m_nodes;
    // Starts at 1 so that no BID is 0.
    quint64 m_nextBid = 1;
};

} // namespace ministore

namespace ministore {

// One TCINFO column: property tag, byte offset of the cell within a row, cell size, and the cell's
// bit in the row's existence bitmap.
struct TcColumn {
    quint32 tag;
    quint16 ib;
    quint8 cb;
    quint8 bit;
};

/// TCINFO and its heap: rows in the heap, or (with `rowsNid`) in a subnode that the caller supplies.
inline QList<QByteArray> TableContext(const QList<TcColumn>& columns, quint16 rowSize, quint16 bitmapStart,
                                      const QByteArray& heapRows, const QList<QByteArray>& values, quint32 rowsNid = 0)
{
    QByteArray info;
    // The layout is a signature byte, the column count, three 16-bit offsets all set to
    // bitmapStart, the row size, 32-bit fields at 10, 14 and 18, then the columns from 22.
    info.append(char(0x7C));
    info.append(char(columns.size()));
    Put16(info, 2, bitmapStart);
    Put16(info, 4, bitmapStart);
    Put16(info, 6, bitmapStart);
    Put16(info, 8, rowSize);
    // The fields at 10 and 18 are zero. The one at 14 takes rowsNid whenever it is non-zero, even
    // if heapRows is also given; otherwise it is Hid(0, 2) for rows in the heap, else 0.
    Put32(info, 10, 0);
    // Allocation 1 is TCINFO, 2 the rows (when in the heap), then the values.
    Put32(info, 14, rowsNid ? rowsNid : (heapRows.isEmpty() ? 0 : Hid(0, 2)));
    Put32(info, 18, 0);
    // Columns are 8 bytes each, in the caller's order.
    for (int i = 0; i < columns.size(); ++i) {
        const int at = 22 + 8 * i;
        Put32(info, at, columns[i].tag);
        Put16(info, at + 4, columns[i].ib);
        info.resize(at + 8, '\0');
        info[at + 6] = char(columns[i].cb);
        info[at + 7] = char(columns[i].bit);
    }
    // Allocation 2 is always present, empty when heapRows is, so the values are numbered from 3:
    // values[i] has HID Hid(0, 3 + i).
    QList<QByteArray> allocations{info};
    allocations.append(heapRows.isEmpty() ? QByteArray() : heapRows);
    allocations.append(values);
    // Returns one heap block with client signature 0x7C whose user root is the TCINFO; everything
    // must fit HeapBlock's 16-bit offsets.
    return {HeapBlock(true, 0x7C, Hid(0, 1), allocations)};
}

/// One row: dwRowID, a 4-byte cell, another 4-byte cell, and a one-byte existence bitmap.
inline QByteArray Row3(quint32 id, quint32 a, quint32 b, quint8 bitmap)
{
    // Cells sit at 0, 4 and 8 and the bitmap at 12, 13 bytes in all, matching a rowSize of 13 and
    // a bitmapStart of 12.
    QByteArray r;
    Put32(r, 0, id);
    Put32(r, 4, a);
    Put32(r, 8, b);
    r.append(char(bitmap));
    return r;
}

} // namespace ministore
