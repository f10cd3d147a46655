#pragma once
// @short The node database: B-tree pages (BBT, NBT), blocks, data trees and subnode blocks.

#include "store/BlockCrypt.h"
#include "store/StoreFile.h"
#include "store/StoreFormat.h"
#include "store/SubnodeTable.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>

#include <functional>

class CRecoveryTables;

namespace store {

/// The counts of a BTPAGE's trailer.
struct PageCounts {
    quint8 cEnt = 0;
    quint8 cEntMax = 0;
    quint8 cbEnt = 0;
    quint8 cLevel = 0;
};

/// A BBTENTRY: where a block lies and how big it is.
struct BlockRef {
    quint64 bid = 0;
    quint64 offset = 0;
    quint32 size = 0;
};

/// An NBTENTRY.
struct NodeEntry {
    quint32 nid = 0;
    quint64 bidData = 0;
    quint64 bidSub = 0;
    quint32 nidParent = 0;
};

/// Reads pages, blocks, data trees and subnode blocks of one opened store. Every descent is
/// bounded: B-tree levels must fall by one per step, a data tree holds only what its level allows,
/// and the bytes read for one value never exceed the store's size.
class CNodeDatabase
{
public:
    CNodeDatabase(const CStoreFile& file, const StoreHeader& header);

    /// Recovery mode: every block is found through the tables of a recovery scan and nothing else.
    /// None (the default) uses the block B-tree.
    void SetRecoveryTables(CRecoveryTables* tables) { m_recovery = tables; }

    /// Damaged pages and blocks the reads so far have met: unreadable or missing ones, malformed
    /// trees, and pages and blocks whose trailer (checksum, size or id) disagrees with their bytes.
    /// Such a page or block is still used as far as it reads; callers compare the count before and
    /// after a read to learn whether what they got is whole.
    quint64 Faults() const { return m_faults; }

    const StoreHeader& Header() const { return m_header; }
    Layout GetLayout() const { return m_header.layout; }
    CryptMethod Crypt() const { return m_header.crypt; }
    quint64 FileSize() const { return m_file.Size(); }

    // BTPAGE
    bool CheckBTreePage(const quint8* page, PageCounts& counts, bool blockTree) const;
    StoreError ReadPage(quint64 offset, quint8 ptype, quint8* page, PageCounts& counts) const;
    /// Intermediate entries: searching, the child of the last entry whose key is not above `key`
    /// (0 for none); enumerating, every child and key appended to the lists.
    quint64 ScanBTreeIndex(const quint8* entries, int cEnt, int cbEnt, quint64 key, bool search,
                           QList<qint64>* children, QList<qint64>* keys) const;
    bool FindBlockInLeaf(const quint8* entries, int cEnt, int cbEnt, quint64 bid, BlockRef& out) const;

    // BBT and NBT
    StoreError LookupBlock(quint64 bid, BlockRef& out) const { return LookupBlockFrom(m_header.bbtRoot, bid, out); }
    StoreError LookupBlockFrom(quint64 pageOffset, quint64 bid, BlockRef& out) const;
    StoreError LookupNode(quint32 nid, NodeEntry& out) const;
    /// Visits every NBT leaf entry depth first in key order; the visitor returns false to stop.
    using NodeVisitor = std::function<bool(const NodeEntry&)>;
    StoreError EnumerateNodes(const NodeVisitor& visit) const { return EnumerateNodesFrom(m_header.nbtRoot, visit); }
    StoreError EnumerateNodesFrom(quint64 pageOffset, const NodeVisitor& visit) const;

    // Blocks
    /// A block's bytes as stored, its trailer checked against them.
    StoreError ReadRawBlock(const BlockRef& ref, QByteArray& out) const;
    /// One data block, decoded with its own BID as the key.
    StoreError ReadDataBlock(quint64 bid, QByteArray& out) const;
    /// A node's whole data: a data block, or the data blocks of an XBLOCK/XXBLOCK joined in order.
    /// `map` (optional) receives each data block's place within the joined data.
    StoreError ReadNodeData(quint64 bid, QByteArray& out, NodeBlockMap* map = nullptr) const;

    // Subnodes
    /// Appends the rows of an SLBLOCK, or of the SLBLOCKs an SIBLOCK names. A BID of 0 reads nothing.
    StoreError ReadSubnodeTable(quint64 bidSub, CSubnodeTable& table) const;
    /// Parses one subnode block held in memory (an SIBLOCK's SLBLOCKs are read from the store).
    StoreError ParseSubnodeBlock(const quint8* data, std::size_t size, CSubnodeTable& table) const;
    /// The data of the first row with `nid`; `bidSub` receives that row's subnode-block BID.
    StoreError ReadSubnodeData(const CSubnodeTable& table, quint32 nid, QByteArray& out,
                               quint64* bidSub = nullptr, NodeBlockMap* map = nullptr) const;

    /// Upper bound of one node's joined data.
    static constexpr qint64 kMaxNodeData = 512LL * 1024 * 1024;

private:
    struct Budget {
        quint64 bytesLeft;
    };
    template<typename L> bool CheckPageT(const quint8* page, PageCounts& counts, bool blockTree) const;
    template<typename L> StoreError LookupBlockT(quint64 pageOffset, quint64 bid, BlockRef& out) const;
    template<typename L> StoreError LookupNodeT(quint32 nid, NodeEntry& out) const;
    template<typename L> StoreError EnumerateT(quint64 pageOffset, int expectedLevel, const NodeVisitor& visit,
                                               QSet<quint64>& visited, bool& stop) const;
    template<typename L> StoreError ReadTreeT(quint64 bid, int expectedLevel, QByteArray& out, NodeBlockMap* map,
                                              Budget& budget) const;
    template<typename L> StoreError ParseSubnodeT(const quint8* data, std::size_t size, int expectedLevel,
                                                  CSubnodeTable& table, Budget& budget) const;
    StoreError ReadSubnodeLevel(quint64 bid, int expectedLevel, CSubnodeTable& table, Budget& budget) const;
    bool Charge(Budget& budget, quint32 size) const;
    /// Counts a fault and passes its error on.
    StoreError Fault(StoreError e) const
    {
        ++m_faults;
        return e;
    }
    template<typename L> bool PageIsSound(const quint8* page) const;
    template<typename L> StoreError ReadRawBlockT(const BlockRef& ref, QByteArray& out) const;
    StoreError ReadChargedBlock(quint64 bid, QByteArray& raw, Budget& budget) const;

    const CStoreFile& m_file;
    StoreHeader m_header;
    // Pages already read, by file offset, with whether their trailer matched; every look-up descends
    // from a root, so the upper levels are read again and again. Emptied when it grows past its bound.
    struct CachedPage {
        QByteArray bytes;
        bool sound = true;
    };
    mutable QHash<quint64, CachedPage> m_pageCache;
    mutable quint64 m_faults = 0;
    CRecoveryTables* m_recovery = nullptr;
    static constexpr int kPageCacheLimit = 4096;
};

} // namespace store
