#include "mail/Charsets.h"

#include "mail/EncodingDecoders.h"
#include "mail/MimeSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gmime/gmime.h>
#include <iconv.h>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mime {

namespace {

QString FromCp1252(const char* data, qsizetype len)
{
    return DecodeStandard(StandardEncoding::Windows1252, data, len);
}

QString Undeclared(const char* data, qsizetype len)
{
    if (IsUtf8(data, len))
        return QString::fromUtf8(data, len);
    return FromCp1252(data, len);
}

// UTF-8 as the Standard reads it. A byte order mark has been taken off before (DecodeText).
QString FromUtf8(const char* data, qsizetype len)
{
    return DecodeStandard(StandardEncoding::Utf8, data, len);
}

// UTF-16 as the Standard reads it. A byte order mark has been taken off before (DecodeText).
QString FromUtf16(const char* data, qsizetype len, bool bigEndian)
{
    return DecodeStandard(bigEndian ? StandardEncoding::Utf16Be : StandardEncoding::Utf16Le, data, len);
}

enum class Bom { None, Utf8, Utf16Le, Utf16Be };

Bom ByteOrderMarkOf(const char* data, qsizetype len)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    if (len >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return Bom::Utf8;
    if (len >= 2 && p[0] == 0xFF && p[1] == 0xFE)
        return Bom::Utf16Le;
    if (len >= 2 && p[0] == 0xFE && p[1] == 0xFF)
        return Bom::Utf16Be;
    return Bom::None;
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

// A converter from the system's charset `name` to `target`, reset for a new text.
iconv_t ConverterFrom(const std::string& name, const char* target)
{
    thread_local ConverterCache cache;
    std::string key = std::string(target) + ' ' + name;
    if (auto it = cache.find(key); it != cache.end()) {
        if (it->second != kNoConverter)
            iconv(it->second, nullptr, nullptr, nullptr, nullptr);
        return it->second;
    }
    if (cache.size() >= kMaxCachedConverters)
        cache.Clear();
    const iconv_t cd = iconv_open(target, name.c_str());
    cache.emplace(std::move(key), cd);
    return cd;
}

void AppendReplacement(QByteArray& out, qsizetype& used)
{
    if (out.size() - used < 3)
        out.resize(out.size() * 2 + 3);
    std::memcpy(out.data() + used, "\xEF\xBF\xBD", 3);
    used += 3;
}

// Converts through iconv; an invalid byte, and an incomplete sequence at the end, become U+FFFD.
bool IconvToUtf8(const char* data, qsizetype len, const std::string& name, QByteArray& out)
{
    iconv_t cd = ConverterFrom(name, "UTF-8");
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
            AppendReplacement(out, used);
            ++in;
            --inLeft;
        } else {
            if (inLeft > 0)
                AppendReplacement(out, used);
            break;
        }
    }
    out.resize(used);
    return true;
}

enum class Converted { Whole, Flawed, NoConverter };

// The common case, text that converts without a fault, goes straight into QString's own encoding,
// which spares a pass through UTF-8 and back; faulty text is left to the UTF-8 way.
Converted IconvToText(const char* data, qsizetype len, const std::string& name, QString& out)
{
    iconv_t cd = ConverterFrom(name, kUtf16);
    if (cd == kNoConverter)
        return Converted::NoConverter;
    out.resize(len + 16);
    char* in = const_cast<char*>(data);
    size_t inLeft = size_t(len);
    qsizetype used = 0;   // in UTF-16 units
    bool flushed = false;
    while (!flushed) {
        char* o = reinterpret_cast<char*>(out.data() + used);
        size_t outLeft = size_t(out.size() - used) * sizeof(QChar);
        // Once the input is used up, the converter gives what it holds back (a stateful one may).
        const bool flushing = inLeft == 0;
        const size_t r = iconv(cd, flushing ? nullptr : &in, &inLeft, &o, &outLeft);
        used = qsizetype(reinterpret_cast<QChar*>(o) - out.data());
        if (r != size_t(-1)) {
            flushed = flushing;
            continue;
        }
        if (errno != E2BIG)
            return Converted::Flawed;
        out.resize(out.size() * 2);
    }
    out.resize(used);
    return Converted::Whole;
}

enum class OneChar { Unit, Undefined, Other };

// Converts one character's bytes on their own: one UTF-16 unit, bytes the charset leaves
// undefined, or anything else (several units, an incomplete sequence, ...).
OneChar ConvertOne(iconv_t cd, const char* bytes, size_t len, char16_t& unit)
{
    char16_t out[4] {};
    char* in = const_cast<char*>(bytes);
    size_t inLeft = len;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    if (r == size_t(-1))
        return errno == EILSEQ ? OneChar::Undefined : OneChar::Other;
    if (inLeft != 0 || sizeof out - outLeft != sizeof(char16_t))
        return OneChar::Other;
    unit = out[0];
    return OneChar::Unit;
}

// Charsets outside the Encoding Standard's table of one byte per character, converted through a
// table read off the converter once.
const char* const kSingleByteCharsets[] = {"ibm850", "cp850", "ibm437", "cp437"};

// The name x-user-defined goes by (the meta search reads it as Windows-1252).
const char kUserDefined[] = "X-USER-DEFINED";

struct ByteTable
{
    bool usable = false;
    char16_t map[256] {};
};

// The table of the single-byte charset the system calls `name`; bytes the charset leaves
// undefined read as U+FFFD. Null when the converter is missing or is not one byte per character.
const ByteTable* TableOf(const std::string& name)
{
    thread_local std::unordered_map<std::string, ByteTable> tables;
    auto [it, fresh] = tables.try_emplace(name);
    ByteTable& table = it->second;
    if (!fresh)
        return table.usable ? &table : nullptr;
    iconv_t cd = iconv_open(kUtf16, name.c_str());
    if (cd == kNoConverter)
        return nullptr;
    table.usable = true;
    for (int b = 0; b < 256 && table.usable; ++b) {
        const char in = char(b);
        switch (ConvertOne(cd, &in, 1, table.map[b])) {
        case OneChar::Unit:
            break;
        case OneChar::Undefined:
            table.map[b] = 0xFFFD;
            break;
        case OneChar::Other:
            table.usable = false;
            break;
        }
    }
    iconv_close(cd);
    return table.usable ? &table : nullptr;
}

QString FromTable(const char* data, qsizetype len, const ByteTable& table)
{
    QString out(len, Qt::Uninitialized);
    auto* o = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < len; ++i)
        o[i] = table.map[static_cast<unsigned char>(data[i])];
    return out;
}

enum class Way { Undeclared, Utf8, Utf16Le, Utf16Be, Standard, Table, Iconv };

struct Encoding
{
    Way way;
    StandardEncoding standard;   ///< the Encoding Standard's decoder read with (Way::Standard)
    const char* name;            ///< the system's name of the charset read (tables and converters)
    const char* labels;          ///< lower case, separated by blanks
};

using S = StandardEncoding;

constexpr Encoding Standard(S encoding, const char* labels)
{
    return {Way::Standard, encoding, nullptr, labels};
}

constexpr Encoding System(Way way, const char* name, const char* labels)
{
    return {way, S{}, name, labels};
}

// The Encoding Standard's table of labels, each label read as mail readers and browsers read it;
// then spellings of the same charsets that senders write beyond it.
constexpr Encoding kEncodings[] = {
    {Way::Utf8, S::Utf8, nullptr, "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    Standard(S::Ibm866, "866 cp866 csibm866 ibm866"),
    Standard(S::Iso8859_2, "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"),
    Standard(S::Iso8859_3, "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"),
    Standard(S::Iso8859_4, "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"),
    Standard(S::Iso8859_5, "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"),
    Standard(S::Iso8859_6, "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e "
                           "iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"),
    Standard(S::Iso8859_7, "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 "
                           "iso_8859-7 iso_8859-7:1987 sun_eu_greek"),
    // The logical and the visual order of Hebrew differ in how the text is laid out, not in its bytes.
    Standard(S::Iso8859_8, "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 "
                           "iso_8859-8 iso_8859-8:1988 visual"),
    Standard(S::Iso8859_8, "csiso88598i iso-8859-8-i logical"),
    Standard(S::Iso8859_10, "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"),
    Standard(S::Iso8859_13, "iso-8859-13 iso8859-13 iso885913"),
    Standard(S::Iso8859_14, "iso-8859-14 iso8859-14 iso885914"),
    Standard(S::Iso8859_15, "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"),
    Standard(S::Iso8859_16, "iso-8859-16"),
    Standard(S::Koi8R, "cskoi8r koi koi8 koi8-r koi8_r"),
    Standard(S::Koi8U, "koi8-ru koi8-u"),
    Standard(S::Macintosh, "csmacintosh mac macintosh x-mac-roman"),
    Standard(S::Windows874, "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"),
    Standard(S::Windows1250, "cp1250 windows-1250 x-cp1250"),
    Standard(S::Windows1251, "cp1251 windows-1251 x-cp1251"),
    Standard(S::Windows1252, "cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 "
                             "iso_8859-1:1987 l1 latin1 windows-1252 x-cp1252"),
    // Text labelled ASCII is often UTF-8 in fact; any other 8-bit text in it is Windows-1252.
    System(Way::Undeclared, nullptr, "ansi_x3.4-1968 ascii us-ascii"),
    Standard(S::Windows1253, "cp1253 windows-1253 x-cp1253"),
    Standard(S::Windows1254, "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 "
                             "l5 latin5 windows-1254 x-cp1254"),
    Standard(S::Windows1255, "cp1255 windows-1255 x-cp1255"),
    Standard(S::Windows1256, "cp1256 windows-1256 x-cp1256"),
    Standard(S::Windows1257, "cp1257 windows-1257 x-cp1257"),
    Standard(S::Windows1258, "cp1258 windows-1258 x-cp1258"),
    Standard(S::XMacCyrillic, "x-mac-cyrillic x-mac-ukrainian"),
    Standard(S::Gb18030, "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"),
    Standard(S::Gb18030, "gb18030"),
    Standard(S::Big5, "big5 big5-hkscs cn-big5 csbig5 x-x-big5"),
    Standard(S::EucJp, "cseucpkdfmtjapanese euc-jp x-euc-jp"),
    Standard(S::Iso2022Jp, "csiso2022jp iso-2022-jp"),
    Standard(S::ShiftJis, "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"),
    Standard(S::EucKr, "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 "
                       "windows-949"),
    // The Standard reads these as one U+FFFD for the whole text; a mail reader shows the text
    // where it can, and the rest as if it were undeclared.
    System(Way::Iconv, "ISO-2022-KR", "csiso2022kr iso-2022-kr"),
    System(Way::Iconv, "ISO-2022-CN", "iso-2022-cn"),
    System(Way::Iconv, "ISO-2022-CN-EXT", "iso-2022-cn-ext"),
    System(Way::Undeclared, nullptr, "hz-gb-2312 replacement"),
    {Way::Utf16Be, S::Utf16Be, nullptr, "unicodefffe utf-16be"},
    {Way::Utf16Le, S::Utf16Le, nullptr, "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {Way::Standard, S::XUserDefined, kUserDefined, "x-user-defined"},

    Standard(S::Windows1252, "latin-1"),
    Standard(S::Windows874, "cp874"),
    Standard(S::Gb18030, "cp936"),
    Standard(S::EucKr, "cp949 uhc"),
    Standard(S::ShiftJis, "cp932"),
    // The Standard has no table of these; the system's converters know them.
    System(Way::Table, "MAC-CENTRALEUROPE", "x-mac-ce x-mac-centraleurope"),
    System(Way::Table, "MAC-IS", "x-mac-icelandic"),
};

const Encoding* KnownLabel(std::string_view key)
{
    static const auto* const byLabel = [] {
        auto* map = new std::unordered_map<std::string_view, const Encoding*>;
        for (const Encoding& e : kEncodings) {
            std::string_view rest(e.labels);
            while (!rest.empty()) {
                const size_t blank = std::min(rest.find(' '), rest.size());
                map->emplace(rest.substr(0, blank), &e);
                rest.remove_prefix(std::min(blank + 1, rest.size()));
            }
        }
        return map;
    }();
    const auto it = byLabel->find(key);
    return it == byLabel->end() ? nullptr : it->second;
}

struct Decoder
{
    Way way = Way::Undeclared;
    StandardEncoding standard = StandardEncoding::Utf8;   ///< for Way::Standard
    const ByteTable* table = nullptr;                      ///< for Way::Table
    std::string name;
    bool known = false;   ///< the label names a charset (else it is read as undeclared)
};

std::string LabelKey(std::string_view label)
{
    while (!label.empty() && g_ascii_isspace(label.front()))
        label.remove_prefix(1);
    while (!label.empty() && g_ascii_isspace(label.back()))
        label.remove_suffix(1);
    std::string key(label);
    for (char& c : key)
        c = g_ascii_tolower(c);
    return key;
}

Decoder FromEncoding(const Encoding& e)
{
    Decoder d{e.way, e.standard, nullptr, e.name ? e.name : "", true};
    if (d.way == Way::Table && !(d.table = TableOf(d.name)))
        d.way = ConverterFrom(d.name, kUtf16) == kNoConverter ? Way::Undeclared : Way::Iconv;
    return d;
}

Decoder Resolve(const std::string& key)
{
    if (key.empty())
        return Decoder{};
    if (const Encoding* known = KnownLabel(key))
        return FromEncoding(*known);
    EnsureReady();   // the library's table of charset names
    const std::string canon = LabelKey(g_mime_charset_canon_name(key.c_str()));
    if (const Encoding* known = KnownLabel(canon))
        return FromEncoding(*known);
    const std::string name = g_mime_charset_iconv_name(key.c_str());
    if (std::any_of(std::begin(kSingleByteCharsets), std::end(kSingleByteCharsets), [&](const char* n) { return canon == n; }))
        if (const ByteTable* table = TableOf(name))
            return Decoder{Way::Table, {}, table, name, true};
    if (ConverterFrom(name, kUtf16) == kNoConverter)
        return Decoder{};
    return Decoder{Way::Iconv, {}, nullptr, name, true};
}

// Each label is resolved once per thread. The reference holds until the next call.
const Decoder& DecoderFor(std::string_view label)
{
    constexpr size_t kMaxCachedLabels = 256;
    // No charset name comes near this; a longer one (a sender's megabyte-long meta value) is none,
    // and is neither looked up nor kept.
    constexpr size_t kMaxLabelLength = 64;
    static const Decoder kNone{};
    thread_local std::unordered_map<std::string, Decoder> decoders;
    std::string key = LabelKey(label);
    if (key.size() > kMaxLabelLength)
        return kNone;
    if (auto it = decoders.find(key); it != decoders.end())
        return it->second;
    if (decoders.size() >= kMaxCachedLabels)
        decoders.clear();
    Decoder d = Resolve(key);
    return decoders.emplace(std::move(key), std::move(d)).first->second;
}

QString ThroughConverter(const char* data, qsizetype len, const std::string& name)
{
    QString text;
    switch (IconvToText(data, len, name, text)) {
    case Converted::Whole:
        return text;
    case Converted::NoConverter:
        return Undeclared(data, len);
    case Converted::Flawed:
        break;
    }
    QByteArray utf8;
    if (!IconvToUtf8(data, len, name, utf8))
        return Undeclared(data, len);
    return QString::fromUtf8(utf8);
}

} // namespace

namespace {

bool IsHtmlSpace(unsigned char c)
{
    return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

unsigned char AsciiLower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
}

// Whether the bytes at `p` spell `word` in any case.
bool StartsWithNoCase(const unsigned char* p, const unsigned char* end, std::string_view word)
{
    if (end - p < qsizetype(word.size()))
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (AsciiLower(p[i]) != static_cast<unsigned char>(word[i]))
            return false;
    return true;
}

// Whether `s` spells the lower-case `word` in any case.
bool EqualsNoCase(std::string_view s, std::string_view word)
{
    return s.size() == word.size() && StartsWithNoCase(reinterpret_cast<const unsigned char*>(s.data()),
                                                       reinterpret_cast<const unsigned char*>(s.data() + s.size()), word);
}

enum class Attribute { Read, None, CutOff };

// The Standard's "get an attribute": the next attribute of a tag from `p`. Its name and value are
// left where they stand in the input, in their own case (the Standard lower-cases both; the callers
// compare without case), so that no attribute costs more than reading it. None at the tag's '>'
// (where `p` then stands); CutOff when the input ends first.
Attribute GetAttribute(const unsigned char*& p, const unsigned char* end, std::string_view& name, std::string_view& value)
{
    const auto span = [](const unsigned char* from, const unsigned char* to) {
        return std::string_view(reinterpret_cast<const char*>(from), size_t(to - from));
    };
    name = {};
    value = {};
    while (p < end && (IsHtmlSpace(*p) || *p == '/'))
        ++p;
    if (p >= end)
        return Attribute::CutOff;
    if (*p == '>')
        return Attribute::None;
    // The first byte belongs to the name, even a '='.
    const unsigned char* const nameStart = p++;
    for (;; ++p) {
        if (p >= end)
            return Attribute::CutOff;
        if (*p == '=')
            break;
        if (IsHtmlSpace(*p)) {
            name = span(nameStart, p);
            while (p < end && IsHtmlSpace(*p))
                ++p;
            if (p >= end)
                return Attribute::CutOff;
            if (*p != '=')
                return Attribute::Read;
            break;
        }
        if (*p == '/' || *p == '>') {
            name = span(nameStart, p);
            return Attribute::Read;
        }
    }
    if (name.empty())
        name = span(nameStart, p);
    ++p;   // past the '='
    while (p < end && IsHtmlSpace(*p))
        ++p;
    if (p >= end)
        return Attribute::CutOff;
    if (*p == '"' || *p == '\'') {
        const auto* close = static_cast<const unsigned char*>(std::memchr(p + 1, *p, size_t(end - p - 1)));
        if (!close)
            return Attribute::CutOff;
        value = span(p + 1, close);
        p = close + 1;
        return Attribute::Read;
    }
    if (*p == '>')
        return Attribute::Read;
    const unsigned char* const valueStart = p;
    while (p < end && !IsHtmlSpace(*p) && *p != '>')
        ++p;
    if (p >= end)
        return Attribute::CutOff;
    value = span(valueStart, p);
    return Attribute::Read;
}

bool IsKnownLabel(std::string_view label)
{
    return !label.empty() && DecoderFor(label).known;
}

// The Standard's "extracting a character encoding from a meta element", over a content value in
// any case: the label it names, or nothing.
std::string_view CharsetInContent(std::string_view s)
{
    const auto isSpace = [](char c) { return IsHtmlSpace(static_cast<unsigned char>(c)); };
    constexpr std::string_view kCharset = "charset";
    size_t at = 0;
    while (at + kCharset.size() <= s.size()) {
        if (!EqualsNoCase(s.substr(at, kCharset.size()), kCharset)) {
            ++at;
            continue;
        }
        size_t i = at + kCharset.size();
        while (i < s.size() && isSpace(s[i]))
            ++i;
        if (i >= s.size() || s[i] != '=') {
            at = i;
            continue;
        }
        ++i;
        while (i < s.size() && isSpace(s[i]))
            ++i;
        if (i >= s.size())
            return {};
        if (s[i] == '"' || s[i] == '\'') {
            const size_t close = s.find(s[i], i + 1);
            return close == std::string_view::npos ? std::string_view() : s.substr(i + 1, close - i - 1);
        }
        size_t stop = i;
        while (stop < s.size() && !isSpace(s[stop]) && s[stop] != ';')
            ++stop;
        return s.substr(i, stop - i);
    }
    return {};
}

// What a <meta> whose name follows `p` declares, by the Standard's rules; `p` is left on the
// tag's end. Empty when it declares nothing usable; CutOff when the input ends inside it. Of all
// its attributes only the first http-equiv, content and charset count, so that the cost is that
// of reading the tag whatever names it holds.
std::string MetaCharset(const unsigned char*& p, const unsigned char* end, bool& cutOff)
{
    bool seenHttpEquiv = false;
    bool seenContent = false;
    bool seenCharset = false;
    bool gotPragma = false;
    enum class Need { Unset, Pragma, NoPragma } need = Need::Unset;
    std::string_view charset;
    bool charsetSet = false;   // to a label, or to none by a charset attribute naming no known one
    std::string_view name;
    std::string_view value;
    for (;;) {
        const Attribute got = GetAttribute(p, end, name, value);
        if (got == Attribute::CutOff) {
            cutOff = true;
            return {};
        }
        if (got == Attribute::None)
            break;
        if (EqualsNoCase(name, "http-equiv")) {
            if (!std::exchange(seenHttpEquiv, true))
                gotPragma = EqualsNoCase(value, "content-type");
        } else if (EqualsNoCase(name, "content")) {
            if (std::exchange(seenContent, true) || charsetSet)
                continue;
            const std::string_view found = CharsetInContent(value);
            if (IsKnownLabel(found)) {
                charset = found;
                charsetSet = true;
                need = Need::Pragma;
            }
        } else if (EqualsNoCase(name, "charset")) {
            if (std::exchange(seenCharset, true))
                continue;
            charset = IsKnownLabel(value) ? value : std::string_view();
            charsetSet = true;
            need = Need::NoPragma;
        }
    }
    if (need == Need::Unset || (need == Need::Pragma && !gotPragma) || charset.empty())
        return {};
    const Decoder& d = DecoderFor(charset);
    // A page that could declare itself in ASCII is no UTF-16.
    if (d.way == Way::Utf16Le || d.way == Way::Utf16Be)
        return "utf-8";
    if (d.name == kUserDefined)
        return "windows-1252";
    return std::string(charset);
}

bool HasHighByte(const char* data, qsizetype len)
{
    return std::any_of(data, data + len, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// How far the prescan reads when no <body> start tag ends the head sooner: no head of a real
// message comes near it.
constexpr qsizetype kHtmlHeadScanBytes = 1024 * 1024;

// The elements whose content the browser reads as text up to their own end tag, as the page's
// browser (scripts off) reads them: what they hold is no markup, so a <body> or <meta> in it is none.
// A <plaintext> makes all that follows it text.
constexpr std::string_view kRawTextElements[] = {"script", "style", "title", "textarea",
                                                 "xmp", "iframe", "noembed", "noframes"};

// Where the raw text that follows the start tag of `element` ends: at the '<' of its end tag (its
// name in any case, then a space, '/' or '>'); null when it runs to the end.
const unsigned char* RawTextEnd(const unsigned char* p, const unsigned char* end, std::string_view element)
{
    while (p < end) {
        p = static_cast<const unsigned char*>(std::memchr(p, '<', size_t(end - p)));
        if (!p)
            return nullptr;
        const unsigned char* const after = p + 2 + element.size();
        if (after < end && p[1] == '/' && StartsWithNoCase(p + 2, end, element)
            && (IsHtmlSpace(*after) || *after == '/' || *after == '>'))
            return p;
        ++p;
    }
    return nullptr;
}

// The charset label the head of an HTML document declares, by the Encoding Standard's prescan
// (an XML declaration in UTF-16 at the very start, else a <meta>), read up to the <body> start
// tag; empty when there is none. Tags are read as tags: a comment, an attribute value and the
// content of a raw-text element (a style block, a script, a title, ...) are passed over whole.
// Every byte is looked at a bounded number of times, so that the cost grows with the head alone.
std::string HtmlMetaCharset(const char* data, qsizetype len)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* const end = p + std::min(len, kHtmlHeadScanBytes);
    // An XML declaration in UTF-16.
    if (len >= 6 && std::memcmp(p, "<\0?\0x\0", 6) == 0)
        return "utf-16le";
    if (len >= 6 && std::memcmp(p, "\0<\0?\0x", 6) == 0)
        return "utf-16be";
    const std::string_view head(data, size_t(end - p));
    std::string_view name;
    std::string_view value;
    while (p < end) {
        p = static_cast<const unsigned char*>(std::memchr(p, '<', size_t(end - p)));
        if (!p)
            break;
        if (StartsWithNoCase(p, end, "<!--")) {
            // The dashes of "<!--" may be those of the "-->" that ends it.
            const size_t close = head.find("-->", size_t(p + 2 - reinterpret_cast<const unsigned char*>(data)));
            if (close == std::string_view::npos)
                break;
            p = reinterpret_cast<const unsigned char*>(data) + close + 3;
        } else if (StartsWithNoCase(p, end, "<meta") && end - p > 5 && (IsHtmlSpace(p[5]) || p[5] == '/')) {
            p += 6;
            bool cutOff = false;
            std::string charset = MetaCharset(p, end, cutOff);
            if (cutOff)
                break;
            if (!charset.empty())
                return charset;
            ++p;
        } else if (end - p > 1 && (g_ascii_isalpha(p[1]) || (p[1] == '/' && end - p > 2 && g_ascii_isalpha(p[2])))) {
            const bool startTag = p[1] != '/';
            const unsigned char* const nameStart = p + (startTag ? 1 : 2);
            const unsigned char* nameEnd = nameStart;
            while (nameEnd < end && !IsHtmlSpace(*nameEnd) && *nameEnd != '/' && *nameEnd != '>')
                ++nameEnd;
            const std::string_view tag(reinterpret_cast<const char*>(nameStart), size_t(nameEnd - nameStart));
            // The head ends where the body starts.
            if (startTag && EqualsNoCase(tag, "body"))
                break;
            while (p < end && !IsHtmlSpace(*p) && *p != '>')
                ++p;
            Attribute got = Attribute::Read;
            while ((got = GetAttribute(p, end, name, value)) == Attribute::Read) {
            }
            if (got == Attribute::CutOff)
                break;
            ++p;
            if (!startTag)
                continue;
            if (EqualsNoCase(tag, "plaintext"))
                break;
            const auto raw = std::find_if(std::begin(kRawTextElements), std::end(kRawTextElements),
                                          [&](std::string_view element) { return EqualsNoCase(tag, element); });
            if (raw != std::end(kRawTextElements) && !(p = RawTextEnd(p, end, *raw)))
                break;
        } else if (end - p > 1 && (p[1] == '!' || p[1] == '/' || p[1] == '?')) {
            p = static_cast<const unsigned char*>(std::memchr(p + 1, '>', size_t(end - p - 1)));
            if (!p)
                break;
            ++p;
        } else {
            ++p;
        }
    }
    return {};
}

} // namespace

QString DecodeHtml(const char* data, qsizetype len, const char* label)
{
    if (len <= 0)
        return QString();
    // A byte order mark decides before the label and the <meta>.
    if (HasByteOrderMark(data, len))
        return DecodeText(data, len, nullptr);
    if (label && IsKnownLabel(label))
        return DecodeText(data, len, label);
    if (HasHighByte(data, len) && IsUtf8(data, len))
        return QString::fromUtf8(data, len);
    const std::string declared = HtmlMetaCharset(data, len);
    if (!declared.empty())
        return DecodeText(data, len, declared.c_str());
    return FromCp1252(data, len);
}

bool IsUtf8(const char* data, qsizetype len)
{
    const char* p = data;
    const char* const end = data + len;
    while (p < end) {
        const gchar* stop = nullptr;
        if (g_utf8_validate(p, end - p, &stop))
            return true;
        // The validator stops at a NUL byte, which is valid UTF-8.
        if (*stop != '\0')
            return false;
        p = stop + 1;
    }
    return true;
}

qsizetype LengthWithoutCutCharacter(const char* data, qsizetype len)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    // At most three continuation bytes can follow the lead byte of an unfinished character.
    for (qsizetype back = 1; back <= 4 && back <= len; ++back) {
        const unsigned char c = p[len - back];
        if ((c & 0xC0) == 0x80)
            continue;
        const qsizetype needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return needed > back ? len - back : len;
    }
    return len;
}

QString DecodeWindows1252(const char* data, qsizetype len)
{
    return FromCp1252(data, len);
}

bool HasByteOrderMark(const char* data, qsizetype len)
{
    return ByteOrderMarkOf(data, len) != Bom::None;
}

bool IsUtf8Label(std::string_view label)
{
    return DecoderFor(label).way == Way::Utf8;
}

bool IsIso2022JpLabel(std::string_view label)
{
    const Decoder& d = DecoderFor(label);
    return d.way == Way::Standard && d.standard == StandardEncoding::Iso2022Jp;
}

QString DecodeText(const char* data, qsizetype len, const char* label)
{
    if (len <= 0)
        return QString();
    // The Standard's "decode": a byte order mark decides the encoding over any label, and is no text.
    switch (ByteOrderMarkOf(data, len)) {
    case Bom::Utf8:
        return FromUtf8(data + 3, len - 3);
    case Bom::Utf16Le:
        return FromUtf16(data + 2, len - 2, false);
    case Bom::Utf16Be:
        return FromUtf16(data + 2, len - 2, true);
    case Bom::None:
        break;
    }
    const Decoder& d = DecoderFor(label ? label : "");
    switch (d.way) {
    case Way::Undeclared:
        return Undeclared(data, len);
    case Way::Utf8:
        return FromUtf8(data, len);
    case Way::Utf16Le:
    case Way::Utf16Be:
        return FromUtf16(data, len, d.way == Way::Utf16Be);
    case Way::Standard:
        return DecodeStandard(d.standard, data, len);
    case Way::Table:
        return FromTable(data, len, *d.table);
    case Way::Iconv:
        break;
    }
    return ThroughConverter(data, len, d.name);
}

} // namespace mime
