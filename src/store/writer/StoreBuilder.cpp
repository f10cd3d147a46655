/*
 * Turns a tree of folders and messages into the bytes of one store file. A write session first
 * gathers every named property in the tree, embedded messages included, into a name map. It then
 * writes the store node, the name map, the root folder and, recursively, each folder with its
 * messages, tables and subnodes through the node writer, and finally asks that writer for the
 * file. Folder and message node ids come from two counters shifted left five bits and or-ed with a
 * type, so ids grow in visiting order. Only the first message written and the first non-empty
 * contents table receive the requested damage, and each Build call starts a fresh session.
 */
#include "store/writer/StoreBuilder.h"

#include "store/writer/RtfCompressor.h"
#include "store/writer/WriterCodec.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QTimeZone>
#include <cstring>

namespace storewriter {
namespace {

constexpr uint8_t kNidTypeFolder = 0x02;
constexpr uint8_t kNidTypeHierarchy = 0x0D;
constexpr uint8_t kNidTypeContents = 0x0E;
constexpr uint8_t kNidTypeAssocContents = 0x0F;
constexpr uint32_t kNidRecipientTable = 0x692;
constexpr uint32_t kNidAttachmentTable = 0x671;
// Index of the top folder itself: 0x8022 >> 5 is 0x401, and Run moves the counter past it before
// any child is numbered.
constexpr uint32_t kFirstFolderIndex = 0x401;
// The first message gets node id (0x10000 << 5) | kNidTypeMessage, that is 0x200000 or-ed with the
// message type.
constexpr uint32_t kFirstMessageIndex = 0x10000;
// The name map writes one bucket property per bucket, ids 0x1000 to 0x10FA, even when a bucket is
// empty.
constexpr int kNameBuckets = 251;
// Added to Unix milliseconds before multiplying by 10000, giving file-time ticks of 100
// nanoseconds.
constexpr qint64 kFileTimeEpochMs = 11644473600000LL;
// Names in this set get guid index 1 in the name map, so the set is never stored in its guid
// stream.
const QUuid kPsMapi {"{00020328-0000-0000-C000-000000000046}"};

// Little-endian, lowest byte first, keeping only the low `width` bytes: PutInt(b, 0x1234, 2)
// appends 0x34 then 0x12.
void PutInt(QByteArray& b, uint64_t v, int width)
{
    for (int i = 0; i < width; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// 16 bytes: the first three fields little-endian, the last eight bytes as they are.
QByteArray GuidBytes(const QUuid& g)
{
    QByteArray b;
    PutInt(b, g.data1, 4);
    PutInt(b, g.data2, 2);
    PutInt(b, g.data3, 2);
    b.append(reinterpret_cast<const char*>(g.data4), 8);
    return b;
}

// Two little-endian bytes per UTF-16 unit with no terminator, so a surrogate pair stays as two
// units.
QByteArray Utf16(const QString& s)
{
    QByteArray b;
    for (QChar c : s)
        PutInt(b, c.unicode(), 2);
    return b;
}

// For string names the collectors force lid to 0, so one name in one set always maps to one key
// whatever lid the caller left in it.
struct SNameKey {
    QUuid set;
    uint32_t lid;
    QString name;
    bool operator==(const SNameKey& o) const { return set == o.set && lid == o.lid && name == o.name; }
};
// Mixes all three fields that operator== compares, so equal keys always hash alike.
size_t qHash(const SNameKey& k, size_t seed = 0) { return ::qHash(k.set, seed) ^ k.lid ^ ::qHash(k.name, seed); }

/// One write of a store: holds the node writer and the named-property ids.
class CWriteSession
{
public:
    CWriteSession(EStoreLayout layout, EStoreEncoding encoding, const SStoreHostility& hostility)
        : m_ndb(layout, encoding)
        , m_hostility(hostility)
    {
    }

    QByteArray Run(const QString& displayName, const SFolder& top);

private:
    // The layout decides every string: UTF-16 under kPtString when wide, Latin-1 under kPtString8
    // otherwise.
    bool Wide() const { return m_ndb.Wide(); }
    uint16_t StringType() const { return Wide() ? kPtString : kPtString8; }
    uint32_t StrTag(uint16_t id) const { return (uint32_t(id) << 16) | StringType(); }
    QByteArray Str(const QString& s) const { return Wide() ? Utf16(s) : s.toLatin1(); }
    // Maps the generic string and multi-string types to the layout's own, so tags and bytes always
    // agree.
    uint16_t TypeOf(const SValue& v) const
    {
        if (v.type == kPtString)
            return StringType();
        if (v.type == kPtMultiString)
            return uint16_t(0x1000 | StringType());
        return v.type;
    }
    QByteArray Encode(const SValue& v) const;
    // Tag is id << 16 | type: P(0x3001, SValue::String(...)) gives 0x3001001F in the wide layout
    // and 0x3001001E in the other.
    SProp P(uint16_t id, const SValue& v) const { return {(uint32_t(id) << 16) | TypeOf(v), Encode(v)}; }

    void CollectNames(const SMessage& m);
    void CollectNames(const SFolder& f);
    SNodeImage NameMapImage(SSubnodeIds& ids);
    void WriteFolder(const SFolder& f, uint32_t nid, uint32_t parent);
    void WriteMessage(const SMessage& m, uint32_t nid, uint32_t folder);
    QList<SProp> MessageProps(const SMessage& m) const;
    SNodeImage MessageImage(const SMessage& m, SSubnodeIds& ids, bool hostile);
    SNodeImage AttachmentImage(const SAttachment& a, int index, SSubnodeIds& ids);
    void AddHostileNode(uint32_t nid, const SNodeImage& image, uint32_t parent);
    void AddTables(uint32_t folderNid, const QList<STableRow>& folders, const QList<STableRow>& messages);
    QList<uint32_t> ContentsColumns() const;
    QList<uint32_t> HierarchyColumns() const;
    STableRow FolderRow(const SFolder& f, uint32_t nid) const;
    STableRow MessageRow(const SMessage& m, uint32_t nid) const;

    CNdbWriter m_ndb;
    SStoreHostility m_hostility;
    QByteArray m_storeUid;
    // Position in this list is a name's id minus 0x8000, and NameMapImage writes entries in this
    // order.
    QList<SNameKey> m_names;
    QHash<SNameKey, uint16_t> m_nameIds;
    uint32_t m_nextFolder = kFirstFolderIndex;
    uint32_t m_nextMessage = kFirstMessageIndex;
    // Set by the first WriteMessage so only that message is damaged; m_hostileTableDone does the
    // same for contents tables.
    bool m_hostileMessageDone = false;
    bool m_hostileTableDone = false;
};

QByteArray CWriteSession::Encode(const SValue& v) const
{
    QByteArray b;
    switch (v.type) {
    case kPtInt16:
        PutInt(b, uint64_t(v.value.toInt()), 2);
        break;
    case kPtInt32:
        PutInt(b, uint64_t(uint32_t(v.value.toInt())), 4);
        break;
    case kPtBool:
        PutInt(b, v.value.toBool() ? 1 : 0, 4);
        break;
    case kPtInt64:
        PutInt(b, uint64_t(v.value.toLongLong()), 8);
        break;
    case kPtDouble: {
        const double d = v.value.toDouble();
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        PutInt(b, bits, 8);
        break;
    }
    case kPtTime: {
        const QDateTime t = v.value.toDateTime();
        // An invalid time is written as 0; the Unix epoch itself becomes (0 + 11644473600000) *
        // 10000 = 116444736000000000.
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
    // Two 8-bit items "ab" and "c" give count 2, offsets 12 and 14 (4 + 4 * 2, then + 2), then the
    // bytes "abc".
    case kPtMultiBinary: {
        // Count, offsets from the value's start, then the items.
        QList<QByteArray> items;
        if (v.type == kPtMultiString) {
            for (const QString& s : v.value.toStringList())
                items.append(Str(s));
        } else {
            items = v.value.value<QList<QByteArray>>();
        }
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
        // Every other type, kPtBinary included, is written as the variant's raw bytes.
        b = v.value.toByteArray();
    }
    return b;
}

// Gives each distinct name the next id from 0x8000 upward; MessageProps looks ids up by the same
// key, and a missing key would yield 0.
void CWriteSession::CollectNames(const SMessage& m)
{
    for (const SNamedProp& n : m.named) {
        // Built exactly as in MessageProps; the two must agree or the lookup there finds no id.
        const SNameKey key {n.propertySet, n.name.isEmpty() ? n.lid : 0, n.name};
        if (!m_nameIds.contains(key)) {
            m_nameIds.insert(key, uint16_t(0x8000 + m_names.size()));
            m_names.append(key);
        }
    }
    // Embedded messages are written through MessageProps too, so their names need ids as well.
    for (const SAttachment& a : m.attachments)
        if (a.embedded)
            CollectNames(*a.embedded);
}

void CWriteSession::CollectNames(const SFolder& f)
{
    for (const SMessage& m : f.messages)
        CollectNames(m);
    for (const SFolder& sub : f.folders)
        CollectNames(sub);
}

// Streams: sets beyond the two fixed ones, one 8-byte entry per name in id order, length-prefixed
// UTF-16 names padded to 4 bytes, and 8-byte hash records spread over the buckets.
SNodeImage CWriteSession::NameMapImage(SSubnodeIds& ids)
{
    QList<QUuid> guids;
    QByteArray entries;
    QByteArray strings;
    QList<QByteArray> buckets(kNameBuckets);
    for (const SNameKey& k : m_names) {
        uint16_t wGuid = 1;
        if (k.set == kPsMapi) {
            wGuid = 1;
        } else if (k.set == propset::kPublicStrings) {
            wGuid = 2;
        } else {
            if (!guids.contains(k.set))
                guids.append(k.set);
            // Other sets count from 3 in order of first use: the first becomes 3 and sits at
            // offset 0 of the guid stream.
            wGuid = uint16_t(3 + guids.indexOf(k.set));
        }
        const bool isString = !k.name.isEmpty();
        const uint16_t index = uint16_t(m_nameIds.value(k) - 0x8000);
        uint32_t id = k.lid;
        uint32_t hashId = k.lid;
        // For string names the entry id becomes the name's offset in the string stream and the
        // hash is StoreCrc of its UTF-16 bytes; numeric names use the lid for both.
        if (isString) {
            const QByteArray name = Utf16(k.name);
            id = uint32_t(strings.size());
            hashId = StoreCrc(name);
            PutInt(strings, uint64_t(name.size()), 4);
            strings.append(name);
            // Keeps each record 4-aligned: "A" takes 4 + 2 = 6 bytes and gets 2 padding bytes.
            while (strings.size() % 4)
                strings.append('\0');
        }
        // Set index shifted left one with the low bit marking a string name: a public-strings
        // string name gives (2 << 1) | 1 = 5.
        const uint16_t guidAndKind = uint16_t((wGuid << 1) | (isString ? 1 : 0));
        PutInt(entries, id, 4);
        PutInt(entries, guidAndKind, 2);
        PutInt(entries, index, 2);
        // The reminder name (lid 0x8501, first other set so 3, guidAndKind 6) hashes to 0x8507 =
        // 34055, and 34055 % 251 puts it in bucket 170.
        QByteArray& bucket = buckets[int((hashId ^ guidAndKind) % kNameBuckets)];
        PutInt(bucket, hashId, 4);
        PutInt(bucket, guidAndKind, 2);
        PutInt(bucket, index, 2);
    }
    QByteArray guidStream;
    for (const QUuid& g : guids)
        guidStream.append(GuidBytes(g));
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

QList<uint32_t> CWriteSession::HierarchyColumns() const
{
    // String columns follow the layout's string type; FolderRow fills exactly these tags.
    return {StrTag(0x3001), 0x36020003, 0x36030003, 0x360A000B, StrTag(0x3613)};
}

QList<uint32_t> CWriteSession::ContentsColumns() const
{
    // MessageRow supplies every property of the message as a cell; these columns are the ones the
    // contents table declares.
    return {0x00170003, StrTag(0x001A), 0x00360003, StrTag(0x0037), 0x00390040, StrTag(0x0042),
            StrTag(0x0E03), StrTag(0x0E04), 0x0E060040, 0x0E070003, 0x0E080003, 0x0E170003, 0x30080040};
}

STableRow CWriteSession::FolderRow(const SFolder& f, uint32_t nid) const
{
    STableRow row;
    row.rowId = nid;
    row.cells.insert(StrTag(0x3001), Str(f.name));
    row.cells.insert(0x36020003, Encode(SValue::Int32(int(f.messages.size()))));
    row.cells.insert(0x36030003, Encode(SValue::Int32(0)));
    // One byte, 1 when the folder has subfolders; the class cell below is left out when the class
    // is empty.
    row.cells.insert(0x360A000B, QByteArray(1, f.folders.empty() ? '\0' : '\1'));
    if (!f.containerClass.isEmpty())
        row.cells.insert(StrTag(0x3613), Str(f.containerClass));
    return row;
}

// Recipients of one type joined by "; ", the address standing in for a missing name: Ann and Bo as
// type 1 give "Ann; Bo", and none gives an empty string that str() then skips.
QString JoinRecipients(const SMessage& m, int type)
{
    QStringList names;
    for (const SRecipient& r : m.recipients)
        if (r.type == type)
            names.append(r.name.isEmpty() ? r.email : r.name);
    return names.join(QStringLiteral("; "));
}

STableRow CWriteSession::MessageRow(const SMessage& m, uint32_t nid) const
{
    STableRow row;
    row.rowId = nid;
    // Reuses MessageProps, so a contents row and its message node carry the same encoded values.
    for (const SProp& p : MessageProps(m))
        row.cells.insert(p.tag, p.bytes);
    return row;
}

QList<SProp> CWriteSession::MessageProps(const SMessage& m) const
{
    QList<SProp> props;
    // Empty strings and invalid times are not written at all.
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
    // Read gives 0x01 and having attachments adds 0x10, so a read message with an attachment gets
    // 0x11.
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
    // Falls back to the submit time when no delivery time is set.
    time(0x0E06, m.deliveryTime.isValid() ? m.deliveryTime : m.submitTime);
    time(0x3007, m.submitTime);
    time(0x3008, m.submitTime);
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
        // Compressed unless the message asks for the uncompressed stored form.
        props.append(P(0x1009, SValue::Binary(m.rtfStored ? StoreRtfUncompressed(m.rtf) : CompressRtf(m.rtf))));
        props.append(P(0x0E1F, SValue::Bool(true)));
    }
    if (!Wide())
        props.append(P(0x3FFD, SValue::Int32(1252)));
    props.append(P(0x0E1B, SValue::Bool(!m.attachments.isEmpty())));
    // Caller-supplied properties come after the built-in ones.
    for (const auto& [id, value] : m.props)
        props.append(P(id, value));
    for (const SNamedProp& n : m.named) {
        const SNameKey key {n.propertySet, n.name.isEmpty() ? n.lid : 0, n.name};
        props.append(P(m_nameIds.value(key), n.value));
    }
    // Sum of encoded property bytes plus raw attachment data, capped to fit an Int32: 300 property
    // bytes and a 1000-byte attachment give 1300. The size property itself is not counted.
    qint64 size = 0;
    for (const SProp& p : props)
        size += p.bytes.size();
    for (const SAttachment& a : m.attachments)
        size += a.data.size();
    props.append(P(0x0E08, SValue::Int32(int(std::min<qint64>(size, 0x7FFFFFFF)))));
    return props;
}

SNodeImage CWriteSession::AttachmentImage(const SAttachment& a, int index, SSubnodeIds& ids)
{
    QList<SProp> props;
    // An embedded message shows its subject, any other attachment its file name.
    const QString display = a.embedded ? a.embedded->subject : a.filename;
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
    if (a.embedded) {
        // Taken before the embedded image so that image's own subnodes get different ids.
        objectNid = ids.Take(kNidTypeMessage);
        embedded = MessageImage(*a.embedded, ids, false);
        qint64 size = 0;
        for (const QByteArray& b : embedded.blocks)
            size += b.size();
        QByteArray object;
        PutInt(object, objectNid, 4);
        PutInt(object, uint64_t(size), 4);
        // Eight bytes, the subnode id then the embedded image's total block size, written with a
        // raw tag rather than through Encode.
        props.append({0x3701000D, object});
        props.append(P(0x0E20, SValue::Int32(int(size))));
    } else {
        props.append(P(0x3701, SValue::Binary(a.data)));
        props.append(P(0x0E20, SValue::Int32(int(a.data.size()))));
    }
    SNodeImage image = BuildPropContext(props, m_ndb, ids);
    // Added under objectNid after the property context is built, so the object value points at
    // this subnode.
    if (a.embedded)
        image.subnodes.push_back({objectNid, std::move(embedded)});
    return image;
}

SNodeImage CWriteSession::MessageImage(const SMessage& m, SSubnodeIds& ids, bool hostile)
{
    // Layout damage applies only when the caller marks this message hostile; embedded messages are
    // always built without it.
    SNodeImage image = BuildPropContext(MessageProps(m), m_ndb, ids,
                                        hostile ? m_hostility.ltp : SLtpHostility {});
    QList<STableRow> recipients;
    for (const SRecipient& r : m.recipients) {
        STableRow row;
        row.rowId = ids.Take(kNidTypeLtp);
        row.cells.insert(0x0C150003, Encode(SValue::Int32(r.type)));
        row.cells.insert(0x0FFE0003, Encode(SValue::Int32(6)));
        row.cells.insert(0x39000003, Encode(SValue::Int32(0)));
        row.cells.insert(0x0E0F000B, QByteArray(1, '\1'));
        row.cells.insert(StrTag(0x3001), Str(r.name));
        row.cells.insert(StrTag(0x5FF6), Str(r.name));
        row.cells.insert(StrTag(0x3002), Str(QStringLiteral("SMTP")));
        row.cells.insert(StrTag(0x3003), Str(r.email));
        row.cells.insert(StrTag(0x39FE), Str(r.email));
        recipients.append(row);
    }
    const QList<uint32_t> recipientColumns {0x0C150003, 0x0FFE0003, 0x39000003, 0x0E0F000B, StrTag(0x3001),
                                            StrTag(0x5FF6), StrTag(0x3002), StrTag(0x3003), StrTag(0x39FE)};
    // The recipient table is always added under its fixed subnode id, even for a message with no
    // recipients.
    image.subnodes.push_back({kNidRecipientTable, BuildTable(recipientColumns, recipients, m_ndb, ids)});
    if (!m.attachments.isEmpty()) {
        QList<STableRow> rows;
        int index = 0;
        for (const SAttachment& a : m.attachments) {
            const uint32_t nid = ids.Take(kNidTypeAttachment);
            STableRow row;
            row.rowId = nid;
            row.cells.insert(0x0E200003, Encode(SValue::Int32(int(a.data.size()))));
            row.cells.insert(0x37050003, Encode(SValue::Int32(a.embedded ? 5 : 1)));
            row.cells.insert(0x370B0003, Encode(SValue::Int32(-1)));
            row.cells.insert(0x0E210003, Encode(SValue::Int32(index)));
            if (!a.filename.isEmpty())
                row.cells.insert(StrTag(0x3704), Str(a.filename));
            rows.append(row);
            // Each attachment's list position goes into both its table row and its node; its node
            // id is the row id.
            image.subnodes.push_back({nid, AttachmentImage(a, index, ids)});
            ++index;
        }
        const QList<uint32_t> columns {0x0E200003, 0x37050003, 0x370B0003, 0x0E210003, StrTag(0x3704)};
        // The attachment table exists only when there is at least one attachment.
        image.subnodes.push_back({kNidAttachmentTable, BuildTable(columns, rows, m_ndb, ids)});
    }
    return image;
}

void CWriteSession::AddHostileNode(uint32_t nid, const SNodeImage& image, uint32_t parent)
{
    // Subnodes are written normally; the damage goes into the node's own data tree or subnode tree.
    QList<CNdbWriter::SSubnodeRef> refs;
    for (const SNodeImage::SSub& sub : image.subnodes) {
        const auto [data, subs] = m_ndb.AddImage(sub.image);
        refs.append({sub.nid, data, subs});
    }
    uint64_t bidSub = m_ndb.AddSubnodeTree(refs);
    // Replaces the real subnode tree with a two-entry block whose first entry leads to that tree
    // and whose second entry is the block itself.
    if (m_hostility.subnodeSelfReference) {
        const uint64_t self = m_ndb.NewBid(true);
        QByteArray si;
        si.append(char(0x02));
        si.append(char(0x01));
        PutInt(si, 2, 2);
        if (Wide())
            PutInt(si, 0, 4);
        PutInt(si, 0, m_ndb.BidSize());
        PutInt(si, bidSub, m_ndb.BidSize());
        PutInt(si, 0x7FFFFFE0, m_ndb.BidSize());
        PutInt(si, self, m_ndb.BidSize());
        m_ndb.PutBlock(self, si);
        bidSub = self;
    }
    uint64_t bidData = 0;
    // With any data-tree damage the blocks are written one by one and listed in a hand-made block
    // instead of the writer's own data tree.
    if (m_hostility.dataTreeSelfReference || m_hostility.forgedDataTreeSize || m_hostility.dataTreeLevelNotFalling) {
        QList<uint64_t> bids;
        uint64_t total = 0;
        for (const QByteArray& b : image.blocks) {
            bids.append(m_ndb.AddBlock(b));
            total += uint64_t(b.size());
        }
        const uint64_t self = m_ndb.NewBid(true);
        if (m_hostility.dataTreeSelfReference)
            bids.append(self);
        // Three blocks of 8000 bytes give a recorded total of 24000, which becomes 384000.
        if (m_hostility.forgedDataTreeSize)
            total *= 16;
        QByteArray x;
        x.append(char(0x01));
        // Level 2 claims the entries are lower-level lists although they are plain data blocks.
        x.append(char(m_hostility.dataTreeLevelNotFalling ? 2 : 1));
        PutInt(x, uint64_t(bids.size()), 2);
        PutInt(x, total, 4);
        for (uint64_t bid : bids)
            PutInt(x, bid, m_ndb.BidSize());
        m_ndb.PutBlock(self, x);
        bidData = self;
    } else {
        bidData = m_ndb.AddDataTree(image.blocks);
    }
    m_ndb.AddNode(nid, bidData, bidSub, parent);
}

void CWriteSession::WriteMessage(const SMessage& m, uint32_t nid, uint32_t folder)
{
    SSubnodeIds ids;
    // The flag is set before building, so only the first message written anywhere in the store is
    // damaged.
    const bool hostile = !m_hostileMessageDone;
    m_hostileMessageDone = true;
    const SNodeImage image = MessageImage(m, ids, hostile);
    if (hostile) {
        AddHostileNode(nid, image, folder);
        return;
    }
    const auto [data, sub] = m_ndb.AddImage(image);
    m_ndb.AddNode(nid, data, sub, folder);
}

void CWriteSession::AddTables(uint32_t folderNid, const QList<STableRow>& folders, const QList<STableRow>& messages)
{
    // Clears the five type bits so all three tables share the folder's index: 0x8022 gives 0x802D,
    // 0x802E and 0x802F.
    const uint32_t index = folderNid & ~0x1Fu;
    auto add = [&](uint8_t type, const QList<uint32_t>& columns, const QList<STableRow>& rows, bool hostile) {
        SSubnodeIds ids;
        const SNodeImage image = BuildTable(columns, rows, m_ndb, ids, hostile ? m_hostility.ltp : SLtpHostility {});
        const auto [data, sub] = m_ndb.AddImage(image);
        m_ndb.AddNode(index | type, data, sub, 0);
    };
    add(kNidTypeHierarchy, HierarchyColumns(), folders, false);
    // The first folder with at least one message gets the damaged contents table; hierarchy and
    // associated tables never do.
    const bool hostile = !m_hostileTableDone && !messages.isEmpty();
    if (hostile)
        m_hostileTableDone = true;
    add(kNidTypeContents, ContentsColumns(), messages, hostile);
    // The associated contents table is always written with no rows.
    add(kNidTypeAssocContents, ContentsColumns(), {}, false);
}

void CWriteSession::WriteFolder(const SFolder& f, uint32_t nid, uint32_t parent)
{
    QList<SProp> props {
        P(0x3001, SValue::String(f.name)),
        P(0x3602, SValue::Int32(int(f.messages.size()))),
        P(0x3603, SValue::Int32(0)),
        P(0x360A, SValue::Bool(!f.folders.empty())),
    };
    if (!f.containerClass.isEmpty())
        props.append(P(0x3613, SValue::String(f.containerClass)));
    SSubnodeIds ids;
    const auto [data, sub] = m_ndb.AddImage(BuildPropContext(props, m_ndb, ids));
    m_ndb.AddNode(nid, data, sub, parent);

    QList<STableRow> folderRows;
    QList<uint32_t> folderNids;
    // All children get consecutive ids before any grandchild: the top's first two children become
    // 0x8042 and 0x8062.
    for (const SFolder& child : f.folders) {
        const uint32_t childNid = (m_nextFolder++ << 5) | kNidTypeFolder;
        folderNids.append(childNid);
        folderRows.append(FolderRow(child, childNid));
    }
    QList<STableRow> messageRows;
    for (const SMessage& m : f.messages) {
        const uint32_t messageNid = (m_nextMessage++ << 5) | kNidTypeMessage;
        messageRows.append(MessageRow(m, messageNid));
        // The row is built from the same message before the node is written, so the table row id
        // matches the node id.
        WriteMessage(m, messageNid, nid);
    }
    AddTables(nid, folderRows, messageRows);
    qsizetype i = 0;
    // Recursion follows the same order as the numbering loop, so folderNids[i] belongs to this
    // child.
    for (const SFolder& child : f.folders)
        WriteFolder(child, folderNids[i++], nid);
}

QByteArray CWriteSession::Run(const QString& displayName, const SFolder& top)
{
    // A name-based UUID from the null namespace and the display name, so the same display name
    // always yields the same store uid.
    m_storeUid = GuidBytes(QUuid::createUuidV5(QUuid(), displayName));
    // Readers expect a non-empty map; every store has at least the reminder interval of the common set.
    const SNameKey reminder {propset::kCommon, 0x8501, QString()};
    // The reminder takes 0x8000 before collection, so collected names start at 0x8001; a message
    // using the same key reuses 0x8000.
    m_nameIds.insert(reminder, 0x8000);
    m_names.append(reminder);
    CollectNames(top);

    SSubnodeIds ids;
    // Four zero bytes, the 16-byte store uid and the top folder's node id.
    QByteArray topEntry(4, '\0');
    topEntry.append(m_storeUid);
    PutInt(topEntry, CStoreBuilder::kNidTop, 4);
    const QList<SProp> storeProps {
        P(0x0FF9, SValue::Binary(m_storeUid)),
        P(0x3001, SValue::String(displayName)),
        P(0x35DF, SValue::Int32(0x01)),
        P(0x35E0, SValue::Binary(topEntry)),
    };
    auto [data, sub] = m_ndb.AddImage(BuildPropContext(storeProps, m_ndb, ids));
    m_ndb.AddNode(CStoreBuilder::kNidMessageStore, data, sub, 0);
    SSubnodeIds mapIds;
    std::tie(data, sub) = m_ndb.AddImage(NameMapImage(mapIds));
    m_ndb.AddNode(CStoreBuilder::kNidNameMap, data, sub, 0);

    // The root folder holds the visible top folder.
    QList<SProp> rootProps {
        P(0x3001, SValue::String(QString())),
        P(0x3602, SValue::Int32(0)),
        P(0x3603, SValue::Int32(0)),
        P(0x360A, SValue::Bool(true)),
    };
    SSubnodeIds rootIds;
    std::tie(data, sub) = m_ndb.AddImage(BuildPropContext(rootProps, m_ndb, rootIds));
    // The root folder is its own parent.
    m_ndb.AddNode(CStoreBuilder::kNidRootFolder, data, sub, CStoreBuilder::kNidRootFolder);
    // 0x8022 >> 5 is 0x401, so the top's children start at index 0x402 and never reuse the top's
    // id.
    m_nextFolder = (CStoreBuilder::kNidTop >> 5) + 1;
    AddTables(CStoreBuilder::kNidRootFolder, {FolderRow(top, CStoreBuilder::kNidTop)}, {});
    WriteFolder(top, CStoreBuilder::kNidTop, CStoreBuilder::kNidRootFolder);

    QByteArray file = m_ndb.Build(m_hostility.pages);
    // The default of -1, or any size at or past the end, leaves the file whole.
    if (m_hostility.truncateAt >= 0 && m_hostility.truncateAt < file.size())
        file.truncate(m_hostility.truncateAt);
    return file;
}

} // namespace

// Four zero bytes, a fixed 16-byte id, four flag bytes, then name, "SMTP" and address, each UTF-16
// with a two-byte terminator.
QByteArray OneOffEntryId(const QString& name, const QString& email)
{
    QByteArray b(4, '\0');
    b.append(QByteArray::fromHex("812B1FA4BEA310199D6E00DD010F5402"));
    b.append(QByteArray::fromHex("00000190")); // version 0; Unicode, no rich text
    for (const QString& s : {name, QStringLiteral("SMTP"), email}) {
        b.append(Utf16(s));
        b.append(2, '\0');
    }
    return b;
}

// std::list keeps the returned reference valid while more folders are added.
SFolder& SFolder::AddFolder(const QString& folderName, const QString& cls)
{
    folders.emplace_back();
    folders.back().name = folderName;
    folders.back().containerClass = cls;
    return folders.back();
}

SMessage& SFolder::AddMessage()
{
    messages.emplace_back();
    return messages.back();
}

CStoreBuilder::CStoreBuilder(const QString& displayName)
    : m_displayName(displayName)
{
    m_top.name = QStringLiteral("Top of Personal Folders");
}

QByteArray CStoreBuilder::Build(EStoreLayout layout, EStoreEncoding encoding, const SStoreHostility& hostility) const
{
    // A fresh session each call resets ids, names and damage flags, so repeated builds do not
    // interfere.
    CWriteSession session(layout, encoding, hostility);
    return session.Run(m_displayName, m_top);
}

bool CStoreBuilder::Write(const QString& path, EStoreLayout layout, EStoreEncoding encoding,
                          const SStoreHostility& hostility) const
{
    const QByteArray bytes = Build(layout, encoding, hostility);
    // QSaveFile replaces `path` only on commit; a failed open or short write returns false and
    // leaves any existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

} // namespace storewriter
