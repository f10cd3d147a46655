/*
 * Lays out a personal-folders store in one byte array. Blocks are collected with their ids as they
 * are added. Build then gives each block a 64-byte-aligned place through Allocate and writes it
 * with its trailer. Next it writes the block and node B-trees from sorted entries, then the
 * allocation, page and free maps of every region, and last the header that points at both tree
 * roots. Allocate is the one place that hands out file offsets: it steps over each region's
 * reserved map pages and records every span in m_used, and the allocation maps are derived from
 * that list. Blocks and pages draw ids from one shared counter, and the header records where it
 * ended.
 */
#include "store/writer/NdbWriter.h"

#include "store/writer/WriterCodec.h"

#include <algorithm>
#include <bit>

namespace storewriter {
namespace {

// The header goes at offset 0, and Allocate never hands out anything below this offset.
constexpr uint64_t kFirstAMap = 0x4400;
// That is 253952 bytes: 496 map bytes of 8 bits, each bit standing for 64 bytes.
constexpr uint64_t kAMapSpan = 496 * 8 * 64; // bytes one allocation map covers
constexpr uint64_t kPageSize = 512;
constexpr uint8_t kPageBbt = 0x80;
constexpr uint8_t kPageNbt = 0x81;
constexpr uint8_t kPageFMap = 0x82;
constexpr uint8_t kPagePMap = 0x83;
constexpr uint8_t kPageAMap = 0x84;

// Rounds v up to a multiple of a. AlignUp(100, 64) is 128, and an already aligned value is
// unchanged.
uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

// The header's free map covers the first 128 regions; after that a free-map page follows every 496th.
bool HasFreeMap(uint64_t region) { return region >= 128 && (region - 128) % 496 == 0; }

// Gives the first usable byte of a region after its reserved pages. Region 0 reserves the
// allocation map and the page map, so it ends at 0x4400 + 1024 = 18432. Region 128 also has a free
// map and reserves 1536 bytes.
uint64_t ReservedEnd(uint64_t region)
{
    // Every region starts with its allocation map; every eighth also holds a page map.
    return kFirstAMap + region * kAMapSpan + kPageSize + (region % 8 == 0 ? kPageSize : 0)
        + (HasFreeMap(region) ? kPageSize : 0);
}

// Writes bytes at ib, first growing the array with zeros when they would run past its end. This
// lets pages be placed in any order, and gaps stay zero.
void Place(QByteArray& file, uint64_t ib, const QByteArray& bytes)
{
    if (uint64_t(file.size()) < ib + uint64_t(bytes.size()))
        file.resize(qsizetype(ib + uint64_t(bytes.size())), '\0');
    std::copy(bytes.begin(), bytes.end(), file.begin() + qsizetype(ib));
}

// Overwrites width bytes at `at`, least significant first. Unlike PutInt, it does not grow the
// array, so the array must already be large enough.
void SetInt(QByteArray& b, qsizetype at, uint64_t v, int width)
{
    for (int i = 0; i < width; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

} // namespace

// Starts the cursor at the first allocation map, so the first Allocate jumps to just past region
// 0's reserved pages.
CNdbWriter::CNdbWriter(EStoreLayout layout, EStoreEncoding encoding)
    : m_layout(layout)
    , m_encoding(encoding)
    , m_cursor(kFirstAMap)
{
}

// Appends v little-endian in width bytes. Higher bits are dropped, so values must fit the width.
void CNdbWriter::PutInt(QByteArray& b, uint64_t v, int width) const
{
    for (int i = 0; i < width; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// Ids step by 4 so the two low bits stay free, and bit 1 marks internal blocks. With m_nextBid at
// 8, an internal request gives 10 and leaves the counter at 12.
uint64_t CNdbWriter::NewBid(bool internal)
{
    const uint64_t bid = m_nextBid | (internal ? 2 : 0);
    m_nextBid += 4;
    return bid;
}

// Only external blocks (bit 1 clear) are encoded. The cyclic method is keyed by the id's low 32
// bits. The block's offset stays 0 until Build allocates it.
void CNdbWriter::PutBlock(uint64_t bid, QByteArray data)
{
    if ((bid & 2) == 0) {
        if (m_encoding == EStoreEncoding::Permutative)
            EncodePermutative(data);
        else if (m_encoding == EStoreEncoding::Cyclic)
            EncodeCyclic(data, uint32_t(bid));
    }
    m_blocks.push_back({bid, std::move(data), 0});
}

uint64_t CNdbWriter::AddBlock(const QByteArray& data, bool internal)
{
    const uint64_t bid = NewBid(internal);
    PutBlock(bid, data);
    return bid;
}

// Cuts data into MaxBlockData-sized pieces, the last one possibly shorter. Empty data gives an
// empty list, which AddDataTree turns into id 0.
QList<QByteArray> CNdbWriter::SplitData(const QByteArray& data) const
{
    QList<QByteArray> blocks;
    for (qsizetype at = 0; at < data.size(); at += MaxBlockData())
        blocks.append(data.mid(at, MaxBlockData()));
    return blocks;
}

uint64_t CNdbWriter::AddDataTree(const QList<QByteArray>& blocks)
{
    if (blocks.isEmpty())
        return 0;
    if (blocks.size() == 1)
        return AddBlock(blocks.front());
    // Each tree block has an 8-byte header (type 1, level, entry count, total byte count) before
    // its ids. That leaves room for 1021 ids in the wide layout and 2043 in the narrow one.
    const int maxEntries = (MaxBlockData() - 8) / BidSize();
    auto makeTree = [&](uint8_t level, const QList<uint64_t>& bids, uint64_t total) {
        QByteArray x;
        x.append(char(0x01));
        x.append(char(level));
        PutInt(x, uint64_t(bids.size()), 2);
        PutInt(x, total, 4);
        for (uint64_t bid : bids)
            PutInt(x, bid, BidSize());
        return AddBlock(x, true);
    };
    // Leaf blocks are stored first, so each tree block can list their ids. Their sizes feed the
    // byte totals of the level-1 trees.
    QList<uint64_t> leaves;
    QList<uint64_t> sizes;
    uint64_t total = 0;
    for (const QByteArray& b : blocks) {
        leaves.append(AddBlock(b));
        sizes.append(uint64_t(b.size()));
        total += uint64_t(b.size());
    }
    if (leaves.size() <= maxEntries)
        return makeTree(1, leaves, total);
    // When there are too many leaves for one block, they are grouped into level-1 trees of
    // maxEntries each, every tree with its own byte total, under one level-2 tree. In the wide
    // layout, 1500 leaves give trees of 1021 and 479 ids under a root with two ids.
    QList<uint64_t> middles;
    for (qsizetype at = 0; at < leaves.size(); at += maxEntries) {
        uint64_t part = 0;
        for (qsizetype i = at; i < std::min(leaves.size(), at + maxEntries); ++i)
            part += sizes[i];
        middles.append(makeTree(1, leaves.mid(at, maxEntries), part));
    }
    return makeTree(2, middles, total);
}

uint64_t CNdbWriter::AddSubnodeTree(QList<SSubnodeRef> entries)
{
    if (entries.isEmpty())
        return 0;
    // Entries are sorted by nid because leaf entries, and the branch keys taken from each leaf's
    // first entry, must run in ascending order.
    std::sort(entries.begin(), entries.end(),
              [](const SSubnodeRef& a, const SSubnodeRef& b) { return a.nid < b.nid; });
    // A leaf entry holds nid, data id and subnode-tree id, each BidSize wide. The header is 8
    // bytes in the wide layout (4 of them padding) or 4 in the narrow one, so a leaf holds 340
    // entries wide or 681 narrow.
    const int entrySize = 3 * BidSize();
    const int maxEntries = (MaxBlockData() - (Wide() ? 8 : 4)) / entrySize;
    auto header = [&](uint8_t level, qsizetype count) {
        QByteArray b;
        b.append(char(0x02));
        b.append(char(level));
        PutInt(b, uint64_t(count), 2);
        if (Wide())
            PutInt(b, 0, 4);
        return b;
    };
    QList<SSubnodeRef> firsts;
    QList<uint64_t> leafBids;
    for (qsizetype at = 0; at < entries.size(); at += maxEntries) {
        const QList<SSubnodeRef> part = entries.mid(at, maxEntries);
        QByteArray b = header(0, part.size());
        for (const SSubnodeRef& e : part) {
            PutInt(b, e.nid, BidSize());
            PutInt(b, e.bidData, BidSize());
            PutInt(b, e.bidSub, BidSize());
        }
        leafBids.append(AddBlock(b, true));
        firsts.append(part.front());
    }
    // A single leaf is the whole tree. Otherwise a level-1 block lists each leaf under its first
    // nid.
    if (leafBids.size() == 1)
        return leafBids.front();
    QByteArray b = header(1, leafBids.size());
    for (qsizetype i = 0; i < leafBids.size(); ++i) {
        PutInt(b, firsts[i].nid, BidSize());
        PutInt(b, leafBids[i], BidSize());
    }
    return AddBlock(b, true);
}

// Writes the subnodes depth first, each with its own data and subnode tree, so their ids exist
// before this node's subnode tree lists them. The node's own data tree is written last.
std::pair<uint64_t, uint64_t> CNdbWriter::AddImage(const SNodeImage& image)
{
    QList<SSubnodeRef> refs;
    for (const SNodeImage::SSub& sub : image.subnodes) {
        const auto [data, subs] = AddImage(sub.image);
        refs.append({sub.nid, data, subs});
    }
    const uint64_t bidSub = AddSubnodeTree(refs);
    return {AddDataTree(image.blocks), bidSub};
}

// Nodes are only recorded here. Their NBT entries are written, sorted by nid, in Build.
void CNdbWriter::AddNode(uint32_t nid, uint64_t bidData, uint64_t bidSub, uint32_t nidParent)
{
    m_nodes.push_back({nid, nidParent, bidData, bidSub});
    NoteNid(nid);
}

// The low five bits of a nid are its type, and the mark is one more than the highest index seen
// for that type. Nid 0x122 is type 2, index 9, so mark 2 becomes at least 10.
void CNdbWriter::NoteNid(uint32_t nid)
{
    uint32_t& mark = m_highWater[nid & 0x1F];
    mark = std::max(mark, (nid >> 5) + 1);
}

// Hands out the next span at or after the cursor. Space is never reused, and no span straddles a
// region boundary or overlaps its reserved pages.
uint64_t CNdbWriter::Allocate(uint64_t size, uint64_t align)
{
    uint64_t pos = AlignUp(m_cursor, align);
    for (;;) {
        // If pos falls inside a region's map pages, it moves past them. If the span would cross
        // into the next region, it restarts at that region's start, and the next pass skips that
        // region's maps.
        const uint64_t region = (pos - kFirstAMap) / kAMapSpan;
        const uint64_t regionEnd = kFirstAMap + (region + 1) * kAMapSpan;
        if (pos < ReservedEnd(region))
            pos = AlignUp(ReservedEnd(region), align);
        else if (pos + size > regionEnd)
            pos = regionEnd;
        else
            break;
    }
    // Every span is remembered so Build can set its allocation-map bits.
    m_cursor = pos + size;
    m_used.push_back({pos, size});
    return pos;
}

// A branch entry holds key, child page id and child offset, each BidSize wide: 24 bytes wide, 12
// narrow.
QByteArray CNdbWriter::BranchEntry(uint64_t key, uint64_t bid, uint64_t ib) const
{
    QByteArray e;
    PutInt(e, key, BidSize());
    PutInt(e, bid, BidSize());
    PutInt(e, ib, BidSize());
    return e;
}

// Completes a 512-byte page. The body is 496 bytes wide or 500 narrow, followed by the type twice,
// the signature, and then the CRC and the id, whose order differs by layout. Map pages pass
// signature false and get 0 in that field.
void CNdbWriter::WritePage(QByteArray& file, uint64_t ib, const QByteArray& body, uint8_t ptype, uint64_t bid,
                           bool signature)
{
    QByteArray page = body;
    page.append(char(ptype));
    page.append(char(ptype));
    PutInt(page, signature ? BlockSignature(ib, bid) : 0, 2);
    // The CRC covers the body only, not the trailer.
    const uint32_t crc = StoreCrc(body);
    if (Wide()) {
        PutInt(page, crc, 4);
        PutInt(page, bid, 8);
    } else {
        PutInt(page, bid, 4);
        PutInt(page, crc, 4);
    }
    Place(file, ib, page);
}

// Packs entries into as many pages as needed, in order, and returns one reference per page keyed
// by its first entry. Because of the do-while, an empty entry list still writes one empty page,
// with key 0.
QList<CNdbWriter::SPageRef> CNdbWriter::WriteLevel(QByteArray& file,
                                                   const QList<QPair<uint64_t, QByteArray>>& entries,
                                                   uint8_t ptype, uint8_t level, int cbEnt, bool forgeCount)
{
    const int area = Wide() ? 488 : 496;
    // A wide BBT page holds 488 / 24 = 20 entries and a wide NBT page 488 / 32 = 15; narrow pages
    // hold 41 and 31.
    const int maxEntries = area / cbEnt;
    QList<SPageRef> refs;
    qsizetype at = 0;
    do {
        const qsizetype count = std::min<qsizetype>(maxEntries, entries.size() - at);
        QByteArray body;
        for (qsizetype i = 0; i < count; ++i)
            body.append(entries[at + i].second);
        // Unused entry space is zero-filled so the count, maximum, entry size and level always sit
        // at the same offsets.
        body.append(QByteArray(area - body.size(), '\0'));
        // With forgeCount only the first page claims 255 entries. WritePage takes the CRC from
        // this body, so the CRC matches the forged count.
        body.append(char(forgeCount && refs.isEmpty() ? 0xFF : count));
        body.append(char(maxEntries));
        body.append(char(cbEnt));
        body.append(char(level));
        if (Wide())
            PutInt(body, 0, 4);
        const uint64_t ib = Allocate(kPageSize, kPageSize);
        const uint64_t bid = NewBid(false);
        WritePage(file, ib, body, ptype, bid, true);
        refs.append({count > 0 ? entries[at].first : 0, bid, ib});
        at += count;
    } while (at < entries.size());
    return refs;
}

// Builds the leaf pages, then branch levels over them until one page remains, and returns that
// root.
CNdbWriter::SPageRef CNdbWriter::WriteTree(QByteArray& file, QList<QPair<uint64_t, QByteArray>> entries,
                                           uint8_t ptype, int cbEnt, bool selfReference, bool forgeCount)
{
    // Keeps the highest key so a self-referencing root can add an entry above every real key.
    const uint64_t lastKey = entries.isEmpty() ? 0 : entries.back().first;
    uint8_t level = 0;
    QList<SPageRef> refs = WriteLevel(file, entries, ptype, level, cbEnt, forgeCount);
    while (refs.size() > 1) {
        QList<QPair<uint64_t, QByteArray>> branch;
        for (const SPageRef& r : refs)
            branch.append({r.key, BranchEntry(r.key, r.bid, r.ib)});
        // Each branch pass raises the level by one. For example, 100 wide leaf pages need 5
        // level-1 pages and then one root at level 2.
        refs = WriteLevel(file, branch, ptype, ++level, 3 * BidSize());
    }
    if (!selfReference)
        return refs.front();
    // A root whose second entry leads back to the root itself.
    const int area = Wide() ? 488 : 496;
    // The extra root gets its page and id first so its second entry can name them.
    const uint64_t ib = Allocate(kPageSize, kPageSize);
    const uint64_t bid = NewBid(false);
    QByteArray body = BranchEntry(refs.front().key, refs.front().bid, refs.front().ib);
    body.append(BranchEntry(lastKey + 1, bid, ib));
    body.append(QByteArray(area - body.size(), '\0'));
    body.append(char(2));
    body.append(char(area / (3 * BidSize())));
    body.append(char(3 * BidSize()));
    body.append(char(level + 1));
    if (Wide())
        PutInt(body, 0, 4);
    WritePage(file, ib, body, ptype, bid, true);
    return {refs.front().key, bid, ib};
}

// Everything added so far is laid out here, in one pass.
QByteArray CNdbWriter::Build(const SNdbHostility& hostility)
{
    QByteArray file;
    const int trailer = Wide() ? 16 : 12;
    // Blocks are allocated in the order they were added, each with its trailer and rounded up to
    // 64 bytes. A 100-byte block in the wide layout takes 100 + 16 = 116 bytes, so it gets 128.
    for (SBlock& b : m_blocks)
        b.ib = Allocate(AlignUp(uint64_t(b.data.size()) + uint64_t(trailer), 64), 64);
    for (const SBlock& b : m_blocks) {
        QByteArray raw = b.data;
        // Zero padding sits between the data and the trailer, so the trailer ends on the 64-byte
        // boundary.
        raw.append(QByteArray(qsizetype(AlignUp(uint64_t(b.data.size()) + uint64_t(trailer), 64))
                                  - b.data.size() - trailer,
                              '\0'));
        // The trailer records the unpadded data size, which tells readers where the padding
        // starts.
        PutInt(raw, uint64_t(b.data.size()), 2);
        PutInt(raw, BlockSignature(b.ib, b.bid), 2);
        // The two layouts order the trailer's last fields differently: wide puts the CRC first.
        if (Wide()) {
            PutInt(raw, StoreCrc(b.data), 4);
            PutInt(raw, b.bid, BidSize());
        } else {
            PutInt(raw, b.bid, BidSize());
            PutInt(raw, StoreCrc(b.data), 4);
        }
        Place(file, b.ib, raw);
    }

    std::vector<const SBlock*> byBid;
    for (const SBlock& b : m_blocks)
        byBid.push_back(&b);
    // The BBT is keyed in ascending id order, not in the order the blocks were added.
    std::sort(byBid.begin(), byBid.end(), [](const SBlock* a, const SBlock* b) { return a->bid < b->bid; });
    QList<QPair<uint64_t, QByteArray>> bbt;
    for (const SBlock* b : byBid) {
        QByteArray e;
        PutInt(e, b->bid, BidSize());
        PutInt(e, b->ib, BidSize());
        const uint64_t cb = uint64_t(b->data.size());
        // Each BBT entry is id, offset, size and a reference count of 2. With forgedBlockSize,
        // only the first entry's size is raised by 4000.
        PutInt(e, hostility.forgedBlockSize && bbt.isEmpty() ? cb + 4000 : cb, 2);
        PutInt(e, 2, 2);
        if (Wide())
            PutInt(e, 0, 4);
        bbt.append({b->bid, e});
    }
    // Nodes are sorted by nid for the NBT in the same way; duplicate nids are not merged.
    std::sort(m_nodes.begin(), m_nodes.end(), [](const SNode& a, const SNode& b) { return a.nid < b.nid; });
    QList<QPair<uint64_t, QByteArray>> nbt;
    for (const SNode& n : m_nodes) {
        QByteArray e;
        PutInt(e, n.nid, BidSize());
        PutInt(e, n.bidData, BidSize());
        PutInt(e, n.bidSub, BidSize());
        PutInt(e, n.nidParent, 4);
        if (Wide())
            PutInt(e, 0, 4);
        nbt.append({n.nid, e});
    }
    // Tree pages are allocated after all blocks and draw ids from the same counter. The header's
    // next-id fields, written later, therefore lie past every page id.
    const SPageRef bbtRoot = WriteTree(file, bbt, kPageBbt, Wide() ? 24 : 12, hostility.bbtSelfReference);
    const SPageRef nbtRoot = WriteTree(file, nbt, kPageNbt, Wide() ? 32 : 16, hostility.nbtSelfReference,
                                        hostility.forgedEntryCount);

    // Allocation maps: one bit per 64 bytes, most significant bit first.
    const uint64_t regions = std::max<uint64_t>(1, (m_cursor - kFirstAMap + kAMapSpan - 1) / kAMapSpan);
    // The region count is the cursor's extent rounded up to whole regions, at least one, and the
    // file ends with the last region. A cursor at 300000 gives (300000 - 17408 + 253951) / 253952
    // = 2 regions and a file size of 525312.
    const uint64_t fileSize = kFirstAMap + regions * kAMapSpan;
    std::vector<QByteArray> maps(regions, QByteArray(496, '\0'));
    // Sets the bit of every 64-byte slot the span touches, even partly. Slots count from the first
    // map, so the region follows from the slot number.
    auto mark = [&](uint64_t ib, uint64_t size) {
        for (uint64_t slot = (ib - kFirstAMap) / 64; slot < (ib - kFirstAMap + size + 63) / 64; ++slot) {
            const uint64_t region = slot / (496 * 8);
            const uint64_t bit = slot % (496 * 8);
            maps[region][qsizetype(bit / 8)] = char(uint8_t(maps[region][qsizetype(bit / 8)]) | (0x80 >> (bit % 8)));
        }
    };
    // Each region's own map pages are marked used before the allocated spans.
    for (uint64_t r = 0; r < regions; ++r)
        mark(kFirstAMap + r * kAMapSpan, ReservedEnd(r) - (kFirstAMap + r * kAMapSpan));
    for (const auto& [ib, size] : m_used)
        mark(ib, size);
    uint64_t freeBytes = 0;
    // For each region, records the longest run of clear bits, capped at 255 so it fits one byte.
    std::vector<uint8_t> longestFree(regions, 0);
    for (uint64_t r = 0; r < regions; ++r) {
        int run = 0;
        int best = 0;
        for (int bit = 0; bit < 496 * 8; ++bit) {
            run = (uint8_t(maps[r][bit / 8]) & (0x80 >> (bit % 8))) ? 0 : run + 1;
            best = std::max(best, run);
        }
        longestFree[r] = uint8_t(std::min(best, 255));
    }
    for (uint64_t r = 0; r < regions; ++r) {
        const uint64_t ib = kFirstAMap + r * kAMapSpan;
        // Each clear bit adds 64 free bytes to the header's total.
        for (char c : maps[r])
            freeBytes += 64 * uint64_t(8 - std::popcount(uint8_t(c)));
        // The narrow layout's map body has 4 leading zero bytes so that it fills the 500-byte
        // body. An allocation map's id is its own offset.
        QByteArray body = Wide() ? maps[r] : QByteArray(4, '\0') + maps[r];
        WritePage(file, ib, body, kPageAMap, ib, false);
        if (r % 8 == 0) {
            // Page maps are written with every bit set.
            QByteArray pmap = Wide() ? QByteArray(496, char(0xFF)) : QByteArray(4, '\0') + QByteArray(496, char(0xFF));
            WritePage(file, ib + kPageSize, pmap, kPagePMap, ib + kPageSize, false);
        }
        if (HasFreeMap(r)) {
            // One byte per following region: its longest run of free slots.
            QByteArray fmap(496, '\0');
            // Entry i describes region r + i, starting with r itself, and the loop stops at the
            // last region.
            for (uint64_t i = 0; i < 496 && r + i < regions; ++i)
                fmap[qsizetype(i)] = char(longestFree[r + i]);
            if (!Wide())
                fmap.prepend(QByteArray(4, '\0'));
            WritePage(file, ib + 2 * kPageSize, fmap, kPageFMap, ib + 2 * kPageSize, false);
        }
    }
    // Extends the file with zeros to the end of the last region, so every region's free space is
    // part of the file.
    file.resize(qsizetype(fileSize), '\0');

    // Header.
    const uint64_t ibAMapLast = kFirstAMap + (regions - 1) * kAMapSpan;
    // The header is 564 bytes wide or 512 narrow, and the field offsets below differ by layout.
    // All fields are filled first and the CRCs last, because the CRCs cover them.
    QByteArray h(Wide() ? 564 : 512, '\0');
    h[0] = '!';
    h[1] = 'B';
    h[2] = 'D';
    h[3] = 'N';
    h[8] = 'S';
    h[9] = 'M';
    SetInt(h, 10, Wide() ? 23 : 14, 2);
    SetInt(h, 12, 19, 2);
    h[14] = 1;
    h[15] = 1;
    const int w = BidSize();
    // Writes 32 four-byte high-water marks, one per node type, as NoteNid left them.
    const int nidAt = Wide() ? 44 : 36;
    for (int t = 0; t < 32; ++t)
        SetInt(h, nidAt + 4 * t, m_highWater[t], 4);
    // The root area holds 4 zero bytes, then file size, last allocation-map offset, free bytes and
    // a zero. Next come the NBT and BBT root ids and offsets, all BidSize wide, and then the valid
    // byte.
    const int root = Wide() ? 180 : 164;
    SetInt(h, root + 4, fileSize, w);
    SetInt(h, root + 4 + w, ibAMapLast, w);
    SetInt(h, root + 4 + 2 * w, freeBytes, w);
    SetInt(h, root + 4 + 3 * w, 0, w);
    SetInt(h, root + 4 + 4 * w, nbtRoot.bid, w);
    SetInt(h, root + 4 + 5 * w, nbtRoot.ib, w);
    SetInt(h, root + 4 + 6 * w, bbtRoot.bid, w);
    SetInt(h, root + 4 + 7 * w, bbtRoot.ib, w);
    h[root + 4 + 8 * w] = 2; // allocation maps are valid
    const int fm = Wide() ? 256 : 204;
    for (int i = 0; i < 256; ++i)
        h[fm + i] = char(0xFF);
    const int sentinel = Wide() ? 512 : 460;
    h[sentinel] = char(0x80);
    // The byte after the sentinel records which encoding PutBlock applied to external blocks.
    h[sentinel + 1] = char(m_encoding);
    if (Wide()) {
        SetInt(h, 32, m_nextBid, 8);  // next page id
        SetInt(h, 40, 0x5EED1234, 4); // unique value
        SetInt(h, 516, m_nextBid, 8); // next block id
    } else {
        SetInt(h, 24, m_nextBid, 4);
        SetInt(h, 28, m_nextBid, 4);
        SetInt(h, 32, 0x5EED1234, 4);
    }
    // The first CRC covers 471 bytes from offset 8. The wide header adds a second CRC over 516
    // bytes from offset 8, which includes the next-id field at 516, so that field is set before
    // this.
    SetInt(h, 4, StoreCrc(h.constData() + 8, 471), 4);
    if (Wide())
        SetInt(h, 524, StoreCrc(h.constData() + 8, 516), 4);
    Place(file, 0, h);
    return file;
}

} // namespace storewriter
