#include "mail/MessageScan.h"

#include "mail/GObjectRef.h"
#include "mail/MimeSupport.h"
#include "mail/OleDate.h"
#include "mail/PartRules.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The scan follows the full parser's reading of a message line for line: header blocks end at the
// first empty line, a boundary line is "--boundary" or "--boundary--" followed only by white space,
// and the line break before a boundary line belongs to it (two bytes when the boundary line ends
// in CR LF, else one). Header values, content types, dispositions, names, addresses and dates are
// read by the library's own functions, so that they come out exactly as the parsed message gives
// them. Whatever the scan cannot follow with certainty (a line that is no header field, a header
// block without its empty line, repeated content fields, a content type read one way raw and
// another decoded, a multipart without a boundary or whose boundary an enclosing one uses too,
// digests, uuencoded parts, deep nests, an address field that reads as no list) makes it give up,
// and the caller parses the message in full.

namespace mime {

namespace {

constexpr int kMaxScanDepth = 24;
constexpr int kMaxScanEntities = 2000;

struct GFreeDeleter
{
    void operator()(char* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

struct Field
{
    std::string_view name;
    std::string_view raw;   ///< after the colon, up to and with the last line break
};

bool NameIs(const Field& f, std::string_view name)
{
    return f.name.size() == name.size() && g_ascii_strncasecmp(f.name.data(), name.data(), name.size()) == 0;
}

/// A header value as the message objects give it: unfolded, encoded words and raw 8-bit text
/// decoded.
GText FieldValue(const Field& f)
{
    std::string raw(f.raw);
    MendHeaderValue(f.raw, raw, f.name);
    const GText unfolded(g_mime_utils_header_unfold(raw.c_str()));
    return GText(unfolded ? g_mime_utils_header_decode_text(ParserOptions(), unfolded.get()) : nullptr);
}

/// Reads the header block at [p, end): every line a field or its continuation, up to the empty
/// line; `body` is where the content starts. False for anything else.
bool ReadHeaderBlock(const char* p, const char* end, std::vector<Field>& fields, const char*& body)
{
    fields.clear();
    const char* const start = p;
    while (p < end) {
        const auto* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!nl)
            return false;
        const char* next = nl + 1;
        if (p == nl || (p + 1 == nl && *p == '\r')) {
            body = next;
            return std::memchr(start, '\0', size_t(p - start)) == nullptr;
        }
        if (*p == ' ' || *p == '\t') {
            if (fields.empty())
                return false;
            Field& last = fields.back();
            last.raw = std::string_view(last.raw.data(), size_t(next - last.raw.data()));
        } else {
            const char* q = p;
            while (q < nl && *q != ':' && static_cast<unsigned char>(*q) > 32 && static_cast<unsigned char>(*q) < 127)
                ++q;
            if (q == p || *q != ':')
                return false;
            fields.push_back({std::string_view(p, size_t(q - p)), std::string_view(q + 1, size_t(next - q - 1))});
        }
        p = next;
    }
    return false;
}

/// The results of reading header values, kept for the messages that follow: the messages of one
/// folder share most of their content types and many of their recipients.
template <typename Value>
class ValueCache
{
public:
    const Value* Find(const std::string& key) const
    {
        const auto it = m_values.find(key);
        return it == m_values.end() ? nullptr : &it->second;
    }

    /// Keeps `value` under `key`, unless the key is too long to be worth keeping; returns the
    /// value kept, or `value` itself.
    const Value& Put(std::string key, Value value)
    {
        if (key.size() > kMaxKeyBytes) {
            m_unkept = std::move(value);
            return m_unkept;
        }
        if (m_values.size() >= kCapacity)
            m_values.clear();
        return m_values.insert_or_assign(std::move(key), std::move(value)).first->second;
    }

private:
    static constexpr size_t kCapacity = 256;
    static constexpr size_t kMaxKeyBytes = 4096;
    std::unordered_map<std::string, Value> m_values;
    Value m_unkept;
};

bool IsTokenChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u > 32 && u < 127 && !std::strchr("()<>@,;:\\\"/[]?=", c);
}

bool IsLwsp(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// The plain "type/subtype" at the start of a Content-Type value; false when there is none. The
/// parser reads it from the raw value to choose the kind of part it builds.
bool LeadingMediaType(std::string_view raw, std::string_view& type, std::string_view& subtype)
{
    size_t i = 0;
    const auto skip = [&] {
        while (i < raw.size() && IsLwsp(raw[i]))
            ++i;
    };
    const auto token = [&](std::string_view& out) {
        const size_t start = i;
        while (i < raw.size() && IsTokenChar(raw[i]))
            ++i;
        out = raw.substr(start, i - start);
        return !out.empty();
    };
    skip();
    if (!token(type))
        return false;
    skip();
    if (i >= raw.size() || raw[i] != '/')
        return false;
    ++i;
    skip();
    return token(subtype);
}

bool SameText(std::string_view a, const char* b)
{
    return b && a.size() == std::strlen(b) && g_ascii_strncasecmp(a.data(), b, a.size()) == 0;
}

bool AllLwsp(const char* p, const char* end)
{
    for (; p < end; ++p)
        if (!IsLwsp(*p))
            return false;
    return true;
}

/// The next "--boundary" in [p, end). Encoded attachments, the bulk of most messages, hold no '-'
/// at all, so a search for the dash passes over them at memory speed.
const char* FindDelimiter(const char* p, const char* end, const std::string& delimiter)
{
    const size_t n = delimiter.size();
    while (size_t(end - p) >= n) {
        const auto* dash = static_cast<const char*>(std::memchr(p, '-', size_t(end - p) - n + 1));
        if (!dash)
            return nullptr;
        if (std::memcmp(dash, delimiter.data(), n) == 0)
            return dash;
        p = dash + 1;
    }
    return nullptr;
}

/// Where an entity's bytes end: at the start of a boundary line (whose ending decides how much
/// of the line break before it belongs to the boundary), or at the end of the message.
struct Range
{
    const char* begin = nullptr;
    const char* end = nullptr;
    bool atEnd = true;          ///< ends with the message, not at a boundary line
    bool boundaryCrLf = false;  ///< the boundary line ends in CR LF
};

} // namespace

struct ScannedEntity
{
    enum class Kind { Part, Multipart, Message };
    Kind kind = Kind::Part;
    GObjectRef<GMimeContentType> type;
    GObjectRef<GMimeContentDisposition> disposition;
    GText contentId;
    GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_DEFAULT;
    const char* content = nullptr;   ///< a part's encoded content
    size_t contentLength = 0;
    std::string_view description;    ///< the raw value of the first Content-Description
    std::vector<ScannedEntity*> children;
    const ScannedEntity* inner = nullptr;   ///< an attached message's own root part
};

namespace {

// One array per thread is kept for the next file: reading message after message into fresh
// memory costs the system more than the reading itself.
constexpr guint kMaxSpareBytes = 8 * 1024 * 1024;

struct SpareBuffer
{
    GByteArray* bytes = nullptr;
    ~SpareBuffer()
    {
        if (bytes)
            g_byte_array_unref(bytes);
    }
};

thread_local SpareBuffer t_spare;

GByteArray* TakeSpareBuffer()
{
    return std::exchange(t_spare.bytes, nullptr);
}

void ReturnBuffer(GByteArray* bytes)
{
    if (!t_spare.bytes && bytes->len <= kMaxSpareBytes)
        t_spare.bytes = bytes;
    else
        g_byte_array_unref(bytes);
}

} // namespace

struct ScannedMessage
{
    ~ScannedMessage()
    {
        if (bytes)
            ReturnBuffer(bytes);
    }

    GByteArray* bytes = nullptr;
    std::vector<Field> headers;
    std::deque<ScannedEntity> entities;
    ScannedEntity* root = nullptr;
    std::vector<std::string_view> boundaries;   ///< of the multiparts being scanned
    PartLimit limit = PartLimit::LeaveToParser;
    bool cut = false;                           ///< the parts after the limit were not walked
    QList<QByteArray> openAtEnd;                ///< delimiters of the multiparts the bytes end inside
    QString addresses[GMIME_ADDRESS_TYPE_BCC + 1];
};

namespace {

// The scanned parts as a tree for the part rules.
struct ScannedTree
{
    using Node = const ScannedEntity*;
    using Kind = ScannedEntity::Kind;
    static bool IsMultipart(Node n) { return n->kind == Kind::Multipart; }
    static bool IsSigned(Node n) { return IsMultipart(n) && g_mime_content_type_is_type(n->type.get(), "multipart", "signed"); }
    static bool IsEncrypted(Node n) { return IsMultipart(n) && g_mime_content_type_is_type(n->type.get(), "multipart", "encrypted"); }
    static bool IsPart(Node n) { return n->kind == Kind::Part; }
    static bool IsMessagePart(Node n) { return n->kind == Kind::Message; }
    static GMimeContentType* Type(Node n) { return n->type.get(); }
    static GMimeContentDisposition* Disposition(Node n) { return n->disposition.get(); }
    static const char* ContentId(Node n) { return n->contentId.get(); }
    static int Count(Node n) { return int(n->children.size()); }
    static Node Child(Node n, int i) { return n->children[size_t(i)]; }
    static QString Description(Node n)
    {
        if (n->description.empty())
            return QString();
        const GText value = FieldValue(Field{"Content-Description", n->description});
        return FromUtf8(value.get()).trimmed();
    }
    static Node InnerRoot(Node n) { return n->inner; }
};

bool IsRfc822Subtype(const char* subtype)
{
    for (const char* s : {"rfc822", "rfc2822", "global", "news"})
        if (g_ascii_strcasecmp(subtype, s) == 0)
            return true;
    return false;
}

class Scanner
{
public:
    explicit Scanner(ScannedMessage& m) : m_m(m) {}

    bool Entity(ScannedEntity& e, const std::vector<Field>& fields, Range content, int depth);

private:
    bool ReadContentFields(ScannedEntity& e, const std::vector<Field>& fields);
    bool Multipart(ScannedEntity& e, Range content, int depth);
    bool Child(ScannedEntity& parent, Range range, int depth);
    /// At the limit of parts: the scan stops walking when it may cut, else gives up.
    bool CutHere()
    {
        m_m.cut = m_m.limit == PartLimit::Cut;
        return m_m.cut;
    }

    ScannedMessage& m_m;
    /// How many of the open multiparts lie outside every attached message being scanned.
    size_t m_outsideMessages = SIZE_MAX;
};

bool Scanner::ReadContentFields(ScannedEntity& e, const std::vector<Field>& fields)
{
    const Field* type = nullptr;
    const Field* disposition = nullptr;
    const Field* encoding = nullptr;
    const Field* id = nullptr;
    for (const Field& f : fields) {
        if (f.name.size() < 8 || g_ascii_strncasecmp(f.name.data(), "Content-", 8) != 0)
            continue;
        if (NameIs(f, "Content-Description")) {
            if (e.description.empty())
                e.description = f.raw;
            continue;
        }
        const Field** slot = NameIs(f, "Content-Type")                ? &type
                             : NameIs(f, "Content-Disposition")       ? &disposition
                             : NameIs(f, "Content-Transfer-Encoding") ? &encoding
                             : NameIs(f, "Content-Id")                ? &id
                                                                      : nullptr;
        if (!slot)
            continue;
        if (*slot)
            return false;   // which of two the parser keeps is its own affair
        *slot = &f;
    }
    if (type) {
        // A type the scan leaves to the parser is kept as none.
        thread_local ValueCache<GObjectRef<GMimeContentType>> types;
        std::string key(type->raw);
        const GObjectRef<GMimeContentType>* known = types.Find(key);
        if (!known) {
            const GText value = FieldValue(*type);
            GObjectRef<GMimeContentType> parsed;
            std::string_view rawType;
            std::string_view rawSubtype;
            bool invalid = false;
            if (value && LeadingMediaType(value.get(), rawType, rawSubtype)) {
                parsed = GObjectRef<GMimeContentType>::Adopt(g_mime_content_type_parse(ParserOptions(), value.get()));
            } else if (value && !HasMediaType(value.get()) && !HasMediaType(std::string(type->raw).c_str())) {
                // Named no type either way: the parser makes a plain part of it, read as text.
                parsed = InvalidTypeAsText(value.get());
                invalid = true;
            }
            // The parser chooses the kind of part from the raw value and then takes the type
            // from the decoded one; the two must agree.
            if (parsed && !invalid
                && (!LeadingMediaType(type->raw, rawType, rawSubtype)
                    || !SameText(rawType, g_mime_content_type_get_media_type(parsed.get()))
                    || !SameText(rawSubtype, g_mime_content_type_get_media_subtype(parsed.get()))))
                parsed.reset();
            // A multipart's boundary is its own; only the types of parts come again.
            if (parsed && g_mime_content_type_is_type(parsed.get(), "multipart", "*"))
                e.type = std::move(parsed);
            else
                known = &types.Put(std::move(key), std::move(parsed));
        }
        if (known)
            e.type = *known;
        if (!e.type)
            return false;
    } else {
        thread_local const auto textPlain =
            GObjectRef<GMimeContentType>::Adopt(g_mime_content_type_new("text", "plain"));
        e.type = textPlain;
    }
    if (disposition) {
        thread_local ValueCache<GObjectRef<GMimeContentDisposition>> dispositions;
        std::string key(disposition->raw);
        const GObjectRef<GMimeContentDisposition>* known = dispositions.Find(key);
        if (!known) {
            const GText value = FieldValue(*disposition);
            GObjectRef<GMimeContentDisposition> parsed;
            if (value)
                parsed = GObjectRef<GMimeContentDisposition>::Adopt(
                    g_mime_content_disposition_parse(ParserOptions(), value.get()));
            known = &dispositions.Put(std::move(key), std::move(parsed));
        }
        e.disposition = *known;
        if (!e.disposition)
            return false;
    }
    if (encoding) {
        const GText value = FieldValue(*encoding);
        e.encoding = value ? g_mime_content_encoding_from_string(value.get()) : GMIME_CONTENT_ENCODING_DEFAULT;
    }
    if (id) {
        const GText value = FieldValue(*id);
        e.contentId = GText(value ? g_mime_utils_decode_message_id(value.get()) : nullptr);
    }
    return e.type.get() != nullptr;
}

bool Scanner::Entity(ScannedEntity& e, const std::vector<Field>& fields, Range content, int depth)
{
    if (depth > kMaxScanDepth || !ReadContentFields(e, fields))
        return false;
    GMimeContentType* type = e.type.get();
    if (g_mime_content_type_is_type(type, "multipart", "*"))
        return Multipart(e, content, depth);
    if (e.encoding == GMIME_CONTENT_ENCODING_UUENCODE)
        return false;
    const bool encoded =
        e.encoding == GMIME_CONTENT_ENCODING_BASE64 || e.encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
    if (g_mime_content_type_is_type(type, "message", "*")
        && IsRfc822Subtype(g_mime_content_type_get_media_subtype(type)) && !encoded) {
        // An attached message counts as a whole; its own structure is scanned only to be sure
        // that the parser ends it where the scan does.
        e.kind = ScannedEntity::Kind::Message;
        if (content.begin == content.end)
            return true;
        // Like the parser, pass over a mailbox separator line above the attached message's header.
        const char* headerStart = content.begin;
        if (content.end - headerStart > 5 && std::memcmp(headerStart, "From ", 5) == 0) {
            const auto* nl = static_cast<const char*>(std::memchr(headerStart, '\n', size_t(content.end - headerStart)));
            headerStart = nl ? nl + 1 : content.end;
        }
        std::vector<Field> inner;
        const char* body = nullptr;
        if (!ReadHeaderBlock(headerStart, content.end, inner, body))
            return false;
        if (m_m.entities.size() >= size_t(kMaxScanEntities))
            return CutHere();
        ScannedEntity& message = m_m.entities.emplace_back();
        e.inner = &message;
        // The parts of a named attached message are its own; those of one without a name are
        // listed as the message's attachments.
        const bool named = !FileNameOf(e.disposition.get(), e.type.get()).isEmpty();
        const size_t outside = named ? std::exchange(m_outsideMessages, std::min(m_outsideMessages, m_m.boundaries.size()))
                                     : m_outsideMessages;
        const bool ok = Entity(message, inner, Range{body, content.end, content.atEnd, content.boundaryCrLf}, depth + 1);
        m_outsideMessages = outside;
        return ok;
    }
    // The content runs up to the line break that belongs to the boundary line after it.
    size_t length = size_t(content.end - content.begin);
    if (!content.atEnd && length > 0) {
        const size_t lineBreak = content.boundaryCrLf ? 2 : 1;
        if (length < lineBreak)
            return false;
        length -= lineBreak;
    }
    e.content = content.begin;
    e.contentLength = length;
    return true;
}

bool Scanner::Multipart(ScannedEntity& e, Range content, int depth)
{
    if (g_mime_content_type_is_type(e.type.get(), "multipart", "digest"))
        return false;   // its parts have another default type
    const char* boundary = g_mime_content_type_get_parameter(e.type.get(), "boundary");
    if (!boundary || !*boundary)
        return false;
    const std::string delimiter = std::string("--") + boundary;
    for (std::string_view outer : m_m.boundaries)
        if (outer == delimiter)
            return false;
    e.kind = ScannedEntity::Kind::Multipart;
    m_m.boundaries.push_back(delimiter);

    const char* const end = content.end;
    const char* p = content.begin;
    const char* partBegin = nullptr;
    bool closed = false;
    bool ok = true;
    while (ok && p < end && !m_m.cut) {
        const char* hit = FindDelimiter(p, end, delimiter);
        if (!hit)
            break;
        const auto* nl = static_cast<const char*>(std::memchr(hit, '\n', size_t(end - hit)));
        const char* lineEnd = nl ? nl : end;
        p = nl ? nl + 1 : end;
        if (hit != content.begin && hit[-1] != '\n') {
            p = hit + 1;
            continue;
        }
        const char* rest = hit + delimiter.size();
        const char* restEnd = (lineEnd > rest && lineEnd[-1] == '\r') ? lineEnd - 1 : lineEnd;
        const bool final = restEnd - rest >= 2 && rest[0] == '-' && rest[1] == '-' && AllLwsp(rest + 2, restEnd);
        if (!final && !AllLwsp(rest, restEnd))
            continue;   // "--boundary" followed by more text is content
        if (partBegin) {
            const bool crlf = lineEnd > hit && lineEnd[-1] == '\r';
            ok = Child(e, Range{partBegin, hit, false, crlf}, depth);
        }
        if (final) {
            closed = true;
            break;
        }
        partBegin = p;
    }
    if (ok && !closed && partBegin && !m_m.cut)
        ok = Child(e, Range{partBegin, end, content.atEnd, content.boundaryCrLf}, depth);
    // The innermost multipart the bytes end inside notes the chain of open ones; those inside a
    // named attached message are left out, since its parts are not the message's attachments.
    if (!closed && content.atEnd && m_m.openAtEnd.isEmpty())
        for (size_t i = 0; i < std::min(m_outsideMessages, m_m.boundaries.size()); ++i)
            m_m.openAtEnd.append(QByteArray(m_m.boundaries[i].data(), qsizetype(m_m.boundaries[i].size())));
    m_m.boundaries.pop_back();
    return ok && (!e.children.empty() || m_m.cut);
}

bool Scanner::Child(ScannedEntity& parent, Range range, int depth)
{
    std::vector<Field> fields;
    const char* body = nullptr;
    if (!ReadHeaderBlock(range.begin, range.end, fields, body))
        return false;
    if (m_m.entities.size() >= size_t(kMaxScanEntities))
        return CutHere();
    ScannedEntity& child = m_m.entities.emplace_back();
    parent.children.push_back(&child);
    range.begin = body;
    return Entity(child, fields, range, depth + 1);
}

QByteArray Decoded(const ScannedEntity& e)
{
    const auto* in = reinterpret_cast<const unsigned char*>(e.content);
    QByteArray out;
    int state = 0;
    guint32 save = 0;
    switch (e.encoding) {
    case GMIME_CONTENT_ENCODING_BASE64: {
        out.resize(qsizetype(e.contentLength / 4 * 3 + 16));
        const size_t n = g_mime_encoding_base64_decode_step(in, e.contentLength,
                                                            reinterpret_cast<unsigned char*>(out.data()), &state, &save);
        out.resize(qsizetype(n));
        return out;
    }
    case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
        out.resize(qsizetype(e.contentLength));
        out.resize(qsizetype(DecodeQuotedPrintable(e.content, e.contentLength, out.data())));
        return out;
    default:
        return QByteArray::fromRawData(e.content, qsizetype(e.contentLength));
    }
}

} // namespace

namespace {

bool Blank(const char* s)
{
    for (; s && *s; ++s)
        if (!IsLwsp(*s))
            return false;
    return true;
}

/// The display text of the address field `name` (the first one, where there are several), as the
/// message objects give it; false when the field holds text that reads as no address list, which
/// the message objects read in their own way.
bool ReadAddressText(const std::vector<Field>& headers, const char* name, QString& text)
{
    const auto first = std::find_if(headers.begin(), headers.end(), [&](const Field& f) { return NameIs(f, name); });
    text.clear();
    if (first == headers.end())
        return true;
    std::string key(first->raw);
    thread_local ValueCache<QString> texts;
    if (const QString* known = texts.Find(key)) {
        text = *known;
        return true;
    }
    // The message objects read the addresses from the raw value, and show its decoded text when it
    // names none.
    std::string raw(first->raw);
    MendHeaderValue(first->raw, raw);
    const auto list = GObjectRef<InternetAddressList>::Adopt(internet_address_list_parse(ParserOptions(), raw.c_str()));
    if (!list && !Blank(raw.c_str()))
        return false;
    if (list && internet_address_list_length(list.get()) > 0)
        text = AddressListText(list.get());
    else if (const GText value = FieldValue(*first))
        text = QString::fromUtf8(value.get()).trimmed();
    texts.Put(std::move(key), text);
    return true;
}

} // namespace

MessageScan::MessageScan() = default;
MessageScan::~MessageScan() = default;
MessageScan::MessageScan(MessageScan&&) noexcept = default;
MessageScan& MessageScan::operator=(MessageScan&&) noexcept = default;

bool MessageScan::ScanFile(const QString& path, PartLimit limit)
{
    m_message.reset();
    m_stamp = FileStamp();
    GByteArray* spare = TakeSpareBuffer();
    GByteArray* bytes = ReadRegularFile(path, &m_stamp, spare);
    if (spare)
        g_byte_array_unref(spare);   // the reading holds its own reference
    return bytes && ScanBytes(bytes, limit);
}

bool MessageScan::ScanFileStart(const QString& path, qint64 maxBytes, PartLimit limit, bool* whole)
{
    m_message.reset();
    m_stamp = FileStamp();
    GByteArray* spare = TakeSpareBuffer();
    GByteArray* bytes = ReadRegularFileStart(path, maxBytes, whole, &m_stamp, spare);
    if (spare)
        g_byte_array_unref(spare);   // the reading holds its own reference
    return bytes && ScanBytes(bytes, limit);
}

bool MessageScan::Scan(const QByteArray& bytes, PartLimit limit)
{
    m_message.reset();
    GByteArray* copy = g_byte_array_sized_new(guint(bytes.size()));
    g_byte_array_append(copy, reinterpret_cast<const guint8*>(bytes.constData()), guint(bytes.size()));
    return ScanBytes(copy, limit);
}

bool MessageScan::ScanBytes(GByteArray* bytes, PartLimit limit)
{
    EnsureReady();   // the scan may be a thread's, or the process's, first use of the library
    auto message = std::make_unique<ScannedMessage>();
    message->bytes = bytes;
    message->limit = limit;
    const auto* data = reinterpret_cast<const char*>(bytes->data);
    const size_t size = bytes->len;
    if (size == 0)
        return false;
    // The full parser refuses a message that names "multipart/" more often than any real message
    // nests parts, since its time grows with the square of the nesting; the scan's time does not,
    // and its own bounds on depth and parts guard it, so such a message is still read here.
    const size_t start = MessageStart(bytes->data, size);
    const char* body = nullptr;
    if (!ReadHeaderBlock(data + start, data + size, message->headers, body))
        return false;
    ScannedEntity& root = message->entities.emplace_back();
    // The message's own fields stay with it; its part reads only the content fields.
    std::vector<Field> contentFields;
    for (const Field& f : message->headers)
        if (f.name.size() >= 8 && g_ascii_strncasecmp(f.name.data(), "Content-", 8) == 0)
            contentFields.push_back(f);
    Scanner scanner(*message);
    if (!scanner.Entity(root, contentFields, Range{body, data + size, true, false}, 0))
        return false;
    for (GMimeAddressType type : {GMIME_ADDRESS_TYPE_FROM, GMIME_ADDRESS_TYPE_TO, GMIME_ADDRESS_TYPE_CC, GMIME_ADDRESS_TYPE_BCC})
        if (!ReadAddressText(message->headers, AddressHeaderName(type), message->addresses[type]))
            return false;
    message->root = &root;
    m_message = std::move(message);
    return true;
}

bool MessageScan::PartsCut() const
{
    return m_message && m_message->cut;
}

MessageScan::OpenEnd MessageScan::OpenAtEnd() const
{
    if (!m_message)
        return OpenEnd();
    return OpenEnd{qint64(m_message->bytes->len), m_message->openAtEnd};
}

double MessageScan::ReceivedOleDate() const
{
    double date = kNoOleDate;
    for (const Field& f : m_message->headers) {
        if (!NameIs(f, "Received"))
            continue;
        const GText value = FieldValue(f);
        if (ReceivedHeaderDate(value.get(), date))
            return date;
    }
    return kNoOleDate;
}

double MessageScan::SentOleDate() const
{
    for (const Field& f : m_message->headers)
        if (NameIs(f, "Date"))
            return HeaderDateToOleDate(FieldValue(f).get());
    return kNoOleDate;
}

QString MessageScan::AddressText(GMimeAddressType type) const
{
    return type >= 0 && type <= GMIME_ADDRESS_TYPE_BCC ? m_message->addresses[type] : QString();
}

QString MessageScan::Subject() const
{
    const Field* last = nullptr;
    for (const Field& f : m_message->headers)
        if (NameIs(f, "Subject"))
            last = &f;
    if (!last)
        return QString();
    // Decoded once, from the unfolded raw value, as the message objects read it.
    return FromUtf8(FieldValue(*last).get());
}

QString MessageScan::BodyText(bool html) const
{
    const ScannedTree tree;
    const ScannedEntity* part = PartRules<ScannedTree>(tree).FindBody(m_message->root, html);
    if (!part)
        return QString();
    const QByteArray bytes = Decoded(*part);
    return ContentText(bytes.constData(), bytes.size(), part->type.get());
}

QStringList MessageScan::ListedAttachmentNames() const
{
    const ScannedTree tree;
    return PartRules<ScannedTree>(tree).ListedAttachmentNames(m_message->root);
}

} // namespace mime
