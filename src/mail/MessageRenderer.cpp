#include "mail/MessageRenderer.h"

#include "mail/MimeSupport.h"
#include "mail/RenderHtmlSanitizer.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <gmime/gmime.h>

#include <vector>

namespace {

// GMime's parser recurses once per nested multipart or attached message: deeper input is cut.
constexpr int kMaxNestedContainers = 128;
constexpr int kMaxDepth = kMaxNestedContainers + 4;
constexpr int kMaxPartsIndexed = 2000;
// Inlined parts may be referenced many times; the page stops growing past this.
constexpr qint64 kMaxInlinedBytes = 32LL * 1024 * 1024;

const char kPageHead[] =
    "<meta charset=\"utf-8\">"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
    "style-src 'unsafe-inline' data:; font-src data:; media-src data:; form-action 'none'; "
    "base-uri 'none'\">"
    "<meta name=\"referrer\" content=\"no-referrer\">";

bool StartsWithNoCase(const char* data, qsizetype size, const char* prefix)
{
    const qsizetype n = qsizetype(qstrlen(prefix));
    return size >= n && qstrnicmp(data, prefix, n) == 0;
}

// Cuts the message before the container header that would nest deeper than the parser should go.
QByteArray BoundNesting(const QByteArray& message)
{
    int containers = 0;
    const char* data = message.constData();
    const qsizetype size = message.size();
    qsizetype line = 0;
    while (line < size) {
        qsizetype end = message.indexOf('\n', line);
        if (end < 0)
            end = size;
        if (StartsWithNoCase(data + line, end - line, "content-type:")) {
            // The value with its folded continuation lines.
            qsizetype valueEnd = end;
            while (valueEnd + 1 < size && (data[valueEnd + 1] == ' ' || data[valueEnd + 1] == '\t')) {
                const qsizetype next = message.indexOf('\n', valueEnd + 1);
                valueEnd = next < 0 ? size : next;
            }
            const QByteArray value = message.mid(line + 13, qMin<qsizetype>(valueEnd - line - 13, 4096))
                                         .toLower();
            if (value.contains("multipart") || value.contains("message/")) {
                if (++containers > kMaxNestedContainers)
                    return message.left(line);
            }
        }
        line = end + 1;
    }
    return message;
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

QByteArray RenderMessageHtml(const QByteArray& input)
{
    if (input.isEmpty())
        return EmptyMessagePage();
    const QByteArray message = BoundNesting(input.left(kMaxRenderedMessageBytes));
    // Read as the summary reads it: the same start, parser options and mending.
    const size_t start = mime::MessageStart(reinterpret_cast<const guint8*>(message.constData()), size_t(message.size()));
    const auto stream = GObjectRef<GMimeStream>::Adopt(
        g_mime_stream_mem_new_with_buffer(message.constData() + start, size_t(message.size()) - start));
    const GObjectRef<GMimeMessage> parsed = mime::ParseMessage(stream.get());
    if (!parsed)
        return EmptyMessagePage();
    GMimeObject* root = g_mime_message_get_mime_part(parsed.get());
    GMimeObject* body = FindBody(root);
    if (!body)
        return EmptyMessagePage();
    const std::vector<GMimeObject*> path = PathTo(root, body);

    const QByteArray bytes = PartBytes(GMIME_PART(body));
    if (!IsHtml(body))
        return PlainPage(DecodeCharset(bytes, CharsetOf(body)));

    QByteArray charset = CharsetOf(body);
    if (charset.trimmed().isEmpty())
        charset = SniffMetaCharset(bytes);
    MessagePartResolver resolver(root, path);
    const SanitizedHtml html = SanitizeMessageHtml(DecodeCharset(bytes, charset), &resolver);
    return html.doctype.toUtf8() + kPageHead + html.html.toUtf8();
}

QByteArray RenderMessageFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile()) // FIFOs, devices and folders are never opened
        return EmptyMessagePage();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return EmptyMessagePage();
    return RenderMessageHtml(file.read(kMaxRenderedMessageBytes));
}
