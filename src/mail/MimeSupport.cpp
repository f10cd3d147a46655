#include "mail/MimeSupport.h"

#include "mail/OleDate.h"

#include <QDateTime>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <mutex>
#include <string>
#include <unordered_map>

namespace mime {

namespace {

GMimeParserOptions* g_parserOptions = nullptr;
GMimeFormatOptions* g_crlfFormat = nullptr;

// Windows-1252 in 0x80-0x9F; the five undefined bytes keep their Latin-1 meaning.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString FromCp1252(const char* data, qsizetype len)
{
    QString out(len, Qt::Uninitialized);
    QChar* o = out.data();
    for (qsizetype i = 0; i < len; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        o[i] = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

bool IsUtf8Name(const char* cs)
{
    return g_ascii_strcasecmp(cs, "utf-8") == 0 || g_ascii_strcasecmp(cs, "utf8") == 0;
}

bool IsAsciiName(const char* cs)
{
    return g_ascii_strcasecmp(cs, "us-ascii") == 0 || g_ascii_strcasecmp(cs, "ascii") == 0;
}

QString Undeclared(const char* data, qsizetype len)
{
    if (g_utf8_validate(data, len, nullptr))
        return QString::fromUtf8(data, len);
    return FromCp1252(data, len);
}

// Straight into QString's own encoding, which spares a pass through UTF-8 and back.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
const char kUtf16[] = "UTF-16LE";
#else
const char kUtf16[] = "UTF-16BE";
#endif

constexpr size_t kMaxCachedConverters = 64;
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Converters stay open for the thread's life: opening one loads the charset's module, and
// closing the last user unloads it again, which costs far more than the conversion itself.
struct ConverterCache : std::unordered_map<std::string, iconv_t>
{
    ~ConverterCache() { Clear(); }
    void Clear()
    {
        for (auto& [name, cd] : *this)
            if (cd != kNoConverter)
                iconv_close(cd);
        clear();
    }
};

iconv_t ConverterFrom(const char* charset, const char* target)
{
    thread_local ConverterCache cache;
    std::string key = std::string(target) + ' ' + charset;
    for (char& c : key)
        c = g_ascii_tolower(c);
    if (auto it = cache.find(key); it != cache.end()) {
        if (it->second != kNoConverter)
            iconv(it->second, nullptr, nullptr, nullptr, nullptr);
        return it->second;
    }
    if (cache.size() >= kMaxCachedConverters)
        cache.Clear();
    const iconv_t cd = iconv_open(target, g_mime_charset_iconv_name(charset));
    cache.emplace(std::move(key), cd);
    return cd;
}

// Converts through iconv; an invalid byte becomes U+FFFD, an incomplete tail ends the text.
bool IconvToUtf8(const char* data, qsizetype len, const char* charset, QByteArray& out)
{
    iconv_t cd = ConverterFrom(charset, "UTF-8");
    if (cd == kNoConverter)
        return false;
    out.resize(len * 2 + 16);
    char* in = const_cast<char*>(data);
    size_t inLeft = size_t(len);
    qsizetype used = 0;
    while (true) {
        char* o = out.data() + used;
        size_t outLeft = size_t(out.size() - used);
        const size_t r = iconv(cd, inLeft ? &in : nullptr, &inLeft, &o, &outLeft);
        used = o - out.data();
        if (r != size_t(-1)) {
            if (inLeft == 0)
                break;
            continue;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else if (errno == EILSEQ && inLeft > 0) {
            if (out.size() - used < 3)
                out.resize(out.size() * 2);
            std::memcpy(out.data() + used, "\xEF\xBF\xBD", 3);
            used += 3;
            ++in;
            --inLeft;
        } else {
            break;
        }
    }
    out.resize(used);
    return true;
}

enum class Converted { Whole, Flawed, NoConverter };

// The common case, text that converts without a fault, goes straight into QString's own encoding,
// which spares a pass through UTF-8 and back; faulty text is left to the UTF-8 way.
Converted IconvToText(const char* data, qsizetype len, const char* charset, QString& out)
{
    iconv_t cd = ConverterFrom(charset, kUtf16);
    if (cd == kNoConverter)
        return Converted::NoConverter;
    out.resize(len + 16);
    char* in = const_cast<char*>(data);
    size_t inLeft = size_t(len);
    qsizetype used = 0;   // in UTF-16 units
    while (inLeft > 0) {
        char* o = reinterpret_cast<char*>(out.data() + used);
        size_t outLeft = size_t(out.size() - used) * sizeof(QChar);
        const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        used = qsizetype(reinterpret_cast<QChar*>(o) - out.data());
        if (r != size_t(-1))
            continue;
        if (errno != E2BIG)
            return Converted::Flawed;
        out.resize(out.size() * 2);
    }
    out.resize(used);
    return Converted::Whole;
}

QString TrimmedCopy(const char* s)
{
    return FromUtf8(s).trimmed();
}

bool IsAttachmentDisposition(GMimeObject* obj)
{
    const char* d = g_mime_object_get_disposition(obj);
    return d && g_ascii_strcasecmp(d, "attachment") == 0;
}

bool IsInlineDisposition(GMimeObject* obj)
{
    const char* d = g_mime_object_get_disposition(obj);
    return d && g_ascii_strcasecmp(d, "inline") == 0;
}

bool IsBodyCandidate(GMimeObject* obj, bool html)
{
    if (!GMIME_IS_PART(obj) || IsAttachmentDisposition(obj))
        return false;
    GMimeContentType* ct = g_mime_object_get_content_type(obj);
    if (!g_mime_content_type_is_type(ct, "text", html ? "html" : "plain"))
        return false;
    // A named text part without an inline mark is a file sent along, not the message's text.
    return IsInlineDisposition(obj) || PartFileName(obj).isEmpty();
}

int RelatedRootIndex(GMimeMultipart* mp)
{
    const int count = g_mime_multipart_get_count(mp);
    const char* start = g_mime_object_get_content_type_parameter(GMIME_OBJECT(mp), "start");
    if (start && *start) {
        QByteArray wanted(start);
        if (wanted.startsWith('<') && wanted.endsWith('>'))
            wanted = wanted.mid(1, wanted.size() - 2);
        for (int i = 0; i < count; ++i) {
            const char* id = g_mime_object_get_content_id(g_mime_multipart_get_part(mp, i));
            if (id && wanted == id)
                return i;
        }
    }
    return count > 0 ? 0 : -1;
}

GMimePart* FindBody(GMimeObject* obj, bool html, int depth)
{
    if (!obj || depth > kMaxDepth)
        return nullptr;
    if (GMIME_IS_MULTIPART(obj)) {
        auto* mp = GMIME_MULTIPART(obj);
        if (GMIME_IS_MULTIPART_ENCRYPTED(obj))
            return nullptr;
        GMimeContentType* ct = g_mime_object_get_content_type(obj);
        const int count = g_mime_multipart_get_count(mp);
        if (g_mime_content_type_is_type(ct, "multipart", "related")) {
            const int root = RelatedRootIndex(mp);
            return root < 0 ? nullptr : FindBody(g_mime_multipart_get_part(mp, root), html, depth + 1);
        }
        if (g_mime_content_type_is_type(ct, "multipart", "alternative")) {
            // Senders order alternatives from plainest to richest: prefer the last match.
            for (int i = count - 1; i >= 0; --i)
                if (GMimePart* p = FindBody(g_mime_multipart_get_part(mp, i), html, depth + 1))
                    return p;
            return nullptr;
        }
        if (GMIME_IS_MULTIPART_SIGNED(obj))
            return count > 0 ? FindBody(g_mime_multipart_get_part(mp, 0), html, depth + 1) : nullptr;
        for (int i = 0; i < count; ++i) {
            GMimeObject* child = g_mime_multipart_get_part(mp, i);
            if (IsAttachmentDisposition(child))
                continue;
            if (GMimePart* p = FindBody(child, html, depth + 1))
                return p;
        }
        return nullptr;
    }
    return IsBodyCandidate(obj, html) ? GMIME_PART(obj) : nullptr;
}

void Collect(GMimeObject* obj, GMimePart* text, GMimePart* html, bool relatedResource, int depth,
             std::vector<GMimeObject*>& out)
{
    if (!obj || depth > kMaxDepth)
        return;
    if (GMIME_IS_MULTIPART(obj)) {
        auto* mp = GMIME_MULTIPART(obj);
        const int count = g_mime_multipart_get_count(mp);
        const bool related =
            g_mime_content_type_is_type(g_mime_object_get_content_type(obj), "multipart", "related");
        const int root = related ? RelatedRootIndex(mp) : -1;
        for (int i = 0; i < count; ++i)
            Collect(g_mime_multipart_get_part(mp, i), text, html, related && i != root, depth + 1, out);
        return;
    }
    if (GMIME_IS_MESSAGE_PART(obj)) {
        out.push_back(obj);
        return;
    }
    if (!GMIME_IS_PART(obj) || obj == GMIME_OBJECT(text) || obj == GMIME_OBJECT(html))
        return;
    const bool attachment = IsAttachmentDisposition(obj);
    // Pictures and the like that the HTML body shows from its related set are part of the body.
    if (relatedResource && !attachment)
        return;
    GMimeContentType* ct = g_mime_object_get_content_type(obj);
    const bool isText = g_mime_content_type_is_type(ct, "text", "*");
    if (attachment || !isText || !PartFileName(obj).isEmpty())
        out.push_back(obj);
}

QByteArray SniffHtmlCharset(const QByteArray& bytes)
{
    const QByteArray head = bytes.left(4096).toLower();
    qsizetype at = head.indexOf("charset=");
    if (at < 0)
        return {};
    at += 8;
    while (at < head.size() && (head[at] == '"' || head[at] == '\'' || head[at] == ' '))
        ++at;
    qsizetype end = at;
    while (end < head.size() && (g_ascii_isalnum(head[end]) || head[end] == '-' || head[end] == '_'
                                 || head[end] == ':' || head[end] == '.'))
        ++end;
    return head.mid(at, end - at);
}

GDateTime* ParseDate(const char* text)
{
    return text && *text ? g_mime_utils_header_decode_date(text) : nullptr;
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

GObjectRef<GMimeMessage> ParseMessage(GMimeStream* stream)
{
    EnsureReady();
    auto parser = GObjectRef<GMimeParser>::Adopt(g_mime_parser_new_with_stream(stream));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    return GObjectRef<GMimeMessage>::Adopt(g_mime_parser_construct_message(parser.get(), g_parserOptions));
}

QString DecodeText(const char* data, qsizetype len, const char* charset)
{
    if (len <= 0)
        return QString();
    EnsureReady();   // charset names are resolved through the library's tables
    if (!charset || !*charset || IsAsciiName(charset))
        return Undeclared(data, len);
    if (IsUtf8Name(charset))
        return QString::fromUtf8(data, len);
    if (g_ascii_strcasecmp(charset, "iso-8859-1") == 0 || g_ascii_strcasecmp(charset, "latin1") == 0)
        return QString::fromLatin1(data, len);
    if (g_ascii_strcasecmp(charset, "windows-1252") == 0 || g_ascii_strcasecmp(charset, "cp1252") == 0)
        return FromCp1252(data, len);
    QString text;
    switch (IconvToText(data, len, charset, text)) {
    case Converted::Whole:
        return text;
    case Converted::NoConverter:
        return Undeclared(data, len);
    case Converted::Flawed:
        break;
    }
    QByteArray utf8;
    if (!IconvToUtf8(data, len, charset, utf8))
        return Undeclared(data, len);
    return QString::fromUtf8(utf8);
}

namespace {

void AppendAddresses(InternetAddressList* list, QString& out, int depth);

void AppendAddress(InternetAddress* ia, QString& out, int depth)
{
    const QString name = FromUtf8(internet_address_get_name(ia)).trimmed();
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
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += QLatin1String(", ");
        AppendAddress(internet_address_list_get_address(list, i), out, depth);
    }
}

} // namespace

QString AddressHeaderText(GMimeMessage* message, GMimeAddressType type)
{
    InternetAddressList* list = g_mime_message_get_addresses(message, type);
    if (list && internet_address_list_length(list) > 0) {
        QString text;
        AppendAddresses(list, text, 0);
        return text;
    }
    static const char* const names[] = {"Sender", "From", "Reply-To", "To", "Cc", "Bcc"};
    if (type < 0 || type > GMIME_ADDRESS_TYPE_BCC)
        return QString();
    return TrimmedCopy(g_mime_object_get_header(GMIME_OBJECT(message), names[type]));
}

QString SubjectText(GMimeMessage* message)
{
    return FromUtf8(g_mime_message_get_subject(message));
}

GMimePart* FindBodyPart(GMimeObject* root, bool html)
{
    return FindBody(root, html, 0);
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
    const char* data = reinterpret_cast<const char*>(bytes->data);
    const qsizetype len = qsizetype(bytes->len);
    const char* charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
    if ((!charset || !*charset)
        && g_mime_content_type_is_type(g_mime_object_get_content_type(GMIME_OBJECT(part)), "text", "html")
        && !g_utf8_validate(data, len, nullptr)) {
        const QByteArray sniffed = SniffHtmlCharset(QByteArray::fromRawData(data, len));
        if (!sniffed.isEmpty())
            return DecodeText(data, len, sniffed.constData());
    }
    return DecodeText(data, len, charset);
}

std::vector<GMimeObject*> CollectAttachments(GMimeMessage* message)
{
    std::vector<GMimeObject*> out;
    GMimeObject* root = g_mime_message_get_mime_part(message);
    if (!root)
        return out;
    Collect(root, FindBodyPart(root, false), FindBodyPart(root, true), false, 0, out);
    return out;
}

QString PartFileName(GMimeObject* part)
{
    if (!part)
        return QString();
    // GMime decodes RFC 2231 and encoded words in both parameters.
    const char* name = g_mime_object_get_content_disposition_parameter(part, "filename");
    if (!name || !*name)
        name = g_mime_object_get_content_type_parameter(part, "name");
    return TrimmedCopy(name);
}

double GDateTimeToOleDate(GDateTime* date)
{
    if (!date)
        return kNoOleDate;
    const qint64 secs = g_date_time_to_unix(date);
    const int ms = g_date_time_get_microsecond(date) / 1000;
    return DateTimeToOleDate(QDateTime::fromMSecsSinceEpoch(secs * 1000 + ms));
}

double ReceivedOleDate(GMimeMessage* message)
{
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    const int count = g_mime_header_list_get_count(headers);
    for (int i = 0; i < count; ++i) {
        GMimeHeader* h = g_mime_header_list_get_header_at(headers, i);
        if (g_ascii_strcasecmp(g_mime_header_get_name(h), "Received") != 0)
            continue;
        const char* value = g_mime_header_get_value(h);
        const char* semi = value ? std::strrchr(value, ';') : nullptr;
        if (!semi)
            continue;
        if (GDateTime* date = ParseDate(semi + 1)) {
            const double ole = GDateTimeToOleDate(date);
            g_date_time_unref(date);
            return ole;
        }
    }
    return kNoOleDate;
}

double SentOleDate(GMimeMessage* message)
{
    // Read from the header itself so that a date that cannot be parsed reads as no date.
    GDateTime* date = ParseDate(g_mime_object_get_header(GMIME_OBJECT(message), "Date"));
    if (!date)
        return kNoOleDate;
    const double ole = GDateTimeToOleDate(date);
    g_date_time_unref(date);
    return ole;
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
