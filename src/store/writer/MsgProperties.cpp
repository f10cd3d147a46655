/*
 * Encodes a message, its recipients and its attachments as lists of item-file properties. MsgProp
 * turns a typed value into one of the storage forms, using FixedBytes for values that sit in the
 * property stream's 8-byte slot. The per-object builders gather defaults into a CPropSet, which
 * keeps one property per id in ascending id order. Values added later, first the message's own
 * props and then its named props, therefore override the defaults. Attachment data is referenced
 * rather than copied, so an SAttachment must outlive the properties built from it.
 */
#include "store/writer/MsgProperties.h"

#include "store/writer/MsgFormat.h"
#include "store/writer/RtfCompressor.h"

#include <QFileInfo>
#include <QMap>
#include <cstring>
#include <limits>

namespace storewriter {

using namespace msgformat;

namespace {

constexpr uint16_t kPtFloat = 0x0004;
constexpr uint16_t kPtCurrency = 0x0006;
constexpr uint16_t kPtAppTime = 0x0007;
constexpr uint16_t kPtError = 0x000A;
constexpr uint16_t kPtObject = 0x000D;
constexpr uint16_t kMultiFlag = 0x1000;
constexpr qint64 kFileTimeEpochMs = 11644473600000LL;
constexpr int kCodePageUtf8 = 65001;
constexpr int kStoreUnicodeOk = 0x00040000;
constexpr int kMapiMailUser = 6;
constexpr int kMapiAttach = 7;
constexpr int kAttachByValue = 1;
constexpr int kAttachEmbeddedMsg = 5;
constexpr int kMsgFlagRead = 0x01;
constexpr int kMsgFlagHasAttach = 0x10;

// Encodes one fixed-size value little-endian at its type's width: 2 bytes for Int16, 4 for Int32
// and error codes, 1 for booleans, and 8 for doubles, 64-bit values and currency. GUIDs take 16
// bytes, and any other type falls back to the variant's raw bytes.
QByteArray FixedBytes(uint16_t type, const QVariant& v)
{
    QByteArray b;
    switch (type) {
    case kPtInt16:
        PutLe(b, uint64_t(v.toInt()), 2);
        break;
    case kPtInt32:
    case kPtError:
        PutLe(b, uint64_t(uint32_t(v.toInt())), 4);
        break;
    case kPtBool:
        PutLe(b, v.toBool() ? 1 : 0, 1);
        break;
    case kPtFloat: {
        const float f = v.toFloat();
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        PutLe(b, bits, 4);
        break;
    }
    case kPtDouble:
    case kPtAppTime: {
        const double d = v.toDouble();
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        PutLe(b, bits, 8);
        break;
    }
    case kPtInt64:
    case kPtCurrency:
        PutLe(b, uint64_t(v.toLongLong()), 8);
        break;
    case kPtTime: {
        const QDateTime t = v.toDateTime();
        // Milliseconds are shifted to the FILETIME epoch and scaled to 100-ns ticks, so the Unix
        // epoch itself gives 11644473600000 × 10000 = 116444736000000000. An invalid time writes
        // 0.
        PutLe(b, t.isValid() ? uint64_t(t.toMSecsSinceEpoch() + kFileTimeEpochMs) * 10000 : 0, 8);
        break;
    }
    case kPtGuid:
        b = GuidLe(v.toUuid());
        break;
    default:
        b = v.toByteArray();
    }
    return b;
}

// Types listed here are stored in the property stream's own 8-byte value slot. Everything else,
// including every multi-valued type, needs a stream of its own.
bool IsInlineType(uint16_t type)
{
    switch (type) {
    case kPtInt16:
    case kPtInt32:
    case kPtFloat:
    case kPtDouble:
    case kPtCurrency:
    case kPtAppTime:
    case kPtError:
    case kPtBool:
    case kPtInt64:
    case kPtTime:
        return true;
    default:
        return false;
    }
}

QString DisplayName(const SRecipient& r)
{
    return r.name.isEmpty() ? r.email : r.name;
}

QString JoinRecipients(const SMessage& m, int type)
{
    QStringList names;
    for (const SRecipient& r : m.recipients)
        if (r.type == type)
            names.append(DisplayName(r));
    return names.join(QStringLiteral("; "));
}

// A rough size: text counts two bytes per character, and HTML and RTF count their length. Each
// attachment adds its data size or, for an embedded message, that message's own estimate.
qint64 EstimatedSize(const SMessage& m)
{
    qint64 size = 2 * (m.subject.size() + m.body.size() + m.transportHeaders.size()) + m.html.size() + m.rtf.size();
    for (const SAttachment& a : m.attachments)
        size += a.embedded ? EstimatedSize(*a.embedded) : a.data.size();
    return size;
}

// Caps the value at INT32_MAX so large totals do not wrap: 3 GiB (3221225472) becomes 2147483647.
// Values below the cap pass through unchanged.
SValue ClampedInt(qint64 v)
{
    return SValue::Int32(int(std::min<qint64>(v, std::numeric_limits<int32_t>::max())));
}

/// Properties by id, so that a later one replaces an earlier one of the same id.
class CPropSet
{
public:
    void Add(uint16_t id, const SValue& v) { m_props.insert(id, MsgProp(id, v)); }
    void Add(uint16_t id, const SMsgProp& p) { m_props.insert(id, p); }
    void Text(uint16_t id, const QString& s)
    {
        if (!s.isEmpty())
            Add(id, SValue::String(s));
    }
    void Time(uint16_t id, const QDateTime& t)
    {
        if (t.isValid())
            Add(id, SValue::Time(t));
    }
    QList<SMsgProp> List() const { return m_props.values(); }

private:
    QMap<uint16_t, SMsgProp> m_props;
};

} // namespace

uint32_t SMsgProp::RecordedSize() const
{
    // Objects record 0xFFFFFFFF, and multi-value properties record the size of their length
    // stream. Other forms record their stream size plus room for a terminator, so the string "Hi"
    // (4 UTF-16 bytes) records 6.
    switch (form) {
    case Object:
        return kObjectSize;
    case MultiValue:
        return uint32_t(bytes.size());
    default:
        break;
    }
    const uint64_t size = uint64_t(StreamBytes().size());
    const uint16_t type = uint16_t(tag & 0xFFFF);
    if (type == kPtString)
        return uint32_t(size + 2);
    if (type == kPtString8)
        return uint32_t(size + 1);
    return uint32_t(size);
}

SMsgProp MsgProp(uint16_t id, const SValue& value)
{
    SMsgProp p;
    // 8-bit strings are promoted to Unicode: the tag gets the Unicode type and the text is encoded
    // as UTF-16 below, so every string written is UTF-16.
    uint16_t type = value.type;
    if (type == kPtString8)
        type = kPtString;
    if (type == (kMultiFlag | kPtString8))
        type = kPtMultiString;
    p.tag = (uint32_t(id) << 16) | type;
    if (IsInlineType(type)) {
        p.form = SMsgProp::Inline;
        p.bytes = FixedBytes(type, value.value);
        return p;
    }
    if (type == kPtString) {
        p.form = SMsgProp::Stream;
        p.bytes = Utf16Le(value.value.toString());
        return p;
    }
    if (type == kPtMultiString || type == kPtMultiBinary) {
        // A length stream lists each value's size (strings with their ending NUL; binaries with 4 spare bytes).
        p.form = SMsgProp::MultiValue;
        if (type == kPtMultiString) {
            for (const QString& s : value.value.toStringList())
                p.items.append(Utf16Le(s) + QByteArray(2, '\0'));
        } else {
            p.items = value.value.value<QList<QByteArray>>();
        }
        // Example for the strings ["a", "bc"]: the items are 4 and 6 bytes with their NULs, so the
        // length stream is 04 00 00 00 06 00 00 00. A binary list gets 8 bytes per item instead.
        for (const QByteArray& item : p.items) {
            PutLe(p.bytes, uint64_t(item.size()), 4);
            if (type == kPtMultiBinary)
                PutLe(p.bytes, 0, 4);
        }
        return p;
    }
    p.form = SMsgProp::Stream;
    if (type & kMultiFlag) {
        // Fixed-size values of a multi-valued property lie one after another in a single stream.
        const uint16_t base = type & ~kMultiFlag;
        for (const QVariant& item : value.value.toList())
            p.bytes.append(FixedBytes(base, item));
        return p;
    }
    p.bytes = type == kPtGuid ? GuidLe(value.value.toUuid()) : value.value.toByteArray();
    return p;
}

QList<SMsgProp> MsgMessageProps(const SMessage& m, const CMsgNameMap& names)
{
    // Text and Time skip empty strings and invalid times, so a message without a subject or sender
    // simply lacks those properties.
    CPropSet props;
    props.Text(0x001A, m.messageClass);
    props.Text(0x0037, m.subject);
    props.Add(0x0017, SValue::Int32(m.importance));
    props.Add(0x0036, SValue::Int32(0));
    props.Add(0x0E07, SValue::Int32((m.read ? kMsgFlagRead : 0) | (m.attachments.isEmpty() ? 0 : kMsgFlagHasAttach)));
    props.Add(0x0E17, SValue::Int32(0));
    props.Text(0x0C1A, m.senderName);
    props.Text(0x0042, m.senderName);
    if (!m.senderEmail.isEmpty()) {
        props.Text(0x0C1F, m.senderEmail);
        props.Text(0x0C1E, QStringLiteral("SMTP"));
        props.Text(0x5D01, m.senderEmail);
        props.Text(0x0065, m.senderEmail);
        props.Text(0x0064, QStringLiteral("SMTP"));
        props.Text(0x5D02, m.senderEmail);
    }
    props.Time(0x0039, m.submitTime);
    // When no delivery time is set, the submit time stands in, so this property exists whenever
    // either time is valid.
    props.Time(0x0E06, m.deliveryTime.isValid() ? m.deliveryTime : m.submitTime);
    props.Time(0x3007, m.submitTime);
    props.Time(0x3008, m.submitTime);
    props.Text(0x0E04, JoinRecipients(m, 1));
    props.Text(0x0E03, JoinRecipients(m, 2));
    props.Text(0x0E02, JoinRecipients(m, 3));
    props.Text(0x007D, m.transportHeaders);
    props.Text(0x1035, m.messageId);
    props.Text(0x1000, m.body);
    if (!m.html.isEmpty()) {
        props.Add(0x1013, SValue::Binary(m.html.toUtf8()));
        props.Add(0x3FDE, SValue::Int32(kCodePageUtf8));
    }
    // RTF is either wrapped without compression when rtfStored is set or compressed, and a boolean
    // property is set to true alongside it.
    if (!m.rtf.isEmpty()) {
        props.Add(0x1009, SValue::Binary(m.rtfStored ? StoreRtfUncompressed(m.rtf) : CompressRtf(m.rtf)));
        props.Add(0x0E1F, SValue::Bool(true));
    }
    props.Add(0x0E1B, SValue::Bool(!m.attachments.isEmpty()));
    props.Add(0x340D, SValue::Int32(kStoreUnicodeOk));
    props.Add(0x0E08, ClampedInt(EstimatedSize(m)));
    for (const auto& [id, value] : m.props)
        props.Add(id, value);
    // A named property whose key was never collected gets id 0 from IdOf and is dropped here, so
    // Collect must have seen this message.
    for (const SNamedProp& n : m.named)
        if (const uint16_t id = names.IdOf(n))
            props.Add(id, n.value);
    return props.List();
}

QList<SMsgProp> MsgRecipientProps(const SRecipient& r, int index)
{
    CPropSet props;
    props.Add(0x0C15, SValue::Int32(r.type));
    props.Add(0x0FFE, SValue::Int32(kMapiMailUser));
    props.Add(0x3900, SValue::Int32(0));
    props.Add(0x3000, SValue::Int32(index));
    props.Text(0x3001, DisplayName(r));
    props.Text(0x5FF6, DisplayName(r));
    props.Text(0x3002, QStringLiteral("SMTP"));
    props.Text(0x3003, r.email);
    props.Text(0x39FE, r.email);
    props.Add(0x0FFF, SValue::Binary(OneOffEntryId(DisplayName(r), r.email)));
    return props.List();
}

QList<SMsgProp> MsgAttachmentProps(const SAttachment& a, int index)
{
    CPropSet props;
    props.Add(0x3705, SValue::Int32(a.embedded ? kAttachEmbeddedMsg : kAttachByValue));
    props.Add(0x370B, SValue::Int32(-1));
    props.Add(0x0E21, SValue::Int32(index));
    props.Add(0x0FFE, SValue::Int32(kMapiAttach));
    props.Text(0x3001, a.embedded ? a.embedded->subject : a.filename);
    props.Text(0x3704, a.filename);
    props.Text(0x3707, a.filename);
    // Only the last suffix counts: "report.tar.gz" yields ".gz". A name without a dot adds no
    // extension property.
    const QString suffix = QFileInfo(a.filename).suffix();
    if (!suffix.isEmpty())
        props.Text(0x3703, QLatin1Char('.') + suffix);
    props.Text(0x370E, a.mimeType);
    props.Text(0x3712, a.contentId);
    if (a.embedded) {
        SMsgProp object;
        // The object property carries no bytes; it only marks the entry whose storage
        // CMsgFileLayout writes from the embedded message.
        object.tag = (0x3701u << 16) | kPtObject;
        object.form = SMsgProp::Object;
        props.Add(0x3701, object);
        props.Add(0x0E20, ClampedInt(EstimatedSize(*a.embedded)));
    } else {
        SMsgProp data;
        data.tag = (0x3701u << 16) | kPtBinary;
        data.form = SMsgProp::Stream;
        // Points at the attachment's bytes instead of copying them. The pointer is valid only
        // while `a` lives, so the list must be written before the attachment is released.
        data.data = &a.data;
        props.Add(0x3701, data);
        props.Add(0x0E20, ClampedInt(a.data.size()));
    }
    return props.List();
}

} // namespace storewriter
