#pragma once
// @short Lists-tables-properties layer, write side: heap-on-node, BTH, property contexts and table contexts.

#include "store/writer/NdbWriter.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <cstdint>
#include <vector>

namespace storewriter {

constexpr int kMaxHeapItem = 3580;     // larger values move to subnodes
constexpr uint8_t kNidTypeLtp = 0x1F; // subnodes holding large values and row matrices
constexpr uint8_t kNidTypeAttachment = 0x05;
constexpr uint8_t kNidTypeMessage = 0x04;

/// One property: tag (id << 16 | type) and its little-endian payload.
struct SProp {
    uint32_t tag = 0;
    QByteArray bytes;
};

/// Hands out subnode ids unique within one node's whole subnode tree.
struct SSubnodeIds {
    uint32_t next = 0x100;
    uint32_t Take(uint8_t type) { return (next++ << 5) | type; }
};

/// Heap-on-node: items in pages of at most one block each, with page maps and fill levels.
class CHeapWriter
{
public:
    CHeapWriter(uint8_t clientSig, int maxBlock);

    /// Stores an item (at most kMaxHeapItem bytes) and returns its HID.
    uint32_t Allocate(const QByteArray& item);
    /// Overwrites an item with bytes of the same size.
    void Replace(uint32_t hid, const QByteArray& item);
    void SetUserRoot(uint32_t hid) { m_userRoot = hid; }
    /// The heap's blocks; forgeAllocCount makes the first page map claim far more items than it holds.
    QList<QByteArray> Blocks(bool forgeAllocCount = false) const;

private:
    struct SPage {
        QList<QByteArray> items;
        int bytes = 0;
    };
    static int HeaderSize(qsizetype page);

    uint8_t m_clientSig;
    int m_maxBlock;
    uint32_t m_userRoot = 0;
    std::vector<SPage> m_pages;
};

/// Writes a BTH over records (key followed by data, sorted by key) and returns its header's HID.
uint32_t WriteBth(CHeapWriter& heap, int cbKey, int cbEnt, const QList<QByteArray>& records);

/// Stores a variable-size value in the heap, or in a new subnode when it is too large; returns its HNID.
uint32_t StoreValue(CHeapWriter& heap, const QByteArray& bytes, const CNdbWriter& ndb, SSubnodeIds& ids,
                    SNodeImage& image);

/// Bytes a table row gives a column of this property type.
int TableCellSize(uint16_t type);

struct SLtpHostility {
    bool forgedHeapCount = false; // a heap page map claims more allocations than it has
    bool forgedRowCount = false;  // a table's row index names rows past its row matrix
};

/// A property context node: BTH of (id, type, value-or-HNID) in a heap.
SNodeImage BuildPropContext(QList<SProp> props, const CNdbWriter& ndb, SSubnodeIds& ids,
                            const SLtpHostility& hostility = {});

/// A table context node: columns, row index and row matrix.
struct STableRow {
    uint32_t rowId = 0;
    QMap<uint32_t, QByteArray> cells; // by tag
};
SNodeImage BuildTable(QList<uint32_t> columns, const QList<STableRow>& rows, const CNdbWriter& ndb,
                      SSubnodeIds& ids, const SLtpHostility& hostility = {});

} // namespace storewriter
