/*
 * Reads a heap-on-node from a node's joined bytes, and the BTH stored in it. CHeapOnNode::Open
 * records each block's start and checks the header. Locate and Resolve turn a heap ID into a byte
 * range through the page map of the block the ID names. CBTreeOnHeap::Open reads the tree header
 * from one allocation, and Enumerate walks index records down to leaf records. The tree keeps a
 * pointer to the heap, so the heap must outlive it and not be reopened meanwhile.
 */
#include "store/Heap.h"

namespace store {

StoreError CHeapOnNode::Open(const QByteArray& data, const NodeBlockMap* map)
{
    m_data = data;
    m_blockStarts.clear();
    m_blockSizes.clear();
    // Blocks are taken in map order until one runs past the data. The ones after it are dropped,
    // so heap IDs naming them fail in Locate.
    if (map && map->Count() > 0) {
        for (int i = 0; i < map->Count(); ++i) {
            const quint64 end = quint64(map->offsets.at(i)) + map->sizes.at(i);
            if (end > quint64(data.size()))
                break;
            m_blockStarts.append(map->offsets.at(i));
            m_blockSizes.append(map->sizes.at(i));
        }
    } else {
        // Without a map, the whole data is one block at 0.
        m_blockStarts.append(0);
        m_blockSizes.append(quint32(data.size()));
    }
    const auto* p = reinterpret_cast<const quint8*>(m_data.constData());
    // The first block must hold the 12-byte header with the heap signature at byte 2. The client
    // signature at byte 3 and the user root at byte 4 follow.
    if (m_blockStarts.isEmpty() || m_blockSizes.first() < 12 || p[2] != kHeapSignature)
        return StoreError::NotAHeap;
    m_clientSig = p[3];
    m_userRoot = ReadU32(p + 4);
    return StoreError::None;
}

StoreError CHeapOnNode::Locate(quint32 hid, quint32& start, quint32& end) const
{
    start = end = 0;
    // A heap ID packs a 5-bit type, an 11-bit index and a 16-bit block number. 0x00010040 plus the
    // type bits names index 2 in block 1.
    if ((hid & 0x1F) != kNidTypeHid)
        return StoreError::BadHeapId;
    const quint32 index = (hid >> 5) & 0x7FF;
    const quint32 block = hid >> 16;
    // Index 0 names no allocation, and the block must be one that Open kept.
    if (index == 0 || block >= quint32(m_blockStarts.size()))
        return StoreError::BadHeapId;
    const quint32 base = m_blockStarts.at(block);
    const quint32 size = m_blockSizes.at(block);
    const auto* p = reinterpret_cast<const quint8*>(m_data.constData()) + base;
    if (size < 2)
        return StoreError::BadHeapId;
    // Each block begins with the offset of its page map, relative to the block.
    const quint32 ibHnpm = ReadU16(p);
    // HNPAGEMAP: cAlloc, cFree, then cAlloc + 1 offsets; every one checked whole before it is read.
    if (quint64(ibHnpm) + 4 > size)
        return StoreError::BadHeapId;
    const quint32 cAlloc = ReadU16(p + ibHnpm);
    if (index > cAlloc || quint64(ibHnpm) + 4 + 2 * (quint64(cAlloc) + 1) > size)
        return StoreError::BadHeapId;
    // Allocation i spans from offset i-1 to offset i, so index 2 reads the second and third
    // offsets.
    const quint32 s = ReadU16(p + ibHnpm + 4 + 2 * (index - 1));
    const quint32 e = ReadU16(p + ibHnpm + 4 + 2 * index);
    // An allocation must lie before the page map, which follows the allocations.
    if (s > e || e > ibHnpm)
        return StoreError::BadHeapId;
    // Block-relative offsets become offsets into the joined data.
    start = base + s;
    end = base + e;
    return StoreError::None;
}

StoreError CHeapOnNode::Resolve(quint32 hid, QByteArrayView& out) const
{
    out = QByteArrayView();
    quint32 start = 0, end = 0;
    if (StoreError e = Locate(hid, start, end); e != StoreError::None)
        return e;
    // The view points into m_data, so it stays valid only until the heap is reopened or destroyed.
    out = QByteArrayView(m_data.constData() + start, qsizetype(end - start));
    return StoreError::None;
}

StoreError CBTreeOnHeap::Open(const CHeapOnNode& heap, quint32 hidHeader)
{
    m_heap = &heap;
    QByteArrayView header;
    if (StoreError e = heap.Resolve(hidHeader, header); e != StoreError::None)
        return e;
    // The BTH header takes 8 bytes: client signature, key size, entry size, index levels and the
    // root's heap ID.
    if (header.size() < 8)
        return StoreError::NotAHeap;
    const auto* p = reinterpret_cast<const quint8*>(header.data());
    if (p[0] != kClientSigBTH)
        return StoreError::NotAHeap;
    m_cbKey = p[1];
    m_cbEnt = p[2];
    m_levels = p[3];
    m_root = ReadU32(p + 4);
    // A zero key size would make records zero-wide. Levels are capped at kMaxLevels, which bounds
    // the recursion depth.
    if (m_cbKey == 0 || m_levels > kMaxLevels)
        return StoreError::NotAHeap;
    return StoreError::None;
}

StoreError CBTreeOnHeap::EnumerateLevel(quint32 hid, int level, const RecordVisitor& visit, QList<quint32>& seen,
                                        bool& stop) const
{
    // An allocation named twice is read once: loops and repeated children end here.
    if (seen.contains(hid))
        return StoreError::TooDeep;
    seen.append(hid);
    QByteArrayView records;
    if (StoreError e = m_heap->Resolve(hid, records); e != StoreError::None)
        return e;
    const auto* p = reinterpret_cast<const quint8*>(records.data());
    // Index records hold a key and a 4-byte child ID; leaf records hold a key and its data. With
    // 4-byte keys and 6-byte data, that is 8 and 10 bytes.
    const qsizetype width = level > 0 ? m_cbKey + 4 : m_cbKey + m_cbEnt;
    StoreError first = StoreError::None;
    // A trailing partial record is ignored.
    for (qsizetype at = 0; at + width <= records.size() && !stop; at += width) {
        if (level == 0) {
            if (!visit(p + at, p + at + m_cbKey))
                stop = true;
            continue;
        }
        // An error below is remembered, but the remaining records are still walked. Only the first
        // error is returned.
        const StoreError e = EnumerateLevel(ReadU32(p + at + m_cbKey), level - 1, visit, seen, stop);
        if (e != StoreError::None && first == StoreError::None)
            first = e;
    }
    return first;
}

StoreError CBTreeOnHeap::Enumerate(const RecordVisitor& visit) const
{
    if (!m_heap)
        return StoreError::NotAHeap;
    if (m_root == 0)
        return StoreError::None; // an empty tree
    QList<quint32> seen;
    bool stop = false;
    return EnumerateLevel(m_root, m_levels, visit, seen, stop);
}

} // namespace store
