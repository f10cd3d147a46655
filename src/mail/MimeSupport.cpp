#include "mail/MimeSupport.h"

#include "mail/EncodedText.h"
#include "mail/OleDate.h"
#include "mail/PartRules.h"
#include "platform/FileNames.h"
#include "platform/KeepAlive.h"
#include "platform/LargePages.h"

#include <QDateTime>
#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace mime {

namespace {

GMimeParserOptions* g_parserOptions = nullptr;
GMimeFormatOptions* g_crlfFormat = nullptr;

QString TrimmedCopy(const char* s)
{
    return FromUtf8(s).trimmed();
}

// Skips white space and comments (nested, with quoted pairs) from `i`; false at an unclosed comment.
bool SkipCfws(std::string_view s, size_t& i)
{
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (c == '(') {
            int depth = 0;
            for (; i < s.size(); ++i) {
                if (s[i] == '\\')
                    ++i;
                else if (s[i] == '(')
                    ++depth;
                else if (s[i] == ')' && --depth == 0)
                    break;
            }
            if (i >= s.size())
                return false;
            ++i;
        } else {
            break;
        }
    }
    return true;
}

size_t DigitsAt(std::string_view s, size_t i)
{
    size_t n = 0;
    while (i + n < s.size() && g_ascii_isdigit(s[i + n]))
        ++n;
    return n;
}

// The obsolete time of day of RFC 2822, section 4.3, allows comments and white space around the
// colons ("09(comment):   55  :  06"); the library reads only the compact form, so the time is
// written compactly and the rest of the date left as it is.
std::string CompactTimeOfDay(std::string_view date)
{
    std::string out;
    out.reserve(date.size());
    size_t i = 0;
    while (i < date.size()) {
        const size_t hour = DigitsAt(date, i);
        if (hour == 0 || (i > 0 && g_ascii_isdigit(date[i - 1]))) {
            out.push_back(date[i++]);
            continue;
        }
        std::string time(date.substr(i, hour));
        size_t at = i + hour;
        int fields = 1;
        while (fields < 3) {
            size_t p = at;
            if (!SkipCfws(date, p) || p >= date.size() || date[p] != ':')
                break;
            ++p;
            if (!SkipCfws(date, p))
                break;
            const size_t n = DigitsAt(date, p);
            if (n == 0)
                break;
            time += ':';
            time.append(date.substr(p, n));
            at = p + n;
            ++fields;
        }
        if (fields == 1) {
            out.append(date.substr(i, hour));
            i += hour;
            continue;
        }
        out += time;
        i = at;
    }
    return out;
}

// No date is longer than this; a longer value is left to the library as it stands.
constexpr size_t kMaxCompactedDateBytes = 1024;

GDateTime* ParseDate(const char* text)
{
    if (!text || !*text)
        return nullptr;
    if (!std::strchr(text, ':') || std::strlen(text) > kMaxCompactedDateBytes)
        return g_mime_utils_header_decode_date(text);
    return g_mime_utils_header_decode_date(CompactTimeOfDay(text).c_str());
}

} // namespace

void EnsureReady()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_mime_init();
        g_parserOptions = g_mime_parser_options_new();
        static const char* fallback[] = {"UTF-8", "windows-1252", nullptr};
        g_mime_parser_options_set_fallback_charsets(g_parserOptions, fallback);
        g_mime_parser_options_set_allow_addresses_without_domain(g_parserOptions, TRUE);
        g_mime_parser_options_set_address_compliance_mode(g_parserOptions, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(g_parserOptions, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_rfc2047_compliance_mode(g_parserOptions, GMIME_RFC_COMPLIANCE_LOOSE);
        // Keeps the modules of common charsets loaded, so that GMime's own short-lived
        // converters for encoded words do not load and unload them for every header.
        static const char* const common[] = {
            "iso-8859-1", "iso-8859-2", "iso-8859-5", "iso-8859-7", "iso-8859-9", "iso-8859-15",
            "windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254",
            "windows-1255", "windows-1256", "windows-1257", "koi8-r", "koi8-u", "iso-2022-jp",
            "shift_jis", "euc-jp", "gb2312", "gbk", "gb18030", "big5", "euc-kr", "cp949", "tis-620"};
        static auto* const keepAlive = new std::vector<iconv_t>();   // never closed
        for (const char* cs : common)
            keepAlive->push_back(iconv_open("UTF-8", g_mime_charset_iconv_name(cs)));
        g_crlfFormat = g_mime_format_options_new();
        g_mime_format_options_set_newline_format(g_crlfFormat, GMIME_NEWLINE_FORMAT_DOS);
        g_mime_format_options_set_param_encoding_method(g_crlfFormat, GMIME_PARAM_ENCODING_METHOD_RFC2231);
    });
}

namespace {

FileStamp StampFrom(const struct stat& st)
{
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

} // namespace

bool StampOf(const QString& path, FileStamp& stamp)
{
    struct stat st {};
    if (::stat(EncodeFileName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp = StampFrom(st);
    return true;
}

GByteArray* ReadOpenFile(int fd, qint64 size, GByteArray* reuse)
{
    GByteArray* bytes = reuse ? g_byte_array_ref(reuse) : g_byte_array_sized_new(guint(size));
    if (!reuse)
        PreferLargePages(bytes->data, size_t(size));
    g_byte_array_set_size(bytes, guint(size));
    qint64 got = 0;
    while (got < size) {
        const qint64 piece = std::min<qint64>(size - got, CKeepAlive::kChunkBytes);
        const ssize_t n = ::read(fd, bytes->data + got, size_t(piece));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
        CKeepAlive::Tick();
    }
    g_byte_array_set_size(bytes, guint(got));
    return bytes;
}

GByteArray* ReadRegularFileStart(const QString& path, qint64 maxBytes, bool* whole, FileStamp* stamp,
                                 GByteArray* reuse)
{
    struct stat st {};
    const int fd = OpenRegularFile(path, st);
    if (fd < 0)
        return nullptr;
    if (stamp)
        *stamp = StampFrom(st);
    GByteArray* bytes = ReadOpenFile(fd, qMin<qint64>(st.st_size, maxBytes), reuse);
    ::close(fd);
    if (whole)
        *whole = st.st_size <= maxBytes;
    return bytes;
}

GByteArray* ReadRegularFile(const QString& path, FileStamp* stamp, GByteArray* reuse)
{
    struct stat st {};
    const int fd = OpenRegularFile(path, st);
    if (fd < 0)
        return nullptr;
    if (st.st_size > kMaxMessageFileBytes) {
        ::close(fd);
        errno = EFBIG;
        return nullptr;
    }
    if (stamp)
        *stamp = StampFrom(st);
    GByteArray* bytes = ReadOpenFile(fd, st.st_size, reuse);
    ::close(fd);
    return bytes;
}

namespace {

bool StartsWithField(const guint8* data, size_t len)
{
    size_t i = 0;
    while (i < len && data[i] > 32 && data[i] < 127 && data[i] != ':')
        ++i;
    if (i == 0)
        return false;
    while (i < len && (data[i] == ' ' || data[i] == '\t'))
        ++i;
    return i < len && data[i] == ':';
}

// GMime checks every line against every open boundary, so a message nested thousands of levels
// deep takes minutes to parse; no real message comes near this many multipart parts.
constexpr int kMaxMultipartTypes = 2000;

// Where the `count`th name of a multipart type ("multipart/" in any case) stands; `len` when
// there are fewer.
size_t NthMultipartName(const guint8* data, size_t len, int count)
{
    static const char kWord[] = "multipart";
    constexpr size_t n = sizeof kWord - 1;
    int found = 0;
    // A '/' after the word, in any case, counts.
    const auto counts = [&](size_t slash) {
        return (data[slash - 1] | 0x20) == 't'
               && g_ascii_strncasecmp(reinterpret_cast<const char*>(data + slash - n), kWord, n) == 0;
    };
    size_t i = n;
#ifdef __SSE2__
    // Encoded attachments hold a '/' every few dozen bytes: test sixteen bytes at a time.
    const __m128i slash = _mm_set1_epi8('/');
    for (; i + 16 <= len; i += 16) {
        unsigned mask = unsigned(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)), slash)));
        while (mask) {
            const size_t at = i + size_t(__builtin_ctz(mask));
            mask &= mask - 1;
            if (counts(at) && ++found == count)
                return at - n;
        }
    }
#endif
    for (; i < len; ++i)
        if (data[i] == '/' && counts(i) && ++found == count)
            return i - n;
    return len;
}

} // namespace

HeaderEnd FindHeaderEnd(const guint8* data, size_t len)
{
    size_t firstStray = len;   // the first line that is no field, where there is one
    bool lastInHeader = false;
    for (size_t p = 0; p < len;) {
        const auto* nl = static_cast<const guint8*>(std::memchr(data + p, '\n', len - p));
        const size_t lineEnd = nl ? size_t(nl - data) + 1 : len;
        const size_t content = (nl ? size_t(nl - data) : len) - p;
        if (content == 0 || (content == 1 && data[p] == '\r')) {
            // Lines that are no field between fields are passed over, as the parser does.
            if (firstStray == len || (lastInHeader && firstStray > 0))
                return {lineEnd, false};
            return {firstStray, true};
        }
        // A mailbox separator line may stand above the fields; the parser passes over it.
        const bool separator = p == 0 && content >= 5 && std::memcmp(data, "From ", 5) == 0;
        const bool continuation = (data[p] == ' ' || data[p] == '\t') && lastInHeader;
        lastInHeader = separator || continuation || StartsWithField(data + p, content);
        if (!lastInHeader && firstStray == len)
            firstStray = p;
        p = lineEnd;
    }
    return {firstStray, firstStray < len};
}

size_t MessageStart(const guint8* data, size_t len)
{
    // Editors that save text as UTF-8 may put a byte-order mark before the first field.
    static const guint8 kBom[] = {0xEF, 0xBB, 0xBF};
    const size_t bom = len >= sizeof kBom && std::memcmp(data, kBom, sizeof kBom) == 0 ? sizeof kBom : 0;
    data += bom;
    len -= bom;
    if (StartsWithField(data, len))
        return bom;
    const void* eol = std::memchr(data, '\n', len);
    const size_t next = eol ? size_t(static_cast<const guint8*>(eol) - data) + 1 : len;
    // Text whose second line merely looks like a field ("Note: ...") is no header with a title.
    const bool titled = StartsWithField(data + next, len - next) && !FindHeaderEnd(data + next, len - next).emptyLineMissing;
    return bom + (titled ? next : 0);
}

bool TooManyMultiparts(const guint8* data, size_t len)
{
    return NthMultipartName(data, len, kMaxMultipartTypes + 1) < len;
}

size_t MultipartBound(const guint8* data, size_t len)
{
    const size_t at = NthMultipartName(data, len, kMaxMultipartTypes + 1);
    if (at >= len)
        return len;
    const void* eol = memrchr(data, '\n', at);
    const size_t line = eol ? size_t(static_cast<const guint8*>(eol) - data) + 1 : 0;
    return std::max(line, FindHeaderEnd(data, len).body);
}

size_t DecodeQuotedPrintable(const char* in, size_t len, char* out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    const unsigned char* const end = p + len;
    auto* o = reinterpret_cast<unsigned char*>(out);
    while (p < end) {
        const unsigned char c = *p;
        if (c != '=') {
            *o++ = c;
            ++p;
            continue;
        }
        if (end - p < 2)
            break;   // an escape cut off by the end of the text is dropped
        const unsigned char c1 = p[1];
        if (c1 == '\n') {   // soft line break
            p += 2;
            continue;
        }
        if (end - p < 3)
            break;
        const unsigned char c2 = p[2];
        p += 3;
        const int high = HexDigitValue(char(c1));
        const int low = HexDigitValue(char(c2));
        if (high >= 0 && low >= 0) {
            *o++ = static_cast<unsigned char>(high << 4 | low);
        } else if (c1 != '\r' || c2 != '\n') {
            // Not an escape: the bytes stand as they are.
            *o++ = '=';
            *o++ = c1;
            *o++ = c2;
        }
    }
    return size_t(o - reinterpret_cast<unsigned char*>(out));
}

GMimeParserOptions* ParserOptions()
{
    EnsureReady();
    return g_parserOptions;
}

GMimeFormatOptions* CrlfFormat()
{
    EnsureReady();
    return g_crlfFormat;
}

namespace {

// The token characters of a media type; 8-bit bytes count too, so that a value is called invalid
// only when the library surely reads it so.
bool IsTypeTokenChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u > 32 && u != 127 && !std::strchr("()<>@,;:\\\"/[]?=", c);
}

size_t TypeTokenAt(std::string_view s, size_t i)
{
    size_t n = 0;
    while (i + n < s.size() && IsTypeTokenChar(s[i + n]))
        ++n;
    return n;
}

// Which parts' headers ParseMessage mends: the walks over a message go no deeper.
void CollectObjects(GMimeObject* object, int depth, std::vector<GMimeObject*>& out)
{
    if (!object || depth > kMaxDepth)
        return;
    out.push_back(object);
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* mp = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(mp);
        for (int i = 0; i < count; ++i)
            CollectObjects(g_mime_multipart_get_part(mp, i), depth + 1, out);
    } else if (GMIME_IS_MESSAGE_PART(object)) {
        // An attached message's own header is shown where the message is.
        if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object))) {
            out.push_back(GMIME_OBJECT(inner));
            CollectObjects(g_mime_message_get_mime_part(inner), depth + 1, out);
        }
    }
}

void RepairHeaders(GMimeHeaderList* headers)
{
    const int count = headers ? g_mime_header_list_get_count(headers) : 0;
    std::string mended;
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        const char* raw = g_mime_header_get_raw_value(header);
        if (raw && MendHeaderValue(raw, mended, g_mime_header_get_name(header)))
            g_mime_header_set_raw_value(header, mended.c_str());
    }
}

} // namespace

int CountHeaders(GMimeObject* object, const char* name)
{
    GMimeHeaderList* headers = g_mime_object_get_header_list(object);
    const int count = headers ? g_mime_header_list_get_count(headers) : 0;
    int found = 0;
    for (int i = 0; i < count; ++i)
        found += g_ascii_strcasecmp(g_mime_header_get_name(g_mime_header_list_get_header_at(headers, i)), name) == 0;
    return found;
}

bool HasMediaType(const char* value)
{
    if (!value)
        return false;
    const std::string_view s(value);
    size_t i = 0;
    // An unclosed comment: whatever the library makes of it, do not call the value invalid.
    if (!SkipCfws(s, i))
        return true;
    i += TypeTokenAt(s, i);
    if (!SkipCfws(s, i))
        return true;
    if (i >= s.size() || s[i] != '/')
        return false;
    ++i;
    if (!SkipCfws(s, i))
        return true;
    return TypeTokenAt(s, i) > 0;
}

GObjectRef<GMimeContentType> InvalidTypeAsText(const char* value)
{
    const char* semi = value ? std::strchr(value, ';') : nullptr;
    const std::string text = std::string("text/plain") + (semi ? semi : "");
    return GObjectRef<GMimeContentType>::Adopt(g_mime_content_type_parse(ParserOptions(), text.c_str()));
}

namespace {

bool IsHighByte(char c)
{
    return static_cast<unsigned char>(c) >= 0x80;
}

bool HasHighBytes(std::string_view s)
{
    return std::any_of(s.begin(), s.end(), IsHighByte);
}

// Runs `visit(valid, bytes)` over `s` in stretches: valid UTF-8 (NUL bytes included), then one bad byte.
template <typename Visit>
void Utf8Stretches(std::string_view s, Visit&& visit)
{
    const char* p = s.data();
    size_t left = s.size();
    while (left > 0) {
        const gchar* end = nullptr;
        g_utf8_validate(p, gssize(left), &end);
        size_t good = size_t(end - p);
        if (good < left && *end == '\0')
            ++good;   // the validator stops at a NUL, which is valid UTF-8
        if (good > 0) {
            visit(true, std::string_view(p, good));
        } else {
            visit(false, std::string_view(p, 1));
            good = 1;
        }
        p += good;
        left -= good;
    }
}

bool MendNearlyUtf8(std::string_view in, std::string& out)
{
    if (!HasHighBytes(in))
        return false;
    size_t whole = 0;
    size_t bad = 0;
    Utf8Stretches(in, [&](bool valid, std::string_view bytes) {
        if (!valid)
            ++bad;
        else
            whole += size_t(std::count_if(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xC0; }));
    });
    if (bad == 0 || whole <= bad)
        return false;
    std::string result;
    result.reserve(in.size() + 2 * bad);
    Utf8Stretches(in, [&](bool valid, std::string_view bytes) {
        if (valid)
            result.append(bytes);
        else
            result += "\xEF\xBF\xBD";
    });
    out = std::move(result);
    return true;
}

// Each stretch between white space that is not UTF-8 is read as Windows-1252, all of its bytes
// defined, as the library would read it but for the five bytes Windows leaves unassigned.
bool MendWindows1252(std::string_view in, std::string& out)
{
    if (!HasHighBytes(in) || g_utf8_validate(in.data(), gssize(in.size()), nullptr))
        return false;
    std::string result;
    result.reserve(in.size() + in.size() / 2);
    size_t i = 0;
    while (i < in.size()) {
        size_t end = i;
        const bool blank = in[i] == ' ' || in[i] == '\t' || in[i] == '\r' || in[i] == '\n';
        while (end < in.size() && blank == (in[end] == ' ' || in[end] == '\t' || in[end] == '\r' || in[end] == '\n'))
            ++end;
        const std::string_view stretch = in.substr(i, end - i);
        if (blank || g_utf8_validate(stretch.data(), gssize(stretch.size()), nullptr))
            result.append(stretch);
        else
            result += DecodeWindows1252(stretch.data(), qsizetype(stretch.size())).toUtf8().toStdString();
        i = end;
    }
    out = std::move(result);
    return true;
}

bool IsParameterField(std::string_view field)
{
    const auto is = [&](std::string_view name) {
        return field.size() == name.size() && g_ascii_strncasecmp(field.data(), name.data(), name.size()) == 0;
    };
    return is("Content-Type") || is("Content-Disposition");
}

} // namespace

bool MendHeaderValue(std::string_view in, std::string& out, std::string_view field)
{
    std::string escaped;
    std::string valid;
    std::string words;
    std::string parameters;
    std::string windows;
    std::string_view value = in;
    bool changed = false;
    if (EscapeRawBytesInWords(value, escaped)) {
        value = escaped;
        changed = true;
    }
    if (MendEncodedWords(value, words)) {
        value = words;
        changed = true;
    }
    if (IsParameterField(field) && MendExtendedParameters(value, parameters)) {
        value = parameters;
        changed = true;
    }
    if (MendNearlyUtf8(value, valid)) {
        value = valid;
        changed = true;
    }
    if (MendWindows1252(value, windows)) {
        value = windows;
        changed = true;
    }
    if (changed)
        out = std::string(value);
    return changed;
}

namespace {

// The stream to parse: the header, the empty line the sender left out, and the body.
GObjectRef<GMimeStream> WithEmptyLine(GMimeStream* stream, gint64 from, gint64 to, gint64 body, const char* lineBreak)
{
    auto joined = GObjectRef<GMimeStream>::Adopt(g_mime_stream_cat_new());
    GMimeStreamCat* cat = GMIME_STREAM_CAT(joined.get());
    if (body > from)
        g_mime_stream_cat_add_source(cat, GObjectRef<GMimeStream>::Adopt(g_mime_stream_substream(stream, from, body)).get());
    g_mime_stream_cat_add_source(
        cat, GObjectRef<GMimeStream>::Adopt(g_mime_stream_mem_new_with_buffer(lineBreak, std::strlen(lineBreak))).get());
    if (to > body)
        g_mime_stream_cat_add_source(cat, GObjectRef<GMimeStream>::Adopt(g_mime_stream_substream(stream, body, to)).get());
    return joined;
}

} // namespace

GObjectRef<GMimeMessage> ParseMessage(GMimeStream* stream)
{
    EnsureReady();
    // The header's end is found in the bytes themselves; every caller hands over bytes in memory.
    GObjectRef<GMimeStream> source = GObjectRef<GMimeStream>::Borrow(stream);
    if (!GMIME_IS_STREAM_MEM(stream)) {
        source = GObjectRef<GMimeStream>::Adopt(g_mime_stream_mem_new());
        g_mime_stream_write_to_stream(stream, source.get());
        g_mime_stream_reset(source.get());
    }
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(source.get()));
    const gint64 from = std::min<gint64>(source->position, gint64(bytes->len));
    const gint64 to = source->bound_end < 0 ? gint64(bytes->len) : std::min<gint64>(source->bound_end, bytes->len);
    if (to > from) {
        const guint8* data = bytes->data + from;
        const size_t len = size_t(to - from);
        const HeaderEnd end = FindHeaderEnd(data, len);
        if (end.emptyLineMissing) {
            // A file with no header that is not text is no message.
            if (end.body == 0 && std::memchr(data, '\0', len))
                return {};
            // The line break the text around it uses.
            const guint8* eol = static_cast<const guint8*>(std::memchr(data + (end.body ? end.body - 1 : 0), '\n', len - (end.body ? end.body - 1 : 0)));
            const bool crlf = eol && eol > data && eol[-1] == '\r';
            source = WithEmptyLine(source.get(), from, to, from + gint64(end.body), crlf ? "\r\n" : "\n");
        }
    }
    auto parser = GObjectRef<GMimeParser>::Adopt(g_mime_parser_new_with_stream(source.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    auto message = GObjectRef<GMimeMessage>::Adopt(g_mime_parser_construct_message(parser.get(), g_parserOptions));
    if (!message)
        return message;
    RepairHeaders(g_mime_object_get_header_list(GMIME_OBJECT(message.get())));
    std::vector<GMimeObject*> objects;
    CollectObjects(g_mime_message_get_mime_part(message.get()), 0, objects);
    for (GMimeObject* object : objects) {
        RepairHeaders(g_mime_object_get_header_list(object));
        if (!GMIME_IS_PART(object) || CountHeaders(object, "Content-Type") != 1
            || !g_mime_content_type_is_type(g_mime_object_get_content_type(object), "application", "octet-stream"))
            continue;
        const char* value = g_mime_object_get_header(object, "Content-Type");
        if (value && !HasMediaType(value))
            g_mime_object_set_content_type(object, InvalidTypeAsText(value).get());
    }
    return message;
}

namespace {

void AppendAddresses(InternetAddressList* list, QString& out, int depth);

// A line break before white space is folding: the break goes, the white space stays.
QString Unfolded(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const qsizetype next = (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ? i + 2 : i + 1;
        const bool lineBreak = c == QLatin1Char('\n') || next == i + 2;
        if (lineBreak && next < text.size() && (text[next] == QLatin1Char(' ') || text[next] == QLatin1Char('\t'))) {
            i = next - 1;
            continue;
        }
        out.append(c);
    }
    return out;
}

// A group without members: how a name without an address is written (composing writes one so).
bool IsEmptyGroup(InternetAddress* ia)
{
    if (!INTERNET_ADDRESS_IS_GROUP(ia))
        return false;
    InternetAddressList* members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(ia));
    return !members || internet_address_list_length(members) == 0;
}

void AppendAddress(InternetAddress* ia, QString& out, int depth)
{
    // A name folded over two header lines reads as one line.
    QString name = FromUtf8(internet_address_get_name(ia));
    if (name.contains(QLatin1Char('\n')))
        name = Unfolded(name);
    name = name.trimmed();
    QString shownName = name;
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    for (QChar c : name) {
        if (specials.contains(c)) {
            shownName = QLatin1Char('"') + QString(name).replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                                                .replace(QLatin1Char('"'), QLatin1String("\\\""))
                        + QLatin1Char('"');
            break;
        }
    }
    // It reads as the name alone.
    if (IsEmptyGroup(ia)) {
        out += shownName;
        return;
    }
    if (INTERNET_ADDRESS_IS_GROUP(ia)) {
        out += shownName + QLatin1String(": ");
        if (depth < kMaxDepth)
            AppendAddresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(ia)), out, depth + 1);
        out += QLatin1Char(';');
        return;
    }
    // The address as the message wrote it (not its ASCII form for international domains).
    const QString addr = FromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia)));
    if (shownName.isEmpty())
        out += addr;
    else
        out += shownName + QLatin1String(" <") + addr + QLatin1Char('>');
}

void AppendAddresses(InternetAddressList* list, QString& out, int depth)
{
    const int count = list ? internet_address_list_length(list) : 0;
    bool first = true;
    for (int i = 0; i < count; ++i) {
        InternetAddress* ia = internet_address_list_get_address(list, i);
        // An empty group without a name names nobody.
        if (IsEmptyGroup(ia) && FromUtf8(internet_address_get_name(ia)).trimmed().isEmpty())
            continue;
        if (!first)
            out += QLatin1String(", ");
        first = false;
        AppendAddress(ia, out, depth);
    }
}

} // namespace

QString AddressListText(InternetAddressList* list)
{
    QString text;
    AppendAddresses(list, text, 0);
    return text;
}

QString AddressHeaderText(GMimeMessage* message, GMimeAddressType type)
{
    const char* name = AddressHeaderName(type);
    // The message's list joins the addresses of every field of the name; a reader takes the first
    // field, so that a sender added at the end of a header is not read as a second one.
    if (name && CountHeaders(GMIME_OBJECT(message), name) > 1) {
        GMimeHeader* first = g_mime_header_list_get_header(g_mime_object_get_header_list(GMIME_OBJECT(message)), name);
        const char* raw = first ? g_mime_header_get_raw_value(first) : nullptr;
        const auto list = GObjectRef<InternetAddressList>::Adopt(raw ? internet_address_list_parse(ParserOptions(), raw) : nullptr);
        if (list && internet_address_list_length(list.get()) > 0)
            return AddressListText(list.get());
        return first ? TrimmedCopy(g_mime_header_get_value(first)) : QString();
    }
    InternetAddressList* list = g_mime_message_get_addresses(message, type);
    if (list && internet_address_list_length(list) > 0)
        return AddressListText(list);
    return name ? TrimmedCopy(g_mime_object_get_header(GMIME_OBJECT(message), name)) : QString();
}

const char* AddressHeaderName(GMimeAddressType type)
{
    static const char* const names[] = {"Sender", "From", "Reply-To", "To", "Cc", "Bcc"};
    return type >= 0 && type <= GMIME_ADDRESS_TYPE_BCC ? names[type] : nullptr;
}

QString SubjectText(GMimeMessage* message)
{
    // The message keeps the text of the Subject field it took last, and mending a field retakes it:
    // of several fields, the last one is read here whichever was mended.
    GMimeObject* object = GMIME_OBJECT(message);
    if (CountHeaders(object, "Subject") > 1) {
        GMimeHeaderList* headers = g_mime_object_get_header_list(object);
        for (int i = g_mime_header_list_get_count(headers) - 1; i >= 0; --i) {
            GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
            if (g_ascii_strcasecmp(g_mime_header_get_name(header), "Subject") != 0)
                continue;
            return RawHeaderText(header);
        }
    }
    return FromUtf8(g_mime_message_get_subject(message));
}

QString RawHeaderText(GMimeHeader* header)
{
    const char* raw = g_mime_header_get_raw_value(header);
    std::unique_ptr<char, decltype(&g_free)> unfolded(raw ? g_mime_utils_header_unfold(raw) : nullptr, g_free);
    std::unique_ptr<char, decltype(&g_free)> text(
        unfolded ? g_mime_utils_header_decode_text(ParserOptions(), unfolded.get()) : nullptr, g_free);
    return FromUtf8(text.get());
}

GMimePart* FindBodyPart(GMimeObject* root, bool html)
{
    const ObjectTree tree;
    return GMIME_PART(PartRules<ObjectTree>(tree).FindBody(root, html));
}

QString ContentText(const char* data, qsizetype len, GMimeContentType* type)
{
    const char* charset = type ? g_mime_content_type_get_parameter(type, "charset") : nullptr;
    if (type && g_mime_content_type_is_type(type, "text", "html"))
        return DecodeHtml(data, len, charset);
    return DecodeText(data, len, charset);
}

QString PartText(GMimePart* part)
{
    if (!part)
        return QString();
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return QString();
    auto mem = GObjectRef<GMimeStream>::Adopt(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, mem.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
    return ContentText(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len),
                       g_mime_object_get_content_type(GMIME_OBJECT(part)));
}

std::vector<GMimeObject*> CollectAttachments(GMimeMessage* message)
{
    const ObjectTree tree;
    return PartRules<ObjectTree>(tree).Attachments(g_mime_message_get_mime_part(message));
}

QString PartFileName(GMimeObject* part)
{
    // GMime decodes RFC 2231 and encoded words in both parameters.
    return part ? FileNameOf(g_mime_object_get_content_disposition(part), g_mime_object_get_content_type(part))
                : QString();
}

double GDateTimeToOleDate(GDateTime* date)
{
    if (!date)
        return kNoOleDate;
    // The local zone is loaded once per thread: both the C library's and GLib's own local
    // conversions read the zone file again for every date.
    thread_local GTimeZone* const zone = g_time_zone_new_local();
    GDateTime* local = g_date_time_to_timezone(date, zone);
    if (!local)
        return kNoOleDate;
    int year = 0;
    int month = 0;
    int day = 0;
    g_date_time_get_ymd(local, &year, &month, &day);
    const int ms = ((g_date_time_get_hour(local) * 60 + g_date_time_get_minute(local)) * 60
                    + g_date_time_get_second(local)) * 1000
                   + g_date_time_get_microsecond(local) / 1000;
    g_date_time_unref(local);
    return LocalPartsToOleDate(QDate(year, month, day), ms);
}

double HeaderDateToOleDate(const char* value)
{
    GDateTime* date = ParseDate(value);
    if (!date)
        return kNoOleDate;
    const double ole = GDateTimeToOleDate(date);
    g_date_time_unref(date);
    return ole;
}

bool ReceivedHeaderDate(const char* value, double& date)
{
    const char* semi = value ? std::strrchr(value, ';') : nullptr;
    if (!semi)
        return false;
    GDateTime* parsed = ParseDate(semi + 1);
    if (!parsed)
        return false;
    date = GDateTimeToOleDate(parsed);
    g_date_time_unref(parsed);
    return true;
}

double ReceivedOleDate(GMimeMessage* message)
{
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    const int count = g_mime_header_list_get_count(headers);
    double date = kNoOleDate;
    for (int i = 0; i < count; ++i) {
        GMimeHeader* h = g_mime_header_list_get_header_at(headers, i);
        if (g_ascii_strcasecmp(g_mime_header_get_name(h), "Received") == 0
            && ReceivedHeaderDate(g_mime_header_get_value(h), date))
            return date;
    }
    return kNoOleDate;
}

double SentOleDate(GMimeMessage* message)
{
    // Read from the header itself so that a date that cannot be parsed reads as no date.
    return HeaderDateToOleDate(g_mime_object_get_header(GMIME_OBJECT(message), "Date"));
}

GMimeMultipart* ParentOf(GMimeObject* root, GMimeObject* part)
{
    if (!root || !GMIME_IS_MULTIPART(root))
        return nullptr;
    std::vector<std::pair<GMimeMultipart*, int>> stack{{GMIME_MULTIPART(root), 0}};
    while (!stack.empty()) {
        auto [mp, depth] = stack.back();
        stack.pop_back();
        const int count = g_mime_multipart_get_count(mp);
        for (int i = 0; i < count; ++i) {
            GMimeObject* child = g_mime_multipart_get_part(mp, i);
            if (child == part)
                return mp;
            if (GMIME_IS_MULTIPART(child) && depth < kMaxDepth)
                stack.push_back({GMIME_MULTIPART(child), depth + 1});
        }
    }
    return nullptr;
}

} // namespace mime
