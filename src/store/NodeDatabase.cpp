/*
 * Reads the node database of a personal-folders store: node and block B-tree pages, raw and
 * decoded blocks, data trees of XBLOCKs and XXBLOCKs, and subnode trees. Each operation dispatches
 * once, on the header's layout, to a template over the Ansi32 or Unicode64 offsets. Lookups go
 * page by page from a root, checking each page's type, counts and level. Tree reads are charged
 * against a budget of the file's size. Damaged parts go through Fault, and where the bytes still
 * read they are used anyway. A recovery index, when set, replaces the block-tree descent.
 */
#include "store/NodeDatabase.h"

#include "platform/KeepAlive.h"
#include "store/RecordStream.h"
#include "store/StoreCrc.h"

#include <cstring>

namespace store {

CNodeDatabase::CNodeDatabase(const CStoreFile& file, const StoreHeader& header)
    : m_file(file), m_header(header)
{
}

// Any layout other than Ansi32 takes the Unicode64 instance.
#define STORE_DISPATCH(call, ...)                                                              \
    (m_header.layout == Layout::Ansi32 ? call<Ansi32>(__VA_ARGS__) : call<Unicode64>(__VA_ARGS__))

// ---- pages -------------------------------------------------------------------------------------

template<typename L>
bool CNodeDatabase::CheckPageT(const quint8* page, PageCounts& c, bool blockTree) const
{
    c.cEnt = page[L::kCEnt];
    c.cEntMax = page[L::kCEntMax];
    c.cbEnt = page[L::kCbEnt];
    c.cLevel = page[L::kCLevel];
    // Block-tree pages use the index entry size and count at every level, leaves included. Only
    // node-tree leaves have their own limits.
    const bool index = c.cLevel != 0 || blockTree;
    const int max = index ? L::kIndexEntMax : L::kNodeLeafEntMax;
    const int size = index ? L::kIndexEntSize : L::kNodeLeafEntSize;
    // The counts must match the layout exactly, and cEnt * cbEnt must fit the entries area. Later
    // loops over cEnt entries therefore stay inside the page.
    return c.cEntMax == max && c.cbEnt == size && c.cEnt <= c.cEntMax
        && int(c.cEnt) * int(c.cbEnt) <= L::kEntriesArea;
}

bool CNodeDatabase::CheckBTreePage(const quint8* page, PageCounts& counts, bool blockTree) const
{
    return STORE_DISPATCH(CheckPageT, page, counts, blockTree);
}

template<typename L>
bool CNodeDatabase::PageIsSound(const quint8* page) const
{
    // A checksum of 0 was never written; the repeated type is checked all the same.
    const quint32 crc = ReadU32(page + L::kPageCrc);
    // The repeated page type must match. A nonzero CRC must equal the one computed over the first
    // kPageCrcCovers bytes.
    return page[L::kPtypeRepeat] == page[L::kPtype] && (crc == 0 || crc == StoreCrc(page, L::kPageCrcCovers));
}

StoreError CNodeDatabase::ReadPage(quint64 offset, quint8 ptype, quint8* page, PageCounts& counts) const
{
    // Offset 0, and any offset at or past the file's end, cannot hold a page.
    if (offset == 0 || offset >= m_file.Size())
        return Fault(StoreError::BadPage);
    bool sound = true;
    // The cache keeps each page's soundness, so a damaged page is reported on every read, not only
    // the first.
    if (const auto cached = m_pageCache.constFind(offset); cached != m_pageCache.constEnd()) {
        std::memcpy(page, cached->bytes.constData(), kPageSize);
        sound = cached->sound;
    } else {
        // A page cut short by the end of the file is refused rather than read half-empty.
        if (m_file.ReadAt(offset, page, kPageSize) != qint64(kPageSize))
            return Fault(StoreError::BadPage);
        sound = STORE_DISPATCH(PageIsSound, page);
        // When full, the cache is emptied whole rather than losing one page, so later reads go to
        // the file again.
        if (m_pageCache.size() >= kPageCacheLimit)
            m_pageCache.clear();
        m_pageCache.insert(offset, CachedPage{QByteArray(reinterpret_cast<const char*>(page), kPageSize), sound});
    }
    if (!sound)
        Fault(StoreError::BadPage); // used as far as it reads, and counted each time
    const int ptypeOffset = m_header.layout == Layout::Ansi32 ? Ansi32::kPtype : Unicode64::kPtype;
    // A sound page of the wrong tree is still refused.
    if (page[ptypeOffset] != ptype)
        return Fault(StoreError::BadPage);
    return CheckBTreePage(page, counts, ptype == kPtypeBBT) ? StoreError::None : Fault(StoreError::BadPage);
}

quint64 CNodeDatabase::ScanBTreeIndex(const quint8* entries, int cEnt, int cbEnt, quint64 key, bool search,
                                      QList<qint64>* children, QList<qint64>* keys) const
{
    const bool ansi = m_header.layout == Layout::Ansi32;
    const int need = ansi ? Ansi32::kIndexEntSize : Unicode64::kIndexEntSize;
    // Entries narrower than an index entry are refused, and 0 means no child.
    if (cbEnt < need)
        return 0;
    quint64 result = 0;
    for (int i = 0; i < cEnt; ++i) {
        const quint8* e = entries + i * cbEnt;
        const quint64 btkey = ansi ? Ansi32::BtKey(e) : Unicode64::BtKey(e);
        const quint64 ib = ansi ? Ansi32::BtIb(e) : Unicode64::BtIb(e);
        // The last entry whose key is at most the target wins. With keys 10, 20, 30 and target 25,
        // the child of 20 is picked. A target below the first key gives 0.
        if (search) {
            if (btkey > key)
                break;
            result = ib;
        } else {
            if (children)
                children->append(qint64(ib));
            if (keys)
                keys->append(qint64(btkey));
        }
    }
    return result;
}

bool CNodeDatabase::FindBlockInLeaf(const quint8* entries, int cEnt, int cbEnt, quint64 bid, BlockRef& out) const
{
    const bool ansi = m_header.layout == Layout::Ansi32;
    const int need = ansi ? Ansi32::kIndexEntSize : Unicode64::kIndexEntSize;
    if (cbEnt < need)
        return false;
    // The comparison ignores the lowest bit on both sides, so BID 5 matches an entry of 4 or 5.
    bid &= ~quint64(1);
    // An Ansi32 store holds only 32-bit BIDs, so a wider one cannot be in its leaf.
    if (ansi && (bid >> 32) != 0)
        return false;
    for (int i = 0; i < cEnt; ++i) {
        const quint8* e = entries + i * cbEnt;
        const quint64 entryBid = ansi ? Ansi32::BbtBid(e) : Unicode64::BbtBid(e);
        if ((entryBid & ~quint64(1)) != bid)
            continue;
        // The entry's own BID is returned, lowest bit included.
        out.bid = entryBid;
        out.offset = ansi ? Ansi32::BbtIb(e) : Unicode64::BbtIb(e);
        out.size = ansi ? Ansi32::BbtCb(e) : Unicode64::BbtCb(e);
        return true;
    }
    return false;
}

// ---- B-tree descents ---------------------------------------------------------------------------

template<typename L>
StoreError CNodeDatabase::LookupBlockT(quint64 pageOffset, quint64 bid, BlockRef& out) const
{
    bid &= ~quint64(1);
    // BID 0 or 1 gives NotFound without passing through Fault.
    if (bid == 0)
        return StoreError::NotFound; // names no block
    if (L::kLayout == Layout::Ansi32 && (bid >> 32) != 0)
        return Fault(StoreError::NotFound);
    // With a recovery index set, the block tree is never read. The place comes from the index, and
    // a negative or oversized one counts as not found.
    if (m_recovery) {
        qint64 offset = 0;
        qint64 size = 0;
        if (!m_recovery->FindBlock(qint64(bid), offset, size) || offset < 0 || size < 0 || size > kMaxBlockSize)
            return Fault(StoreError::NotFound);
        out = BlockRef{bid, quint64(offset), quint32(size)};
        return StoreError::None;
    }
    quint8 page[kPageSize];
    // expected is the level the next page must have, one below its parent, or -1 for the root.
    // Each step must descend one level, so a cycle of pages ends in TooDeep after at most as many
    // steps as the root's level.
    int expected = -1;
    for (;;) {
        PageCounts c;
        if (StoreError e = ReadPage(pageOffset, kPtypeBBT, page, c); e != StoreError::None)
            return e;
        if (expected >= 0 && c.cLevel != expected)
            return Fault(StoreError::TooDeep);
        if (c.cLevel == 0)
            return FindBlockInLeaf(page, c.cEnt, c.cbEnt, bid, out) ? StoreError::None : Fault(StoreError::NotFound);
        const quint64 child = ScanBTreeIndex(page, c.cEnt, c.cbEnt, bid, true, nullptr, nullptr);
        // The target is below every key, or the index page is empty.
        if (child == 0)
            return Fault(StoreError::NotFound);
        expected = c.cLevel - 1;
        pageOffset = child;
    }
}

StoreError CNodeDatabase::LookupBlockFrom(quint64 pageOffset, quint64 bid, BlockRef& out) const
{
    return STORE_DISPATCH(LookupBlockT, pageOffset, bid, out);
}

template<typename L>
StoreError CNodeDatabase::LookupNodeT(quint32 nid, NodeEntry& out) const
{
    quint8 page[kPageSize];
    // Every node lookup starts again from the header's node-tree root.
    quint64 pageOffset = m_header.nbtRoot;
    int expected = -1;
    for (;;) {
        PageCounts c;
        if (StoreError e = ReadPage(pageOffset, kPtypeNBT, page, c); e != StoreError::None)
            return e;
        if (expected >= 0 && c.cLevel != expected)
            return Fault(StoreError::TooDeep);
        if (c.cLevel == 0) {
            for (int i = 0; i < c.cEnt; ++i) {
                const quint8* e = page + i * c.cbEnt;
                // The leaf is scanned in full, with no stop on key order. A missing NID is
                // NotFound without a Fault, unlike a missing block.
                if (L::NbtNid(e) == nid) {
                    out = NodeEntry{L::NbtNid(e), L::NbtBidData(e), L::NbtBidSub(e), L::NbtParent(e)};
                    return StoreError::None;
                }
            }
            return StoreError::NotFound;
        }
        // The NID is widened to the 64-bit key the index scan compares.
        const quint64 child = ScanBTreeIndex(page, c.cEnt, c.cbEnt, nid, true, nullptr, nullptr);
        if (child == 0)
            return StoreError::NotFound;
        expected = c.cLevel - 1;
        pageOffset = child;
    }
}

StoreError CNodeDatabase::LookupNode(quint32 nid, NodeEntry& out) const
{
    return STORE_DISPATCH(LookupNodeT, nid, out);
}

template<typename L>
StoreError CNodeDatabase::EnumerateT(quint64 pageOffset, int expectedLevel, const NodeVisitor& visit,
                                     QSet<quint64>& visited, bool& stop) const
{
    // A page reached twice (a damaged tree naming one child several times) is read once.
    if (visited.contains(pageOffset))
        return Fault(StoreError::TooDeep);
    // visited is shared across the whole walk, so a page is read at most once however many parents
    // name it.
    visited.insert(pageOffset);
    quint8 page[kPageSize];
    PageCounts c;
    if (StoreError e = ReadPage(pageOffset, kPtypeNBT, page, c); e != StoreError::None)
        return e;
    // The level check is skipped only for the starting page.
    if (expectedLevel >= 0 && c.cLevel != expectedLevel)
        return Fault(StoreError::TooDeep);
    if (c.cLevel == 0) {
        for (int i = 0; i < c.cEnt && !stop; ++i) {
            const quint8* e = page + i * c.cbEnt;
            // stop is shared by every level, so a visitor's false ends the walk everywhere.
            if (!visit(NodeEntry{L::NbtNid(e), L::NbtBidData(e), L::NbtBidSub(e), L::NbtParent(e)}))
                stop = true;
        }
        return StoreError::None;
    }
    QList<qint64> children;
    // Here every child is collected, not searched for.
    ScanBTreeIndex(page, c.cEnt, c.cbEnt, 0, false, &children, nullptr);
    StoreError first = StoreError::None;
    for (qint64 child : children) {
        if (stop)
            break;
        // A damaged branch ends that branch only; the rest of the tree is still walked.
        const StoreError e = EnumerateT<L>(quint64(child), c.cLevel - 1, visit, visited, stop);
        // first ends as the first error met, or None when every branch reads.
        if (first == StoreError::None)
            first = e;
    }
    return first;
}

StoreError CNodeDatabase::EnumerateNodesFrom(quint64 pageOffset, const NodeVisitor& visit) const
{
    // Each walk gets a fresh visited set, so repeated pages are caught within one walk only.
    QSet<quint64> visited;
    bool stop = false;
    if (m_header.layout == Layout::Ansi32)
        return EnumerateT<Ansi32>(pageOffset, -1, visit, visited, stop);
    return EnumerateT<Unicode64>(pageOffset, -1, visit, visited, stop);
}

// ---- blocks ------------------------------------------------------------------------------------

bool CNodeDatabase::Charge(Budget& budget, quint32 size) const
{
    // Each block takes at least 64 bytes of the file, so a tree that reads more than the file holds
    // names some blocks over and over.
    const quint64 cost = qMax<quint64>(size, 64);
    // A budget of 1000 bytes pays for 15 ten-byte blocks, each charged 64, and refuses the 16th.
    if (cost > budget.bytesLeft)
        return false;
    budget.bytesLeft -= cost;
    return true;
}

// The raw bytes of a block, counted against the budget of the read that asks for them.
StoreError CNodeDatabase::ReadChargedBlock(quint64 bid, QByteArray& raw, Budget& budget) const
{
    BlockRef ref;
    // The block is read before it is charged. A refused block's bytes are therefore already in raw
    // when TooLarge is returned.
    if (StoreError e = LookupBlock(bid, ref); e != StoreError::None)
        return e;
    if (StoreError e = ReadRawBlock(ref, raw); e != StoreError::None)
        return e;
    if (!Charge(budget, ref.size))
        return Fault(StoreError::TooLarge);
    return StoreError::None;
}

template<typename L>
StoreError CNodeDatabase::ReadRawBlockT(const BlockRef& ref, QByteArray& out) const
{
    out.clear();
    // An oversized block, or one starting past the file, is refused before any memory is taken.
    if (ref.size > kMaxBlockSize || ref.offset >= m_file.Size())
        return Fault(StoreError::BadBlock);
    // The block, its padding to 64 bytes and its trailer are read at once.
    const quint64 allocation = (quint64(ref.size) + L::kBlockTrailer + 63) / 64 * 64;
    QByteArray raw(qsizetype(allocation), Qt::Uninitialized);
    const qint64 got = m_file.ReadAt(ref.offset, raw.data(), allocation);
    // Getting fewer bytes than the block itself is an error. Only the trailer may be missing.
    if (got < qint64(ref.size))
        return Fault(StoreError::BadBlock);
    out = raw.left(qsizetype(ref.size));
    if (got < qint64(allocation))
        return Fault(StoreError::None); // the trailer is missing: the bytes cannot be vouched for
    const auto* trailer = reinterpret_cast<const quint8*>(raw.constData()) + allocation - L::kBlockTrailer;
    const quint32 crc = L::TrailerCrc(trailer);
    // A trailer with another size or BID, or a nonzero CRC that does not match, is passed to
    // Fault. The bytes are still returned with None.
    if (L::TrailerCb(trailer) != ref.size || (L::TrailerBid(trailer) & ~quint64(1)) != (ref.bid & ~quint64(1))
        || (crc != 0 && crc != StoreCrc(reinterpret_cast<const quint8*>(out.constData()), std::size_t(out.size()))))
        Fault(StoreError::BadBlock); // used as far as it reads, and counted
    return StoreError::None;
}

StoreError CNodeDatabase::ReadRawBlock(const BlockRef& ref, QByteArray& out) const
{
    return STORE_DISPATCH(ReadRawBlockT, ref, out);
}

StoreError CNodeDatabase::ReadDataBlock(quint64 bid, QByteArray& out) const
{
    out.clear();
    BlockRef ref;
    if (StoreError e = LookupBlock(bid, ref); e != StoreError::None)
        return e;
    if (StoreError e = ReadRawBlock(ref, out); e != StoreError::None)
        return e;
    // The CRC was checked on the encoded bytes. Decoding is keyed by the BID with its lowest bit
    // cleared, cut to 32 bits.
    if (m_header.crypt != CryptMethod::None)
        CryptBlock(reinterpret_cast<quint8*>(out.data()), std::size_t(out.size()), quint32(ref.bid & ~quint64(1)),
                   true, m_header.crypt);
    return StoreError::None;
}

template<typename L>
StoreError CNodeDatabase::ReadTreeT(quint64 bid, int expectedLevel, QByteArray& out, NodeBlockMap* map,
                                    Budget& budget) const
{
    // A BID without kBidInternal names a data block, which is a leaf of the data tree.
    if (!(bid & kBidInternal)) {
        if (expectedLevel > 0)
            return Fault(StoreError::BadBlock); // an XXBLOCK holds XBLOCKs only
        QByteArray data;
        if (StoreError e = ReadDataBlock(bid, data); e != StoreError::None)
            return e;
        // Each data block is charged by its size, and the joined value is capped at kMaxNodeData.
        if (!Charge(budget, quint32(data.size())) || out.size() + data.size() > kMaxNodeData)
            return Fault(StoreError::TooLarge);
        // The map records each block's start and size within the joined value. CHeapOnNode::Open
        // relies on it to find blocks after the first.
        if (map)
            map->Append(quint32(out.size()), quint32(data.size()));
        out.append(data);
        CKeepAlive::Tick(); // a large value is read one block after another
        return StoreError::None;
    }
    if (expectedLevel == 0)
        return Fault(StoreError::BadBlock); // an XBLOCK holds data blocks only
    QByteArray raw;
    if (StoreError e = ReadChargedBlock(bid, raw, budget); e != StoreError::None)
        return e;
    const auto* p = reinterpret_cast<const quint8*>(raw.constData());
    // A tree block must be at least a header long, of the data-tree type, and at level 1 (XBLOCK)
    // or 2 (XXBLOCK).
    if (raw.size() < L::kTreeHeader || p[0] != kBtypeDataTree || (p[1] != 1 && p[1] != 2))
        return Fault(StoreError::BadBlock);
    const int level = p[1];
    // At the top the level is taken as found. Below, it must be one less than the parent's, so an
    // XBLOCK cannot name an XXBLOCK.
    if (expectedLevel >= 0 && level != expectedLevel)
        return Fault(StoreError::TooDeep);
    // The whole value at once (as far as the file could hold it): growing a large one block by
    // block would copy it over and over.
    if (expectedLevel < 0)
        out.reserve(qsizetype(qMin<quint64>(qMin<quint64>(ReadU32(p + 4), quint64(kMaxNodeData)), budget.bytesLeft)));
    const int cEnt = ReadU16(p + 2);
    StoreError first = StoreError::None;
    for (int i = 0; i < cEnt; ++i) {
        const qsizetype at = L::kTreeHeader + qsizetype(i) * L::kBidSize;
        if (at + L::kBidSize > raw.size()) {
            first = Fault(StoreError::BadBlock); // the count claims more entries than the block holds
            break;
        }
        const StoreError e = ReadTreeT<L>(L::Bid(p + at), level - 1, out, map, budget);
        // TooLarge ends the whole read at once. Other errors in a child are kept while the
        // remaining children are still read, so one lost block leaves the rest of the value.
        if (e == StoreError::TooLarge)
            return e;
        if (e != StoreError::None && first == StoreError::None)
            first = e;
    }
    return first;
}

StoreError CNodeDatabase::ReadNodeData(quint64 bid, QByteArray& out, NodeBlockMap* map) const
{
    out.clear();
    if (map)
        map->Clear();
    // Each read gets a budget of the file's size, so one value never pulls in more charged bytes
    // than the file holds.
    Budget budget{m_file.Size()};
    if (m_header.layout == Layout::Ansi32)
        return ReadTreeT<Ansi32>(bid, -1, out, map, budget);
    return ReadTreeT<Unicode64>(bid, -1, out, map, budget);
}

// ---- subnodes ----------------------------------------------------------------------------------

template<typename L>
StoreError CNodeDatabase::ParseSubnodeT(const quint8* p, std::size_t size, int expectedLevel, CSubnodeTable& table,
                                        Budget& budget) const
{
    // A subnode block must be longer than its header and of the subnode type.
    if (!p || size <= std::size_t(L::kSubHeader) || p[0] != kBtypeSubnode)
        return Fault(StoreError::BadBlock);
    const int level = p[1];
    if (expectedLevel >= 0 && level != expectedLevel)
        return Fault(StoreError::TooDeep);
    const std::size_t cEnt = ReadU16(p + 2);
    if (level == 0) {
        // All cEnt leaf entries must fit the block before any row is added.
        if (L::kSubHeader + L::kSlEntrySize * cEnt > size)
            return Fault(StoreError::BadBlock);
        for (std::size_t i = 0; i < cEnt; ++i) {
            const quint8* e = p + L::kSubHeader + L::kSlEntrySize * i;
            // Rows from every leaf block go into one table, in the order the blocks are read.
            table.Add(L::SlNid(e), qint64(L::SlBidData(e)), qint64(L::SlBidSub(e)));
        }
        return StoreError::None;
    }
    if (L::kSubHeader + L::kSiEntrySize * cEnt > size)
        return Fault(StoreError::BadBlock);
    StoreError first = StoreError::None;
    // Each SIENTRY names an SLBLOCK (or a lower SIBLOCK) holding the actual rows.
    for (std::size_t i = 0; i < cEnt; ++i) {
        const quint8* e = p + L::kSubHeader + L::kSiEntrySize * i;
        // Child blocks are read and charged against the caller's budget, one level lower.
        const StoreError err = ReadSubnodeLevel(L::SiBid(e), level - 1, table, budget);
        // TooLarge ends the whole read at once. Other errors are kept while the remaining entries
        // are still read.
        if (err == StoreError::TooLarge)
            return err;
        if (err != StoreError::None && first == StoreError::None)
            first = err;
    }
    return first;
}

StoreError CNodeDatabase::ReadSubnodeLevel(quint64 bid, int expectedLevel, CSubnodeTable& table, Budget& budget) const
{
    QByteArray raw;
    if (StoreError e = ReadChargedBlock(bid, raw, budget); e != StoreError::None)
        return e;
    const auto* p = reinterpret_cast<const quint8*>(raw.constData());
    if (m_header.layout == Layout::Ansi32)
        return ParseSubnodeT<Ansi32>(p, std::size_t(raw.size()), expectedLevel, table, budget);
    return ParseSubnodeT<Unicode64>(p, std::size_t(raw.size()), expectedLevel, table, budget);
}

StoreError CNodeDatabase::ReadSubnodeTable(quint64 bidSub, CSubnodeTable& table) const
{
    // A zero BID means no subnodes, and the table is left as it was.
    if (bidSub == 0)
        return StoreError::None;
    Budget budget{m_file.Size()};
    return ReadSubnodeLevel(bidSub, -1, table, budget);
}

StoreError CNodeDatabase::ParseSubnodeBlock(const quint8* data, std::size_t size, CSubnodeTable& table) const
{
    // The block in memory is parsed at the level it declares. Any child blocks it names are read
    // against a fresh budget.
    Budget budget{m_file.Size()};
    if (m_header.layout == Layout::Ansi32)
        return ParseSubnodeT<Ansi32>(data, size, -1, table, budget);
    return ParseSubnodeT<Unicode64>(data, size, -1, table, budget);
}

StoreError CNodeDatabase::ReadSubnodeData(const CSubnodeTable& table, quint32 nid, QByteArray& out, quint64* bidSub,
                                          NodeBlockMap* map) const
{
    out.clear();
    // A negative row means the NID is not in the table.
    const int row = table.Find(nid);
    if (row < 0)
        return StoreError::NotFound;
    if (bidSub)
        *bidSub = quint64(table.SubBid(row)) & ~quint64(1);
    // The value is read as a data tree, so a subnode value spread over XBLOCKs is joined the same
    // way.
    return ReadNodeData(quint64(table.DataBid(row)), out, map);
}

} // namespace store
