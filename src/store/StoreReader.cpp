/*
 * Serves the store's content on top of CNodeDatabase: folders, messages, properties, tables,
 * recipients and named-property mappings. Open or OpenMemory fills the CStoreFile, and Init then
 * parses the HEADER and builds the database; until that succeeds, the reading methods fail with
 * CannotOpen or return empty results. Node reads follow one path: look up the node, read its
 * subnode table and data blocks, then parse them as a property or table context. Failures mostly
 * give partial results: unreadable folders are still listed, and rows that are not nodes are
 * skipped.
 */
#include "store/StoreReader.h"

#include "platform/Folders.h"

#include <QHash>
#include <QMap>

#include <algorithm>

namespace store {

// GUIDs as stored: the first three fields little-endian.
const quint8 kPsetidAppointment[16] = {0x02, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                                       0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const quint8 kPsetidTask[16] = {0x03, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const quint8 kPsetidAddress[16] = {0x04, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const quint8 kPsetidLog[16] = {0x0A, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                               0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

namespace {
constexpr quint16 kPropDisplayName = 0x3001;
constexpr quint16 kPropContentCount = 0x3602;
constexpr quint16 kPropContainerClass = 0x3613;
constexpr quint16 kPropRecipientType = 0x0C15;
constexpr quint16 kPropAddressType = 0x3002;
constexpr quint16 kPropEmailAddress = 0x3003;
constexpr quint16 kPropSmtpAddress = 0x39FE;
constexpr quint32 kRecipientSubmitted = 0x80000000u;
constexpr quint16 kPropNameidStreamGuid = 0x0002;
constexpr quint16 kPropNameidStreamEntry = 0x0003;
constexpr quint16 kPropNameidStreamString = 0x0004;
// Depth past which ReadFolders stops descending; folders deeper than this are placed at depth 0 by
// its final pass.
constexpr int kMaxFolderDepth = 64;
} // namespace

StoreError CStoreReader::Open(const QString& path)
{
    Close();
    if (StoreError e = m_file.Open(path); e != StoreError::None)
        return e;
    return Init();
}

StoreError CStoreReader::OpenMemory(const QByteArray& bytes)
{
    Close();
    m_file.OpenMemory(bytes);
    return Init();
}

StoreError CStoreReader::Init()
{
    // The zeroed buffer is large enough for either layout, and the count actually read is passed
    // on, so a short file fails the size checks instead of being read as zeros.
    quint8 header[HeaderFields::kSize] = {};
    const qint64 n = m_file.ReadAt(0, header, sizeof header);
    if (n < 0)
        return StoreError::ReadFailed;
    const StoreError e = ParseStoreHeader(header, std::size_t(n), m_header);
    if (e != StoreError::None) {
        // A file that is not a usable store is closed here and not kept open.
        m_file.Close();
        return e;
    }
    m_db = std::make_unique<CNodeDatabase>(m_file, m_header);
    // Recovery tables set before opening are passed on here; SetRecoveryTables also forwards them
    // to a database that already exists.
    m_db->SetRecoveryTables(m_recovery);
    // A spill folder that is already set is kept; otherwise the temp folder is used.
    if (m_spillFolder.isEmpty())
        m_spillFolder = GetTempFolder();
    return StoreError::None;
}

void CStoreReader::SetRecoveryTables(CRecoveryTables* tables)
{
    m_recovery = tables;
    if (m_db)
        m_db->SetRecoveryTables(tables);
}

void CStoreReader::Close()
{
    m_db.reset();
    m_file.Close();
    // m_spillFolder and m_recovery are not reset, so they carry over to the next Open.
    m_header = StoreHeader();
}

StoreError CStoreReader::ReadPropertyContext(const QByteArray& data, CPropList& list, const CSubnodeTable* subnodes,
                                             const NodeBlockMap* map, bool headerOnly) const
{
    if (!m_db)
        return StoreError::CannotOpen;
    // A damaged context can name the same large subnode from thousands of records; all the values of
    // one context together never exceed the store's size, so spill files cannot fill the disk.
    quint64 left = m_file.Size();
    // For example, in a 10 MB store a 6 MB subnode leaves 4 MB. A second 6 MB subnode is then
    // emptied and returns TooLarge, and left drops to 0, so every later non-empty subnode of this
    // context is refused as well.
    const SubnodeReader reader = [this, subnodes, &left](quint32 nid, QByteArray& out) {
        if (!subnodes)
            return StoreError::NotFound;
        const StoreError e = m_db->ReadSubnodeData(*subnodes, nid, out);
        if (quint64(out.size()) > left) {
            out.clear();
            left = 0;
            return StoreError::TooLarge;
        }
        left -= quint64(out.size());
        return e;
    };
    return store::ReadPropertyContext(data, map, list, reader, m_spillFolder, headerOnly);
}

StoreError CStoreReader::ReadNodeProperties(quint64 bidData, CPropList& list, const CSubnodeTable* subnodes,
                                            NodeBlockMap* map, bool headerOnly) const
{
    if (!m_db)
        return StoreError::CannotOpen;
    QByteArray data;
    NodeBlockMap local;
    const StoreError e = m_db->ReadNodeData(bidData, data, &local);
    // Empty data is reported as NotAHeap even when the read gave no error; non-empty partial data
    // is still parsed.
    if (data.isEmpty())
        return e == StoreError::None ? StoreError::NotAHeap : e;
    // The block map is handed back only when the caller asks for it; parsing uses the local copy
    // either way.
    if (map)
        *map = local;
    return ReadPropertyContext(data, list, subnodes, &local, headerOnly);
}

StoreError CStoreReader::ReadNode(quint32 nid, CPropList& list, CSubnodeTable& subnodes, bool headerOnly) const
{
    if (!m_db)
        return StoreError::CannotOpen;
    NodeEntry node;
    if (StoreError e = m_db->LookupNode(nid, node); e != StoreError::None)
        return e;
    m_db->ReadSubnodeTable(node.bidSub, subnodes);
    return ReadNodeProperties(node.bidData, list, &subnodes, nullptr, headerOnly);
}

QString CStoreReader::StoreName() const
{
    CPropList props;
    CSubnodeTable subnodes;
    // The name is empty only when the read failed with no property at all; a partial read still
    // yields it.
    if (ReadNode(kNidMessageStore, props, subnodes) != StoreError::None && props.IsEmpty())
        return QString();
    return props.GetString(kPropDisplayName);
}

StoreError CStoreReader::ReadFolders(QList<StoreFolder>& out) const
{
    out.clear();
    if (!m_db)
        return StoreError::CannotOpen;
    QList<NodeEntry> nodes;
    // All normal-folder nodes are collected first; if the walk fails, the ones already seen are
    // kept.
    const StoreError walked = m_db->EnumerateNodes([&](const NodeEntry& n) {
        if (NidType(n.nid) == kNidTypeNormalFolder)
            nodes.append(n);
        return true;
    });
    QMap<quint32, StoreFolder> folders; // by node id, so children come in node-id order
    QMultiMap<quint32, quint32> children;
    int readable = 0;
    StoreError firstUnreadable = StoreError::None;
    for (const NodeEntry& n : nodes) {
        // A node id that appears twice is read only once, and the first entry wins.
        if (folders.contains(n.nid))
            continue;
        StoreFolder f;
        f.nid = n.nid;
        f.parentNid = n.nidParent;
        CPropList props;
        CSubnodeTable subnodes;
        m_db->ReadSubnodeTable(n.bidSub, subnodes);
        // An unreadable folder is still listed with whatever properties were read, and the first
        // such error is kept for the return value.
        const StoreError e = ReadNodeProperties(n.bidData, props, &subnodes, nullptr, false);
        if (e == StoreError::None)
            ++readable;
        else if (firstUnreadable == StoreError::None)
            firstUnreadable = e;
        f.name = props.GetString(kPropDisplayName);
        f.containerClass = props.GetString(kPropContainerClass);
        f.contentCount = quint32(props.GetLong(kPropContentCount));
        folders.insert(n.nid, f);
    }
    // A folder that names itself as parent, or whose parent is absent, gets no child edge; such
    // folders become tree roots below.
    for (auto it = folders.cbegin(); it != folders.cend(); ++it)
        if (it->parentNid != it->nid && folders.contains(it->parentNid))
            children.insert(it->parentNid, it->nid);
    // Parents before children, depth first; a folder whose parent is missing or itself starts a tree.
    QSet<quint32> placed;
    std::function<void(quint32, int)> place = [&](quint32 nid, int depth) {
        // placed stops loops and repeat visits, and the depth cap bounds recursion on long chains.
        if (placed.contains(nid) || depth > kMaxFolderDepth)
            return;
        placed.insert(nid);
        StoreFolder f = folders.value(nid);
        f.depth = depth;
        out.append(f);
        QList<quint32> kids = children.values(nid);
        std::sort(kids.begin(), kids.end());
        for (quint32 kid : kids)
            place(kid, depth + 1);
    };
    // The root folder comes first, then orphans, then any leftovers. For example, if A's parent is
    // B and B's parent is A, the last pass places A at depth 0 and B at depth 1.
    if (folders.contains(kNidRootFolder))
        place(kNidRootFolder, 0);
    for (auto it = folders.cbegin(); it != folders.cend(); ++it)
        if (it->parentNid == it->nid || !folders.contains(it->parentNid))
            place(it->nid, 0);
    // Folders only reachable through a loop of parents.
    for (auto it = folders.cbegin(); it != folders.cend(); ++it)
        place(it->nid, 0);
    // NotFound is returned when no folder exists, unless the walk itself failed; when folders
    // exist, an error comes back only if none of them could be read.
    if (folders.isEmpty())
        return walked == StoreError::None ? StoreError::NotFound : walked;
    return readable == 0 ? firstUnreadable : StoreError::None;
}

StoreError CStoreReader::EnumerateFolderMessages(quint32 folderNid,
                                                 const std::function<bool(const NodeEntry&)>& visit) const
{
    if (!m_db)
        return StoreError::CannotOpen;
    // This is a full scan in which a message belongs to the folder only by its parent field;
    // visit's result is passed back to the walk as its continue flag.
    return m_db->EnumerateNodes([&](const NodeEntry& n) {
        if (n.nidParent == folderNid && NidType(n.nid) == kNidTypeNormalMessage)
            return visit(n);
        return true;
    });
}

namespace {
CTableContext::SubnodeData SubnodesOf(const CNodeDatabase& db, const CSubnodeTable& subnodes)
{
    // Captures db and subnodes by reference, so it may only be called while both are alive.
    return [&db, &subnodes](quint32 nid, QByteArray& out, NodeBlockMap& map) {
        return db.ReadSubnodeData(subnodes, nid, out, nullptr, &map);
    };
}
} // namespace

StoreError CStoreReader::ReadTable(quint32 nid, CTableContext& table) const
{
    if (!m_db)
        return StoreError::CannotOpen;
    NodeEntry node;
    if (StoreError e = m_db->LookupNode(nid, node); e != StoreError::None)
        return e;
    CSubnodeTable subnodes;
    m_db->ReadSubnodeTable(node.bidSub, subnodes);
    QByteArray data;
    NodeBlockMap map;
    m_db->ReadNodeData(node.bidData, data, &map);
    return table.Open(data, &map, SubnodesOf(*m_db, subnodes));
}

StoreError CStoreReader::ReadSubnodeTable(const CSubnodeTable& subnodes, quint32 nid, CTableContext& table) const
{
    if (!m_db)
        return StoreError::CannotOpen;
    QByteArray data;
    NodeBlockMap map;
    quint64 nested = 0;
    // A subnode can carry its own subnode table; its id comes back in nested, and that table
    // serves the subnodes this table context refers to.
    m_db->ReadSubnodeData(subnodes, nid, data, &nested, &map);
    CSubnodeTable own;
    m_db->ReadSubnodeTable(nested, own);
    return table.Open(data, &map, SubnodesOf(*m_db, own));
}

namespace {

// A text cell of either string type, up to its first NUL.
QString TextCell(const CTableContext& table, int row, quint16 id)
{
    // The column tag puts the id in the high 16 bits and the type in the low 16. The Unicode form
    // wins when present, and an odd trailing byte is dropped by the division by 2.
    const QByteArray wide = table.CellValue(row, (quint32(id) << 16) | PT_UNICODE);
    if (!wide.isEmpty()) {
        QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(wide.constData()), wide.size() / 2);
        const qsizetype nul = text.indexOf(QChar(0));
        return nul < 0 ? text : text.left(nul);
    }
    QByteArray narrow = table.CellValue(row, (quint32(id) << 16) | PT_STRING8);
    const qsizetype nul = narrow.indexOf('\0');
    if (nul >= 0)
        narrow.truncate(nul);
    // The 8-bit form is cut at its first NUL before conversion.
    return FromStoreAnsi(narrow);
}

} // namespace

QList<StoreRecipient> CStoreReader::ReadRecipients(const CSubnodeTable& subnodes) const
{
    QList<StoreRecipient> out;
    CTableContext table;
    if (subnodes.Find(kNidRecipientTable) < 0 || ReadSubnodeTable(subnodes, kNidRecipientTable, table) != StoreError::None)
        return out;
    for (int row = 0; row < table.RowCount(); ++row) {
        const QByteArray type = table.Cell(row, (quint32(kPropRecipientType) << 16) | PT_LONG);
        StoreRecipient r;
        // Only a 4-byte cell is read, with its high bit masked off, so 0x80000001 gives type 1;
        // without such a cell the default type stays.
        if (type.size() == 4)
            r.type = int(ReadU32(reinterpret_cast<const quint8*>(type.constData())) & ~kRecipientSubmitted);
        r.name = TextCell(table, row, kPropDisplayName).trimmed();
        r.address = TextCell(table, row, kPropSmtpAddress).trimmed();
        // Falls back to the e-mail address only when the address type reads SMTP, in any case;
        // addresses of other types stay empty.
        if (r.address.isEmpty()
            && TextCell(table, row, kPropAddressType).trimmed().compare(QLatin1String("SMTP"), Qt::CaseInsensitive) == 0)
            r.address = TextCell(table, row, kPropEmailAddress).trimmed();
        out.append(r);
    }
    return out;
}

StoreError CStoreReader::EnumerateFolderContents(quint32 folderNid,
                                                 const std::function<bool(const NodeEntry&)>& visit) const
{
    CTableContext table;
    // The contents-table node keeps the folder's id bits and puts 0x0E in the low five, so folder
    // 0x122 gives 0x12E.
    if (StoreError e = ReadTable((folderNid & ~0x1Fu) | kNidTypeContentsTable, table); e != StoreError::None)
        return e;
    for (int i = 0; i < table.RowCount(); ++i) {
        NodeEntry node;
        // Rows whose id is not a node are skipped; if visit returns false the loop ends early,
        // still reporting success.
        if (m_db->LookupNode(table.RowId(i), node) != StoreError::None)
            continue;
        if (!visit(node))
            break;
    }
    return StoreError::None;
}

StoreError CStoreReader::ReadNameToIdMap(QList<NamedPropEntry>& out) const
{
    out.clear();
    CPropList props;
    CSubnodeTable subnodes;
    const StoreError e = ReadNode(kNidNameToIdMap, props, subnodes);
    // Only the entry stream is required; a missing GUID or string stream reads as empty, and the
    // entries that need it are skipped.
    const std::optional<QByteArray> entries = props.GetBytes(kPropNameidStreamEntry);
    if (!entries)
        return e == StoreError::None ? StoreError::NotFound : e;
    const QByteArray guids = props.GetBytes(kPropNameidStreamGuid).value_or(QByteArray());
    const QByteArray strings = props.GetBytes(kPropNameidStreamString).value_or(QByteArray());
    const auto* p = reinterpret_cast<const quint8*>(entries->constData());
    // Entries are 8 bytes each (property id or string offset 4, wGuid 2, index 2); a trailing
    // partial entry is ignored.
    for (qsizetype at = 0; at + 8 <= entries->size(); at += 8) {
        NamedPropEntry n;
        const quint32 dwPropertyId = ReadU32(p + at);
        const quint16 wGuid = ReadU16(p + at + 4);
        // Store ids start at 0x8000, so index 5 gives 0x8005.
        n.storeId = quint16(0x8000 + ReadU16(p + at + 6));
        n.isString = (wGuid & 1) != 0;
        // Bit 0 flags a string name, and the rest is the GUID index. Indexes of 3 and up point 16
        // bytes apart into the GUID stream: wGuid 7 is a string name with its GUID at offset 0,
        // and wGuid 10 is a numeric name with its GUID at offset 32. Indexes below 3 leave guid
        // empty.
        const quint16 guidIndex = wGuid >> 1;
        if (guidIndex >= 3) {
            const qsizetype g = qsizetype(guidIndex - 3) * 16;
            if (g + 16 > guids.size())
                continue;
            n.guid = guids.mid(g, 16);
        }
        if (n.isString) {
            // The string stream holds a 4-byte length followed by UTF-16 text.
            if (qsizetype(dwPropertyId) + 4 > strings.size())
                continue;
            const auto* s = reinterpret_cast<const quint8*>(strings.constData()) + dwPropertyId;
            const quint32 length = ReadU32(s);
            if (quint64(dwPropertyId) + 4 + length > quint64(strings.size()))
                continue;
            // length / 2 UTF-16 units are read, so an odd last byte is not used.
            n.name = QString::fromUtf16(reinterpret_cast<const char16_t*>(
                                            strings.mid(qsizetype(dwPropertyId) + 4, qsizetype(length)).constData()),
                                        qsizetype(length / 2));
        } else {
            n.lid = dwPropertyId;
        }
        out.append(n);
    }
    return StoreError::None;
}

StoreError CStoreReader::FillNamedPropMap(const quint8 guid[16], CNamedPropMap& map) const
{
    QList<NamedPropEntry> entries;
    if (StoreError e = ReadNameToIdMap(entries); e != StoreError::None)
        return e;
    const QByteArray wanted(reinterpret_cast<const char*>(guid), 16);
    // Only numeric names under the wanted GUID whose lid fits in 16 bits are added; entries with
    // an empty guid never match the 16-byte key.
    for (const NamedPropEntry& n : entries)
        if (!n.isString && n.guid == wanted && n.lid <= 0xFFFF)
            map.Add(quint16(n.lid), n.storeId);
    return StoreError::None;
}

} // namespace store
