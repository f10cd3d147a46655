#pragma once
// @short Node-and-block layer of a personal-folders store, write side: blocks, data trees, subnode trees, B-tree pages, allocation maps and the header.

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <vector>

namespace storewriter {

enum class EStoreLayout { Ansi32, Unicode64 };
enum class EStoreEncoding : uint8_t { None = 0, Permutative = 1, Cyclic = 2 };

/// Data of a node or subnode as heap pages or raw blocks, with the subnodes it owns.
struct SNodeImage {
    QList<QByteArray> blocks;           // one block each; more than one makes a data tree
    struct SSub;
    std::vector<SSub> subnodes;
};
struct SNodeImage::SSub {
    uint32_t nid = 0;
    SNodeImage image;
};

/// Damage the page layer can be asked for, for robustness tests of readers.
struct SNdbHostility {
    bool nbtSelfReference = false;  // an NBT branch entry points back at its own page
    bool bbtSelfReference = false;  // a BBT branch entry points back at its own page
    bool forgedBlockSize = false;   // the first BBT leaf entry claims a block larger than written
    bool forgedEntryCount = false;  // the first NBT leaf page claims 255 entries (its checksum still fits)
};

class CNdbWriter
{
public:
    CNdbWriter(EStoreLayout layout, EStoreEncoding encoding);

    EStoreLayout Layout() const { return m_layout; }
    bool Wide() const { return m_layout == EStoreLayout::Unicode64; }
    /// Most data bytes one block holds (8 KiB less its trailer).
    int MaxBlockData() const { return Wide() ? 8176 : 8180; }
    int BidSize() const { return Wide() ? 8 : 4; }

    /// A fresh block id; internal ids (data trees, subnode blocks) carry bit 1.
    uint64_t NewBid(bool internal);
    /// Stores a block under a given id; external blocks are encoded with the store's method.
    void PutBlock(uint64_t bid, QByteArray data);
    uint64_t AddBlock(const QByteArray& data, bool internal = false);

    /// One block, or an XBLOCK/XXBLOCK tree over the given blocks; 0 for no blocks.
    uint64_t AddDataTree(const QList<QByteArray>& blocks);
    /// Splits raw bytes into full blocks.
    QList<QByteArray> SplitData(const QByteArray& data) const;

    struct SSubnodeRef {
        uint32_t nid = 0;
        uint64_t bidData = 0;
        uint64_t bidSub = 0;
    };
    /// SLBLOCK (or SIBLOCK over several) for the entries; 0 when there are none.
    uint64_t AddSubnodeTree(QList<SSubnodeRef> entries);
    /// Writes a node image: returns {bidData, bidSub}.
    std::pair<uint64_t, uint64_t> AddImage(const SNodeImage& image);

    void AddNode(uint32_t nid, uint64_t bidData, uint64_t bidSub, uint32_t nidParent);
    /// Raises the high-water mark the header keeps for the node's type.
    void NoteNid(uint32_t nid);

    /// The whole file.
    QByteArray Build(const SNdbHostility& hostility = {});

private:
    struct SBlock {
        uint64_t bid = 0;
        QByteArray data;
        uint64_t ib = 0;
    };
    struct SNode {
        uint32_t nid, nidParent;
        uint64_t bidData, bidSub;
    };
    struct SPageRef {
        uint64_t key, bid, ib;
    };

    uint64_t Allocate(uint64_t size, uint64_t align);
    QList<SPageRef> WriteLevel(QByteArray& file, const QList<QPair<uint64_t, QByteArray>>& entries,
                               uint8_t ptype, uint8_t level, int cbEnt, bool forgeCount = false);
    SPageRef WriteTree(QByteArray& file, QList<QPair<uint64_t, QByteArray>> entries, uint8_t ptype, int cbEnt,
                       bool selfReference, bool forgeCount = false);
    void WritePage(QByteArray& file, uint64_t ib, const QByteArray& body, uint8_t ptype, uint64_t bid, bool signature);
    QByteArray BranchEntry(uint64_t key, uint64_t bid, uint64_t ib) const;
    void PutInt(QByteArray& b, uint64_t v, int width) const;

    EStoreLayout m_layout;
    EStoreEncoding m_encoding;
    uint64_t m_nextBid = 4;
    uint64_t m_cursor = 0;
    std::vector<SBlock> m_blocks;
    std::vector<SNode> m_nodes;
    std::vector<std::pair<uint64_t, uint64_t>> m_used; // allocated [ib, size)
    uint32_t m_highWater[32] = {};
};

} // namespace storewriter
