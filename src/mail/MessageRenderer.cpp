#include "mail/MessageRenderer.h"

#include "mail/MimeSupport.h"
#include "mail/RenderHtmlSanitizer.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <gmime/gmime.h>

#include <cstring>
#include <functional>
#include <memory>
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

enum class InputCut { None, Containers, Parts };

// How much of the message to keep: all of it, or up to the container header that would nest deeper
// than the parser should go, or up to the boundary line that would start more parts than a page
// shows (the parser would build every one of them). Only lines that start with "-" or "c" can count,
// so line starts are found sixteen bytes at a time and only those lines are looked at.
qsizetype NestingBound(const QByteArray& message, InputCut& why)
{
    why = InputCut::None;
    const char* data = message.constData();
    const qsizetype size = message.size();
    int containers = 0;
    int delimiters = 0;
    // True when the message is to be cut before the line starting at `line`.
    const auto cutBefore = [&](qsizetype line) {
        const char first = data[line];
        if (first == '-') {
            if (line + 1 >= size || data[line + 1] != '-' || ++delimiters <= kMaxRenderedParts)
                return false;
            why = InputCut::Parts;
            return true;
        }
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
        if (!(value.contains("multipart") || value.contains("message/")) || ++containers <= kMaxNestedContainers)
            return false;
        why = InputCut::Containers;
        return true;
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
    if (cut)
        bytes.truncate(mime::LengthWithoutCutCharacter(bytes.constData(), bytes.size()));
    return bytes;
}

const QString kRestNotShown = QStringLiteral("[The rest of this message is not shown here: ");

/// What the page says after a body it shows only in part.
QString CutBodyNote(qint64 shown)
{
    return kRestNotShown + QStringLiteral("the preview shows its first %1 MB.]").arg(shown / (1024 * 1024));
}

/// What the page says where the reading of the message stopped short of its end.
QString InputCutNote(InputCut why)
{
    switch (why) {
    case InputCut::Containers:
        return kRestNotShown
            + QStringLiteral("the preview follows at most %1 nested parts and attached messages.]").arg(kMaxNestedContainers);
    case InputCut::Parts:
        return kRestNotShown + QStringLiteral("the preview reads its first %1 parts.]").arg(kMaxRenderedParts);
    case InputCut::None:
        break;
    }
    return QString();
}

/// What the page says above a body shown as it stands because its parts could not be told apart.
QString UnreadStructureNote()
{
    return QStringLiteral("[The structure of this message could not be read: its text is shown as it stands.]");
}

QString SizeCutNote()
{
    return kRestNotShown + QStringLiteral("the preview reads its first %1 MB.]").arg(kMaxRenderedMessageBytes / (1024 * 1024));
}

QString PicturesLeftOutNote()
{
    return QStringLiteral("[Some pictures of this message are not shown here: the preview shows at most %1 MB of them.]")
        .arg(kMaxInlinedBytes / (1024 * 1024));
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

bool IsHtml(GMimeObject* object)
{
    return MimeTypeOf(object) == "text/html";
}

QByteArray CharsetOf(GMimeObject* object)
{
    const char* charset = g_mime_object_get_content_type_parameter(object, "charset");
    return charset ? QByteArray(charset) : QByteArray();
}

QString HeaderOf(GMimeObject* object, const char* name)
{
    const char* value = g_mime_object_get_header(object, name);
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

// What one page has spent of its caps, over the message and the messages attached to it.
struct PageBudget
{
    qint64 bodyLeft = kMaxShownBodyBytes;
    qint64 inlined = 0;
    bool picturesLeftOut = false;
    QHash<GMimePart*, QString> dataUrls;
    QSet<GMimePart*> drawn; // parts already on the page, by reference or where they stand
};

// A part as a data: URL, while the page stays within its cap of inlined bytes.
QString DataUrlOf(GMimePart* part, PageBudget& budget)
{
    QString cached = budget.dataUrls.value(part);
    if (cached.isNull()) {
        const QByteArray bytes = PartBytes(part);
        if (budget.inlined + bytes.size() / 3 * 4 > kMaxInlinedBytes) {
            budget.picturesLeftOut = true;
            return QString();
        }
        cached = QStringLiteral("data:") + QString::fromLatin1(MimeTypeOf(GMIME_OBJECT(part)))
            + QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
        budget.dataUrls.insert(part, cached);
    }
    if (budget.inlined + cached.size() > kMaxInlinedBytes) {
        budget.picturesLeftOut = true;
        return QString();
    }
    budget.inlined += cached.size();
    budget.drawn.insert(part);
    return cached;
}

// The parts a body can reference: every leaf of its message, attached messages excluded.
class MessagePartResolver : public IRenderResourceResolver
{
public:
    MessagePartResolver(GMimeObject* root, const std::vector<GMimeObject*>& bodyPath, PageBudget& budget,
                        const mime::PartRules<mime::ObjectTree>& rules)
        : m_budget(budget), m_rules(rules)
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
        return part && !m_rules.UndrawnPicture(GMIME_OBJECT(part)) ? DataUrlOf(part, m_budget) : QString();
    }

    // A picture the browser cannot draw would be a broken one: the attachment list names it.
    bool Withholds(const QString& reference) override
    {
        GMimePart* part = Find(reference);
        return part && m_rules.UndrawnPicture(GMIME_OBJECT(part));
    }

    QString StyleSheet(const QString& reference) override
    {
        GMimePart* part = Find(reference);
        if (!part || MimeTypeOf(GMIME_OBJECT(part)) != "text/css")
            return QString();
        const QByteArray bytes = PartBytes(part);
        if (m_budget.inlined + bytes.size() > kMaxInlinedBytes)
            return QString();
        m_budget.inlined += bytes.size();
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

    PageBudget& m_budget;
    const mime::PartRules<mime::ObjectTree>& m_rules;
    QUrl m_base;
    QHash<QString, GMimePart*> m_byId;
    QHash<QString, GMimePart*> m_byLocation;
    int m_indexed = 0;
};

const char kPlainTextStart[] = "<pre style=\"white-space: pre-wrap; overflow-wrap: anywhere; margin: 0\">";
const char kPartRule[] = "<hr style=\"border: 0; border-top: 1px solid #c0c0c0; margin: 12px 0\">";
const char kHeaderBlockStart[] = "<div style=\"margin: 0 0 10px; padding: 6px 8px; border: 1px solid #c0c0c0; "
                                 "background: #f4f4f4; color: #000; font: 13px sans-serif\">";

// Header values of an attached message are cut here, as the card cuts its own.
constexpr qsizetype kMaxHeaderBlockChars = 1000;

// Writes what a reader shows of a message, in order: every inline text part (a thin rule between
// them), the pictures where they stand, and each attached message without a name as a small header
// block followed by its own body.
class PageWriter
{
public:
    explicit PageWriter(const std::function<bool()>& abandoned) : m_abandoned(abandoned) {}

    /// True once the page is no longer wanted: nothing more is written.
    bool Abandoned()
    {
        m_wasAbandoned = m_wasAbandoned || (m_abandoned && m_abandoned());
        return m_wasAbandoned;
    }

    void ShowMessage(GMimeMessage* message, int depth)
    {
        GMimeObject* root = g_mime_message_get_mime_part(message);
        if (!root)
            return;
        MessageScope scope{root, {}, nullptr};
        const qsizetype before = m_out.size();
        // A message that is nothing but an attached message shows that one, named or not.
        if (GMIME_IS_MESSAGE_PART(root))
            ShowAttachedMessage(GMIME_MESSAGE_PART(root), depth + 1);
        else
            Show(root, scope, depth + 1);
        // Of two types the sender gave, the one taken may show nothing of what is plainly text.
        if (m_out.size() == before && !m_stopped && GMIME_IS_PART(root) && mime::CountHeaders(root, "Content-Type") > 1) {
            bool cut = false;
            const QByteArray bytes = BodyBytes(GMIME_PART(root), m_budget.bodyLeft, cut);
            ShowUnreadStructure(root, bytes, cut);
        }
    }

    QByteArray Page(const QStringList& notes) const
    {
        if (!m_shown && notes.isEmpty() && !m_tooDeep && !m_budget.picturesLeftOut)
            return EmptyMessagePage();
        QStringList all = notes;
        if (m_tooDeep)
            all << InputCutNote(InputCut::Containers);
        if (m_budget.picturesLeftOut)
            all << PicturesLeftOutNote();
        all.removeDuplicates();
        QString tail;
        for (const QString& note : all)
            tail += QStringLiteral("<p>") + EscapeHtml(note) + QStringLiteral("</p>");
        if (m_firstIsHtml)
            return m_doctype.toUtf8() + kPageHead + (m_out + tail).toUtf8();
        return QByteArrayLiteral("<!DOCTYPE html><html><head>") + kPageHead + QByteArrayLiteral("</head><body>")
            + (m_out + tail).toUtf8() + QByteArrayLiteral("</body></html>");
    }

private:
    // The parts of one message (the shown one, or one attached to it) that its HTML can reference.
    struct MessageScope
    {
        GMimeObject* root;
        std::vector<GMimeObject*> path; // from the root down to the part being shown
        std::unique_ptr<MessagePartResolver> resolver;
    };

    void Show(GMimeObject* object, MessageScope& scope, int depth)
    {
        if (m_stopped || !object || Abandoned())
            return;
        if (depth > kMaxDepth) {
            m_tooDeep = true;
            return;
        }
        scope.path.push_back(object);
        if (GMIME_IS_MULTIPART(object))
            ShowMultipart(object, scope, depth);
        else if (GMIME_IS_MESSAGE_PART(object) && m_rules.ShownAsMessage(object))
            ShowAttachedMessage(GMIME_MESSAGE_PART(object), depth + 1);
        else if (m_rules.ShownAsText(object))
            ShowText(GMIME_PART(object), scope);
        else if (m_rules.DrawnAsPicture(object))
            ShowPicture(GMIME_PART(object));
        scope.path.pop_back();
    }

    void ShowMultipart(GMimeObject* object, MessageScope& scope, int depth)
    {
        if (GMIME_IS_MULTIPART_ENCRYPTED(object))
            return;
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        if (count == 0) {
            // Without a boundary that the body holds (none given, one cut short, one never used)
            // the parser finds no part, and the whole body is the text before the first one.
            QByteArray bytes = QByteArray(g_mime_multipart_get_prologue(multipart))
                               + g_mime_multipart_get_epilogue(multipart);
            const bool cut = bytes.size() > m_budget.bodyLeft;
            if (cut)
                bytes.truncate(mime::LengthWithoutCutCharacter(bytes.constData(), qsizetype(m_budget.bodyLeft)));
            ShowUnreadStructure(object, bytes, cut);
            return;
        }
        GMimeContentType* type = g_mime_object_get_content_type(object);
        if (GMIME_IS_MULTIPART_SIGNED(object)) {
            if (count > 0)
                Show(g_mime_multipart_get_part(multipart, 0), scope, depth + 1);
            return;
        }
        if (g_mime_content_type_is_type(type, "multipart", "alternative")) {
            Show(m_rules.PreferredAlternative(object), scope, depth + 1);
            return;
        }
        if (g_mime_content_type_is_type(type, "multipart", "related")) {
            // The root first; then what of the set it did not show itself (a plain root shows no picture).
            const int root = m_rules.RelatedRoot(object);
            if (root >= 0)
                Show(g_mime_multipart_get_part(multipart, root), scope, depth + 1);
            for (int i = 0; i < count; ++i) {
                GMimeObject* child = g_mime_multipart_get_part(multipart, i);
                if (i == root || (GMIME_IS_PART(child) && !m_rules.DrawnAsPicture(child)))
                    continue;
                Show(child, scope, depth + 1);
            }
            return;
        }
        for (int i = 0; i < count; ++i)
            Show(g_mime_multipart_get_part(multipart, i), scope, depth + 1);
    }

    // Starts a new piece of the page, with a rule after the piece before it.
    void BeginPiece()
    {
        if (m_shown && !m_afterHeaderBlock)
            m_out += QLatin1String(kPartRule);
        m_shown = true;
        m_afterHeaderBlock = false;
    }

    void ShowText(GMimePart* part, MessageScope& scope)
    {
        bool cut = false;
        const QByteArray bytes = BodyBytes(part, m_budget.bodyLeft, cut);
        m_budget.bodyLeft -= bytes.size();
        GMimeObject* object = GMIME_OBJECT(part);
        const bool html = IsHtml(object);
        const QString plain = html ? QString() : DecodeCharset(bytes, CharsetOf(object));
        if (!html && !cut && plain.trimmed().isEmpty())
            return; // a blank part (mail programs add them) would only add a rule
        const bool first = !m_shown;
        BeginPiece();
        if (html) {
            if (!scope.resolver)
                scope.resolver = std::make_unique<MessagePartResolver>(scope.root, scope.path, m_budget, m_rules);
            const QString markup = mime::DecodeHtml(bytes.constData(), bytes.size(), CharsetOf(object).constData());
            const SanitizedHtml page = SanitizeMessageHtml(markup, scope.resolver.get(), m_abandoned);
            if (first) {
                m_firstIsHtml = true;
                m_doctype = page.doctype;
            }
            m_out += page.html;
        } else {
            m_out += QLatin1String(kPlainTextStart) + EscapeHtml(plain) + QStringLiteral("</pre>");
        }
        if (cut)
            StopAtBodyCap();
    }

    void StopAtBodyCap()
    {
        m_out += QStringLiteral("<p>") + EscapeHtml(CutBodyNote(kMaxShownBodyBytes)) + QStringLiteral("</p>");
        m_stopped = true;
    }

    // The body of a part whose structure could not be read, as the plain text it is, under a note.
    void ShowUnreadStructure(GMimeObject* object, const QByteArray& bytes, bool cut)
    {
        m_budget.bodyLeft -= bytes.size();
        const QString text = DecodeCharset(bytes, CharsetOf(object));
        if (!cut && text.trimmed().isEmpty())
            return;
        BeginPiece();
        m_out += QStringLiteral("<p>") + EscapeHtml(UnreadStructureNote()) + QStringLiteral("</p>")
            + QLatin1String(kPlainTextStart) + EscapeHtml(text) + QStringLiteral("</pre>");
        if (cut)
            StopAtBodyCap();
    }

    void ShowPicture(GMimePart* part)
    {
        if (m_budget.drawn.contains(part))
            return;
        const QString url = DataUrlOf(part, m_budget);
        if (url.isEmpty())
            return;
        BeginPiece();
        // Appended piece by piece: a picture's address can be megabytes long.
        m_out += QLatin1String("<div><img src=\"");
        m_out += url;
        m_out += QLatin1String("\" alt=\"") + EscapeHtml(mime::PartFileName(GMIME_OBJECT(part)))
            + QLatin1String("\" style=\"max-width: 100%\"></div>");
    }

    void ShowAttachedMessage(GMimeMessagePart* part, int depth)
    {
        GMimeMessage* message = g_mime_message_part_get_message(part);
        if (!message)
            return;
        const struct {
            const char* label;
            QString value;
        } fields[] = {
            {"From", mime::AddressHeaderText(message, GMIME_ADDRESS_TYPE_FROM)},
            {"To", mime::AddressHeaderText(message, GMIME_ADDRESS_TYPE_TO)},
            {"Date", HeaderOf(GMIME_OBJECT(message), "Date")},
            {"Subject", mime::SubjectText(message).trimmed()},
        };
        QString block;
        for (const auto& field : fields) {
            if (field.value.isEmpty())
                continue;
            QString value = field.value;
            if (value.size() > kMaxHeaderBlockChars)
                value = value.left(kMaxHeaderBlockChars) + QChar(0x2026);
            block += QStringLiteral("<div><b>") + QLatin1String(field.label) + QStringLiteral(":</b> ")
                + EscapeHtml(value) + QStringLiteral("</div>");
        }
        if (!block.isEmpty()) {
            BeginPiece();
            m_out += QLatin1String(kHeaderBlockStart) + block + QStringLiteral("</div>");
            m_afterHeaderBlock = true;
        }
        ShowMessage(message, depth);
    }

    const std::function<bool()>& m_abandoned;
    bool m_wasAbandoned = false;
    const mime::ObjectTree m_tree{};
    const mime::PartRules<mime::ObjectTree> m_rules{m_tree};
    PageBudget m_budget;
    QString m_out;
    QString m_doctype;
    bool m_firstIsHtml = false;
    bool m_shown = false;
    bool m_afterHeaderBlock = false;
    bool m_stopped = false; // the shown body reached its cap
    bool m_tooDeep = false;
};

} // namespace

QString DecodeCharset(const QByteArray& bytes, const QByteArray& charsetName)
{
    return mime::DecodeText(bytes.constData(), bytes.size(), charsetName.constData());
}

QByteArray EmptyMessagePage()
{
    return QByteArrayLiteral("<!DOCTYPE html><html><head>") + kPageHead
        + QByteArrayLiteral("</head><body></body></html>");
}

namespace {

QByteArray RenderStream(GMimeStream* stream, QStringList notes, const std::function<bool()>& abandoned = {})
{
    // Read as the summary reads it: the same parser options and mending.
    const GObjectRef<GMimeMessage> parsed = mime::ParseMessage(stream);
    if (!parsed)
        return EmptyMessagePage();
    PageWriter page(abandoned);
    page.ShowMessage(parsed.get(), 0);
    if (page.Abandoned())
        return QByteArray();
    return page.Page(notes);
}

} // namespace

QByteArray RenderMessageHtml(const QByteArray& input)
{
    if (input.isEmpty())
        return EmptyMessagePage();
    EnsureGMime();
    const QByteArray message = input.left(kMaxRenderedMessageBytes);
    QStringList notes;
    InputCut why = InputCut::None;
    // The header starts where the summary's reading starts it (after a byte-order mark or a separator line).
    const qsizetype start = qsizetype(mime::MessageStart(reinterpret_cast<const guint8*>(message.constData()),
                                                         size_t(message.size())));
    const qsizetype end = qMax(start, NestingBound(message, why));
    if (why != InputCut::None)
        notes << InputCutNote(why);
    else if (input.size() > message.size())
        notes << SizeCutNote();
    const auto stream = GObjectRef<GMimeStream>::Adopt(
        g_mime_stream_mem_new_with_buffer(message.constData() + start, size_t(end - start)));
    return RenderStream(stream.get(), notes);
}

QByteArray RenderMessageFile(const QString& path, const std::function<bool()>& abandoned)
{
    // FIFOs, devices and folders are never opened; the file is read once, and the parser reads it there.
    bool whole = true;
    GByteArray* bytes = mime::ReadRegularFileStart(path, kMaxRenderedMessageBytes, &whole);
    if (!bytes || bytes->len == 0) {
        if (bytes)
            g_byte_array_unref(bytes);
        return EmptyMessagePage();
    }
    EnsureGMime();
    QStringList notes;
    InputCut why = InputCut::None;
    const auto kept = NestingBound(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len)), why);
    if (why != InputCut::None)
        notes << InputCutNote(why);
    else if (!whole)
        notes << SizeCutNote();
    g_byte_array_set_size(bytes, guint(kept));
    const gint64 start = gint64(mime::MessageStart(bytes->data, bytes->len));
    const auto all = GObjectRef<GMimeStream>::Adopt(g_mime_stream_mem_new_with_byte_array(bytes));
    const auto stream = GObjectRef<GMimeStream>::Adopt(g_mime_stream_substream(all.get(), start, gint64(bytes->len)));
    return RenderStream(stream.get(), notes, abandoned);
}
