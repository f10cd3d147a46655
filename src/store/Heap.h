#pragma once
// @short Heap-on-node (HNHDR, HNPAGEHDR, HNPAGEMAP) and the BTH over it; knows nothing of the disk.

#include "store/StoreFormat.h"
#include "store/SubnodeTable.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace store {

constexpr quint8 kHeapSignature = 0xEC;
constexpr quint8 kClientSigPC = 0xBC;
constexpr quint8 kClientSigTC = 0x7C;
constexpr quint8 kClientSigBTH = 0xB5;

/// A heap-on-node over a node's joined data; blocks after the first are found through the node's
/// block map, so allocations in any block resolve.
class CHeapOnNode
{
public:
    StoreError Open(const QByteArray& data, const NodeBlockMap* map);
    quint8 ClientSig() const { return m_clientSig; }
    quint32 UserRoot() const { return m_userRoot; }
    /// Start and end (exclusive) of an allocation within the joined data.
    StoreError Locate(quint32 hid, quint32& start, quint32& end) const;
    /// The allocation's bytes (a view into the joined data).
    StoreError Resolve(quint32 hid, QByteArrayView& out) const;
    const QByteArray& Data() const { return m_data; }

private:
    QByteArray m_data;
    QList<quint32> m_blockStarts;
    QList<quint32> m_blockSizes;
    quint8 m_clientSig = 0;
    quint32 m_userRoot = 0;
};

/// A BTH (BTHHEADER and its index and leaf records), descended through every index level.
class CBTreeOnHeap
{
public:
    StoreError Open(const CHeapOnNode& heap, quint32 hidHeader);
    quint8 KeySize() const { return m_cbKey; }
    quint8 EntrySize() const { return m_cbEnt; }
    quint8 IndexLevels() const { return m_levels; }
    /// Visits every leaf record in order; the visitor returns false to stop.
    using RecordVisitor = std::function<bool(const quint8* key, const quint8* data)>;
    StoreError Enumerate(const RecordVisitor& visit) const;

    static constexpr int kMaxLevels = 8;

private:
    StoreError EnumerateLevel(quint32 hid, int level, const RecordVisitor& visit, QList<quint32>& seen,
                              bool& stop) const;
    const CHeapOnNode* m_heap = nullptr;
    quint8 m_cbKey = 0;
    quint8 m_cbEnt = 0;
    quint8 m_levels = 0;
    quint32 m_root = 0;
};

} // namespace store
