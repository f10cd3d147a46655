/*
 * Rewrites a message's HTML, and the CSS inside it, into markup the preview can show without
 * scripts, remote fetches or acting elements. SanitizeMessageHtml runs a Sanitizer that walks the
 * input once, handing each '<' to Markup and each run of text to Text, and appends to one output
 * string. Start tags are read by Attributes and written back through WriteAttribute, while linked
 * sheets, style elements and style attributes go through SanitizeCss. Every fetched address is
 * replaced through the resolver's DataUrl or kept only as a data URL written in the message, and
 * otherwise dropped. The resolver also supplies the sheets of link tags and decides which pictures
 * are withheld.
 */
#include "mail/RenderHtmlSanitizer.h"

#include <QHash>
#include <QSet>

#include <array>

namespace {

bool IsSpace(QChar c)
{
    // Only these five count as blanks; U+00A0 and other Unicode spaces do not, so in Text they
    // mark content as started.
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f';
}

bool IsAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    // ASCII only, so a non-ASCII letter never starts a tag: "<é" is written as "&lt;é".
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool IsAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool IsHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return IsAsciiDigit(c) || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Names we write back must be plain; anything stranger is dropped rather than re-quoted.
bool IsPlainName(const QString& name, bool attribute)
{
    // The first character must be a letter (for attributes also '_'); later ones may also be
    // digits, '-' and ':', and in attributes '_' and '.'. "xlink:href" and "data-id" pass; "1x"
    // and "a\"b" do not.
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool ok = IsAsciiLetter(c) || (i > 0 && (IsAsciiDigit(c) || c == u'-' || c == u':'))
            || (attribute && (c == u'_' || (i > 0 && (c == u'.' || c == u':'))));
        if (!ok)
            return false;
    }
    return true;
}

// Whether a name is one of the words. Tag and attribute names are looked up several times for every
// tag: a scan of a few short words, length first, costs far less than hashing the name each time.
template <size_t N>
bool IsOneOf(QStringView name, const std::array<QLatin1String, N>& words)
{
    // TagName and Attributes lowercase names before they get here and the comparison is
    // case-sensitive, so every word in a list must be lower case.
    for (const QLatin1String word : words)
        if (name.size() == word.size() && name == word)
            return true;
    return false;
}

// Elements whose whole content goes with them.
bool DroppedWithContent(QStringView name)
{
    // Each of these is also a raw-text element, which is how StartTag drops its content:
    // RawTextUntilEnd reads up to the matching end tag.
    static constexpr std::array words{QLatin1String("script"), QLatin1String("iframe"),
        QLatin1String("noembed"), QLatin1String("noframes")};
    return IsOneOf(name, words);
}

// Elements whose tag goes but whose content stays (fallback content, plain text).
bool DroppedTagOnly(QStringView name)
{
    // The content of these stays and is parsed as usual. Their end tags are dropped too; "link" is
    // listed for its end tag, since StartTag handles its start tag before this check.
    static constexpr std::array words{QLatin1String("object"), QLatin1String("embed"),
        QLatin1String("applet"), QLatin1String("param"), QLatin1String("base"),
        QLatin1String("meta"), QLatin1String("link"), QLatin1String("frame"),
        QLatin1String("frameset"), QLatin1String("portal"), QLatin1String("noscript"),
        QLatin1String("set"), QLatin1String("animate"), QLatin1String("animatemotion"),
        QLatin1String("animatetransform"), QLatin1String("animatecolor"),
        QLatin1String("handler"), QLatin1String("listener")};
    return IsOneOf(name, words);
}

// Elements the browser reads as raw text up to their end tag.
bool RawTextElement(QStringView name)
{
    // Content is taken whole up to the end tag, not parsed: "style" content then goes through
    // SanitizeCss, "textarea" and "title" content has '<' escaped, and "xmp" becomes an escaped
    // <pre>.
    static constexpr std::array words{QLatin1String("script"), QLatin1String("style"),
        QLatin1String("textarea"), QLatin1String("title"), QLatin1String("xmp"),
        QLatin1String("iframe"), QLatin1String("noembed"), QLatin1String("noframes")};
    return IsOneOf(name, words);
}

// Attributes whose value the browser fetches.
bool ResourceAttribute(QStringView name)
{
    // "href" is here for tags that are not links: on a and area WriteAttribute judges it by
    // IsSafeLink; on any other tag it must resolve through ResolveResource or be dropped.
    static constexpr std::array words{QLatin1String("src"), QLatin1String("background"),
        QLatin1String("lowsrc"), QLatin1String("dynsrc"), QLatin1String("poster"),
        QLatin1String("data"), QLatin1String("codebase"), QLatin1String("profile"),
        QLatin1String("manifest"), QLatin1String("archive"), QLatin1String("classid"),
        QLatin1String("icon"), QLatin1String("href"), QLatin1String("xlink:href")};
    return IsOneOf(name, words);
}

// Attributes that can act without a click or that only make sense with script.
bool DroppedAttribute(QStringView name)
{
    // Dropped whatever the tag. Event handlers ("on...") are dropped separately in WriteAttribute.
    static constexpr std::array words{QLatin1String("action"), QLatin1String("formaction"),
        QLatin1String("ping"), QLatin1String("srcdoc"), QLatin1String("http-equiv"),
        QLatin1String("attributename"), QLatin1String("values"), QLatin1String("from"),
        QLatin1String("to"), QLatin1String("by"), QLatin1String("autofocus")};
    return IsOneOf(name, words);
}

QString SchemeOf(const QString& url)
{
    // Browsers ignore blanks and control characters inside a scheme ("java\tscript:").
    QString compact;
    // Blanks and controls are skipped anywhere before the colon and the result is lowercased, so
    // "JaVa\tScRiPt:x" yields "javascript". Any other character outside letters, digits, '+', '-',
    // '.' means no scheme, as does a string with no colon: "/a:b" and "?x=y:z" give empty.
    for (const QChar c : url) {
        if (c.unicode() <= 0x20)
            continue;
        if (c == u':')
            return compact.toLower();
        if (!(IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'+' || c == u'-' || c == u'.'))
            return QString();
        compact += c;
    }
    return QString();
}

// Judged on the decoded address, which is also what is written back (escaped), so the browser reads
// the very address judged here; an "&" left in it is a query's, and no scheme holds one.
bool IsSafeLink(const QString& url)
{
    const QString scheme = SchemeOf(url);
    if (scheme.isEmpty())
        return true; // relative or fragment: resolves against our own page
    // Compared after SchemeOf lowercased the scheme; "javascript", "data", "file" and any unlisted
    // scheme make WriteAttribute drop the attribute.
    static const QSet<QString> safe{QStringLiteral("http"), QStringLiteral("https"),
        QStringLiteral("mailto"), QStringLiteral("ftp"), QStringLiteral("news"),
        QStringLiteral("tel")};
    return safe.contains(scheme);
}

bool IsDataImage(const QString& url)
{
    // Only the first 11 non-blank characters, the length of "data:image/", are gathered, so a long
    // data URL costs no more; a blank inside the prefix, as in "data: image/png", is ignored.
    QString compact;
    for (const QChar c : url) {
        if (c.unicode() > 0x20)
            compact += c;
        if (compact.size() >= 11)
            break;
    }
    return compact.compare(QLatin1String("data:image/"), Qt::CaseInsensitive) == 0;
}

QString ResolveResource(const QString& raw, IRenderResourceResolver* resolver)
{
    // Returns the value to write, or empty so the caller drops the attribute.
    const QString url = raw.trimmed();
    if (url.isEmpty())
        return QString();
    // A non-empty answer from the resolver replaces the address whatever it was.
    if (resolver) {
        const QString data = resolver->DataUrl(url);
        if (!data.isEmpty())
            return data;
    }
    // Otherwise only a data:image URL without '&' is kept; "https:", "cid:" and relative addresses
    // all come back empty.
    if (IsDataImage(url) && !url.contains(u'&'))
        return url;
    return QString();
}

// Candidates as the browser splits them: a URL runs to the next blank, trailing commas end it.
QString ResolveSrcset(const QString& raw, IRenderResourceResolver* resolver)
{
    QStringList kept;
    qsizetype i = 0;
    while (i < raw.size()) {
        while (i < raw.size() && (IsSpace(raw[i]) || raw[i] == u','))
            ++i;
        const qsizetype urlStart = i;
        while (i < raw.size() && !IsSpace(raw[i]))
            ++i;
        QString url = raw.mid(urlStart, i - urlStart);
        QString descriptor;
        // A URL ending in commas had no blank before its separator: "a.png, b.png 2x" gives
        // "a.png" with no descriptor.
        if (url.endsWith(u',')) {
            while (url.endsWith(u','))
                url.chop(1);
        } else {
            const qsizetype descStart = i;
            int depth = 0;
            // Parentheses are counted so a comma inside them does not end the descriptor; the
            // comma that does is left for the skip at the loop's top.
            while (i < raw.size() && (depth > 0 || raw[i] != u',')) {
                if (raw[i] == u'(')
                    ++depth;
                else if (raw[i] == u')' && depth > 0)
                    --depth;
                ++i;
            }
            descriptor = raw.mid(descStart, i - descStart).simplified();
        }
        if (url.isEmpty())
            continue;
        const QString resolved = ResolveResource(url, resolver);
        // Each candidate is judged alone: an unresolved one is dropped while the others stay.
        if (resolved.isEmpty())
            continue;
        // A descriptor holding anything but letters, digits, '.' and spaces is dropped and the
        // candidate written bare; "2x" and "100w" are kept.
        bool plainDescriptor = true;
        for (const QChar c : descriptor)
            plainDescriptor = plainDescriptor && (IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'.' || c == u' ');
        kept << (descriptor.isEmpty() || !plainDescriptor ? resolved : resolved + u' ' + descriptor);
    }
    // When no candidate survives the result is empty and WriteAttribute drops the attribute.
    return kept.join(QStringLiteral(", "));
}

QString CssEscapeUrl(const QString& url)
{
    QString out;
    out.reserve(url.size() + 8);
    // The result goes between double quotes in url("..."), so the quote, backslash and line breaks
    // are written as hex escapes ended by a space, and '<' too: a"b becomes a\22 b.
    for (const QChar c : url) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\22 "); break;
        case '\\': out += QStringLiteral("\\5c "); break;
        case '\n': out += QStringLiteral("\\a "); break;
        case '\r': out += QStringLiteral("\\d "); break;
        case '<': out += QStringLiteral("\\3c "); break;
        default: out += c;
        }
    }
    return out;
}

QString UnescapeCss(const QString& css)
{
    // Escapes are decoded before anything is judged, so "\75rl(" for "url(" or "@\69mport" for
    // "@import" meets the same checks as the plain form.
    if (!css.contains(u'\\'))
        return css;
    QString out;
    out.reserve(css.size());
    for (qsizetype i = 0; i < css.size(); ++i) {
        const QChar c = css[i];
        if (c != u'\\') {
            out += c;
            continue;
        }
        // A backslash ending the text is dropped.
        if (i + 1 >= css.size())
            break;
        const QChar n = css[i + 1];
        if (IsHexDigit(n)) {
            qsizetype j = i + 1;
            uint code = 0;
            // Up to six hex digits (j stops at i + 7), and one blank after them belongs to the
            // escape, so "\75 rl" also reads "url".
            while (j < css.size() && j < i + 7 && IsHexDigit(css[j])) {
                code = code * 16 + uint(QString(css[j]).toUInt(nullptr, 16));
                ++j;
            }
            if (j < css.size() && IsSpace(css[j]))
                ++j;
            // Zero, codes past 0x10FFFF and surrogates become U+FFFD.
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                code = 0xFFFD;
            const char32_t c32 = code;
            out += QString::fromUcs4(&c32, 1);
            // One before j, since the loop's ++i moves on.
            i = j - 1;
        } else if (n == u'\n' || n == u'\r' || n == u'\f') {
            // Backslash and line break are dropped together; any other escaped character stands
            // for itself.
            ++i; // a line continuation
        } else {
            out += n;
            ++i;
        }
    }
    return out;
}

QString StripCssComments(const QString& css)
{
    QString out;
    out.reserve(css.size());
    qsizetype i = 0;
    while (i < css.size()) {
        const qsizetype start = css.indexOf(QLatin1String("/*"), i);
        if (start < 0) {
            out += QStringView(css).mid(i);
            break;
        }
        out += QStringView(css).mid(i, start - i);
        const qsizetype end = css.indexOf(QLatin1String("*/"), start + 2);
        if (end < 0)
            break;
        out += u' ';
        i = end + 2;
    }
    return out;
}

bool IsCssNameChar(QChar c)
{
    // Digits are name characters too, so "12px" is read as one identifier and copied.
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'-' || c == u'_' || c.unicode() >= 0x80;
}

} // namespace

QString EscapeHtml(const QString& text)
{
    QString out;
    // Every attribute value is written in double quotes, which is why '"' is escaped and '\'' is
    // not; NUL becomes U+FFFD as in Text.
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case 0: out += QChar(0xFFFD); break;
        default: out += c;
        }
    }
    return out;
}

QString DecodeHtmlEntities(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    // A name not listed here is left as written, '&' included.
    static const QHash<QString, QString> named{{QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("lt"), QStringLiteral("<")}, {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("quot"), QStringLiteral("\"")}, {QStringLiteral("apos"), QStringLiteral("'")},
        {QStringLiteral("nbsp"), QString(QChar(0xA0))}, {QStringLiteral("colon"), QStringLiteral(":")},
        {QStringLiteral("tab"), QStringLiteral("\t")}, {QStringLiteral("newline"), QStringLiteral("\n")},
        {QStringLiteral("sol"), QStringLiteral("/")}, {QStringLiteral("lpar"), QStringLiteral("(")},
        {QStringLiteral("rpar"), QStringLiteral(")")}, {QStringLiteral("period"), QStringLiteral(".")},
        {QStringLiteral("comma"), QStringLiteral(",")}, {QStringLiteral("num"), QStringLiteral("#")},
        {QStringLiteral("quest"), QStringLiteral("?")}, {QStringLiteral("equals"), QStringLiteral("=")},
        {QStringLiteral("semi"), QStringLiteral(";")}, {QStringLiteral("percnt"), QStringLiteral("%")},
        {QStringLiteral("commat"), QStringLiteral("@")}};
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out += text[i];
            continue;
        }
        qsizetype j = i + 1;
        if (j < text.size() && text[j] == u'#') {
            ++j;
            const bool hex = j < text.size() && (text[j] == u'x' || text[j] == u'X');
            if (hex)
                ++j;
            const qsizetype digitsStart = j;
            quint64 code = 0;
            while (j < text.size() && (hex ? IsHexDigit(text[j]) : IsAsciiDigit(text[j]))) {
                // Digits past 0x10FFFF are still consumed but no longer added, so the 64-bit value
                // cannot overflow. Decimal digits are read with a base-16 parse, which gives the
                // same value for 0 to 9.
                if (code <= 0x10FFFF)
                    code = code * (hex ? 16 : 10) + uint(QString(text[j]).toUInt(nullptr, 16));
                ++j;
            }
            // "&#" or "&#x" with no digits keeps the '&' and goes on from the next character:
            // "&#;" stays "&#;".
            if (j == digitsStart) {
                out += text[i];
                continue;
            }
            // The ';' is optional: "&#60x" reads as "<x".
            if (j < text.size() && text[j] == u';')
                ++j;
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                code = 0xFFFD;
            const char32_t c32 = char32_t(code);
            out += QString::fromUcs4(&c32, 1);
            i = j - 1;
            continue;
        }
        // A name is at most 32 letters and digits, looked up lowercased, so "&AMP;" and "&Colon;"
        // decode too.
        while (j < text.size() && j - i <= 32 && (IsAsciiLetter(text[j]) || IsAsciiDigit(text[j])))
            ++j;
        const QString name = text.mid(i + 1, j - i - 1).toLower();
        const auto it = named.constFind(name);
        const bool terminated = j < text.size() && text[j] == u';';
        // As browsers read an attribute: only the old names stand without ';', and not before '='
        // ("?a=1&lt=2", "&num=10" stay as written).
        static const QSet<QString> legacy{QStringLiteral("amp"), QStringLiteral("lt"), QStringLiteral("gt"),
            QStringLiteral("quot"), QStringLiteral("nbsp")};
        // "&amp;" gives "&"; "&ampx" is an unknown name and stays; "&amp " decodes; "&colon"
        // without ';' stays.
        if (it == named.constEnd()
            || (!terminated && (!legacy.contains(name) || (j < text.size() && text[j] == u'=')))) {
            out += text[i];
            continue;
        }
        if (terminated)
            ++j;
        out += it.value();
        i = j - 1;
    }
    return out;
}

QString SanitizeCss(const QString& input, IRenderResourceResolver* resolver)
{
    // The loop below sees the decoded text, and the sheet is written back in this decoded form.
    const QString css = StripCssComments(UnescapeCss(input));
    QString out;
    out.reserve(css.size());
    qsizetype i = 0;
    // Counts open braces so "<!--" and "-->" are skipped only between rules; a stray '}' never
    // takes it below zero.
    int blocks = 0;
    while (i < css.size()) {
        const QChar c = css[i];
        // Browsers skip "<!--" and "-->" between rules (mail programs wrap sheets in them); the '<'
        // would be escaped below and spoil the first rule.
        if (blocks == 0 && (QStringView(css).mid(i).startsWith(QLatin1String("<!--"))
                               || QStringView(css).mid(i).startsWith(QLatin1String("-->")))) {
            out += u' ';
            i += c == u'<' ? 4 : 3;
            continue;
        }
        if (c == u'{')
            ++blocks;
        else if (c == u'}' && blocks > 0)
            --blocks;
        // A string is copied as written up to its closing quote or a newline, which is then copied
        // as an ordinary character; no keyword inside a string is rewritten.
        if (c == u'"' || c == u'\'') {
            qsizetype j = i + 1;
            while (j < css.size() && css[j] != c && css[j] != u'\n')
                ++j;
            if (j < css.size() && css[j] == c)
                ++j;
            out += QStringView(css).mid(i, j - i);
            i = j;
            continue;
        }
        if (c == u'@' || IsCssNameChar(c)) {
            qsizetype j = i + 1;
            while (j < css.size() && IsCssNameChar(css[j]))
                ++j;
            const QString ident = css.mid(i, j - i);
            const QString lower = ident.toLower();
            i = j;
            // Renamed to the unknown at-rule "@x-import" whatever follows; a url() after it is
            // still handled below.
            if (lower == QLatin1String("@import")) {
                out += QStringLiteral("@x-import");
                continue;
            }
            // Without '(' right after it the identifier is a property, value or selector word;
            // "behavior" and "-moz-binding" become "x-behavior" and "x--moz-binding", unknown
            // names.
            if (j >= css.size() || css[j] != u'(') {
                if (lower == QLatin1String("behavior") || lower == QLatin1String("-moz-binding"))
                    out += QStringLiteral("x-");
                out += ident;
                continue;
            }
            // The argument is a quoted string or the trimmed text up to ')'. Any data: address is
            // kept here, not only images; anything else becomes "none": url( cid:logo ) gives
            // url("data:…") when resolved, else none.
            if (lower == QLatin1String("url")) {
                qsizetype k = j + 1;
                while (k < css.size() && IsSpace(css[k]))
                    ++k;
                QString arg;
                if (k < css.size() && (css[k] == u'"' || css[k] == u'\'')) {
                    const QChar q = css[k];
                    const qsizetype end = css.indexOf(q, k + 1);
                    arg = css.mid(k + 1, end < 0 ? -1 : end - k - 1);
                    k = end < 0 ? css.size() : end + 1;
                }
                const qsizetype close = css.indexOf(u')', k);
                if (arg.isNull())
                    arg = css.mid(k, close < 0 ? -1 : close - k).trimmed();
                i = close < 0 ? css.size() : close + 1;
                QString target;
                if (resolver)
                    target = resolver->DataUrl(arg.trimmed());
                if (target.isEmpty() && SchemeOf(arg) == QLatin1String("data"))
                    target = arg.trimmed();
                if (target.isEmpty())
                    out += QStringLiteral("none");
                else
                    out += QStringLiteral("url(\"") + CssEscapeUrl(target) + QStringLiteral("\")");
                continue;
            }
            static const QSet<QString> fetching{QStringLiteral("image-set"),
                QStringLiteral("-webkit-image-set"), QStringLiteral("expression"),
                QStringLiteral("src"), QStringLiteral("image"), QStringLiteral("element")};
            // Renamed, as "image-set(" to "x-image-set(", while their arguments still pass through
            // this loop, so a url() inside is resolved like any other.
            if (fetching.contains(lower))
                out += QStringLiteral("x-");
            out += ident;
            continue;
        }
        out += c;
        ++i;
    }
    // Also inside strings: a style element must never meet "</style" or any other tag.
    out.replace(u'<', QLatin1String("\\3c "));
    return out;
}

namespace {

struct Attribute
{
    // Lowercased as read; only the first attribute of a name is kept.
    QString name;
    QString value; // raw, entities not decoded
};

// How many pieces (tags, runs of text) are rewritten between two questions whether the result is
// still wanted: a few milliseconds of work.
constexpr unsigned kPiecesPerCheck = 1024;

// One forward pass with m_pos as the cursor: each method reads from m_pos, moves it past what it
// consumed and appends to m_out. It keeps references to the input and the callback, so both must
// outlive it.
class Sanitizer
{
public:
    Sanitizer(const QString& html, IRenderResourceResolver* resolver, const std::function<bool()>& abandoned)
        : m_in(html), m_resolver(resolver), m_abandoned(abandoned)
    {
        m_out.reserve(html.size());
    }

    SanitizedHtml Run()
    {
        unsigned pieces = 0;
        while (m_pos < m_in.size()) {
            // Asked only on every 1024th piece and only when set; a true answer stops the loop,
            // and the markup written so far is returned, cut off there.
            if (++pieces % kPiecesPerCheck == 0 && m_abandoned && m_abandoned())
                break;
            if (m_in[m_pos] == u'<')
                Markup();
            else
                Text();
        }
        return {m_doctype, m_out};
    }

private:
    void Text()
    {
        // Text is copied as written, entity references included, since the browser reads it as
        // text; only NUL becomes U+FFFD.
        qsizetype end = m_in.indexOf(u'<', m_pos);
        if (end < 0)
            end = m_in.size();
        const QStringView run = QStringView(m_in).mid(m_pos, end - m_pos);
        for (const QChar c : run) {
            if (!IsSpace(c))
                m_seenContent = true;
            m_out += c.isNull() ? QChar(0xFFFD) : c;
        }
        m_pos = end;
    }

    void SkipPast(QLatin1String terminator)
    {
        // An unfound terminator consumes the rest of the input.
        const qsizetype end = m_in.indexOf(terminator, m_pos);
        m_pos = end < 0 ? m_in.size() : end + terminator.size();
    }

    void Markup()
    {
        const QStringView rest = QStringView(m_in).mid(m_pos);
        // Comments are dropped whole. "<!-->" and "<!--->" end at once; otherwise the first "-->"
        // or "--!>" ends it, or the input's end.
        if (rest.startsWith(QLatin1String("<!--"))) {
            m_pos += 4;
            if (m_pos < m_in.size() && m_in[m_pos] == u'>') {
                ++m_pos;
                return;
            }
            if (QStringView(m_in).mid(m_pos).startsWith(QLatin1String("->"))) {
                m_pos += 2;
                return;
            }
            const qsizetype a = m_in.indexOf(QLatin1String("-->"), m_pos);
            const qsizetype b = m_in.indexOf(QLatin1String("--!>"), m_pos);
            if (a < 0 && b < 0)
                m_pos = m_in.size();
            else if (b < 0 || (a >= 0 && a < b))
                m_pos = a + 3;
            else
                m_pos = b + 4;
            return;
        }
        // Declarations and processing instructions are dropped, except the first complete doctype
        // before any content, kept apart from m_out as printable ASCII without '<' or '>':
        // "<!DOCTYPE html>" comes back unchanged.
        if (rest.startsWith(QLatin1String("<!")) || rest.startsWith(QLatin1String("<?"))) {
            const qsizetype end = m_in.indexOf(u'>', m_pos);
            const QString decl = m_in.mid(m_pos, end < 0 ? -1 : end - m_pos + 1);
            m_pos = end < 0 ? m_in.size() : end + 1;
            if (!m_seenContent && m_doctype.isEmpty()
                && decl.startsWith(QLatin1String("<!doctype"), Qt::CaseInsensitive) && end >= 0) {
                QString clean;
                for (const QChar c : decl)
                    if (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'<' && c != u'>')
                        clean += c;
                m_doctype = u'<' + clean + u'>';
            }
            return;
        }
        if (rest.startsWith(QLatin1String("</"))) {
            // The end tag is rebuilt from its name alone; its attributes are lost, and it is
            // written only when the name is plain and in neither dropped list.
            if (rest.size() > 2 && IsAsciiLetter(rest[2])) {
                m_pos += 2;
                const QString name = TagName();
                SkipPast(QLatin1String(">"));
                if (IsPlainName(name, false) && !DroppedTagOnly(name) && !DroppedWithContent(name))
                    m_out += QStringLiteral("</") + name + u'>';
                return;
            }
            // "</" without a letter, as in "</3>", is skipped to '>'.
            m_pos += 2;
            SkipPast(QLatin1String(">"));
            return;
        }
        if (rest.size() > 1 && IsAsciiLetter(rest[1])) {
            StartTag();
            return;
        }
        // A '<' not starting a tag is text, so "a < b" is written as "a &lt; b".
        m_out += QStringLiteral("&lt;");
        m_seenContent = true;
        ++m_pos;
    }

    QString TagName()
    {
        const qsizetype start = m_pos;
        // Reads to a blank, '/' or '>'; odd characters stay in the name so IsPlainName can reject
        // it.
        while (m_pos < m_in.size() && !IsSpace(m_in[m_pos]) && m_in[m_pos] != u'/'
            && m_in[m_pos] != u'>')
            ++m_pos;
        return m_in.mid(start, m_pos - start).toLower();
    }

    // Reads attributes up to the tag's '>'; false when the input ends inside the tag.
    bool Attributes(QList<Attribute>& attributes, bool& selfClosing)
    {
        // Keeps the first of duplicate names, so a later "src" or "href" never replaces the one
        // judged.
        QSet<QString> seen;
        while (m_pos < m_in.size()) {
            const QChar c = m_in[m_pos];
            if (IsSpace(c)) {
                ++m_pos;
                continue;
            }
            if (c == u'>') {
                ++m_pos;
                return true;
            }
            if (c == u'/') {
                ++m_pos;
                // Self-closing only right before '>'; a '/' elsewhere is skipped, and any
                // attribute after it clears the flag.
                selfClosing = m_pos < m_in.size() && m_in[m_pos] == u'>';
                continue;
            }
            selfClosing = false;
            const qsizetype nameStart = m_pos;
            ++m_pos; // a leading '=' belongs to the name
            while (m_pos < m_in.size() && !IsSpace(m_in[m_pos]) && m_in[m_pos] != u'/'
                && m_in[m_pos] != u'>' && m_in[m_pos] != u'=')
                ++m_pos;
            const QString name = m_in.mid(nameStart, m_pos - nameStart).toLower();
            qsizetype p = m_pos;
            while (p < m_in.size() && IsSpace(m_in[p]))
                ++p;
            QString value;
            if (p < m_in.size() && m_in[p] == u'=') {
                ++p;
                while (p < m_in.size() && IsSpace(m_in[p]))
                    ++p;
                if (p < m_in.size() && (m_in[p] == u'"' || m_in[p] == u'\'')) {
                    const QChar q = m_in[p];
                    const qsizetype end = m_in.indexOf(q, p + 1);
                    // An unclosed quote swallows the rest of the input, and StartTag then writes
                    // nothing for the tag.
                    if (end < 0) {
                        m_pos = m_in.size();
                        return false;
                    }
                    value = m_in.mid(p + 1, end - p - 1);
                    p = end + 1;
                } else {
                    const qsizetype start = p;
                    // Runs to a blank or '>': "<a href=x/>" gives "x/" and no self-closing.
                    while (p < m_in.size() && !IsSpace(m_in[p]) && m_in[p] != u'>')
                        ++p;
                    value = m_in.mid(start, p - start);
                }
                m_pos = p;
            }
            if (!seen.contains(name)) {
                seen.insert(name);
                attributes.append({name, value});
            }
        }
        return false;
    }

    QString RawTextUntilEnd(const QString& name)
    {
        const QString closer = QStringLiteral("</") + name;
        qsizetype search = m_pos;
        while (true) {
            const qsizetype at = m_in.indexOf(closer, search, Qt::CaseInsensitive);
            if (at < 0) {
                const QString text = m_in.mid(m_pos);
                m_pos = m_in.size();
                return text;
            }
            const qsizetype after = at + closer.size();
            // The closer must be followed by a blank, '/', '>' or the end, in any case: "</styles"
            // does not close "style" and the search goes on. Without a closer the rest of the
            // input is content.
            if (after >= m_in.size() || IsSpace(m_in[after]) || m_in[after] == u'/'
                || m_in[after] == u'>') {
                const QString text = m_in.mid(m_pos, at - m_pos);
                m_pos = after;
                SkipPast(QLatin1String(">"));
                return text;
            }
            search = after;
        }
    }

    void StartTag()
    {
        ++m_pos;
        const QString name = TagName();
        QList<Attribute> attributes;
        bool selfClosing = false;
        if (!Attributes(attributes, selfClosing))
            return; // the browser drops a tag the input ends inside
        // Any tag read whole, even one dropped below, ends the chance of keeping a doctype.
        m_seenContent = true;

        // Everything after <plaintext> is text to the browser, so the rest is escaped into a <pre>
        // and the pass ends.
        if (name == QLatin1String("plaintext")) {
            m_out += QStringLiteral("<pre>") + EscapeHtml(m_in.mid(m_pos)) + QStringLiteral("</pre>");
            m_pos = m_in.size();
            return;
        }
        // False for a self-closed tag, so nothing after it is taken as its content.
        const bool rawText = RawTextElement(name) && !selfClosing;
        // A tag with an odd name is dropped with its attributes; unless it is a raw-text element,
        // its content stays.
        if (DroppedWithContent(name) || !IsPlainName(name, false)) {
            if (rawText)
                RawTextUntilEnd(name);
            return;
        }
        // Checked before DroppedTagOnly, which also lists "link", so its sheet can be inlined; the
        // tag itself is never written.
        if (name == QLatin1String("link")) {
            InlineStyleSheet(attributes);
            return;
        }
        if (DroppedTagOnly(name) || WithheldPicture(name, attributes))
            return;
        if (name == QLatin1String("xmp")) { // literal text: shown the same as escaped <pre>
            m_out += QStringLiteral("<pre>") + EscapeHtml(selfClosing ? QString() : RawTextUntilEnd(name))
                + QStringLiteral("</pre>");
            return;
        }

        m_out += u'<' + name;
        for (const Attribute& a : attributes)
            WriteAttribute(name, a);
        m_out += selfClosing ? QStringLiteral("/>") : QStringLiteral(">");

        if (!rawText)
            return;
        QString content = RawTextUntilEnd(name);
        if (name == QLatin1String("style")) {
            content = SanitizeCss(content, m_resolver);
        } else {
            // Character references are read here, so '<' can be written as one: no markup survives.
            content.replace(QChar(0), QChar(0xFFFD));
            content.replace(u'<', QLatin1String("&lt;"));
        }
        // The end tag is written even when the input had none, so the element is always closed.
        m_out += content + QStringLiteral("</") + name + u'>';
    }

    // A picture of the message that the page does not show would be drawn as a broken one; the
    // attachment list names it instead.
    bool WithheldPicture(const QString& tag, const QList<Attribute>& attributes) const
    {
        // Without a resolver nothing is withheld; only the decoded, trimmed "src" is asked about.
        if (!m_resolver || (tag != QLatin1String("img") && tag != QLatin1String("image")))
            return false;
        for (const Attribute& a : attributes)
            if (a.name == QLatin1String("src"))
                return m_resolver->Withholds(DecodeHtmlEntities(a.value).trimmed());
        return false;
    }

    void InlineStyleSheet(const QList<Attribute>& attributes)
    {
        QString rel, href;
        for (const Attribute& a : attributes) {
            if (a.name == QLatin1String("rel"))
                rel = DecodeHtmlEntities(a.value).toLower();
            else if (a.name == QLatin1String("href"))
                href = DecodeHtmlEntities(a.value).trimmed();
        }
        // "stylesheet" must be one of rel's space-separated words in any case, so rel="alternate
        // stylesheet" counts.
        if (!m_resolver || !rel.split(u' ').contains(QLatin1String("stylesheet")) || href.isEmpty())
            return;
        const QString sheet = m_resolver->StyleSheet(href);
        // Only a null sheet writes nothing; an empty non-null one still gives an empty style
        // element.
        if (sheet.isNull())
            return;
        m_out += QStringLiteral("<style>") + SanitizeCss(sheet, m_resolver) + QStringLiteral("</style>");
    }

    void WriteAttribute(const QString& tag, const Attribute& a)
    {
        // Any name starting with "on" is dropped, event handler or not.
        if (!IsPlainName(a.name, true) || a.name.startsWith(QLatin1String("on"))
            || DroppedAttribute(a.name))
            return;
        QString value;
        const bool isLink = (a.name == QLatin1String("href") || a.name == QLatin1String("xlink:href"))
            && (tag == QLatin1String("a") || tag == QLatin1String("area"));
        // Href on a and area, and cite and longdesc anywhere, are judged by scheme after decoding:
        // "java&#115;cript:x" becomes "javascript:x" and is dropped; "#top" and "page.html" stay.
        if (isLink || a.name == QLatin1String("cite") || a.name == QLatin1String("longdesc")) {
            value = DecodeHtmlEntities(a.value).trimmed();
            if (!IsSafeLink(value))
                return;
        } else if (a.name == QLatin1String("usemap")) {
            value = DecodeHtmlEntities(a.value).trimmed();
            // Only a fragment naming a map in this page is kept.
            if (!value.startsWith(u'#'))
                return;
        } else if (a.name == QLatin1String("srcset") || a.name == QLatin1String("imagesrcset")) {
            value = ResolveSrcset(DecodeHtmlEntities(a.value), m_resolver);
            if (value.isEmpty())
                return;
        } else if (ResourceAttribute(a.name)) {
            value = ResolveResource(DecodeHtmlEntities(a.value), m_resolver);
            if (value.isEmpty())
                return; // a remote or unknown resource stays blank
        } else if (a.name == QLatin1String("style")) {
            value = SanitizeCss(DecodeHtmlEntities(a.value), m_resolver);
        } else {
            value = DecodeHtmlEntities(a.value);
        }
        // The decoded value is escaped once and double-quoted, so the browser decodes back to
        // exactly the value judged above.
        m_out += u' ' + a.name + QStringLiteral("=\"") + EscapeHtml(value) + u'"';
    }

    const QString& m_in;
    IRenderResourceResolver* m_resolver;
    // May be empty; Run checks before calling.
    const std::function<bool()>& m_abandoned;
    qsizetype m_pos = 0;
    QString m_out;
    QString m_doctype;
    // Set by non-blank text, an escaped '<' or a complete start tag.
    bool m_seenContent = false;
};

} // namespace

SanitizedHtml SanitizeMessageHtml(const QString& html, IRenderResourceResolver* resolver,
                                  const std::function<bool()>& abandoned)
{
    // With a null resolver no sheet is inlined, no picture withheld and only data URLs written in
    // the message survive as resources.
    return Sanitizer(html, resolver, abandoned).Run();
}
