/*
 * Implements COM-style message objects (Stream, Field and Fields, IBodyPart and IBodyParts,
 * IDataSource, IMessage) over a GMime message. Every handle is a shared_ptr to data. StreamData
 * keeps its bytes in a GMimeStreamMem. MessageData keeps the GMimeMessage and a map from GMime
 * parts to PartCell records, so that part handles survive a retype. Bytes come in through
 * IDataSource::OpenObject from an open Stream and go out through IMessage::GetStream. A Stream
 * must be opened before use. A stream whose bytes a parsed message or a flushed part refers to is
 * marked shared, and it copies its bytes before its next write.
 */
#include "mail/MessageObjects.h"

#include "mail/AddressComposing.h"
#include "mail/KeepAliveFilter.h"
#include "mail/MimeSupport.h"
#include "mail/OleDate.h"
#include "platform/FileNames.h"
#include "platform/KeepAlive.h"
#include "platform/WholeFiles.h"

#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace mailobjects {

namespace {

// Turns a call's exceptions into an HRESULT: a ComError gives its own code, bad_alloc gives
// E_OUTOFMEMORY, and anything else gives E_FAIL. The raw_, get_ and put_ wrappers go through here.
template <typename F>
HRESULT Direct(F&& f) noexcept
{
    try {
        f();
        return S_OK;
    } catch (const ComError& e) {
        return e.Error();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

template <typename P>
void Check(const P& p, const char* iface)
{
    // A handle with no data, such as a default-constructed one, raises E_POINTER and names the
    // interface.
    if (!p)
        throw ComError(E_POINTER, iface);
}

QByteArray Utf8(const QString& s)
{
    return s.toUtf8();
}

// A header value can never start a new header line.
QString OneLine(const QString& value)
{
    QString v = value;
    // Each CR, LF and NUL becomes a space, so "a\r\nBcc: x" stays one value, "a  Bcc: x".
    for (QChar& c : v)
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            c = u' ';
    return v;
}

bool IsHeaderName(const QByteArray& name)
{
    if (name.isEmpty())
        return false;
    for (char c : name)
        if (c <= 32 || c >= 127 || c == ':')
            return false;
    return true;
}

// True when the bytes start with a header field name and its colon.
// Every multipart needs a boundary before it is written; GMime makes up a unique one.
void EnsureBoundaries(GMimeObject* obj, int depth = 0)
{
    // Recursion stops at leaves and past mime::kMaxDepth levels of nesting.
    if (!obj || !GMIME_IS_MULTIPART(obj) || depth > mime::kMaxDepth)
        return;
    auto* mp = GMIME_MULTIPART(obj);
    const char* boundary = g_mime_multipart_get_boundary(mp);
    if (!boundary || !*boundary)
        g_mime_multipart_set_boundary(mp, nullptr);
    const int count = g_mime_multipart_get_count(mp);
    for (int i = 0; i < count; ++i)
        EnsureBoundaries(g_mime_multipart_get_part(mp, i), depth + 1);
}

// A content id is an address, not text: bytes that cannot stand in one are percent-encoded, as a
// cid: link would write them.
QByteArray ContentIdOf(const QString& value)
{
    QByteArray id = value.toUtf8();
    // Surrounding angle brackets are dropped first. For example, "<a b@x>" becomes "a%20b@x".
    if (id.startsWith('<') && id.endsWith('>'))
        id = id.mid(1, id.size() - 2);
    return id.toPercentEncoding("!#$&'*+-./=?^_`{|}~@:;,[]");
}

// Roughly what a part takes once written, encoded as base64 at worst: the output is made that
// big at once, since growing a large one would copy it over and over.
size_t WrittenSizeGuess(GMimeObject* obj, int depth = 0)
{
    constexpr size_t kHeaderGuess = 1024;
    if (!obj || depth > mime::kMaxDepth)
        return 0;
    // Every part counts 1024 bytes for its header, multiparts included.
    size_t size = kHeaderGuess;
    if (GMIME_IS_MULTIPART(obj)) {
        auto* mp = GMIME_MULTIPART(obj);
        for (int i = 0; i < g_mime_multipart_get_count(mp); ++i)
            size += WrittenSizeGuess(g_mime_multipart_get_part(mp, i), depth + 1);
    } else if (GMIME_IS_MESSAGE_PART(obj)) {
        if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(obj)))
            size += WrittenSizeGuess(g_mime_message_get_mime_part(inner), depth + 1);
    } else if (GMIME_IS_PART(obj)) {
        GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(obj));
        GMimeStream* stream = content ? g_mime_data_wrapper_get_stream(content) : nullptr;
        const gint64 length = stream ? g_mime_stream_length(stream) : 0;
        if (length > 0)
            size += size_t(length) / 57 * 78 + 78; // 57 bytes to a base64 line of 76 and its line break
    }
    return size;
}

} // namespace

struct StreamData
{
    // Set by Open and cleared by Close; every read, write, size and position call requires it.
    bool open = false;
    GObjectRef<GMimeStream> mem;    // a GMimeStreamMem holding the bytes
    bool shared = false;            // a parsed message refers to these bytes: copy before writing
    // The read and write offset. PutPosition keeps it between 0 and the length; Write can move it
    // past the old end by growing the bytes.
    qint64 position = 0;
    // Set only by GetDecodedContentStream, for Flush to put the bytes back into the part. The
    // pointer is weak, so the stream does not keep the message alive.
    std::weak_ptr<MessageData> owner;   // set for a part's decoded content stream
    std::shared_ptr<PartCell> part;

    ~StreamData() { Release(); }

    GByteArray* Bytes() const { return g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get())); }

    // Bytes no message part shares go back to the system a slice at a time: freeing a large
    // buffer at once takes long.
    void Release()
    {
        // Only when this holder has the one reference to the mem stream does the buffer go to
        // CKeepAlive::Discard; substreams and parts that still use it leave it alone.
        if (mem && G_OBJECT(mem.get())->ref_count == 1)
            if (GByteArray* bytes = Bytes())
                CKeepAlive::Discard(bytes->data, qint64(bytes->len));
    }

    void Reset(GByteArray* bytes)
    {
        Release();
        // With no array the mem stream starts empty; otherwise it wraps the given array. In both
        // cases the stream becomes unshared and its position returns to 0.
        mem = GObjectRef<GMimeStream>::Adopt(bytes ? g_mime_stream_mem_new_with_byte_array(bytes)
                                                   : g_mime_stream_mem_new());
        shared = false;
        position = 0;
    }

    void Unshare()
    {
        // Copies the current bytes into a new array and keeps the position. A parsed message or
        // flushed part that still reads the old mem stream therefore sees its bytes unchanged.
        if (!shared)
            return;
        GByteArray* old = Bytes();
        GByteArray* copy = g_byte_array_sized_new(old->len);
        g_byte_array_append(copy, old->data, old->len);
        const qint64 pos = position;
        Reset(copy);
        position = pos;
    }

    void RequireOpen() const
    {
        if (!open)
            throw ComError(E_OPERATION_NOT_ALLOWED, "Stream");
    }
};

struct PartCell
{
    bool root = false;
    // A root cell has no object of its own and resolves to whatever part the message holds now, so
    // root handles follow every g_mime_message_set_mime_part.
    GObjectRef<GMimeObject> obj;    // unused for the root, which is always the message's part
};

struct MessageData
{
    GObjectRef<GMimeMessage> msg;
    // Set by OpenObject when MultipartBound stopped parsing short of the stream's end.
    bool partsCut = false;   // read only up to the guard against nested multiparts
    // One cell per message, shared by every handle to the root.
    std::shared_ptr<PartCell> rootCell = std::make_shared<PartCell>(PartCell{true, {}});
    // The entries are weak, so a cell lives only as long as some handle holds it. CellFor reuses
    // an expired slot.
    std::map<GMimeObject*, std::weak_ptr<PartCell>> cells;

    GMimeObject* Root() const { return g_mime_message_get_mime_part(msg.get()); }

    GMimeObject* Resolve(const PartCell& c) const { return c.root ? Root() : c.obj.get(); }

    // Returns the same cell for the same part while any handle holds it, so two handles to one
    // part both see a retype or replacement.
    std::shared_ptr<PartCell> CellFor(GMimeObject* obj)
    {
        if (obj == Root())
            return rootCell;
        auto& slot = cells[obj];
        if (auto c = slot.lock())
            return c;
        auto c = std::make_shared<PartCell>(PartCell{false, GObjectRef<GMimeObject>::Borrow(obj)});
        slot = c;
        return c;
    }

    void Replace(const std::shared_ptr<PartCell>& cell, GMimeObject* old, GMimeObject* replacement)
    {
        // A root cell, or the current root part, is replaced as the message's top part. Any other
        // part is swapped in place in its parent multipart, and the reference that replace hands
        // back is dropped. A part not found in the tree stays put, but its cell still moves on to
        // the replacement.
        if (cell->root || old == Root()) {
            g_mime_message_set_mime_part(msg.get(), replacement);
        } else if (GMimeMultipart* parent = mime::ParentOf(Root(), old)) {
            const int at = g_mime_multipart_index_of(parent, old);
            if (GMimeObject* gone = g_mime_multipart_replace(parent, at, replacement))
                g_object_unref(gone);
        }
        // Re-keys the cell to the replacement so that CellFor and later lookups find the same
        // cell.
        if (!cell->root) {
            cells.erase(old);
            cell->obj = GObjectRef<GMimeObject>::Borrow(replacement);
            cells[replacement] = cell;
        }
    }

    // The root part, created as an empty text part when the message has none yet.
    GMimeObject* EnsureRoot()
    {
        if (GMimeObject* r = Root())
            return r;
        auto part = GObjectRef<GMimePart>::Adopt(g_mime_part_new_with_type("text", "plain"));
        g_mime_message_set_mime_part(msg.get(), GMIME_OBJECT(part.get()));
        return Root();
    }

    GMimeObject* Object(const std::shared_ptr<PartCell>& cell)
    {
        return cell->root ? EnsureRoot() : cell->obj.get();
    }

    // Gives a part a new content type, changing its kind (leaf, multipart, message) when needed.
    void Retype(const std::shared_ptr<PartCell>& cell, GMimeContentType* type)
    {
        GMimeObject* old = cell->root ? Root() : cell->obj.get();
        const bool wantMultipart =
            g_ascii_strcasecmp(g_mime_content_type_get_media_type(type), "multipart") == 0;
        const bool wantMessage = g_mime_content_type_is_type(type, "message", "rfc822")
                                 || g_mime_content_type_is_type(type, "message", "news");
        if (old) {
            const bool isMultipart = GMIME_IS_MULTIPART(old);
            const bool isMessage = GMIME_IS_MESSAGE_PART(old);
            // Same kind of object (leaf, multipart or message part): only the Content-Type
            // changes, and the content stays.
            if (isMultipart == wantMultipart && isMessage == wantMessage) {
                g_mime_object_set_content_type(old, type);
                return;
            }
            // A multipart with children cannot change kind, so the call fails instead of dropping
            // them. An empty multipart may change kind.
            if (isMultipart && g_mime_multipart_get_count(GMIME_MULTIPART(old)) > 0)
                throw ComError(E_FAIL, "IBodyPart");
        }
        // The new object is of the kind the type calls for. Every header except Content-Type is
        // copied over in order; the old content is not carried over.
        auto fresh = GObjectRef<GMimeObject>::Adopt(g_mime_object_new(mime::ParserOptions(), type));
        if (old) {
            GMimeHeaderList* headers = g_mime_object_get_header_list(old);
            const int count = g_mime_header_list_get_count(headers);
            for (int i = 0; i < count; ++i) {
                GMimeHeader* h = g_mime_header_list_get_header_at(headers, i);
                const char* name = g_mime_header_get_name(h);
                if (g_ascii_strcasecmp(name, "Content-Type") != 0)
                    g_mime_object_append_header(fresh.get(), name, g_mime_header_get_value(h), "utf-8");
            }
        }
        Replace(cell, old, fresh.get());
    }
};

struct FieldsData
{
    std::shared_ptr<MessageData> m;
    std::shared_ptr<PartCell> cell;
    // Field writes in call order. Update applies them, and Field::GetValue returns the latest one
    // for a name until then.
    std::vector<std::pair<QString, QVariant>> pending;
};

struct PartsData
{
    std::shared_ptr<MessageData> m;
    // A PartsData is one of two kinds: with isList false it reads the parent's children live; with
    // isList true it holds a fixed list taken when it was made.
    std::shared_ptr<PartCell> parent;               // children of this part, or
    std::vector<GObjectRef<GMimeObject>> list;      // these parts (a message's attachments)
    bool isList = false;
};

namespace {

constexpr char kMailHeaderNs[] = "urn:schemas:mailheader:";
constexpr char kHttpMailDate[] = "urn:schemas:httpmail:date";

// The header a field name stands for; empty for the message date; throws for unknown names.
QByteArray HeaderOf(const QString& fieldName, bool messageLevel)
{
    // Three outcomes. "urn:schemas:httpmail:date" is allowed only at message level and returns
    // empty. "urn:schemas:mailheader:X-Foo" returns "X-Foo" if that is a valid header name.
    // Anything else raises E_ITEM_NOT_FOUND.
    if (fieldName.compare(QLatin1String(kHttpMailDate), Qt::CaseInsensitive) == 0) {
        if (!messageLevel)
            throw ComError(E_ITEM_NOT_FOUND, "Fields");
        return QByteArray();
    }
    const QLatin1String ns(kMailHeaderNs);
    if (fieldName.startsWith(ns, Qt::CaseInsensitive)) {
        const QByteArray header = fieldName.mid(ns.size()).toLatin1();
        if (IsHeaderName(header))
            return header;
    }
    throw ComError(E_ITEM_NOT_FOUND, "Fields");
}

bool IsContentHeader(const QByteArray& header)
{
    // A name must have more than 8 bytes, so "Content-" alone is not a content header.
    return header.size() > 8 && qstrnicmp(header.constData(), "Content-", 8) == 0;
}

int AddressType(const QByteArray& header)
{
    // Names are matched without regard to case; -1 means the header is not an address header.
    static const std::pair<const char*, GMimeAddressType> kinds[] = {
        {"From", GMIME_ADDRESS_TYPE_FROM},     {"To", GMIME_ADDRESS_TYPE_TO},
        {"Cc", GMIME_ADDRESS_TYPE_CC},         {"Bcc", GMIME_ADDRESS_TYPE_BCC},
        {"Reply-To", GMIME_ADDRESS_TYPE_REPLY_TO}, {"Sender", GMIME_ADDRESS_TYPE_SENDER},
    };
    for (const auto& [name, type] : kinds)
        if (qstricmp(header.constData(), name) == 0)
            return type;
    return -1;
}

// An encoded word followed at once by a special (outside quotes) gets the blank it needs.
QByteArray SpacedEncodedWords(const QByteArray& raw)
{
    QByteArray out;
    bool quoted = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        out += c;
        // Inside quotes, a backslash copies the next byte unchanged, so an escaped quote does not
        // end the quoted run.
        if (c == '\\' && quoted && i + 1 < raw.size()) {
            out += raw[++i];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '=' && i > 0 && raw[i - 1] == '?' && i + 1 < raw.size() && raw[i + 1] == ':')
            out += ' ';
    }
    return out;
}

void SetAddresses(GMimeMessage* msg, GMimeAddressType type, const char* header, const QString& text)
{
    InternetAddressList* target = g_mime_message_get_addresses(msg, type);
    // The list is cleared first, so the old addresses go whether or not the new text composes.
    internet_address_list_clear(target);
    // Every recipient of the text becomes a mailbox or a named empty group; an emptied list would
    // leave a header line that the writer ends without a line break.
    const GObjectRef<InternetAddressList> composed = ComposeAddressList(text);
    // Text that composes to nothing, or fails to compose, removes the header line altogether.
    if (!composed || internet_address_list_length(composed.get()) == 0) {
        g_mime_object_remove_header(GMIME_OBJECT(msg), header);
        return;
    }
    internet_address_list_append(target, composed.get());
    // The library writes a group's encoded name right against its colon, which readers refuse.
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(msg));
    // Reads back the raw value as the library built it and rewrites it only if spacing changed
    // something.
    if (GMimeHeader* h = g_mime_header_list_get_header(headers, header)) {
        const QByteArray raw = g_mime_header_get_raw_value(h);
        const QByteArray spaced = SpacedEncodedWords(raw);
        if (spaced != raw)
            g_mime_header_set_raw_value(h, spaced.constData());
    }
}

// The library writes an ASCII subject as it is, so that text shaped like an encoded word ("=?...?=")
// would be decoded by every reader: such a subject goes out wholly as encoded words of its own, each
// holding whole UTF-8 characters and short enough for one header line.
void SetSubject(GMimeMessage* msg, const QByteArray& utf8)
{
    g_mime_message_set_subject(msg, utf8.constData(), "utf-8");
    // A subject without "=?" is left as the library wrote it.
    if (!utf8.contains("=?"))
        return;
    GMimeHeader* header = g_mime_header_list_get_header(g_mime_object_get_header_list(GMIME_OBJECT(msg)), "Subject");
    if (!header)
        return;
    // 39 bytes make 52 base64 characters. With " =?utf-8?b?" and "?=" around them, a word is 65
    // characters, within one header line.
    constexpr qsizetype kWordBytes = 39;
    QByteArray raw;
    for (qsizetype at = 0; at < utf8.size();) {
        qsizetype end = std::min(at + kWordBytes, utf8.size());
        // Steps back while end points at a UTF-8 continuation byte (10xxxxxx), so no character is
        // split. Stopping at at+1 makes every word hold at least one byte. For example, if a
        // 3-byte character starts at offset 38, end moves from 39 to 38 and the word holds bytes 0
        // to 37.
        while (end < utf8.size() && end > at + 1 && (quint8(utf8[end]) & 0xC0) == 0x80)
            --end;
        // Each word ends in "\n" and the next one starts with a space, so the header folds into
        // one word per line.
        raw += " =?utf-8?b?" + utf8.mid(at, end - at).toBase64() + "?=\n";
        at = end;
    }
    g_mime_header_set_raw_value(header, raw.constData());
}

GObjectRef<GMimeContentDisposition> ParseDisposition(const QString& value)
{
    // "attachment; filename=" + a bare name: the name runs to the end, blanks and all.
    static const QRegularExpression bare(QStringLiteral("^\\s*([^;\\s]+)\\s*;\\s*filename\\s*=\\s*([^\"\\s].*?)\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // For example, "attachment; filename=my file.pdf" gives the disposition "attachment" and the
    // filename "my file.pdf". A quoted filename does not match the pattern and goes to GMime's
    // parser.
    const QRegularExpressionMatch match = bare.match(value);
    if (match.hasMatch()) {
        auto disposition = GObjectRef<GMimeContentDisposition>::Adopt(g_mime_content_disposition_new());
        g_mime_content_disposition_set_disposition(disposition.get(), Utf8(match.captured(1)).constData());
        g_mime_content_disposition_set_parameter(disposition.get(), "filename",
                                                 Utf8(match.captured(2)).constData());
        return disposition;
    }
    return GObjectRef<GMimeContentDisposition>::Adopt(
        g_mime_content_disposition_parse(mime::ParserOptions(), Utf8(value).constData()));
}

GDateTime* ToGDateTime(const QVariant& value)
{
    QDateTime local;
    // A QDateTime is taken as it is. A number that is not a string is read as an OLE date.
    // Anything else is parsed by GMime as header date text.
    if (value.metaType().id() == QMetaType::QDateTime) {
        local = value.toDateTime();
    } else if (value.canConvert<double>() && value.metaType().id() != QMetaType::QString) {
        if (!OleDateToDateTime(value.toDouble(), local))
            return nullptr;
    } else {
        return g_mime_utils_header_decode_date(Utf8(value.toString()).constData());
    }
    if (!local.isValid())
        return nullptr;
    // Milliseconds are cut to whole seconds. The time is then moved into the local zone, so the
    // Date header carries the local offset.
    const qint64 ms = local.toMSecsSinceEpoch();
    auto* utc = g_date_time_new_from_unix_utc(ms / 1000);
    if (!utc)
        return nullptr;
    auto* tz = g_time_zone_new_local();
    GDateTime* inZone = g_date_time_to_timezone(utc, tz);
    g_time_zone_unref(tz);
    g_date_time_unref(utc);
    return inZone;
}

void ApplyField(FieldsData& f, const QString& name, const QVariant& value)
{
    MessageData& m = *f.m;
    // An empty header here means the message date; unknown names have already thrown.
    const QByteArray header = HeaderOf(name, f.cell->root);
    if (header.isEmpty()) {
        GDateTime* date = ToGDateTime(value);
        if (!date)
            throw ComError(E_INVALIDARG, "Field");
        g_mime_message_set_date(m.msg.get(), date);
        g_date_time_unref(date);
        return;
    }
    const QString text = OneLine(value.toString()).trimmed();
    const QByteArray utf8 = Utf8(text);
    // At the root, headers that are not Content- headers go on the message itself; Content-
    // headers, and all headers below the root, go on the part.
    if (f.cell->root && !IsContentHeader(header)) {
        GMimeMessage* msg = m.msg.get();
        const int type = AddressType(header);
        if (type >= 0)
            SetAddresses(msg, GMimeAddressType(type), header.constData(), text);
        else if (qstricmp(header.constData(), "Subject") == 0)
            SetSubject(msg, utf8);
        else if (text.isEmpty())
            g_mime_object_remove_header(GMIME_OBJECT(msg), header.constData());
        else
            g_mime_object_set_header(GMIME_OBJECT(msg), header.constData(), utf8.constData(), "utf-8");
        // For these plain message headers, empty text removes the header.
        return;
    }
    if (qstricmp(header.constData(), "Content-Type") == 0) {
        auto type = GObjectRef<GMimeContentType>::Adopt(
            g_mime_content_type_parse(mime::ParserOptions(), utf8.constData()));
        if (!type)
            throw ComError(E_INVALIDARG, "Field");
        // Retype may replace the whole object, and it raises E_FAIL for a multipart with children.
        m.Retype(f.cell, type.get());
        return;
    }
    GMimeObject* obj = m.Object(f.cell);
    // On a part that is not a leaf, Content-Transfer-Encoding falls through to the plain
    // set-or-remove at the end.
    if (qstricmp(header.constData(), "Content-Transfer-Encoding") == 0 && GMIME_IS_PART(obj)) {
        g_mime_part_set_content_encoding(GMIME_PART(obj), g_mime_content_encoding_from_string(utf8.constData()));
    } else if (qstricmp(header.constData(), "Content-ID") == 0) {
        const QByteArray id = ContentIdOf(text);
        // An empty id clears the part's Content-ID.
        g_mime_object_set_content_id(obj, id.isEmpty() ? nullptr : id.constData());
    } else if (qstricmp(header.constData(), "Content-Disposition") == 0) {
        auto disposition = ParseDisposition(text);
        if (!disposition)
            throw ComError(E_INVALIDARG, "Field");
        g_mime_object_set_content_disposition(obj, disposition.get());
    } else if (text.isEmpty()) {
        g_mime_object_remove_header(obj, header.constData());
    } else {
        g_mime_object_set_header(obj, header.constData(), utf8.constData(), "utf-8");
    }
}

QVariant ReadField(const FieldsData& f, const QString& name)
{
    const MessageData& m = *f.m;
    const QByteArray header = HeaderOf(name, f.cell->root);
    if (header.isEmpty()) {
        const double date = mime::SentOleDate(m.msg.get());
        // kNoOleDate gives an empty variant.
        return date == kNoOleDate ? QVariant() : QVariant(date);
    }
    // Splits headers the same way ApplyField does. A root cell whose message has no part gives no
    // object and therefore an empty value.
    GMimeObject* obj = (f.cell->root && !IsContentHeader(header)) ? GMIME_OBJECT(m.msg.get())
                                                                  : m.Resolve(*f.cell);
    const char* value = obj ? g_mime_object_get_header(obj, header.constData()) : nullptr;
    return value ? QVariant(QString::fromUtf8(value)) : QVariant();
}

GObjectRef<GMimeStream> DecodedContent(GMimePart* part)
{
    // Decodes the part's content into a fresh mem stream; a part with no content gives an empty
    // stream.
    auto mem = GObjectRef<GMimeStream>::Adopt(g_mime_stream_mem_new());
    if (GMimeDataWrapper* content = g_mime_part_get_content(part))
        g_mime_data_wrapper_write_to_stream(content, mem.get());
    return mem;
}

void SetPartText(GMimePart* part, const QString& text)
{
    const QByteArray utf8 = Utf8(text);
    auto mem = GObjectRef<GMimeStream>::Adopt(g_mime_stream_mem_new_with_buffer(utf8.constData(), size_t(utf8.size())));
    auto wrapper = GObjectRef<GMimeDataWrapper>::Adopt(
        g_mime_data_wrapper_new_with_stream(mem.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, wrapper.get());
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(part), "charset", "utf-8");
    // New text is always labelled UTF-8 and sent quoted-printable.
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
}

GObjectRef<GMimeObject> NewTextPart(bool html, const QString& text)
{
    auto part = GObjectRef<GMimePart>::Adopt(GMIME_PART(g_mime_text_part_new_with_subtype(html ? "html" : "plain")));
    SetPartText(part.get(), text);
    // Borrow adds a reference, and the local handle drops its own at return, so the result holds
    // exactly one.
    return GObjectRef<GMimeObject>::Borrow(GMIME_OBJECT(part.get()));
}

void RemovePart(MessageData& m, GMimeObject* part)
{
    // Removing the root puts an empty text/plain part in its place, so the message never lacks a
    // part. A part not found in the tree is only forgotten from cells.
    if (part == m.Root()) {
        auto empty = GObjectRef<GMimePart>::Adopt(g_mime_part_new_with_type("text", "plain"));
        g_mime_message_set_mime_part(m.msg.get(), GMIME_OBJECT(empty.get()));
    } else if (GMimeMultipart* parent = mime::ParentOf(m.Root(), part)) {
        g_mime_multipart_remove(parent, part);
    }
    m.cells.erase(part);
}

void PutBody(MessageData& m, bool html, const QString& text)
{
    GMimeObject* root = m.Root();
    // When a body of this kind exists, empty text removes it and any other text replaces its
    // content.
    if (GMimePart* existing = mime::FindBodyPart(root, html)) {
        if (text.isEmpty())
            RemovePart(m, GMIME_OBJECT(existing));
        else
            SetPartText(existing, text);
        return;
    }
    if (text.isEmpty())
        return;
    auto fresh = NewTextPart(html, text);
    // When the other kind of body exists, the two are joined as alternatives, with the plain text
    // always first and the HTML after it.
    if (GMimePart* other = mime::FindBodyPart(root, !html)) {
        GMimeObject* otherObj = GMIME_OBJECT(other);
        GMimeMultipart* parent = mime::ParentOf(root, otherObj);
        if (parent && g_mime_content_type_is_type(g_mime_object_get_content_type(GMIME_OBJECT(parent)),
                                                  "multipart", "alternative")) {
            if (html)
                g_mime_multipart_add(parent, fresh.get());
            else
                g_mime_multipart_insert(parent, 0, fresh.get());
            return;
        }
        // The two bodies become alternatives of each other where the other one stood.
        auto alternative = GObjectRef<GMimeMultipart>::Adopt(g_mime_multipart_new_with_subtype("alternative"));
        // Keeps the other body alive while replace drops its parent's reference to it.
        auto keep = GObjectRef<GMimeObject>::Borrow(otherObj);
        if (parent) {
            const int at = g_mime_multipart_index_of(parent, otherObj);
            if (GMimeObject* gone = g_mime_multipart_replace(parent, at, GMIME_OBJECT(alternative.get())))
                g_object_unref(gone);
        } else {
            g_mime_message_set_mime_part(m.msg.get(), GMIME_OBJECT(alternative.get()));
        }
        g_mime_multipart_add(alternative.get(), html ? keep.get() : fresh.get());
        g_mime_multipart_add(alternative.get(), html ? fresh.get() : keep.get());
        return;
    }
    // No root, or a root leaf with no content: the new body becomes the root.
    if (!root || (GMIME_IS_PART(root) && !g_mime_part_get_content(GMIME_PART(root)))) {
        g_mime_message_set_mime_part(m.msg.get(), fresh.get());
        return;
    }
    if (GMIME_IS_MULTIPART(root) && !GMIME_IS_MULTIPART_SIGNED(root) && !GMIME_IS_MULTIPART_ENCRYPTED(root)) {
        // Into the innermost first multipart, where a composed message keeps its text.
        GMimeMultipart* target = GMIME_MULTIPART(root);
        // Descends through first children while they are ordinary multiparts, at most kMaxDepth
        // levels; signed and encrypted multiparts are not entered.
        for (int depth = 0; depth < mime::kMaxDepth && g_mime_multipart_get_count(target) > 0; ++depth) {
            GMimeObject* first = g_mime_multipart_get_part(target, 0);
            if (!GMIME_IS_MULTIPART(first) || GMIME_IS_MULTIPART_SIGNED(first) || GMIME_IS_MULTIPART_ENCRYPTED(first))
                break;
            target = GMIME_MULTIPART(first);
        }
        g_mime_multipart_insert(target, 0, fresh.get());
        return;
    }
    // Any other root (a leaf with content, a signed, encrypted or message part) is wrapped in a
    // new multipart/mixed, with the text first.
    auto mixed = GObjectRef<GMimeMultipart>::Adopt(g_mime_multipart_new_with_subtype("mixed"));
    auto keep = GObjectRef<GMimeObject>::Borrow(root);
    g_mime_message_set_mime_part(m.msg.get(), GMIME_OBJECT(mixed.get()));
    g_mime_multipart_add(mixed.get(), fresh.get());
    g_mime_multipart_add(mixed.get(), keep.get());
}

} // namespace
} // namespace mailobjects

using namespace mailobjects;

// ---- Stream

Stream Stream::Create()
{
    mime::EnsureReady();
    // A new stream starts closed and holds no bytes.
    Stream s;
    s.d = std::make_shared<StreamData>();
    s.d->Reset(nullptr);
    return s;
}

void Stream::Open()
{
    Check(d, "Stream");
    // Opening an open stream fails; opening a closed one throws away any earlier bytes.
    if (d->open)
        throw ComError(E_OPERATION_NOT_ALLOWED, "Stream");
    d->Reset(nullptr);
    d->open = true;
}

HRESULT Stream::raw_Open() noexcept
{
    // A null handle gives E_POINTER here, since Check would throw it instead.
    if (!d)
        return E_POINTER;
    return Direct([&] { Open(); });
}

void Stream::Close()
{
    Check(d, "Stream");
    d->RequireOpen();
    d->open = false;
    // Closing drops the bytes.
    d->Reset(nullptr);
}

void Stream::LoadFromFile(const QString& path)
{
    Check(d, "Stream");
    d->RequireOpen();
    mime::FileStamp stamp;
    GByteArray* bytes = mime::ReadRegularFile(path, &stamp);
    if (!bytes)
        throw ComError(E_FILE_ERROR, "Stream", FileReadFailure(path, errno));
    // A file that could not be read to its end is refused, never taken for the whole of it.
    if (qint64(bytes->len) != qint64(stamp.size)) {
        g_byte_array_unref(bytes);
        throw ComError(E_FILE_ERROR, "Stream", FileReadFailure(path, 0));
    }
    d->Reset(bytes);
}

void Stream::SaveToFile(const QString& path, SaveOptionsEnum options)
{
    Check(d, "Stream");
    d->RequireOpen();
    const QByteArray native = EncodeFileName(path);
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK;
    // adSaveCreateOverWrite truncates an existing file; every other option refuses one through
    // O_EXCL. New files get mode 0600.
    flags |= options == adSaveCreateOverWrite ? O_TRUNC : O_EXCL;
    const int fd = ::open(native.constData(), flags, 0600);
    if (fd < 0)
        throw ComError(E_FILE_ERROR, "Stream", FileWriteFailure(path, errno));
    struct stat st {};
    // fstat's errno is used when fstat fails, and EINVAL when the target is not a regular file.
    if (const int error = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL; error != 0) {
        ::close(fd);
        throw ComError(E_FILE_ERROR, "Stream", FileWriteFailure(path, error));
    }
    // A file the stream could not fill is removed: nothing cut short stays under its name.
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(native.constData());
        return ComError(E_FILE_ERROR, "Stream", FileWriteFailure(path, error));
    };
    GByteArray* bytes = d->Bytes();
    size_t done = 0;
    while (done < bytes->len) {
        // Writes at most CKeepAlive::kChunkBytes at a time and ticks after each piece.
        const size_t piece = std::min<size_t>(bytes->len - done, size_t(CKeepAlive::kChunkBytes));
        const ssize_t n = ::write(fd, bytes->data + done, piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw fail(n < 0 ? errno : ENOSPC);
        done += size_t(n);
        CKeepAlive::Tick();
    }
    // A failing close also removes the file, since a write error can first show up at close.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(native.constData());
        throw ComError(E_FILE_ERROR, "Stream", FileWriteFailure(path, error));
    }
}

qint64 Stream::GetSize() const
{
    Check(d, "Stream");
    d->RequireOpen();
    return qint64(d->Bytes()->len);
}

HRESULT Stream::get_Size(qint64* size) const
{
    // Only a null size pointer returns E_POINTER; a null handle throws from Check.
    Check(d, "Stream");
    if (!size)
        return E_POINTER;
    return Direct([&] { *size = GetSize(); });
}

qint64 Stream::GetPosition() const
{
    Check(d, "Stream");
    d->RequireOpen();
    return d->position;
}

void Stream::PutPosition(qint64 position)
{
    Check(d, "Stream");
    d->RequireOpen();
    // The position may equal the length, which is the end of the bytes.
    if (position < 0 || position > qint64(d->Bytes()->len))
        throw ComError(E_INVALIDARG, "Stream");
    d->position = position;
}

QByteArray Stream::Read(qint64 count)
{
    Check(d, "Stream");
    d->RequireOpen();
    GByteArray* bytes = d->Bytes();
    const qint64 left = qint64(bytes->len) - d->position;
    // A negative count reads to the end. For example, with 10 bytes at position 4, count 100 reads
    // 6.
    const qint64 n = count < 0 ? left : std::min(count, left);
    QByteArray out(reinterpret_cast<const char*>(bytes->data) + d->position, n);
    d->position += n;
    return out;
}

void Stream::Write(const QByteArray& data)
{
    Check(d, "Stream");
    d->RequireOpen();
    // Copies shared bytes before changing them, so a parsed message or flushed part keeps what it
    // read.
    d->Unshare();
    GByteArray* bytes = d->Bytes();
    const qint64 end = d->position + data.size();
    // The position never passes the length, so writing past the end grows the bytes without a gap.
    if (end > qint64(bytes->len))
        g_byte_array_set_size(bytes, guint(end));
    std::memcpy(bytes->data + d->position, data.constData(), size_t(data.size()));
    d->position = end;
}

void Stream::Flush()
{
    Check(d, "Stream");
    d->RequireOpen();
    auto owner = d->owner.lock();
    // A stream that did not come from a part has nowhere to flush to.
    if (!owner || !d->part)
        return;
    GMimeObject* obj = owner->Resolve(*d->part);
    // Fails when the part has meanwhile been retyped into something other than a leaf.
    if (!obj || !GMIME_IS_PART(obj))
        throw ComError(E_FAIL, "Stream");
    // The part takes the bytes as they stand; later writes go to a copy.
    GByteArray* bytes = d->Bytes();
    // The substream covers the whole current length. Marking the stream shared makes the next
    // Write copy instead of changing what the part reads.
    auto content = GObjectRef<GMimeStream>::Adopt(g_mime_stream_substream(d->mem.get(), 0, bytes->len));
    d->shared = true;
    auto wrapper = GObjectRef<GMimeDataWrapper>::Adopt(
        g_mime_data_wrapper_new_with_stream(content.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(GMIME_PART(obj), wrapper.get());
}

// ---- Field and Fields

QString Field::GetName() const
{
    Check(d, "Field");
    return m_name;
}

QVariant Field::GetValue() const
{
    Check(d, "Field");
    // Until Update, the latest pending write to the name (compared without regard to case) is what
    // the field reads; otherwise it reads the header.
    for (auto it = d->pending.rbegin(); it != d->pending.rend(); ++it)
        if (it->first.compare(m_name, Qt::CaseInsensitive) == 0)
            return it->second;
    return ReadField(*d, m_name);
}

void Field::PutValue(const QVariant& value)
{
    Check(d, "Field");
    // Only buffered; Fields::Update applies it.
    d->pending.emplace_back(m_name, value);
}

HRESULT Field::put_Value(const QVariant& value)
{
    Check(d, "Field");
    return Direct([&] { PutValue(value); });
}

Field Fields::GetItem(const QString& name) const
{
    Check(d, "Fields");
    // Checks the name now, so an unknown name raises E_ITEM_NOT_FOUND here rather than on first
    // use.
    HeaderOf(name, d->cell->root);
    Field f;
    f.d = d;
    f.m_name = name;
    return f;
}

void Fields::Update()
{
    Check(d, "Fields");
    // Pending is emptied before anything is applied. If one field throws, the writes after it are
    // neither applied nor kept.
    auto pending = std::exchange(d->pending, {});
    for (const auto& [name, value] : pending)
        ApplyField(*d, name, value);
}

HRESULT Fields::raw_Update()
{
    Check(d, "Fields");
    return Direct([&] { Update(); });
}

// ---- IBodyPart and IBodyParts

IBodyParts IBodyPart::GetBodyParts() const
{
    Check(d, "IBodyPart");
    IBodyParts parts;
    parts.d = std::make_shared<PartsData>();
    parts.d->m = m;
    // The collection reads this part's children live, so it follows later changes.
    parts.d->parent = d;
    return parts;
}

Fields IBodyPart::GetFields() const
{
    Check(d, "IBodyPart");
    Fields f;
    f.d = std::make_shared<FieldsData>();
    f.d->m = m;
    f.d->cell = d;
    return f;
}

IBodyPart IBodyPart::AddBodyPart(long index)
{
    Check(d, "IBodyPart");
    GMimeObject* obj = m->Resolve(*d);
    // A leaf, or a missing root, is first retyped to multipart/mixed; it keeps its headers but not
    // its content.
    if (!obj || !GMIME_IS_MULTIPART(obj)) {
        auto mixed = GObjectRef<GMimeContentType>::Adopt(g_mime_content_type_new("multipart", "mixed"));
        m->Retype(d, mixed.get());
        obj = m->Resolve(*d);
    }
    auto* mp = GMIME_MULTIPART(obj);
    auto child = GObjectRef<GMimePart>::Adopt(g_mime_part_new_with_type("text", "plain"));
    const int count = g_mime_multipart_get_count(mp);
    // An index that is negative or above the count appends. Otherwise the child goes in at
    // index-1, so 0 and 1 both put it first; for example, index 2 with 3 children inserts at
    // position 1.
    if (index < 0 || index > count)
        g_mime_multipart_add(mp, GMIME_OBJECT(child.get()));
    else
        g_mime_multipart_insert(mp, index > 0 ? int(index) - 1 : 0, GMIME_OBJECT(child.get()));
    IBodyPart part;
    part.m = m;
    part.d = m->CellFor(GMIME_OBJECT(child.get()));
    return part;
}

Stream IBodyPart::GetDecodedContentStream()
{
    Check(d, "IBodyPart");
    // Object creates an empty text root when the message has none.
    GMimeObject* obj = m->Object(d);
    if (!GMIME_IS_PART(obj))
        throw ComError(E_FAIL, "IBodyPart");
    Stream s = Stream::Create();
    // The stream holds a decoded copy; changes reach the part only when the stream is flushed.
    s.d->mem = DecodedContent(GMIME_PART(obj));
    s.d->open = true;
    s.d->owner = m;
    s.d->part = d;
    return s;
}

QString IBodyPart::GetFileName() const
{
    Check(d, "IBodyPart");
    GMimeObject* obj = m->Resolve(*d);
    return obj ? mime::PartFileName(obj) : QString();
}

long IBodyParts::GetCount() const
{
    Check(d, "IBodyParts");
    // A list counts what it held when it was made; a parent counts its current children, and a
    // non-multipart counts 0.
    if (d->isList)
        return long(d->list.size());
    GMimeObject* obj = d->m->Resolve(*d->parent);
    return obj && GMIME_IS_MULTIPART(obj) ? g_mime_multipart_get_count(GMIME_MULTIPART(obj)) : 0;
}

HRESULT IBodyParts::get_Count(long* count) const
{
    Check(d, "IBodyParts");
    if (!count)
        return E_POINTER;
    return Direct([&] { *count = GetCount(); });
}

IBodyPart IBodyParts::GetItem(long index) const
{
    Check(d, "IBodyParts");
    // Indexes run from 1 to the count.
    if (index < 1 || index > GetCount())
        throw ComError(E_INVALID_INDEX, "IBodyParts");
    GMimeObject* obj = d->isList ? d->list[size_t(index - 1)].get()
                                 : g_mime_multipart_get_part(GMIME_MULTIPART(d->m->Resolve(*d->parent)),
                                                             int(index - 1));
    IBodyPart part;
    part.m = d->m;
    // CellFor hands back the cell other handles to this part already share.
    part.d = d->m->CellFor(obj);
    return part;
}

void IBodyParts::DeleteAll()
{
    Check(d, "IBodyParts");
    // In list mode each part is removed from wherever it stands in the tree.
    if (d->isList) {
        for (const auto& obj : d->list)
            RemovePart(*d->m, obj.get());
        d->list.clear();
        return;
    }
    GMimeObject* obj = d->m->Resolve(*d->parent);
    if (obj && GMIME_IS_MULTIPART(obj)) {
        auto* mp = GMIME_MULTIPART(obj);
        // The children's cells are forgotten before the multipart is emptied.
        for (int i = 0; i < g_mime_multipart_get_count(mp); ++i)
            d->m->cells.erase(g_mime_multipart_get_part(mp, i));
        g_mime_multipart_clear(mp);
    }
}

HRESULT IBodyParts::raw_DeleteAll()
{
    Check(d, "IBodyParts");
    return Direct([&] { DeleteAll(); });
}

// ---- IDataSource

void IDataSource::OpenObject(const Stream& source, const QString& interfaceName)
{
    Check(m, "IDataSource");
    // Only "_Stream" is accepted as the interface name.
    if (interfaceName != QLatin1String("_Stream"))
        throw ComError(E_INVALIDARG, "IDataSource");
    Check(source.d, "IDataSource");
    source.d->RequireOpen();
    GByteArray* bytes = source.d->Bytes();
    // An empty stream cannot be parsed and is refused.
    if (bytes->len == 0)
        throw ComError(E_FAIL, "IDataSource");
    // Parsing starts at the offset that mime::MessageStart gives.
    const gint64 start = gint64(mime::MessageStart(bytes->data, bytes->len));
    // A nest of more multiparts than the parser should build is read up to its guard: the header
    // whole, the parts as far as the guard.
    const gint64 end = start + gint64(mime::MultipartBound(bytes->data + start, bytes->len - size_t(start)));
    // The message reads its parts from the stream's bytes, which the stream now copies before a change.
    auto view = GObjectRef<GMimeStream>::Adopt(g_mime_stream_substream(source.d->mem.get(), start, end));
    // Marked shared before parsing, so later writes to the source stream leave the message's bytes
    // alone.
    source.d->shared = true;
    auto parsed = mime::ParseMessage(view.get());
    if (!parsed)
        throw ComError(E_FAIL, "IDataSource");
    m->msg = std::move(parsed);
    // True when the bound stopped short of the stream's end.
    m->partsCut = end < gint64(bytes->len);
    // Old cells are forgotten. Root handles follow the new message, but handles to old parts still
    // point at the old objects.
    m->cells.clear();
}

// ---- IMessage

IMessage IMessage::Create()
{
    mime::EnsureReady();
    IMessage msg;
    msg.m = std::make_shared<MessageData>();
    msg.m->msg = GObjectRef<GMimeMessage>::Adopt(g_mime_message_new(FALSE));
    return msg;
}

bool IMessage::PartsCut() const
{
    Check(m, "IMessage");
    return m->partsCut;
}

IDataSource IMessage::GetDataSource() const
{
    Check(m, "IMessage");
    IDataSource ds;
    ds.m = m;
    return ds;
}

QString IMessage::GetBCC() const
{
    Check(m, "IMessage");
    return mime::AddressHeaderText(m->msg.get(), GMIME_ADDRESS_TYPE_BCC);
}

void IMessage::PutBCC(const QString& bcc)
{
    Check(m, "IMessage");
    SetAddresses(m->msg.get(), GMIME_ADDRESS_TYPE_BCC, "Bcc", bcc);
}

QString IMessage::GetCC() const
{
    Check(m, "IMessage");
    return mime::AddressHeaderText(m->msg.get(), GMIME_ADDRESS_TYPE_CC);
}

void IMessage::PutCC(const QString& cc)
{
    Check(m, "IMessage");
    SetAddresses(m->msg.get(), GMIME_ADDRESS_TYPE_CC, "Cc", cc);
}

QString IMessage::GetFrom() const
{
    Check(m, "IMessage");
    return mime::AddressHeaderText(m->msg.get(), GMIME_ADDRESS_TYPE_FROM);
}

void IMessage::PutFrom(const QString& from)
{
    Check(m, "IMessage");
    SetAddresses(m->msg.get(), GMIME_ADDRESS_TYPE_FROM, "From", from);
}

QString IMessage::GetTo() const
{
    Check(m, "IMessage");
    return mime::AddressHeaderText(m->msg.get(), GMIME_ADDRESS_TYPE_TO);
}

void IMessage::PutTo(const QString& to)
{
    Check(m, "IMessage");
    SetAddresses(m->msg.get(), GMIME_ADDRESS_TYPE_TO, "To", to);
}

QString IMessage::GetSubject() const
{
    Check(m, "IMessage");
    return mime::SubjectText(m->msg.get());
}

void IMessage::PutSubject(const QString& subject)
{
    Check(m, "IMessage");
    // The subject is flattened to one line first, as field writes are in ApplyField.
    SetSubject(m->msg.get(), Utf8(OneLine(subject)));
}

double IMessage::GetReceivedTime() const
{
    Check(m, "IMessage");
    return mime::ReceivedOleDate(m->msg.get());
}

HRESULT IMessage::get_ReceivedTime(double* date) const
{
    Check(m, "IMessage");
    if (!date)
        return E_POINTER;
    return Direct([&] { *date = GetReceivedTime(); });
}

double IMessage::GetSentOn() const
{
    Check(m, "IMessage");
    return mime::SentOleDate(m->msg.get());
}

HRESULT IMessage::get_SentOn(double* date) const
{
    Check(m, "IMessage");
    if (!date)
        return E_POINTER;
    return Direct([&] { *date = GetSentOn(); });
}

QString IMessage::GetTextBody() const
{
    Check(m, "IMessage");
    return mime::PartText(mime::FindBodyPart(m->Root(), false));
}

QString IMessage::GetHTMLBody() const
{
    Check(m, "IMessage");
    return mime::PartText(mime::FindBodyPart(m->Root(), true));
}

void IMessage::PutTextBody(const QString& text)
{
    Check(m, "IMessage");
    PutBody(*m, false, text);
}

HRESULT IMessage::put_TextBody(const QString& text)
{
    Check(m, "IMessage");
    return Direct([&] { PutTextBody(text); });
}

void IMessage::PutHTMLBody(const QString& html)
{
    Check(m, "IMessage");
    PutBody(*m, true, html);
}

HRESULT IMessage::put_HTMLBody(const QString& html)
{
    Check(m, "IMessage");
    return Direct([&] { PutHTMLBody(html); });
}

IBodyParts IMessage::GetAttachments() const
{
    Check(m, "IMessage");
    IBodyParts parts;
    parts.d = std::make_shared<PartsData>();
    parts.d->m = m;
    parts.d->isList = true;
    // A snapshot: attachments added or removed later are not in this list.
    for (GMimeObject* obj : mime::CollectAttachments(m->msg.get()))
        parts.d->list.push_back(GObjectRef<GMimeObject>::Borrow(obj));
    return parts;
}

QStringList IMessage::GetListedAttachmentNames() const
{
    Check(m, "IMessage");
    return mime::ListedAttachmentNames(m->msg.get());
}

HRESULT IMessage::get_Attachments(IBodyParts* attachments) const
{
    Check(m, "IMessage");
    if (!attachments)
        return E_POINTER;
    return Direct([&] { *attachments = GetAttachments(); });
}

IBodyPart IMessage::GetBodyPart() const
{
    Check(m, "IMessage");
    IBodyPart part;
    part.m = m;
    part.d = m->rootCell;
    return part;
}

Fields IMessage::GetFields() const
{
    // The fields of the root part, which also reach message-level headers.
    return GetBodyPart().GetFields();
}

Stream IMessage::GetStream() const
{
    Check(m, "IMessage");
    Stream s = Stream::Create();
    // Reset leaves open as it is, so the stream stays open.
    s.d->open = true;
    // Boundaries are filled in before the size guess and the write.
    EnsureBoundaries(m->Root());
    const size_t guess = WrittenSizeGuess(m->Root());
    // With room for the message's own header and the odd longer line.
    s.d->Reset(g_byte_array_sized_new(guint(std::min<size_t>(guess + guess / 32 + 65536, G_MAXUINT))));
    // Encoding a large attachment takes long: the thread is kept alive as the bytes come out.
    const GObjectRef<GMimeStream> out = mime::KeepAliveStream(s.d->mem.get());
    // The flush is needed for the filter stream to pass every byte on to the mem stream; a failure
    // of either step raises E_FAIL.
    if (g_mime_object_write_to_stream(GMIME_OBJECT(m->msg.get()), mime::CrlfFormat(), out.get()) < 0
        || g_mime_stream_flush(out.get()) != 0)
        throw ComError(E_FAIL, "IMessage");
    // Reading starts at the first byte; GMime's writes never move this position.
    s.d->position = 0;
    return s;
}
