#include "mail/MessageRenderer.h"

#include "mail/MimeSupport.h"
#include "mail/RenderHtmlSanitizer.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <gmime/gmime.h>

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <vector>

namespace {

// GMime's parser recurses once per nested multipart or attached message: deeper input is cut.
constexpr int kMaxNestedContainers = 128;
constexpr int kMaxDepth = kMaxNestedContainers + 4;
constexpr int kMaxPartsIndexed = 2000;
// Lines that may be boundaries ("--" first): past this many the rest of the message is not parsed.
constexpr int kMaxRenderedParts = 4000;
// Inlined parts may be referenced many times; the page stops growing past this.
constexpr qint64 kMaxInlinedBytes = 32LL * 1024 * 1024;

const char kPageHead[] =
    "<meta charset=\"utf-8\">"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
    "style-src 'unsafe-inline' data:; font-src data:; media-src data:; form-action 'none'; "
    "base-uri 'none'\">"
    "<meta name=\"referrer\" content=\"no-referrer\">";

// The library is set up once for the process, whichever thread reads a message first.
void EnsureGMime()
{
    mime::EnsureReady();
}

bool StartsWithNoCase(const char* data, qsizetype size, const char* prefix)
{
    const qsizetype n = qsizetype(qstrlen(prefix));
    return size >= n && qstrnicmp(data, prefix, n) == 0;
}

// How much of the message to keep: all of it, or up to the container header that would nest deeper
// than the parser should go, or up to the boundary line that would start more parts than a page
// shows (the parser would build every one of them). Only lines that start with "-" or "c" can count,
// so line starts are found sixteen bytes at a time and only those lines are looked at.
qsizetype NestingBound(const QByteArray& message)
{
    const char* data = message.constData();
    const qsizetype size = message.size();
    int containers = 0;
    int delimiters = 0;
    // True when the message is to be cut before the line starting at `line`.
    const auto cutBefore = [&](qsizetype line) {
        const char first = data[line];
        if (first == '-')
            return line + 1 < size && data[line + 1] == '-' && ++delimiters > kMaxRenderedParts;
        if ((first | 0x20) != 'c' || !StartsWithNoCase(data + line, size - line, "content-type:"))
            return false;
        // The value with its folded continuation lines.
        const auto lineEnd = [&](qsizetype from) {
            const void* nl = std::memchr(data + from, '\n', size_t(size - from));
            return nl ? qsizetype(static_cast<const char*>(nl) - data) : size;
        };
        qsizetype valueEnd = lineEnd(line);
        while (valueEnd + 1 < size && (data[valueEnd + 1] == ' ' || data[valueEnd + 1] == '\t'))
            valueEnd = lineEnd(valueEnd + 1);
        const QByteArray value = message.mid(line + 13, qMin<qsizetype>(valueEnd - line - 13, 4096)).toLower();
        return (value.contains("multipart") || value.contains("message/")) && ++containers > kMaxNestedContainers;
    };
    if (size > 0 && cutBefore(0))
        return 0;
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i newline = _mm_set1_epi8('\n');
    for (; i + 16 <= size; i += 16) {
        unsigned mask = unsigned(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)), newline)));
        while (mask) {
            const qsizetype line = i + __builtin_ctz(mask) + 1;
            mask &= mask - 1;
            if (line < size && cutBefore(line))
                return line;
        }
    }
#endif
    for (; i < size; ++i)
        if (data[i] == '\n' && i + 1 < size && cutBefore(i + 1))
            return i + 1;
    return size;
}

/// The part's decoded content up to `limit` bytes; `cut` tells whether there was more.
QByteArray BodyBytes(GMimePart* part, qint64 limit, bool& cut)
{
    cut = false;
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    GMimeStream* raw = content ? g_mime_data_wrapper_get_stream(content) : nullptr;
    if (!raw)
        return QByteArray();
    g_mime_stream_reset(raw);
    const auto decoded = GObjectRef<GMimeStream>::Adopt(g_mime_stream_filter_new(raw));
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(content);
    if (encoding == GMIME_CONTENT_ENCODING_BASE64 || encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE
        || encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
        const auto filter = GObjectRef<GMimeFilter>::Adopt(g_mime_filter_basic_new(encoding, FALSE));
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(decoded.get()), filter.get());
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = g_mime_stream_read(decoded.get(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        const qint64 room = limit - bytes.size();
        bytes.append(buffer, qsizetype(qMin<qint64>(n, room)));
        if (n > room) {
            cut = true;
            break;
        }
    }
    return bytes;
}

/// What the page says after a body it shows only in part.
QString CutBodyNote(qint64 shown)
{
    return QStringLiteral("[The rest of this message is not shown here: the preview shows its first %1 MB.]")
        .arg(shown / (1024 * 1024));
}

QByteArray PartBytes(GMimePart* part)
{
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return QByteArray();
    const auto mem = GObjectRef<GMimeStream>::Adopt(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, mem.get());
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
    if (!array || !array->data)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(array->data), qsizetype(array->len));
}

QByteArray MimeTypeOf(GMimeObject* object)
{
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (!type)
        return QByteArrayLiteral("text/plain");
    const char* media = g_mime_content_type_get_media_type(type);
    const char* sub = g_mime_content_type_get_media_subtype(type);
    QByteArray mime = QByteArray(media ? media : "application") + '/' + QByteArray(sub ? sub : "octet-stream");
    mime = mime.toLower();
    for (const char c : mime)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '+' || c == '-'))
            return QByteArrayLiteral("application/octet-stream");
    return mime;
}

bool IsAttachment(GMimeObject* object)
{
    GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
    return disposition && g_mime_content_disposition_is_attachment(disposition);
}

bool IsHtml(GMimeObject* object)
{
    return MimeTypeOf(object) == "text/html";
}

QByteArray CharsetOf(GMimeObject* object)
{
    const char* charset = g_mime_object_get_content_type_parameter(object, "charset");
    return charset ? QByteArray(charset) : QByteArray();
}

QByteArray SniffMetaCharset(const QByteArray& html)
{
    static const QRegularExpression meta(
        QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?\\s*([-A-Za-z0-9_.:]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = meta.match(QString::fromLatin1(html.left(8192)));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

// The body the page shows: the part the summary reads as the HTML body, else the one it reads as
// the text body (one set of rules for both); a delivery report's status when it has neither.
GMimeObject* FindBody(GMimeObject* root)
{
    if (GMimePart* html = mime::FindBodyPart(root, true))
        return GMIME_OBJECT(html);
    if (GMimePart* text = mime::FindBodyPart(root, false))
        return GMIME_OBJECT(text);
    std::vector<GMimeObject*> pending{root};
    for (int visited = 0; !pending.empty() && visited < kMaxPartsIndexed; ++visited) {
        GMimeObject* object = pending.back();
        pending.pop_back();
        if (!object || GMIME_IS_MULTIPART_ENCRYPTED(object))
            continue;
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            for (int i = g_mime_multipart_get_count(multipart) - 1; i >= 0; --i)
                pending.push_back(g_mime_multipart_get_part(multipart, i));
        } else if (GMIME_IS_PART(object) && !IsAttachment(object) && MimeTypeOf(object) == "message/delivery-status") {
            return object;
        }
    }
    return nullptr;
}

// The containers from the root down to `part`, the part itself last.
std::vector<GMimeObject*> PathTo(GMimeObject* root, GMimeObject* part)
{
    std::vector<GMimeObject*> path{part};
    for (GMimeObject* child = part; child != root;) {
        GMimeMultipart* parent = mime::ParentOf(root, child);
        if (!parent)
            break;
        child = GMIME_OBJECT(parent);
        path.insert(path.begin(), child);
    }
    return path;
}

QString HeaderOf(GMimeObject* object, const char* name)
{
    const char* value = g_mime_object_get_header(object, name);
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

// The parts a body can reference: every leaf of the message, attached messages excluded.
class MessagePartResolver : public IRenderResourceResolver
{
public:
    MessagePartResolver(GMimeObject* root, const std::vector<GMimeObject*>& bodyPath)
    {
        for (auto it = bodyPath.rbegin(); it != bodyPath.rend() && !m_base.isValid(); ++it) {
            for (const char* header : {"Content-Location", "Content-Base"}) {
                const QUrl url(HeaderOf(*it, header));
                if (url.isValid() && !url.isRelative()) {
                    m_base = url;
                    break;
                }
            }
        }
        Index(root, 0);
    }

    QString DataUrl(const QString& reference) override
    {
        GMimePart* part = Find(reference);
        if (!part)
            return QString();
        QString& cached = m_dataUrls[part];
        if (cached.isNull()) {
            const QByteArray bytes = PartBytes(part);
            cached = QStringLiteral("data:") + QString::fromLatin1(MimeTypeOf(GMIME_OBJECT(part)))
                + QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
        }
        if (m_inlined + cached.size() > kMaxInlinedBytes)
            return QString();
        m_inlined += cached.size();
        return cached;
    }

    QString StyleSheet(const QString& reference) override
    {
        GMimePart* part = Find(reference);
        if (!part || MimeTypeOf(GMIME_OBJECT(part)) != "text/css")
            return QString();
        const QByteArray bytes = PartBytes(part);
        if (m_inlined + bytes.size() > kMaxInlinedBytes)
            return QString();
        m_inlined += bytes.size();
        QString sheet = DecodeCharset(bytes, CharsetOf(GMIME_OBJECT(part)));
        if (sheet.isNull())
            sheet = QLatin1String("");
        return sheet;
    }

private:
    void Index(GMimeObject* object, int depth)
    {
        if (!object || depth > kMaxDepth || m_indexed >= kMaxPartsIndexed)
            return;
        ++m_indexed;
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            const int count = g_mime_multipart_get_count(multipart);
            for (int i = 0; i < count && m_indexed < kMaxPartsIndexed; ++i)
                Index(g_mime_multipart_get_part(multipart, i), depth + 1);
            return;
        }
        if (!GMIME_IS_PART(object))
            return;
        GMimePart* part = GMIME_PART(object);
        if (const char* id = g_mime_object_get_content_id(object)) {
            const QString key = QString::fromUtf8(id).trimmed();
            m_byId.insert(key, part);
            m_byId.insert(key.toLower(), part);
        }
        const QString location = HeaderOf(object, "Content-Location");
        if (!location.isEmpty()) {
            m_byLocation.insert(location, part);
            const QUrl url(location);
            m_byLocation.insert(url.toString(), part);
            if (m_base.isValid())
                m_byLocation.insert(m_base.resolved(url).toString(), part);
        }
    }

    GMimePart* Find(const QString& reference) const
    {
        if (reference.isEmpty())
            return nullptr;
        if (reference.startsWith(QLatin1String("cid:"), Qt::CaseInsensitive)) {
            QString id = QUrl::fromPercentEncoding(reference.mid(4).toUtf8()).trimmed();
            if (id.startsWith(u'<') && id.endsWith(u'>'))
                id = id.mid(1, id.size() - 2);
            if (GMimePart* part = m_byId.value(id))
                return part;
            return m_byId.value(id.toLower());
        }
        if (GMimePart* part = m_byLocation.value(reference))
            return part;
        const QUrl url(reference);
        if (GMimePart* part = m_byLocation.value(url.toString()))
            return part;
        if (m_base.isValid())
            return m_byLocation.value(m_base.resolved(url).toString());
        return nullptr;
    }

    QUrl m_base;
    QHash<QString, GMimePart*> m_byId;
    QHash<QString, GMimePart*> m_byLocation;
    QHash<GMimePart*, QString> m_dataUrls;
    qint64 m_inlined = 0;
    int m_indexed = 0;
};

QByteArray PlainPage(const QString& text)
{
    return QByteArrayLiteral("<!DOCTYPE html><html><head>") + kPageHead
        + QByteArrayLiteral("</head><body><pre style=\"white-space: pre-wrap; "
                            "overflow-wrap: anywhere; margin: 0\">")
        + EscapeHtml(text).toUtf8() + QByteArrayLiteral("</pre></body></html>");
}

} // namespace

QString DecodeCharset(const QByteArray& bytes, const QByteArray& charsetName)
{
    const QByteArray charset = charsetName.trimmed().toLower();
    static const QList<QByteArray> unknown{"", "us-ascii", "ascii", "ansi_x3.4-1968", "unknown-8bit",
        "x-unknown", "unknown", "8bit", "default", "none", "charset", "x-user-defined"};
    static const QList<QByteArray> latin1{"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1",
        "latin-1", "l1", "cp819", "ibm819", "iso-ir-100"};
    QByteArray name = charset;
    if (unknown.contains(charset)) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(bytes);
        if (!utf8.hasError())
            return text;
        name = "windows-1252";
    } else if (latin1.contains(charset)) {
        name = "windows-1252"; // what senders mean by Latin-1, as browsers read it
    } else if (charset == "utf8") {
        name = "utf-8";
    }
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid()) {
        const char* canonical = g_mime_charset_iconv_name(name.constData());
        if (canonical)
            decoder = QStringDecoder(canonical);
    }
    if (!decoder.isValid())
        return DecodeCharset(bytes, QByteArray());
    return decoder(bytes);
}

QByteArray EmptyMessagePage()
{
    return QByteArrayLiteral("<!DOCTYPE html><html><head>") + kPageHead
        + QByteArrayLiteral("</head><body></body></html>");
}

namespace {

QByteArray RenderStream(GMimeStream* stream)
{
    // Read as the summary reads it: the same parser options and mending.
    const GObjectRef<GMimeMessage> parsed = mime::ParseMessage(stream);
    if (!parsed)
        return EmptyMessagePage();
    GMimeObject* root = g_mime_message_get_mime_part(parsed.get());
    GMimeObject* body = FindBody(root);
    if (!body)
        return EmptyMessagePage();
    const std::vector<GMimeObject*> path = PathTo(root, body);

    bool cut = false;
    const QByteArray bytes = BodyBytes(GMIME_PART(body), kMaxShownBodyBytes, cut);
    const QString note = cut ? QStringLiteral("\n\n") + CutBodyNote(kMaxShownBodyBytes) : QString();
    if (!IsHtml(body))
        return PlainPage(DecodeCharset(bytes, CharsetOf(body)) + note);

    QByteArray charset = CharsetOf(body);
    if (charset.trimmed().isEmpty())
        charset = SniffMetaCharset(bytes);
    MessagePartResolver resolver(root, path);
    const SanitizedHtml html = SanitizeMessageHtml(DecodeCharset(bytes, charset), &resolver);
    QByteArray page = html.doctype.toUtf8() + kPageHead + html.html.toUtf8();
    if (cut)
        page += "<p>" + EscapeHtml(note.trimmed()).toUtf8() + "</p>";
    return page;
}

} // namespace

QByteArray RenderMessageHtml(const QByteArray& input)
{
    if (input.isEmpty())
        return EmptyMessagePage();
    EnsureGMime();
    const QByteArray message = input.left(kMaxRenderedMessageBytes);
    // The header starts where the summary's reading starts it (after a byte-order mark or a separator line).
    const qsizetype start = qsizetype(mime::MessageStart(reinterpret_cast<const guint8*>(message.constData()),
                                                         size_t(message.size())));
    const qsizetype end = qMax(start, NestingBound(message));
    const auto stream = GObjectRef<GMimeStream>::Adopt(
        g_mime_stream_mem_new_with_buffer(message.constData() + start, size_t(end - start)));
    return RenderStream(stream.get());
}

QByteArray RenderMessageFile(const QString& path)
{
    // FIFOs, devices and folders are never opened; the file is read once, and the parser reads it there.
    GByteArray* bytes = mime::ReadRegularFileStart(path, kMaxRenderedMessageBytes, nullptr);
    if (!bytes || bytes->len == 0) {
        if (bytes)
            g_byte_array_unref(bytes);
        return EmptyMessagePage();
    }
    EnsureGMime();
    const auto kept = NestingBound(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len)));
    g_byte_array_set_size(bytes, guint(kept));
    const gint64 start = gint64(mime::MessageStart(bytes->data, bytes->len));
    const auto whole = GObjectRef<GMimeStream>::Adopt(g_mime_stream_mem_new_with_byte_array(bytes));
    const auto stream = GObjectRef<GMimeStream>::Adopt(g_mime_stream_substream(whole.get(), start, gint64(bytes->len)));
    return RenderStream(stream.get());
}
