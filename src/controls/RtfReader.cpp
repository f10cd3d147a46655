#include "controls/RtfReader.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>

namespace {

// Deeper groups still count their braces but share the innermost kept state.
constexpr int kMaxGroupDepth = 1024;
// The kept word is cut to this many letters; for example a run of 40 letters keeps its first 32
// and the other 8 are skipped.
constexpr int kMaxWordLength = 32;
// Digits past the tenth are read but not added, so the value (at most 9999999999) fits in qint64
// before it is clamped to int.
constexpr int kMaxParameterDigits = 10;

// Maps an \fcharset value from the font table to a code page number; a result of 0 makes
// CurrentCodePage fall back to the document's page.
int CodePageOfCharset(int charset)
{
    switch (charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return 0; // default, symbol and unknown charsets use the document's code page
    }
}

// Destinations whose content is not part of the text.
const QSet<QString>& SkippedDestinations()
{
    // Built once on first use, and it applies only when the word opens a group; fldinst is listed
    // but fldrslt is not, so a field shows its result text.
    static const QSet<QString> s{QStringLiteral("fonttbl"), QStringLiteral("colortbl"),
        QStringLiteral("stylesheet"), QStringLiteral("info"), QStringLiteral("pict"),
        QStringLiteral("object"), QStringLiteral("objdata"), QStringLiteral("fldinst"),
        QStringLiteral("header"), QStringLiteral("headerl"), QStringLiteral("headerr"),
        QStringLiteral("headerf"), QStringLiteral("footer"), QStringLiteral("footerl"),
        QStringLiteral("footerr"), QStringLiteral("footerf"), QStringLiteral("footnote"),
        QStringLiteral("annotation"), QStringLiteral("xe"), QStringLiteral("tc"),
        QStringLiteral("txe"), QStringLiteral("rxe"), QStringLiteral("pntext"),
        QStringLiteral("pn"), QStringLiteral("listtext"), QStringLiteral("listtable"),
        QStringLiteral("listoverridetable"), QStringLiteral("revtbl"), QStringLiteral("rsidtbl"),
        QStringLiteral("filetbl"), QStringLiteral("themedata"), QStringLiteral("colorschememapping"),
        QStringLiteral("latentstyles"), QStringLiteral("datastore"), QStringLiteral("xmlnstbl"),
        QStringLiteral("generator"), QStringLiteral("template"), QStringLiteral("bkmkstart"),
        QStringLiteral("bkmkend"), QStringLiteral("nonshppict"), QStringLiteral("shppict"),
        QStringLiteral("private"), QStringLiteral("upr"), QStringLiteral("mmathPr"),
        QStringLiteral("pgdsctbl"), QStringLiteral("defchp"), QStringLiteral("defpap"),
        QStringLiteral("docvar"), QStringLiteral("ftnsep"), QStringLiteral("ftnsepc"),
        QStringLiteral("ftncn"), QStringLiteral("aftnsep"), QStringLiteral("aftnsepc"),
        QStringLiteral("aftncn"), QStringLiteral("protusertbl"), QStringLiteral("passwordhash"),
        QStringLiteral("wgrffmtfilter"), QStringLiteral("blipuid"), QStringLiteral("sp"),
        QStringLiteral("sn"), QStringLiteral("sv"), QStringLiteral("shpinst"),
        QStringLiteral("picprop"), QStringLiteral("userprops"), QStringLiteral("falt")};
    return s;
}

// Words and symbols that stand for a character.
const QHash<QString, QString>& CharacterWords()
{
    // An entry mapped to an empty string outputs nothing but still flushes gathered bytes and
    // counts as one fallback token, because it goes through Character.
    static const QHash<QString, QString> s{{QStringLiteral("par"), QStringLiteral("\r\n")},
        {QStringLiteral("line"), QStringLiteral("\r\n")}, {QStringLiteral("sect"), QStringLiteral("\r\n")},
        {QStringLiteral("page"), QStringLiteral("\r\n")}, {QStringLiteral("row"), QStringLiteral("\r\n")},
        {QStringLiteral("tab"), QStringLiteral("\t")}, {QStringLiteral("cell"), QStringLiteral("\t")},
        {QStringLiteral("emdash"), QStringLiteral("\u2014")}, {QStringLiteral("endash"), QStringLiteral("\u2013")},
        {QStringLiteral("emspace"), QStringLiteral("\u2003")}, {QStringLiteral("enspace"), QStringLiteral("\u2002")},
        {QStringLiteral("qmspace"), QStringLiteral("\u2005")}, {QStringLiteral("bullet"), QStringLiteral("\u2022")},
        {QStringLiteral("lquote"), QStringLiteral("\u2018")}, {QStringLiteral("rquote"), QStringLiteral("\u2019")},
        {QStringLiteral("ldblquote"), QStringLiteral("\u201C")}, {QStringLiteral("rdblquote"), QStringLiteral("\u201D")},
        {QStringLiteral("~"), QStringLiteral("\u00A0")}, {QStringLiteral("_"), QStringLiteral("\u2011")},
        {QStringLiteral("{"), QStringLiteral("{")}, {QStringLiteral("}"), QStringLiteral("}")},
        {QStringLiteral("\\"), QStringLiteral("\\")}, {QStringLiteral("-"), QString()},
        {QStringLiteral("zwj"), QString()}, {QStringLiteral("zwnj"), QString()}};
    return s;
}

// Each opened group pushes a copy of this state, so anything changed inside a group is undone when
// the group closes.
struct GroupState
{
    bool skip = false;  // inside a destination whose text is left out
    int ucSkip = 1;     // fallback characters that follow \uN
    // -1 means no \f is in effect, and CurrentCodePage then uses \deff.
    int font = -1;
    // Set by \fonttbl and inherited by nested groups, so every word inside them goes to
    // FontTableWord.
    bool fontTable = false;
};

class RtfReader
{
public:
    // rawBytes: characters 0x80-0xFF of the input are bytes in the document's code page.
    RtfReader(const QString& input, bool rawBytes) : m_in(input), m_rawBytes(rawBytes) {}

    QString Read()
    {
        // The root state is pushed first and never popped, so State() always has an entry, even
        // with unbalanced braces.
        m_stack.append(GroupState());
        while (m_pos < m_in.size()) {
            const QChar c = m_in[m_pos];
            if (c == u'{') {
                ++m_pos;
                OpenGroup();
            } else if (c == u'}') {
                ++m_pos;
                CloseGroup();
            } else if (c == u'\\') {
                ++m_pos;
                ControlWord();
            } else {
                ++m_pos;
                if (c == u'\r' || c == u'\n' || c.isNull())
                    continue;
                // Only in byte mode, a character in 0x80-0xFF stands for a byte, so it joins the
                // byte buffer just as \'hh does.
                if (m_rawBytes && c.unicode() >= 0x80 && c.unicode() <= 0xFF)
                    Byte(char(c.unicode()));
                else
                    Character(QString(c));
            }
        }
        // Bytes still gathered at the end of the input are decoded before the text is returned.
        FlushBytes();
        return m_out;
    }

private:
    GroupState& State() { return m_stack.last(); }

    void OpenGroup()
    {
        // Gathered bytes are decoded before the group changes, so they use the font that was in
        // effect when they were read.
        FlushBytes();
        m_pendingSkip = 0; // a group ends the \uN fallback
        // This lets the first control word of the group be taken as a destination.
        m_groupStart = true;
        ++m_depth;
        // Nothing is pushed once the depth reaches 1024, and CloseGroup pops under the same test,
        // so every push is matched by exactly one pop.
        if (m_depth < kMaxGroupDepth)
            m_stack.append(m_stack.last());
    }

    void CloseGroup()
    {
        FlushBytes();
        m_pendingSkip = 0;
        m_groupStart = false;
        if (m_depth == 0)
            return; // an unbalanced closing brace
        if (m_depth < kMaxGroupDepth)
            m_stack.removeLast();
        --m_depth;
    }

    void ControlWord()
    {
        // A backslash at the very end of the input is ignored.
        if (m_pos >= m_in.size())
            return;
        // The flag is read and cleared here, so only the first control of a group sees it; \* sets
        // it again for the word that follows.
        const bool groupStart = m_groupStart;
        m_groupStart = false;
        const QChar c = m_in[m_pos];
        // A backslash followed by anything other than an ASCII letter is a control symbol of one
        // character.
        if (!IsLetter(c)) {
            ++m_pos;
            ControlSymbol(c, groupStart);
            return;
        }
        const qsizetype start = m_pos;
        // Letters are kept up to kMaxWordLength.
        while (m_pos < m_in.size() && IsLetter(m_in[m_pos]) && m_pos - start < kMaxWordLength)
            ++m_pos;
        const QString word = m_in.mid(start, m_pos - start);
        while (m_pos < m_in.size() && IsLetter(m_in[m_pos]))
            ++m_pos; // an overlong word is cut, not read as text
        bool hasParameter = false;
        qint64 parameter = 0;
        bool negative = false;
        // A minus counts only when a digit follows it; otherwise it is left in place and later
        // read as text.
        if (m_pos < m_in.size() && m_in[m_pos] == u'-' && m_pos + 1 < m_in.size() && IsDigit(m_in[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < m_in.size() && IsDigit(m_in[m_pos])) {
            if (digits++ < kMaxParameterDigits)
                parameter = parameter * 10 + (m_in[m_pos].unicode() - '0');
            hasParameter = true;
            ++m_pos;
        }
        if (negative)
            parameter = -parameter;
        // One space after a control word is its delimiter and is consumed; any further spaces are
        // text.
        if (m_pos < m_in.size() && m_in[m_pos] == u' ')
            ++m_pos;
        Word(word, hasParameter, int(std::clamp<qint64>(parameter, INT_MIN, INT_MAX)), groupStart);
    }

    void ControlSymbol(QChar c, bool groupStart)
    {
        // \'hh reads up to two hex digits, so \'a gives 0x0A; with no digit at all it is ignored
        // and consumes no fallback.
        if (c == u'\'') {
            int value = 0;
            int n = 0;
            while (n < 2 && m_pos < m_in.size() && IsHex(m_in[m_pos])) {
                value = value * 16 + HexValue(m_in[m_pos]);
                ++m_pos;
                ++n;
            }
            if (n == 0)
                return;
            if (ConsumeFallback())
                return;
            Byte(char(value));
            return;
        }
        if (c == u'*') {
            // \* counts only right after an opening brace; anywhere else it is ignored.
            if (groupStart) {
                m_starPending = true;
                m_groupStart = true; // the destination word that follows still opens the group
            }
            return;
        }
        if (c == u'\r' || c == u'\n') {
            Character(QStringLiteral("\r\n")); // an escaped line end is a paragraph mark
            return;
        }
        // Other symbols such as \{, \~ or \- are looked up in CharacterWords; an unknown symbol
        // outputs nothing and consumes no fallback.
        const auto it = CharacterWords().constFind(QString(c));
        if (it != CharacterWords().constEnd())
            Character(it.value());
    }

    void Word(const QString& word, bool hasParameter, int parameter, bool groupStart)
    {
        // The \* flag applies to this word only.
        const bool star = m_starPending;
        m_starPending = false;

        if (word == QLatin1String("bin")) {
            FlushBytes();
            // Binary data: its bytes are never text, whatever they hold.
            if (hasParameter && parameter > 0)
                m_pos = qMin<qsizetype>(m_in.size(), m_pos + parameter);
            return;
        }
        if (groupStart && word == QLatin1String("ud") && star) {
            State().skip = false; // the Unicode twin of an \upr group
            return;
        }
        // Any starred destination, even an unknown one, and every listed destination hides its
        // group's text, but only at group start: \info in the middle of a group does nothing.
        if (groupStart && (star || SkippedDestinations().contains(word))) {
            FlushBytes();
            State().skip = true;
            if (word == QLatin1String("fonttbl"))
                State().fontTable = true;
            if (word != QLatin1String("fonttbl"))
                return;
        }
        // Inside the font table, words only record each font's code page: nothing is output and no
        // fallback is consumed.
        if (State().fontTable) {
            FontTableWord(word, hasParameter, parameter);
            return;
        }
        if (word == QLatin1String("u")) {
            if (!hasParameter)
                return;
            FlushBytes();
            if (ConsumeFallback())
                return;
            const char16_t unit = char16_t(parameter < 0 ? parameter + 65536 : parameter);
            if (!State().skip)
                m_out += QChar(unit);
            m_pendingSkip = State().ucSkip;
            return;
        }
        if (ConsumeFallback())
            return;
        if (word == QLatin1String("uc")) {
            State().ucSkip = hasParameter ? qBound(0, parameter, 16) : 1;
        } else if (word == QLatin1String("ansicpg")) {
            // A zero or negative \ansicpg keeps the current page; whichever of \ansicpg, \ansi,
            // \mac, \pc and \pca comes last sets the page.
            if (hasParameter && parameter > 0)
                m_documentCodePage = parameter;
        } else if (word == QLatin1String("ansi")) {
            m_documentCodePage = 1252;
        } else if (word == QLatin1String("mac")) {
            m_documentCodePage = 10000;
        } else if (word == QLatin1String("pc")) {
            m_documentCodePage = 437;
        } else if (word == QLatin1String("pca")) {
            m_documentCodePage = 850;
        } else if (word == QLatin1String("deff")) {
            if (hasParameter)
                m_defaultFont = parameter;
        } else if (word == QLatin1String("f")) {
            // Gathered bytes are decoded with the old font's page before the font changes.
            FlushBytes();
            // \f without a number clears the font, so \deff applies again.
            State().font = hasParameter ? parameter : -1;
        } else if (word == QLatin1String("plain")) {
            FlushBytes();
            State().font = -1;
        } else {
            // Words not handled above are looked up as characters, and are otherwise ignored.
            const auto it = CharacterWords().constFind(word);
            if (it != CharacterWords().constEnd())
                Character(it.value());
        }
    }

    // \fN starts a font's entry, and \fcharset or \cpg after it set that font's page, a later one
    // replacing an earlier one; words without a parameter are ignored.
    void FontTableWord(const QString& word, bool hasParameter, int parameter)
    {
        if (!hasParameter)
            return;
        if (word == QLatin1String("f"))
            m_fontTableEntry = parameter;
        else if (word == QLatin1String("fcharset"))
            m_fontCodePages.insert(m_fontTableEntry, CodePageOfCharset(parameter));
        else if (word == QLatin1String("cpg") && parameter > 0)
            m_fontCodePages.insert(m_fontTableEntry, parameter);
    }

    // True when the token is one of the characters that stand in for the last \uN.
    bool ConsumeFallback()
    {
        if (m_pendingSkip <= 0)
            return false;
        --m_pendingSkip;
        return true;
    }

    void Character(const QString& text)
    {
        if (ConsumeFallback())
            return;
        FlushBytes();
        // Text in a skipped group still flushes bytes and consumes fallbacks, but it is not
        // output.
        if (!State().skip)
            m_out += text;
    }

    void Byte(char byte)
    {
        if (ConsumeFallback())
            return;
        // Bytes are gathered rather than decoded one at a time, so a multibyte character split
        // over two \'hh escapes decodes as a single character.
        if (!State().skip)
            m_bytes += byte;
    }

    int CurrentCodePage() const
    {
        // The group's font is used, else \deff, and a font with no entry or with page 0 falls back
        // to the document's page; for example \deff0 with {\f0\fcharset128} in the font table
        // gives 932.
        const int font = m_stack.last().font >= 0 ? m_stack.last().font : m_defaultFont;
        const int fromFont = m_fontCodePages.value(font, 0);
        return fromFont > 0 ? fromFont : m_documentCodePage;
    }

    void FlushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        // Every font change flushes first, so choosing the decoder here always uses the font in
        // effect when the bytes were gathered.
        QStringDecoder* decoder = Decoder(CurrentCodePage());
        if (decoder) {
            m_out += decoder->decode(m_bytes);
            // The decoder is reset so that each flush starts from a clean state.
            decoder->resetState();
        } else {
            // Reached only when no name worked, not even windows-1252; the bytes are then taken as
            // Latin-1.
            m_out += QString::fromLatin1(m_bytes);
        }
        m_bytes.clear();
    }

    QStringDecoder* Decoder(int codePage)
    {
        // Decoders are cached per code page, and a failed lookup is stored as null, so each page
        // is resolved only once.
        auto it = m_decoders.find(codePage);
        if (it == m_decoders.end()) {
            std::unique_ptr<QStringDecoder> decoder;
            const QByteArray number = QByteArray::number(codePage);
            // Names are tried in order and empty entries are skipped; for example 1251 tries
            // windows-1251 first, 10000 tries macintosh first, and windows-1252 is the last
            // resort.
            for (const QByteArray& name : {codePage == 10000 ? QByteArray("macintosh") : QByteArray(),
                     codePage == 65001 ? QByteArray("UTF-8") : QByteArray(),
                     codePage == 932 ? QByteArray("Shift_JIS") : QByteArray(),
                     codePage == 936 ? QByteArray("GBK") : QByteArray(),
                     codePage == 950 ? QByteArray("Big5") : QByteArray(), "windows-" + number,
                     "cp" + number, "ibm-" + number, QByteArray("windows-1252")}) {
                if (name.isEmpty())
                    continue;
                decoder = std::make_unique<QStringDecoder>(name.constData(), QStringDecoder::Flag::Stateless);
                if (decoder->isValid())
                    break;
                decoder.reset();
            }
            it = m_decoders.emplace(codePage, std::move(decoder)).first;
        }
        return it->second.get();
    }

    // Only ASCII letters count, so a non-ASCII letter ends a control word.
    static bool IsLetter(QChar c)
    {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    }
    static bool IsDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
    static bool IsHex(QChar c)
    {
        const char16_t u = c.unicode();
        return IsDigit(c) || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    }
    // Called only after IsHex; OR-ing with 0x20 lowers an upper-case letter, so 'C' gives 12.
    static int HexValue(QChar c)
    {
        const char16_t u = c.unicode();
        if (u <= '9')
            return u - '0';
        return (u | 0x20) - 'a' + 10;
    }

    // A reference to the input, so the reader must not outlive the string it was given.
    const QString& m_in;
    const bool m_rawBytes;
    qsizetype m_pos = 0;
    QList<GroupState> m_stack;
    // Counts every open brace, including those past kMaxGroupDepth; below that limit m_stack holds
    // depth + 1 entries.
    int m_depth = 0;
    bool m_groupStart = false;
    bool m_starPending = false;
    int m_pendingSkip = 0;
    int m_documentCodePage = 1252;
    // The font used when a group has no \f of its own.
    int m_defaultFont = -1;
    int m_fontTableEntry = -1;
    QHash<int, int> m_fontCodePages;
    std::map<int, std::unique_ptr<QStringDecoder>> m_decoders;
    QByteArray m_bytes;
    QString m_out;
};

// Leading whitespace is allowed, and the "{\rtf" start is compared case-sensitively.
bool LooksLikeRtf(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    return text.mid(i).startsWith(QLatin1String("{\\rtf"));
}

} // namespace

QString RtfToPlainText(const QString& rtf)
{
    if (!LooksLikeRtf(rtf))
        return rtf;
    // A QString is read outside byte mode, so characters above 0x7F go straight to the output.
    return RtfReader(rtf, false).Read();
}

QString RtfToPlainText(const QByteArray& rtf)
{
    // Latin-1 maps each byte to a character of the same value, so in byte mode the reader sees the
    // original bytes again.
    const QString latin = QString::fromLatin1(rtf);
    if (!LooksLikeRtf(latin)) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(rtf);
        // Bytes that are not RTF are read as UTF-8 when they decode without error, otherwise as
        // Windows-1252.
        return utf8.hasError() ? QStringDecoder("windows-1252")(rtf) : text;
    }
    // The temporary string outlives the reader, which holds only a reference to it.
    return RtfReader(latin, true).Read();
}
