#include "mail/EncodedText.h"

#include "mail/Charsets.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstring>
#include <gmime/gmime.h>
#include <map>
#include <vector>

namespace mime {

namespace {

bool IsLwsp(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// An atom character as the library's tokenizer tells them.
bool IsAtom(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u > 32 && u < 127 && !std::strchr("()<>@,;:\\\".[]", c);
}

bool At(std::string_view s, size_t i, char a, char b)
{
    return s.size() - i >= 2 && s[i] == a && s[i + 1] == b;
}

bool IsEncodingLetter(char c)
{
    return c == 'B' || c == 'b' || c == 'Q' || c == 'q';
}

// Whether an encoded word may start at `i`: "=?charset?X?".
bool WordStartAt(std::string_view s, size_t i)
{
    if (!At(s, i, '=', '?'))
        return false;
    size_t p = i + 2;
    while (p < s.size() && s[p] != '?' && !IsLwsp(s[p]))
        ++p;
    return s.size() - p >= 3 && s[p] == '?' && IsEncodingLetter(s[p + 1]) && s[p + 2] == '?';
}

// Where the token that starts at `i` (not white space) ends, as the library's loose tokenizer
// ends it: an encoded word runs to its "?=" unless another word starts first; other text runs
// to white space or to the start of an encoded word, even inside a word.
size_t TokenEnd(std::string_view s, size_t i)
{
    const size_t n = s.size();
    const auto text = [&](size_t p) {
        while (p < n && !IsLwsp(s[p]) && !At(s, p, '=', '?'))
            ++p;
        return p;
    };
    if (!At(s, i, '=', '?'))
        return text(i);
    size_t p = i + 2;
    while (p < n && s[p] != '?' && !IsLwsp(s[p]))
        ++p;
    if (n - p < 4 || s[p] != '?' || !IsEncodingLetter(s[p + 1]) || s[p + 2] != '?')
        return text(i + 2);
    p += 3;
    while (p < n && !At(s, p, '?', '=')) {
        if (s[p] == '=' && WordStartAt(s, p))
            break;
        ++p;
    }
    if (!At(s, p, '?', '='))
        return text(i + 2);
    return p + 2;
}

struct Word
{
    std::string_view charset;   ///< without its language
    char encoding = 0;          ///< 'B' or 'Q'
    std::string_view payload;
};

// The token [begin, end) as an encoded word, by the library's rules for one.
bool ReadWord(std::string_view token, Word& word)
{
    if (token.size() < 8 || !At(token, 0, '=', '?') || !At(token, token.size() - 2, '?', '='))
        return false;
    const size_t end = token.size() - 2;
    size_t p = 2;
    if (token[p] == '?' || token[p] == '*')
        return false;
    while (p < end && token[p] != '?' && token[p] != '*') {
        if (!IsAtom(token[p]) && token[p] != '.')
            return false;
        ++p;
    }
    word.charset = token.substr(2, p - 2);
    if (p < end && token[p] == '*') {
        for (++p; p < end && token[p] != '?'; ++p)
            if (!IsAtom(token[p]))
                return false;
    }
    if (end - p < 3 || token[p] != '?' || !IsEncodingLetter(token[p + 1]) || token[p + 2] != '?')
        return false;
    word.encoding = char(g_ascii_toupper(token[p + 1]));
    word.payload = token.substr(p + 3, end - p - 3);
    return true;
}

// Calls `visit(begin, end)` for each token of `in`, as the library's loose tokenizer splits it.
template <typename Visit>
void ForEachToken(std::string_view in, Visit&& visit)
{
    for (size_t i = 0; i < in.size();) {
        while (i < in.size() && IsLwsp(in[i]))
            ++i;
        if (i >= in.size())
            break;
        const size_t end = TokenEnd(in, i);
        visit(i, end);
        i = end;
    }
}

bool IsPadded(const Word& w)
{
    return w.encoding == 'B' && w.payload.find('=') != std::string_view::npos;
}

// The bytes of a run of words in one charset and encoding, read as one text: quoted-printable
// words joined before decoding, base64 words one after another with each padded word ending its
// bytes. `starts` receives where the bytes of each word after the first begin.
QByteArray RunBytes(const Word* first, const Word* last, std::vector<qsizetype>& starts)
{
    QByteArray bytes;
    if (first->encoding == 'B') {
        int state = 0;
        guint32 save = 0;
        for (const Word* w = first; w != last; ++w) {
            if (w != first)
                starts.push_back(bytes.size());
            QByteArray part(qsizetype(w->payload.size() / 4 * 3 + 4), Qt::Uninitialized);
            const size_t n = g_mime_encoding_base64_decode_step(reinterpret_cast<const guchar*>(w->payload.data()),
                                                               w->payload.size(), reinterpret_cast<guchar*>(part.data()),
                                                               &state, &save);
            bytes.append(part.constData(), qsizetype(n));
            if (IsPadded(*w)) {
                state = 0;
                save = 0;
            }
        }
        return bytes;
    }
    std::string joined;
    std::vector<size_t> wordStarts;
    for (const Word* w = first; w != last; ++w) {
        if (w != first)
            wordStarts.push_back(joined.size());
        joined.append(w->payload);
    }
    size_t nextWord = 0;
    for (size_t i = 0; i < joined.size(); ++i) {
        // A hexadecimal escape split between two words gives its byte to the first.
        for (; nextWord < wordStarts.size() && wordStarts[nextWord] <= i; ++nextWord)
            starts.push_back(bytes.size());
        const char c = joined[i];
        const int high = c == '=' && i + 2 < joined.size() ? HexDigitValue(joined[i + 1]) : -1;
        const int low = high >= 0 ? HexDigitValue(joined[i + 2]) : -1;
        if (c == '_') {
            bytes += ' ';
        } else if (low >= 0) {
            bytes += char(high << 4 | low);
            i += 2;
        } else {
            bytes += c;
        }
    }
    return bytes;
}

bool IsIso2022JpEscape(const QByteArray& bytes, qsizetype at)
{
    if (at < 0 || bytes.size() - at < 3 || bytes[at] != '\x1b')
        return false;
    const char a = bytes[at + 1];
    const char b = bytes[at + 2];
    return (a == '(' && (b == 'B' || b == 'J' || b == 'I')) || (a == '$' && (b == '@' || b == 'B'));
}

// Each encoded word of ISO-2022-JP leaves its sets by an escape back to ASCII at its end, and the
// next word starts with an escape of its own: read as one text, two escapes in a row read as an
// error. An escape that ends a word right before the next word's escape selects a set for
// nothing, and goes; a character split between words still reads whole.
QByteArray WithoutIdleEscapes(const QByteArray& bytes, const std::vector<qsizetype>& starts)
{
    QByteArray out;
    qsizetype from = 0;
    for (const qsizetype start : starts) {
        if (start - 3 < from || !IsIso2022JpEscape(bytes, start - 3) || !IsIso2022JpEscape(bytes, start))
            continue;
        out.append(bytes.constData() + from, start - 3 - from);
        from = start;
    }
    if (from == 0)
        return bytes;
    out.append(bytes.constData() + from, bytes.size() - from);
    return out;
}

bool SameRun(const Word& a, const Word& b)
{
    return a.encoding == b.encoding && a.charset.size() == b.charset.size()
           && g_ascii_strncasecmp(a.charset.data(), b.charset.data(), a.charset.size()) == 0;
}

// The group's words as one UTF-8 encoded word, or nothing when the library reads them as the room does.
bool GroupText(const std::vector<Word>& words, std::string& out)
{
    bool needed = false;
    QString text;
    for (size_t i = 0; i < words.size();) {
        size_t j = i + 1;
        while (j < words.size() && SameRun(words[i], words[j])) {
            needed = needed || IsPadded(words[j - 1]);
            ++j;
        }
        std::vector<qsizetype> starts;
        QByteArray bytes = RunBytes(&words[i], &words[j], starts);
        const std::string label(words[i].charset);
        if (IsIso2022JpLabel(label))
            bytes = WithoutIdleEscapes(bytes, starts);
        // The library keeps a byte order mark as text.
        if (!IsUtf8Label(label) || !IsUtf8(bytes.constData(), bytes.size())
            || HasByteOrderMark(bytes.constData(), bytes.size()))
            needed = true;
        text += DecodeText(bytes.constData(), bytes.size(), label.c_str());
        i = j;
    }
    if (!needed)
        return false;
    out = "=?utf-8?b?" + text.toUtf8().toBase64().toStdString() + "?=";
    return true;
}

bool IsHighByte(char c)
{
    return static_cast<unsigned char>(c) >= 0x80;
}

} // namespace

bool MendEncodedWords(std::string_view in, std::string& out)
{
    if (in.find("=?") == std::string_view::npos)
        return false;
    std::string result;
    size_t copied = 0;
    std::vector<Word> group;
    size_t groupBegin = 0;
    size_t groupEnd = 0;
    const auto flush = [&] {
        std::string word;
        if (!group.empty() && GroupText(group, word)) {
            result.append(in.substr(copied, groupBegin - copied));
            result += word;
            copied = groupEnd;
        }
        group.clear();
    };
    ForEachToken(in, [&](size_t begin, size_t end) {
        Word word;
        if (ReadWord(in.substr(begin, end - begin), word)) {
            if (group.empty())
                groupBegin = begin;
            group.push_back(word);
            groupEnd = end;
        } else {
            flush();
        }
    });
    flush();
    if (copied == 0)
        return false;
    result.append(in.substr(copied));
    out = std::move(result);
    return true;
}

bool EscapeRawBytesInWords(std::string_view in, std::string& out)
{
    if (in.find("=?") == std::string_view::npos || std::none_of(in.begin(), in.end(), IsHighByte))
        return false;
    std::string result;
    size_t copied = 0;
    ForEachToken(in, [&](size_t begin, size_t end) {
        Word word;
        if (!ReadWord(in.substr(begin, end - begin), word) || word.encoding != 'Q'
            || std::none_of(word.payload.begin(), word.payload.end(), IsHighByte))
            return;
        const size_t payload = size_t(word.payload.data() - in.data());
        result.append(in.substr(copied, payload - copied));
        for (char c : word.payload) {
            if (IsHighByte(c))
                AppendHexEscape(result, '=', static_cast<unsigned char>(c));
            else
                result += c;
        }
        copied = payload + word.payload.size();
    });
    if (copied == 0)
        return false;
    result.append(in.substr(copied));
    out = std::move(result);
    return true;
}

namespace {

struct Parameter
{
    size_t begin = 0;   ///< at its ';'
    size_t end = 0;     ///< after its value
    std::string_view name;
    std::string value;  ///< unquoted
};

void SkipLwsp(std::string_view s, size_t& i)
{
    while (i < s.size() && IsLwsp(s[i]))
        ++i;
}

// The parameters after the value's first ';'; false when the list holds anything but plain
// "; name=value" items (a comment, an unclosed quote, a missing '=').
bool ReadParameters(std::string_view s, std::vector<Parameter>& params)
{
    size_t i = s.find(';');
    if (i == std::string_view::npos || s.substr(0, i).find_first_of("\"(") != std::string_view::npos)
        return false;
    while (i < s.size()) {
        Parameter p;
        p.begin = i++;
        SkipLwsp(s, i);
        if (i >= s.size())
            break;
        if (s[i] == ';')
            continue;
        const size_t name = i;
        while (i < s.size() && !IsLwsp(s[i]) && !std::strchr("=;\"(", s[i]))
            ++i;
        if (i == name)
            return false;
        p.name = s.substr(name, i - name);
        SkipLwsp(s, i);
        if (i >= s.size() || s[i] != '=')
            return false;
        ++i;
        SkipLwsp(s, i);
        if (i < s.size() && s[i] == '"') {
            bool closed = false;
            for (++i; i < s.size(); ++i) {
                if (s[i] == '\\' && i + 1 < s.size()) {
                    p.value += s[++i];
                } else if (s[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    p.value += s[i];
                }
            }
            if (!closed)
                return false;
        } else {
            const size_t value = i;
            while (i < s.size() && s[i] != ';' && !IsLwsp(s[i]) && s[i] != '"' && s[i] != '(')
                ++i;
            p.value = std::string(s.substr(value, i - value));
        }
        p.end = i;
        SkipLwsp(s, i);
        if (i < s.size() && s[i] != ';')
            return false;
        params.push_back(std::move(p));
    }
    return true;
}

std::string PercentDecoded(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const int high = s[i] == '%' && i + 2 < s.size() ? HexDigitValue(s[i + 1]) : -1;
        const int low = high >= 0 ? HexDigitValue(s[i + 2]) : -1;
        if (low >= 0) {
            out += char(high << 4 | low);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string PercentEncoded(const QByteArray& bytes)
{
    std::string out;
    for (char c : bytes) {
        if (g_ascii_isalnum(c) || std::strchr("!#$&+-.^_`|~", c))
            out += c;
        else
            AppendHexEscape(out, '%', static_cast<unsigned char>(c));
    }
    return out;
}

struct Section
{
    int index = -1;        ///< -1 for a value given whole
    bool extended = false; ///< "name*" or "name*N*": in a charset, percent-encoded
    const Parameter* param = nullptr;
};

// "name*", "name*N" or "name*N*" read into its base name and section; false for a plain name.
bool ReadSection(std::string_view name, std::string& base, Section& section)
{
    const size_t star = name.find('*');
    if (star == std::string_view::npos || star == 0)
        return false;
    base = std::string(name.substr(0, star));
    for (char& c : base)
        c = g_ascii_tolower(c);
    std::string_view rest = name.substr(star + 1);
    if (rest.empty()) {
        section.extended = true;
        return true;
    }
    section.extended = rest.back() == '*';
    if (section.extended)
        rest.remove_suffix(1);
    if (rest.empty() || rest.size() > 3 || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    section.index = std::stoi(std::string(rest));
    return true;
}

struct Edit
{
    size_t begin = 0;
    size_t end = 0;
    std::string text;
};

} // namespace

bool MendExtendedParameters(std::string_view in, std::string& out)
{
    if (in.find('\'') == std::string_view::npos || in.find('*') == std::string_view::npos)
        return false;
    std::vector<Parameter> params;
    if (!ReadParameters(in, params))
        return false;
    std::map<std::string, std::vector<Section>> byName;
    for (const Parameter& p : params) {
        std::string base;
        Section section;
        section.param = &p;
        if (ReadSection(p.name, base, section))
            byName[base].push_back(section);
    }
    std::vector<Edit> edits;
    for (auto& [base, sections] : byName) {
        std::sort(sections.begin(), sections.end(), [](const Section& a, const Section& b) { return a.index < b.index; });
        // A whole value or sections 0..n, each once, starting with a value in a charset.
        const bool whole = sections.size() == 1 && sections[0].index == -1;
        bool numbered = sections[0].index == 0;
        for (size_t k = 0; k < sections.size() && numbered; ++k)
            numbered = sections[k].index == int(k);
        if ((!whole && !numbered) || !sections[0].extended)
            continue;
        const std::string& first = sections[0].param->value;
        const size_t quote = first.find('\'');
        const size_t language = quote == std::string::npos ? quote : first.find('\'', quote + 1);
        if (language == std::string::npos)
            continue;
        const std::string charset = first.substr(0, quote);
        // Adjacent sections in the charset are read together, since a character may be split
        // between them; the others are ASCII, and a raw 8-bit byte in them is read in the charset.
        std::string bytes;
        QString text;
        std::string run = PercentDecoded(std::string_view(first).substr(language + 1));
        bool runExtended = true;
        const auto endRun = [&] {
            bytes += run;
            if (runExtended || std::any_of(run.begin(), run.end(), IsHighByte))
                text += DecodeText(run.data(), qsizetype(run.size()), charset.c_str());
            else
                text += QString::fromLatin1(run.data(), qsizetype(run.size()));
            run.clear();
        };
        for (size_t k = 1; k < sections.size(); ++k) {
            if (sections[k].extended != runExtended) {
                endRun();
                runExtended = sections[k].extended;
            }
            run += runExtended ? PercentDecoded(sections[k].param->value) : sections[k].param->value;
        }
        endRun();
        if (IsUtf8Label(charset) && IsUtf8(bytes.data(), qsizetype(bytes.size()))
            && !HasByteOrderMark(bytes.data(), qsizetype(bytes.size())))
            continue;
        const std::string name(sections[0].param->name.substr(0, sections[0].param->name.find('*')));
        edits.push_back({sections[0].param->begin, sections[0].param->end, "; " + name + "*=utf-8''" + PercentEncoded(text.toUtf8())});
        for (size_t k = 1; k < sections.size(); ++k)
            edits.push_back({sections[k].param->begin, sections[k].param->end, std::string()});
    }
    if (edits.empty())
        return false;
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    std::string result;
    size_t copied = 0;
    for (const Edit& e : edits) {
        result.append(in.substr(copied, e.begin - copied));
        result += e.text;
        copied = e.end;
    }
    result.append(in.substr(copied));
    out = std::move(result);
    return true;
}

} // namespace mime
