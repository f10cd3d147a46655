/*
 * Turns folder summaries, messages with their recipients and attachments, and the store's own
 * records into node images, and writes them through the shared CNdbWriter. Values are encoded
 * little-endian. Strings are UTF-16 or Latin-1 according to the writer's width, and string column
 * tags are built to match that width. Named properties get ids from 0x8000 in the order they are
 * first met while messages are laid out, and those ids are kept in m_names and m_nameIds.
 * AddStoreNodes serialises that list into the name-map node, so it has to run after every message
 * and embedded message has been built. AddFolder writes a folder as one property node plus three
 * table nodes whose ids are derived from the folder's id.
 */
#include "store/writer/StoreItems.h"

#include "store/writer/RtfCompressor.h"
#include "store/writer/WriterCodec.h"

#include <QDateTime>
#include <cstring>

namespace storewriter {
namespace {

// Type codes that are ORed into a folder's id, after its low five bits are cleared, to give the
// ids of its three tables (see AddFolder).
constexpr uint8_t kNidTypeHierarchy = 0x0D;
constexpr uint8_t kNidTypeContents = 0x0E;
constexpr uint8_t kNidTypeAssocContents = 0x0F;
// Fixed subnode ids under each message node for its recipient table and its attachment table.
constexpr uint32_t kNidRecipientTable = 0x692;
constexpr uint32_t kNidAttachmentTable = 0x671;
// Number of hash buckets in the name map; in NameMapImage each bucket becomes its own property,
// 0x1000 + i.
constexpr int kNameBuckets = 251;
// Encode adds this to Unix milliseconds and then multiplies by 10000 to get 100-nanosecond
// file-time ticks.
constexpr qint64 kFileTimeEpochMs = 11644473600000LL;
const QUuid kPsMapi {"{00020328-0000-0000-C000-000000000046}"};

// Appends the low `width` bytes of v, least significant first, and drops any higher bytes; for
// example PutInt(b, 0x12345, 2) appends 0x45 then 0x23.
void PutInt(QByteArray& b, uint64_t v, int width)
{
    for (int i = 0; i < width; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// Produces 16 bytes: the first three fields little-endian, then the last eight bytes as stored, so
// the leading groups of a GUID's text form come out byte-reversed.
QByteArray GuidBytes(const QUuid& g)
{
    QByteArray b;
    PutInt(b, g.data1, 4);
    PutInt(b, g.data2, 2);
    PutInt(b, g.data3, 2);
    b.append(reinterpret_cast<const char*>(g.data4), 8);
    return b;
}

// Produces UTF-16LE code units with no terminator and no byte order mark; a surrogate pair passes
// through as two units.
QByteArray Utf16(const QString& s)
{
    QByteArray b;
    b.reserve(s.size() * 2);
    for (QChar c : s)
        PutInt(b, c.unicode(), 2);
    return b;
}

// Joins the names of recipients of one type with "; ", using the address when a name is empty; the
// result is empty when no recipient matches.
QString JoinRecipients(const SMessage& m, int type)
{
    QStringList names;
    for (const SRecipient& r : m.recipients)
        if (r.type == type)
            names.append(r.name.isEmpty() ? r.email : r.name);
    return names.join(QStringLiteral("; "));
}

} // namespace

// Hashes the same three fields that operator== compares, so equal keys always hash equally; lid is
// XORed in raw rather than hashed.
size_t qHash(const CStoreItems::SNameKey& k, size_t seed)
{
    return ::qHash(k.set, seed) ^ k.lid ^ ::qHash(k.name, seed);
}

// Seeding here gives this entry id 0x8000, before any message asks for an id.
CStoreItems::CStoreItems(CNdbWriter& ndb)
    : m_ndb(ndb)
{
    // Readers expect a non-empty map; every store has at least the reminder interval of the common set.
    NamedId({propset::kCommon, 0x8501, QString(), {}});
}

// Follows the writer's width: UTF-16LE when wide, otherwise Latin-1 bytes.
QByteArray CStoreItems::Str(const QString& s) const
{
    return Wide() ? Utf16(s) : s.toLatin1();
}

// Generic string types become the width-specific string type, including the multi-valued form
// marked by 0x1000; all other types pass through unchanged.
uint16_t CStoreItems::TypeOf(const SValue& v) const
{
    if (v.type == kPtString)
        return StringType();
    if (v.type == kPtMultiString)
        return uint16_t(0x1000 | StringType());
    return v.type;
}

// The tag is the id in the high 16 bits and the resolved type in the low 16; for example, id
// 0x3001 with a string value in a wide store gives (0x3001 << 16) | kPtString.
SProp CStoreItems::P(uint16_t id, const SValue& v) const
{
    return {(uint32_t(id) << 16) | TypeOf(v), Encode(v)};
}

QByteArray CStoreItems::Encode(const SValue& v) const
{
    QByteArray b;
    switch (v.type) {
    case kPtInt16:
        // The int is cut to two bytes, so a negative value keeps its two's-complement low half.
        PutInt(b, uint64_t(v.value.toInt()), 2);
        break;
    case kPtInt32:
        PutInt(b, uint64_t(uint32_t(v.value.toInt())), 4);
        break;
    case kPtBool:
        // Booleans take four bytes here, while table cells built directly (FolderRow, recipient
        // rows) use a single byte.
        PutInt(b, v.value.toBool() ? 1 : 0, 4);
        break;
    case kPtInt64:
        PutInt(b, uint64_t(v.value.toLongLong()), 8);
        break;
    case kPtDouble: {
        const double d = v.value.toDouble();
        uint64_t bits;
        // Copies the IEEE bit pattern so the double is written byte for byte, little-endian.
        std::memcpy(&bits, &d, 8);
        PutInt(b, bits, 8);
        break;
    }
    case kPtTime: {
        const QDateTime t = v.value.toDateTime();
        // An invalid time encodes as 0; the Unix epoch itself encodes as kFileTimeEpochMs * 10000
        // ticks.
        PutInt(b, t.isValid() ? uint64_t(t.toMSecsSinceEpoch() + kFileTimeEpochMs) * 10000 : 0, 8);
        break;
    }
    case kPtString:
    case kPtString8:
        b = Str(v.value.toString());
        break;
    case kPtGuid:
        b = GuidBytes(v.value.toUuid());
        break;
    case kPtMultiString:
    case kPtMultiBinary: {
        // Count, offsets from the value's start, then the items.
        QList<QByteArray> items;
        if (v.type == kPtMultiString) {
            for (const QString& s : v.value.toStringList())
                items.append(Str(s));
        } else {
            items = v.value.value<QList<QByteArray>>();
        }
        // Example with narrow strings "ab" and "c": the count 2, then offsets 12 and 14 (4 + 4·2 =
        // 12, then 12 + 2), then the bytes "abc".
        PutInt(b, uint64_t(items.size()), 4);
        uint64_t at = 4 + 4 * uint64_t(items.size());
        for (const QByteArray& item : items) {
            PutInt(b, at, 4);
            at += uint64_t(item.size());
        }
        for (const QByteArray& item : items)
            b.append(item);
        break;
    }
    default:
        // Binary values, and any type not handled above, are written as the variant's bytes
        // unchanged.
        b = v.value.toByteArray();
    }
    return b;
}

uint16_t CStoreItems::NamedId(const SNamedProp& n)
{
    // The lid only counts for numeric names: string names are keyed on set and name alone, so one
    // string under two lids maps to a single id.
    const SNameKey key {n.propertySet, n.name.isEmpty() ? n.lid : 0, n.name};
    const auto found = m_nameIds.constFind(key);
    if (found != m_nameIds.constEnd())
        return found.value();
    // New ids count up from 0x8000 in first-use order, and m_names keeps that same order for
    // NameMapImage.
    const uint16_t id = uint16_t(0x8000 + m_names.size());
    m_nameIds.insert(key, id);
    m_names.append(key);
    return id;
}

SNodeImage CStoreItems::NameMapImage(SSubnodeIds& ids)
{
    QList<QUuid> guids;
    QByteArray entries;
    QByteArray strings;
    QList<QByteArray> buckets(kNameBuckets);
    // Lists every id NamedId has handed out, in first-use order, so each entry's index equals its
    // id minus 0x8000.
    for (const SNameKey& k : m_names) {
        uint16_t wGuid = 1;
        if (k.set == kPsMapi) {
            wGuid = 1;
        } else if (k.set == propset::kPublicStrings) {
            wGuid = 2;
        } else {
            if (!guids.contains(k.set))
                guids.append(k.set);
            wGuid = uint16_t(3 + guids.indexOf(k.set));
        }
        const bool isString = !k.name.isEmpty();
        const uint16_t index = uint16_t(m_nameIds.value(k) - 0x8000);
        uint32_t id = k.lid;
        uint32_t hashId = k.lid;
        // A string name stores the offset of its record in `strings` and hashes by the CRC of its
        // UTF-16 form; a numeric name uses its lid for both.
        if (isString) {
            const QByteArray name = Utf16(k.name);
            id = uint32_t(strings.size());
            hashId = StoreCrc(name);
            // Each record is a 4-byte byte length, then the UTF-16 name, then zero padding to a
            // multiple of 4; for example "abc" takes 4 + 6 = 10 bytes, padded to 12.
            PutInt(strings, uint64_t(name.size()), 4);
            strings.append(name);
            while (strings.size() % 4)
                strings.append('\0');
        }
        // The low bit marks a string name and the bits above hold the set number; a string name in
        // the public strings set gives (2 << 1) | 1 = 5.
        const uint16_t guidAndKind = uint16_t((wGuid << 1) | (isString ? 1 : 0));
        // Each entry is 8 bytes: the id, the set/kind word, then the index.
        PutInt(entries, id, 4);
        PutInt(entries, guidAndKind, 2);
        PutInt(entries, index, 2);
        // The bucket is (hash ^ set/kind word) mod 251, and each bucket record uses the same
        // 8-byte layout with the hash in place of the id.
        QByteArray& bucket = buckets[int((hashId ^ guidAndKind) % kNameBuckets)];
        PutInt(bucket, hashId, 4);
        PutInt(bucket, guidAndKind, 2);
        PutInt(bucket, index, 2);
    }
    QByteArray guidStream;
    for (const QUuid& g : guids)
        guidStream.append(GuidBytes(g));
    // Written in this order: the bucket count, the GUID, entry and string streams, then one binary
    // property per bucket, even for empty buckets.
    QList<SProp> props {
        P(0x0001, SValue::Int32(kNameBuckets)),
        P(0x0002, SValue::Binary(guidStream)),
        P(0x0003, SValue::Binary(entries)),
        P(0x0004, SValue::Binary(strings)),
    };
    for (int i = 0; i < kNameBuckets; ++i)
        props.append(P(uint16_t(0x1000 + i), SValue::Binary(buckets[i])));
    return BuildPropContext(props, m_ndb, ids);
}

// String columns take the store's width so they match the tags FolderRow inserts.
QList<uint32_t> CStoreItems::HierarchyColumns() const
{
    return {StrTag(0x3001), 0x36020003, 0x36030003, 0x360A000B, StrTag(0x3613)};
}

// MessageImage copies into a folder row only the message properties whose tag appears here, so a
// tag that differs from what P produces leaves that cell out.
QList<uint32_t> CStoreItems::ContentsColumns() const
{
    return {0x00170003, StrTag(0x001A), 0x00360003, StrTag(0x0037), 0x00390040, StrTag(0x0042),
            StrTag(0x0E03), StrTag(0x0E04), 0x0E060040, 0x0E070003, 0x0E080003, 0x0E170003, 0x30080040};
}

// The cells use the same tags as HierarchyColumns; the boolean is one byte, and the container
// class is left out when it is empty.
STableRow CStoreItems::FolderRow(const SFolderSummary& f, uint32_t nid) const
{
    STableRow row;
    row.rowId = nid;
    row.cells.insert(StrTag(0x3001), Str(f.name));
    row.cells.insert(0x36020003, Encode(SValue::Int32(f.messages)));
    row.cells.insert(0x36030003, Encode(SValue::Int32(f.unread)));
    row.cells.insert(0x360A000B, QByteArray(1, f.hasSubfolders ? '\1' : '\0'));
    if (!f.containerClass.isEmpty())
        row.cells.insert(StrTag(0x3613), Str(f.containerClass));
    return row;
}

QList<SProp> CStoreItems::MessageProps(const SMessage& m)
{
    QList<SProp> props;
    // These helpers skip empty strings and invalid times, so a field that is not set produces no
    // property at all.
    auto str = [&](uint16_t id, const QString& s) {
        if (!s.isEmpty())
            props.append(P(id, SValue::String(s)));
    };
    auto time = [&](uint16_t id, const QDateTime& t) {
        if (t.isValid())
            props.append(P(id, SValue::Time(t)));
    };
    str(0x001A, m.messageClass);
    str(0x0037, m.subject);
    props.append(P(0x0017, SValue::Int32(m.importance)));
    props.append(P(0x0036, SValue::Int32(0)));
    // Bit 0x01 follows the read state, and bit 0x10 is set when the message has attachments.
    int flags = m.read ? 0x01 : 0;
    if (!m.attachments.isEmpty())
        flags |= 0x10;
    props.append(P(0x0E07, SValue::Int32(flags)));
    props.append(P(0x0E17, SValue::Int32(0)));
    str(0x0C1A, m.senderName);
    str(0x0042, m.senderName);
    if (!m.senderEmail.isEmpty()) {
        str(0x0C1F, m.senderEmail);
        str(0x0C1E, QStringLiteral("SMTP"));
        str(0x5D01, m.senderEmail);
        str(0x0065, m.senderEmail);
        str(0x0064, QStringLiteral("SMTP"));
        str(0x5D02, m.senderEmail);
    }
    time(0x0039, m.submitTime);
    // The delivery time falls back to the submit time when it is not set.
    time(0x0E06, m.deliveryTime.isValid() ? m.deliveryTime : m.submitTime);
    time(0x3007, m.submitTime);
    time(0x3008, m.submitTime);
    // Recipient types 1, 2 and 3 each get their own joined list of names.
    str(0x0E04, JoinRecipients(m, 1));
    str(0x0E03, JoinRecipients(m, 2));
    str(0x0E02, JoinRecipients(m, 3));
    str(0x007D, m.transportHeaders);
    str(0x1035, m.messageId);
    str(0x1000, m.body);
    if (!m.html.isEmpty()) {
        props.append(P(0x1013, SValue::Binary(m.html.toUtf8())));
        props.append(P(0x3FDE, SValue::Int32(65001)));
    }
    if (!m.rtf.isEmpty()) {
        // RTF already in stored form is wrapped without compression; otherwise it is compressed
        // first.
        props.append(P(0x1009, SValue::Binary(m.rtfStored ? StoreRtfUncompressed(m.rtf) : CompressRtf(m.rtf))));
        props.append(P(0x0E1F, SValue::Bool(true)));
    }
    if (!Wide())
        props.append(P(0x3FFD, SValue::Int32(1252)));
    props.append(P(0x0E1B, SValue::Bool(!m.attachments.isEmpty())));
    // Caller-supplied properties are appended after the built ones without checking for ids
    // already present; named properties get their ids from NamedId, which grows the name map.
    for (const auto& [id, value] : m.props)
        props.append(P(id, value));
    for (const SNamedProp& n : m.named)
        props.append(P(NamedId(n), n.value));
    // The size is the encoded bytes of every property so far plus the raw attachment data, capped
    // at the int32 maximum; tags and the size property itself are not counted.
    qint64 size = 0;
    for (const SProp& p : props)
        size += p.bytes.size();
    for (const SAttachment& a : m.attachments)
        size += a.data.size();
    props.append(P(0x0E08, SValue::Int32(int(std::min<qint64>(size, 0x7FFFFFFF)))));
    return props;
}

SNodeImage CStoreItems::AttachmentImage(const SAttachment& a, int index, SSubnodeIds& ids)
{
    QList<SProp> props;
    const QString display = a.embedded ? a.embedded->subject : a.filename;
    // Method 5 marks an embedded message and method 1 marks file data; the attachment table row in
    // MessageImage uses the same values.
    props.append(P(0x3705, SValue::Int32(a.embedded ? 5 : 1)));
    props.append(P(0x370B, SValue::Int32(-1)));
    props.append(P(0x0E21, SValue::Int32(index)));
    props.append(P(0x0FFE, SValue::Int32(7)));
    if (!display.isEmpty())
        props.append(P(0x3001, SValue::String(display)));
    if (!a.filename.isEmpty()) {
        props.append(P(0x3704, SValue::String(a.filename)));
        props.append(P(0x3707, SValue::String(a.filename)));
    }
    if (!a.mimeType.isEmpty())
        props.append(P(0x370E, SValue::String(a.mimeType)));
    if (!a.contentId.isEmpty())
        props.append(P(0x3712, SValue::String(a.contentId)));
    SNodeImage embedded;
    uint32_t objectNid = 0;
    // For an embedded message, the object property holds its subnode id and its total block size
    // (4 bytes each), and the message image is attached as a subnode under that id once this
    // context is built.
    if (a.embedded) {
        objectNid = ids.Take(kNidTypeMessage);
        embedded = MessageImage(*a.embedded, ids);
        qint64 size = 0;
        for (const QByteArray& b : embedded.blocks)
            size += b.size();
        QByteArray object;
        PutInt(object, objectNid, 4);
        PutInt(object, uint64_t(size), 4);
        props.append({0x3701000D, object});
        props.append(P(0x0E20, SValue::Int32(int(size))));
    } else {
        props.append(P(0x3701, SValue::Binary(a.data)));
        props.append(P(0x0E20, SValue::Int32(int(a.data.size()))));
    }
    SNodeImage image = BuildPropContext(props, m_ndb, ids);
    if (a.embedded)
        image.subnodes.push_back({objectNid, std::move(embedded)});
    return image;
}

// This recurses through AttachmentImage for embedded messages, which are built with default
// hostility and no row.
SNodeImage CStoreItems::MessageImage(const SMessage& m, SSubnodeIds& ids, const SLtpHostility& hostility,
                                     STableRow* row)
{
    const QList<SProp> props = MessageProps(m);
    // Only properties whose tag is a contents column go into the row; all of them still go into
    // the message node.
    if (row) {
        const QList<uint32_t> columns = ContentsColumns();
        for (const SProp& p : props)
            if (columns.contains(p.tag))
                row->cells.insert(p.tag, p.bytes);
    }
    SNodeImage image = BuildPropContext(props, m_ndb, ids, hostility);
    QList<STableRow> recipients;
    // Each recipient becomes a row with a fresh id from `ids`; the recipient table is added even
    // when the message has no recipients.
    for (const SRecipient& r : m.recipients) {
        STableRow recipient;
        recipient.rowId = ids.Take(kNidTypeLtp);
        recipient.cells.insert(0x0C150003, Encode(SValue::Int32(r.type)));
        recipient.cells.insert(0x0FFE0003, Encode(SValue::Int32(6)));
        recipient.cells.insert(0x39000003, Encode(SValue::Int32(0)));
        recipient.cells.insert(0x0E0F000B, QByteArray(1, '\1'));
        recipient.cells.insert(StrTag(0x3001), Str(r.name));
        recipient.cells.insert(StrTag(0x5FF6), Str(r.name));
        recipient.cells.insert(StrTag(0x3002), Str(QStringLiteral("SMTP")));
        recipient.cells.insert(StrTag(0x3003), Str(r.email));
        recipient.cells.insert(StrTag(0x39FE), Str(r.email));
        recipients.append(recipient);
    }
    // These must be the same tags the rows above fill.
    const QList<uint32_t> recipientColumns {0x0C150003, 0x0FFE0003, 0x39000003, 0x0E0F000B, StrTag(0x3001),
                                            StrTag(0x5FF6), StrTag(0x3002), StrTag(0x3003), StrTag(0x39FE)};
    image.subnodes.push_back({kNidRecipientTable, BuildTable(recipientColumns, recipients, m_ndb, ids)});
    if (!m.attachments.isEmpty()) {
        QList<STableRow> rows;
        int index = 0;
        // Attachments get node ids and 0-based indexes in list order, and the index in each row
        // matches the one AttachmentImage stores, so each table row pairs with its subnode.
        for (const SAttachment& a : m.attachments) {
            const uint32_t nid = ids.Take(kNidTypeAttachment);
            STableRow attachment;
            attachment.rowId = nid;
            attachment.cells.insert(0x0E200003, Encode(SValue::Int32(int(a.data.size()))));
            attachment.cells.insert(0x37050003, Encode(SValue::Int32(a.embedded ? 5 : 1)));
            attachment.cells.insert(0x370B0003, Encode(SValue::Int32(-1)));
            attachment.cells.insert(0x0E210003, Encode(SValue::Int32(index)));
            if (!a.filename.isEmpty())
                attachment.cells.insert(StrTag(0x3704), Str(a.filename));
            rows.append(attachment);
            image.subnodes.push_back({nid, AttachmentImage(a, index, ids)});
            ++index;
        }
        const QList<uint32_t> columns {0x0E200003, 0x37050003, 0x370B0003, 0x0E210003, StrTag(0x3704)};
        image.subnodes.push_back({kNidAttachmentTable, BuildTable(columns, rows, m_ndb, ids)});
    }
    return image;
}

// Each call writes four nodes: the folder's own property context under `parent`, and three tables
// with parent 0.
void CStoreItems::AddFolder(uint32_t nid, uint32_t parent, const SFolderSummary& f, const QList<STableRow>& folders,
                            const QList<STableRow>& messages, const SLtpHostility& contentsHostility)
{
    QList<SProp> props {
        P(0x3001, SValue::String(f.name)),
        P(0x3602, SValue::Int32(f.messages)),
        P(0x3603, SValue::Int32(f.unread)),
        P(0x360A, SValue::Bool(f.hasSubfolders)),
    };
    if (!f.containerClass.isEmpty())
        props.append(P(0x3613, SValue::String(f.containerClass)));
    // Each node gets its own id source, so the subnodes of each node are numbered independently.
    SSubnodeIds ids;
    const auto [data, sub] = m_ndb.AddImage(BuildPropContext(props, m_ndb, ids));
    m_ndb.AddNode(nid, data, sub, parent);

    // Clearing the five type bits and ORing in a table type gives the table ids; for example, root
    // folder 0x122 gives 0x120, so its tables are 0x12D, 0x12E and 0x12F.
    const uint32_t index = nid & ~0x1Fu;
    auto add = [&](uint8_t type, const QList<uint32_t>& columns, const QList<STableRow>& rows,
                   const SLtpHostility& hostility) {
        SSubnodeIds tableIds;
        const auto [tableData, tableSub] = m_ndb.AddImage(BuildTable(columns, rows, m_ndb, tableIds, hostility));
        m_ndb.AddNode(index | type, tableData, tableSub, 0);
    };
    add(kNidTypeHierarchy, HierarchyColumns(), folders, {});
    add(kNidTypeContents, ContentsColumns(), messages, contentsHostility);
    // The associated-contents table is written with no rows, using the contents columns.
    add(kNidTypeAssocContents, ContentsColumns(), {}, {});
}

void CStoreItems::AddStoreNodes(const QString& displayName, const SFolderSummary& top)
{
    // A name-based UUID in the null namespace, so the same display name always yields the same
    // store id.
    const QByteArray storeUid = GuidBytes(QUuid::createUuidV5(QUuid(), displayName));
    SSubnodeIds ids;
    // A 24-byte entry: four zero bytes, the 16-byte store id, then the top folder's id.
    QByteArray topEntry(4, '\0');
    topEntry.append(storeUid);
    PutInt(topEntry, kNidTop, 4);
    const QList<SProp> storeProps {
        P(0x0FF9, SValue::Binary(storeUid)),
        P(0x3001, SValue::String(displayName)),
        P(0x35DF, SValue::Int32(0x01)),
        P(0x35E0, SValue::Binary(topEntry)),
    };
    auto [data, sub] = m_ndb.AddImage(BuildPropContext(storeProps, m_ndb, ids));
    m_ndb.AddNode(kNidMessageStore, data, sub, 0);
    SSubnodeIds mapIds;
    // Serialises only the names gathered so far, so a name numbered by a NamedId call after this
    // point does not appear in the map.
    std::tie(data, sub) = m_ndb.AddImage(NameMapImage(mapIds));
    m_ndb.AddNode(kNidNameMap, data, sub, 0);

    // The root folder holds the visible top folder; its own node names itself as parent.
    SFolderSummary root;
    // Otherwise the root uses a default summary (empty name, zero counts); it has one hierarchy
    // row, for the top folder, and no messages.
    root.hasSubfolders = true;
    AddFolder(kNidRootFolder, kNidRootFolder, root, {FolderRow(top, kNidTop)}, {});
}

} // namespace storewriter
