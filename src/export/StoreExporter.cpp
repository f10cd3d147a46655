/*
 * Holds one opened store in a CStoreReader and exposes its node database, blocks, subnodes and
 * property contexts through signed 64-bit entry points for the export and list code. Both open
 * calls close the previous store first, then LoadStoreContents reads the folder list, indexes it
 * by node id and fills the four named-property maps, counting the faults met along the way. Every
 * reader returns early, leaving its outputs as they were, while no store is open. WalkNodeTree
 * also polls the cancel callback and can end the whole export.
 */
#include "export/StoreExporter.h"

#include "controls/RichText.h"
#include "platform/Folders.h"
#include "store/Heap.h"

using store::StoreError;

CStoreExporter::CStoreExporter() = default;

CStoreExporter::~CStoreExporter() = default;

QString CStoreExporter::SpillFolder() const
{
    return GetWorkFolder();
}

StoreError CStoreExporter::OpenStore(const QString& path)
{
    // Closing first means a failed open leaves nothing of the previous store behind: no folders,
    // index, destinations or maps.
    CloseStore();
    if (StoreError e = m_reader.Open(path); e != StoreError::None)
        return e;
    return LoadStoreContents();
}

StoreError CStoreExporter::OpenStoreMemory(const QByteArray& bytes)
{
    CloseStore();
    if (StoreError e = m_reader.OpenMemory(bytes); e != StoreError::None)
        return e;
    return LoadStoreContents();
}

StoreError CStoreExporter::LoadStoreContents()
{
    // The folder values read next may spill large values to files, so the spill folder must be set
    // before them.
    m_reader.SetSpillFolder(SpillFolder());
    // Faults() is cumulative over the reader's life; the difference is what this load met. For
    // example, 7 before and 10 after gives m_openFaults 3.
    const quint64 before = m_reader.Faults();
    const StoreError folders = m_reader.ReadFolders(m_storeFolders);
    if (m_storeFolders.isEmpty()) {
        // A store without one folder has nothing to export.
        CloseStore();
        // An empty list read without error becomes NotFound; with an error that error is returned.
        // Either way the reader is closed.
        return folders == StoreError::None ? StoreError::NotFound : folders;
    }
    // Folders whose own values cannot be read are still walked: their messages may read, and what
    // cannot be read is counted.
    m_folderValuesLost = folders != StoreError::None;
    // With a duplicate node id the first folder keeps the index. A nid at positions 2 and 5 maps
    // to 2.
    for (int i = 0; i < m_storeFolders.size(); ++i)
        if (!m_folderIndex.contains(m_storeFolders.at(i).nid))
            m_folderIndex.insert(m_storeFolders.at(i).nid, i);
    // A store without a name-to-id map keeps the long ids as they are.
    m_reader.FillNamedPropMap(store::kPsetidAppointment, m_appointmentMap);
    m_reader.FillNamedPropMap(store::kPsetidLog, m_journalMap);
    m_reader.FillNamedPropMap(store::kPsetidTask, m_taskMap);
    m_reader.FillNamedPropMap(store::kPsetidAddress, m_contactMap);
    m_openFaults = m_reader.Faults() - before;
    return StoreError::None;
}

void CStoreExporter::CloseStore()
{
    m_reader.Close();
    m_openFaults = 0;
    m_folderValuesLost = false;
    m_storeFolders.clear();
    m_folderIndex.clear();
    m_destinations.Clear();
    m_appointmentMap.Clear();
    m_journalMap.Clear();
    m_taskMap.Clear();
    m_contactMap.Clear();
}

int CStoreExporter::GetFormat() const
{
    // 1 only for an open store with the Ansi32 layout; 2 otherwise, including when no store is
    // open.
    return m_reader.IsOpen() && m_reader.Header().layout == store::Layout::Ansi32 ? 1 : 2;
}

int CStoreExporter::GetCryptMethod() const
{
    return m_reader.IsOpen() ? int(m_reader.Header().crypt) : 0;
}

bool CStoreExporter::CheckBTreePage(const quint8* page, quint8& cEnt, quint8& cEntMax, quint8& cbEnt, quint8& cLevel,
                                    bool blockTree) const
{
    if (!m_reader.IsOpen() || !page)
        return false;
    // The counts are copied out even when the page fails its check.
    store::PageCounts c;
    const bool ok = m_reader.Database().CheckBTreePage(page, c, blockTree);
    cEnt = c.cEnt;
    cEntMax = c.cEntMax;
    cbEnt = c.cbEnt;
    cLevel = c.cLevel;
    return ok;
}

qint64 CStoreExporter::ScanBTreeIndex(const quint8* entries, int cEnt, int cbEnt, qint64 key, bool search,
                                      QList<qint64>* children, QList<qint64>* keys) const
{
    if (!m_reader.IsOpen() || !entries)
        return 0;
    return qint64(m_reader.Database().ScanBTreeIndex(entries, cEnt, cbEnt, quint64(key), search, children, keys));
}

bool CStoreExporter::FindBlockInLeaf(const quint8* entries, int cEnt, int cbEnt, qint64 bid, qint64& offset,
                                     qint64& size) const
{
    if (!m_reader.IsOpen() || !entries)
        return false;
    store::BlockRef ref;
    if (!m_reader.Database().FindBlockInLeaf(entries, cEnt, cbEnt, quint64(bid), ref))
        return false;
    offset = qint64(ref.offset);
    size = qint64(ref.size);
    return true;
}

bool CStoreExporter::LookupBlock(qint64 pageOffset, qint64 bid, qint64& offset, qint64& size)
{
    // Recovery mode needs neither an open reader nor the page offset: only the recovery tables
    // answer.
    if (m_recoveryMode)
        return m_recoveryTables.FindBlock(bid, offset, size);
    if (!m_reader.IsOpen())
        return false;
    store::BlockRef ref;
    if (m_reader.Database().LookupBlockFrom(quint64(pageOffset), quint64(bid), ref) != StoreError::None)
        return false;
    offset = qint64(ref.offset);
    size = qint64(ref.size);
    return true;
}

qint64 CStoreExporter::WalkNodeTree(qint64 pageOffset, qint64 key, bool lookup, qint64& bidData, qint64& bidSub)
{
    // Node ids are 32-bit, so a key with any upper bit set finds nothing.
    if (!m_reader.IsOpen() || (quint64(key) >> 32) != 0)
        return 0;
    const store::CNodeDatabase& db = m_reader.Database();
    const quint32 nid = quint32(key);
    // A cancel answered here stops the whole export, not just this walk.
    if (Cancelled()) {
        StopCancelled();
        return 0;
    }
    bidData = 0;
    bidSub = 0;
    // Returning false from the callback ends the enumeration. In look-up mode every entry is still
    // visited, so the last entry with the nid fills the outs.
    db.EnumerateNodesFrom(quint64(pageOffset), [&](const store::NodeEntry& n) {
        if (m_stopExport)
            return false;
        if (Cancelled()) {
            StopCancelled();
            return false;
        }
        if (lookup) {
            if (n.nid == nid) {
                bidData = qint64(n.bidData);
                bidSub = qint64(n.bidSub);
            }
            return true;
        }
        // Only normal messages directly under folder `key` are reported, always with the lost mark
        // 0, and none in recovery mode.
        if (n.nidParent == nid && store::NidType(n.nid) == store::kNidTypeNormalMessage && !m_recoveryMode
            && m_onMessage)
            m_onMessage(n.bidData, n.nid, n.bidSub, 0);
        return true;
    });
    return 0;
}

namespace {
// Empty data writes nothing. A random-access device is first positioned at its end, so bytes
// append even after the caller moved the position.
void AppendTo(QIODevice& out, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    if (!out.isSequential())
        out.seek(out.size());
    out.write(bytes);
}
} // namespace

void CStoreExporter::ReadBlock(qint64 bid, QIODevice& out) const
{
    if (!m_reader.IsOpen())
        return;
    QByteArray data;
    // Only a block that read without error is appended.
    if (m_reader.Database().ReadDataBlock(quint64(bid), data) == StoreError::None)
        AppendTo(out, data);
}

void CStoreExporter::ReadDataTree(qint64 bid, QIODevice& out) const
{
    if (!m_reader.IsOpen())
        return;
    QByteArray data;
    // Whatever ReadNodeData left in `data` is appended, without checking its result.
    m_reader.Database().ReadNodeData(quint64(bid), data);
    AppendTo(out, data);
}

void CStoreExporter::ReadSubnode(qint64 nid, const CSubnodeTable& table, QIODevice& out, qint64& subnodeBid) const
{
    // The subnode must fit 32 bits and appear in the table, or `out` and `subnodeBid` stay as they
    // were.
    if (!m_reader.IsOpen() || (quint64(nid) >> 32) != 0 || table.Find(quint32(nid)) < 0)
        return;
    QByteArray data;
    quint64 sub = 0;
    m_reader.Database().ReadSubnodeData(table, quint32(nid), data, &sub);
    // The subnode-block BID is handed back even when no data was read.
    subnodeBid = qint64(sub);
    AppendTo(out, data);
}

void CStoreExporter::DecodeNodeBlock(QByteArray& buffer, qint64& length, qint64 key, NodeBlockMap* map) const
{
    // A length below 2 leaves the buffer, the length and the map untouched.
    if (!m_reader.IsOpen() || length < 2)
        return;
    const quint64 bid = quint64(key);
    if (map)
        map->Clear();
    // When the data tree reads as empty, the buffer and the length stay as they were, but the map
    // has already been cleared.
    if (bid & store::kBidInternal) {
        // A data tree: its data blocks are read and decoded each with its own BID.
        QByteArray joined;
        NodeBlockMap local;
        m_reader.Database().ReadNodeData(bid, joined, &local);
        if (joined.isEmpty())
            return;
        buffer = joined;
        length = joined.size();
        if (map)
            *map = local;
        return;
    }
    // The buffer is cut to `length`, never grown. Length 100 on an 80-byte buffer gives 80 and 80.
    buffer.truncate(qsizetype(qMin<qint64>(length, buffer.size())));
    length = buffer.size();
    // Decoding is in place, keyed by the BID with its lowest bit cleared: BID 37 decodes with 36.
    if (m_reader.Header().crypt != store::CryptMethod::None)
        store::CryptBlock(reinterpret_cast<quint8*>(buffer.data()), std::size_t(buffer.size()),
                          quint32(bid & ~quint64(1)), true, m_reader.Header().crypt);
    // A single block gives a one-entry map covering the whole data from offset 0.
    if (map)
        map->Append(0, quint32(length));
}

void CStoreExporter::ParseSubnodeBlock(const quint8* bytes, qint64 size, CSubnodeTable& table) const
{
    if (!m_reader.IsOpen() || !bytes || size <= 0)
        return;
    m_reader.Database().ParseSubnodeBlock(bytes, std::size_t(size), table);
}

void CStoreExporter::ReadSubnodeBlock(qint64 bid, CSubnodeTable& table) const
{
    if (!m_reader.IsOpen())
        return;
    m_reader.Database().ReadSubnodeTable(quint64(bid), table);
}

void CStoreExporter::ReadNodeProperties(qint64 bidData, CPropList& list, const CSubnodeTable* table,
                                        NodeBlockMap* map)
{
    if (!m_reader.IsOpen())
        return;
    // Set again before every read so that spilled values go to the work folder as it is configured
    // now.
    m_reader.SetSpillFolder(SpillFolder());
    m_reader.ReadNodeProperties(quint64(bidData), list, table, map, false);
}

void CStoreExporter::ReadPropertyContext(const QByteArray& data, qint64 length, CPropList& list,
                                         const CSubnodeTable* table, const NodeBlockMap* map, bool headerOnly)
{
    if (!m_reader.IsOpen() || length <= 0)
        return;
    m_reader.SetSpillFolder(SpillFolder());
    // The data passed on is cut to `length` but never read beyond its actual size.
    m_reader.ReadPropertyContext(data.left(qsizetype(qMin<qint64>(length, data.size()))), list, table, map,
                                 headerOnly);
}

void CStoreExporter::ResolveHid(const QByteArray& data, qint64 hid, quint32& start, quint32& end,
                                const NodeBlockMap* map) const
{
    // Zeroed first so that every early return reports an unresolved allocation as 0 and 0.
    start = end = 0;
    if ((quint64(hid) >> 32) != 0)
        return;
    store::CHeapOnNode heap;
    if (heap.Open(data, map) != StoreError::None)
        return;
    heap.Locate(quint32(hid), start, end);
}
