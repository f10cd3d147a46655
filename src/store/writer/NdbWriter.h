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

/// Where a store's bytes go as the layer places them: memory for built stores, a file for the engine.
class IStoreSink
{
public:
    virtual ~IStoreSink() = default;
    /// Writes bytes at an offset, growing the store as needed; false when they could not be written.
    virtual bool Place(uint64_t ib, const QByteArray& bytes) = 0;
    /// Sets the store's final size.
    virtual bool Resize(uint64_t size) = 0;
};

/// The store held in memory.
class CMemorySink : public IStoreSink
{
public:
    bool Place(uint64_t ib, const QByteArray& bytes) override;
    bool Resize(uint64_t size) override;
    QByteArray& Bytes() { return m_bytes; }

private:
    QByteArray m_bytes;
};

/// Damage the page layer can be asked for, for robustness tests of readers.
struct SNdbHostility {
    bool nbtSelfReference = false;  // an NBT branch entry points back at its own page
    bool bbtSelfReference = false;  // a BBT branch entry points back at its own page
    bool forgedBlockSize = false;   // the first BBT leaf entry claims a block larger than written
    bool forgedEntryCount = false;  // the first NBT leaf page claims 255 entries (its checksum still fits)
};

/// Blocks are placed in the sink as they are added; the B-trees, allocation maps and header, which
/// describe them all, when the store is finished.
class CNdbWriter
{
public:
    /// Without a sink the store is kept in memory and Build gives it.
    CNdbWriter(EStoreLayout layout, EStoreEncoding encoding, IStoreSink* sink = nullptr);

    EStoreLayout Layout() const { return m_layout; }
    bool Wide() const { return m_layout == EStoreLayout::Unicode64; }
    /// Most data bytes one block holds (8 KiB less its trailer).
    int MaxBlockData() const { return Wide() ? 8176 : 8180; }
    int BidSize() const { return Wide() ? 8 : 4; }

    /// A fresh block id; internal ids (data trees, subnode blocks) carry bit 1.
    uint64_t NewBid(bool internal);
    /// Places a block under a given id; external blocks are encoded with the store's method.
    void PutBlock(uint64_t bid, QByteArray data);
    uint64_t AddBlock(const QByteArray& data, bool internal = false);
    /// False once any placing has failed: the store cannot be finished.
    bool Good() const { return m_good; }
    /// Bytes the store takes so far (its blocks and reserved pages).
    uint64_t Extent() const { return m_cursor; }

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

    /// Writes the B-trees, allocation maps and header into the sink; false when it failed.
    bool Finish(const SNdbHostility& hostility = {});
    /// Finishes a store kept in memory and gives the whole file.
    QByteArray Build(const SNdbHostility& hostility = {});

private:
    struct SBlock {
        uint64_t bid = 0;
        uint64_t ib = 0;
        uint16_t cb = 0;
    };
    struct SNode {
        uint32_t nid, nidParent;
        uint64_t bidData, bidSub;
    };
    struct SPageRef {
        uint64_t key, bid, ib;
    };

    uint64_t Allocate(uint64_t size, uint64_t align);
    QList<SPageRef> WriteLevel(const QList<QPair<uint64_t, QByteArray>>& entries, uint8_t ptype, uint8_t level,
                               int cbEnt, bool forgeCount = false);
    SPageRef WriteTree(QList<QPair<uint64_t, QByteArray>> entries, uint8_t ptype, int cbEnt, bool selfReference,
                       bool forgeCount = false);
    void WritePage(uint64_t ib, const QByteArray& body, uint8_t ptype, uint64_t bid, bool signature);
    void Place(uint64_t ib, const QByteArray& bytes);
    QByteArray BranchEntry(uint64_t key, uint64_t bid, uint64_t ib) const;
    void PutInt(QByteArray& b, uint64_t v, int width) const;

    EStoreLayout m_layout;
    EStoreEncoding m_encoding;
    CMemorySink m_memory;
    IStoreSink* m_sink;
    bool m_good = true;
    uint64_t m_nextBid = 4;
    uint64_t m_cursor = 0;
    std::vector<SBlock> m_blocks;
    std::vector<SNode> m_nodes;
    std::vector<std::pair<uint64_t, uint64_t>> m_used; // allocated [ib, size)
    uint32_t m_highWater[32] = {};
};

} // namespace storewriter
