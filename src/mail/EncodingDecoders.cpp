#include "mail/EncodingDecoders.h"

#include "mail/EncodingIndexes.h"   // made by the build from third_party/encoding-standard

#include <algorithm>
#include <iterator>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace mime {

namespace {

namespace indexes = encodingindex;

// The text a decoder writes, with room for one UTF-16 unit per byte read, about what the decoders
// write at most; it grows when a text needs more.
class Output
{
public:
    explicit Output(qsizetype bytes)
        : Output(QString(), bytes)
    {
    }

    // Goes on after `text`.
    Output(QString text, qsizetype bytes)
        : m_text(std::move(text))
    {
        const qsizetype used = m_text.size();
        m_text.resize(used + bytes + 2);
        m_at = Begin() + used;
        m_end = Begin() + m_text.size();
    }

    void Put(char32_t codePoint)
    {
        if (m_end - m_at < 2)
            Grow();
        if (codePoint < 0x10000) {
            *m_at++ = char16_t(codePoint);
        } else {
            *m_at++ = QChar::highSurrogate(codePoint);
            *m_at++ = QChar::lowSurrogate(codePoint);
        }
    }

    void Error() { Put(0xFFFD); }

    // Writes the bytes from `at` on while `plain` holds for them, each as the code point of its
    // value; returns where it stopped. Text in these encodings is mostly such runs (markup, ASCII).
    template <typename Plain>
    qsizetype PutRun(const unsigned char* p, qsizetype at, qsizetype len, Plain plain)
    {
        qsizetype end = at;
        while (end < len && plain(p[end]))
            ++end;
        if (m_end - m_at < end - at)
            Grow(end - at);
        for (qsizetype k = at; k < end; ++k)
            *m_at++ = p[k];
        return end;
    }

    QString Take()
    {
        m_text.resize(m_at - Begin());
        return std::move(m_text);
    }

private:
    char16_t* Begin() { return reinterpret_cast<char16_t*>(m_text.data()); }

    void Grow(qsizetype more = 2)
    {
        const qsizetype used = m_at - Begin();
        m_text.resize(std::max(m_text.size() * 2, used + more) + 4);
        m_at = Begin() + used;
        m_end = Begin() + m_text.size();
    }

    QString m_text;
    char16_t* m_at = nullptr;
    char16_t* m_end = nullptr;
};

bool InRange(unsigned byte, unsigned low, unsigned high)
{
    return byte >= low && byte <= high;
}

bool IsAscii(unsigned char byte)
{
    return byte < 0x80;
}

// The standard's "index code point": 0 stands for null (no index maps a pointer to U+0000).
template <typename Unit, size_t N>
char32_t IndexCodePoint(const Unit (&table)[N], unsigned pointer)
{
    return pointer < N ? char32_t(table[pointer]) : 0;
}

// ---- single-byte

// A single-byte index as a table of all 256 bytes: ASCII as itself, a byte the index leaves out
// as U+FFFD.
struct ByteTable
{
    char16_t map[256];
};

constexpr ByteTable MakeByteTable(const char16_t (&index)[128])
{
    ByteTable table {};
    for (unsigned b = 0; b < 256; ++b)
        table.map[b] = b < 0x80 ? char16_t(b) : index[b - 0x80] ? index[b - 0x80] : char16_t(0xFFFD);
    return table;
}

constexpr ByteTable kIbm866 = MakeByteTable(indexes::kIbm866);
constexpr ByteTable kIso8859_2 = MakeByteTable(indexes::kIso8859_2);
constexpr ByteTable kIso8859_3 = MakeByteTable(indexes::kIso8859_3);
constexpr ByteTable kIso8859_4 = MakeByteTable(indexes::kIso8859_4);
constexpr ByteTable kIso8859_5 = MakeByteTable(indexes::kIso8859_5);
constexpr ByteTable kIso8859_6 = MakeByteTable(indexes::kIso8859_6);
constexpr ByteTable kIso8859_7 = MakeByteTable(indexes::kIso8859_7);
constexpr ByteTable kIso8859_8 = MakeByteTable(indexes::kIso8859_8);
constexpr ByteTable kIso8859_10 = MakeByteTable(indexes::kIso8859_10);
constexpr ByteTable kIso8859_13 = MakeByteTable(indexes::kIso8859_13);
constexpr ByteTable kIso8859_14 = MakeByteTable(indexes::kIso8859_14);
constexpr ByteTable kIso8859_15 = MakeByteTable(indexes::kIso8859_15);
constexpr ByteTable kIso8859_16 = MakeByteTable(indexes::kIso8859_16);
constexpr ByteTable kKoi8R = MakeByteTable(indexes::kKoi8R);
constexpr ByteTable kKoi8U = MakeByteTable(indexes::kKoi8U);
constexpr ByteTable kMacintosh = MakeByteTable(indexes::kMacintosh);
constexpr ByteTable kWindows874 = MakeByteTable(indexes::kWindows874);
constexpr ByteTable kWindows1250 = MakeByteTable(indexes::kWindows1250);
constexpr ByteTable kWindows1251 = MakeByteTable(indexes::kWindows1251);
constexpr ByteTable kWindows1252 = MakeByteTable(indexes::kWindows1252);
constexpr ByteTable kWindows1253 = MakeByteTable(indexes::kWindows1253);
constexpr ByteTable kWindows1254 = MakeByteTable(indexes::kWindows1254);
constexpr ByteTable kWindows1255 = MakeByteTable(indexes::kWindows1255);
constexpr ByteTable kWindows1256 = MakeByteTable(indexes::kWindows1256);
constexpr ByteTable kWindows1257 = MakeByteTable(indexes::kWindows1257);
constexpr ByteTable kWindows1258 = MakeByteTable(indexes::kWindows1258);
constexpr ByteTable kXMacCyrillic = MakeByteTable(indexes::kXMacCyrillic);

const ByteTable* SingleByteTable(StandardEncoding encoding)
{
    switch (encoding) {
    case StandardEncoding::Ibm866: return &kIbm866;
    case StandardEncoding::Iso8859_2: return &kIso8859_2;
    case StandardEncoding::Iso8859_3: return &kIso8859_3;
    case StandardEncoding::Iso8859_4: return &kIso8859_4;
    case StandardEncoding::Iso8859_5: return &kIso8859_5;
    case StandardEncoding::Iso8859_6: return &kIso8859_6;
    case StandardEncoding::Iso8859_7: return &kIso8859_7;
    case StandardEncoding::Iso8859_8: return &kIso8859_8;
    case StandardEncoding::Iso8859_10: return &kIso8859_10;
    case StandardEncoding::Iso8859_13: return &kIso8859_13;
    case StandardEncoding::Iso8859_14: return &kIso8859_14;
    case StandardEncoding::Iso8859_15: return &kIso8859_15;
    case StandardEncoding::Iso8859_16: return &kIso8859_16;
    case StandardEncoding::Koi8R: return &kKoi8R;
    case StandardEncoding::Koi8U: return &kKoi8U;
    case StandardEncoding::Macintosh: return &kMacintosh;
    case StandardEncoding::Windows874: return &kWindows874;
    case StandardEncoding::Windows1250: return &kWindows1250;
    case StandardEncoding::Windows1251: return &kWindows1251;
    case StandardEncoding::Windows1252: return &kWindows1252;
    case StandardEncoding::Windows1253: return &kWindows1253;
    case StandardEncoding::Windows1254: return &kWindows1254;
    case StandardEncoding::Windows1255: return &kWindows1255;
    case StandardEncoding::Windows1256: return &kWindows1256;
    case StandardEncoding::Windows1257: return &kWindows1257;
    case StandardEncoding::Windows1258: return &kWindows1258;
    case StandardEncoding::XMacCyrillic: return &kXMacCyrillic;
    default: return nullptr;
    }
}

QString DecodeSingleByte(const unsigned char* p, qsizetype len, const ByteTable& table)
{
    QString out(len, Qt::Uninitialized);
    auto* o = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < len; ++i)
        o[i] = table.map[p[i]];
    return out;
}

constexpr bool IsLatin1FromA0(const ByteTable& table)
{
    for (unsigned b = 0xA0; b < 0x100; ++b)
        if (table.map[b] != b)
            return false;
    return true;
}

// Windows-1252 differs from Latin-1 in 0x80-0x9F alone, which lets the library's Latin-1 speed
// read the text; bodies in it (and in the Latin-1 labels) are read for every list row.
static_assert(IsLatin1FromA0(kWindows1252));

QString DecodeWindows1252(const unsigned char* p, qsizetype len)
{
    QString out = QString::fromLatin1(reinterpret_cast<const char*>(p), len);
    char16_t* o = nullptr;
    const auto patch = [&](qsizetype i) {
        if (!o)
            o = reinterpret_cast<char16_t*>(out.data());
        o[i] = kWindows1252.map[p[i]];
    };
    const auto isC1 = [](unsigned char b) { return b >= 0x80 && b < 0xA0; };
    qsizetype i = 0;
#ifdef __SSE2__
    // Bytes 0x80-0x9F are the only ones below 0xA0 read as signed.
    const __m128i limit = _mm_set1_epi8(char(0xA0));
    const auto below = [&](qsizetype at) {
        return _mm_cmplt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), limit);
    };
    for (; i + 64 <= len; i += 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(below(i), below(i + 16)), _mm_or_si128(below(i + 32), below(i + 48)));
        if (!_mm_movemask_epi8(any))
            continue;
        for (qsizetype k = i; k < i + 64; ++k)
            if (isC1(p[k]))
                patch(k);
    }
#endif
    for (; i < len; ++i)
        if (isC1(p[i]))
            patch(i);
    return out;
}

QString DecodeXUserDefined(const unsigned char* p, qsizetype len)
{
    QString out(len, Qt::Uninitialized);
    auto* o = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < len; ++i)
        o[i] = p[i] < 0x80 ? char16_t(p[i]) : char16_t(0xF780 + p[i] - 0x80);
    return out;
}

// ---- UTF-8 and UTF-16

// The standard's UTF-8 decoder: one U+FFFD for each maximal part of a sequence that cannot
// become a character, the byte that broke it read again.
void DecodeUtf8Strictly(const unsigned char* p, qsizetype len, Output& out)
{
    qsizetype i = 0;
    while (i < len) {
        if (p[i] < 0x80) {
            i = out.PutRun(p, i, len, IsAscii);
            continue;
        }
        const unsigned char byte = p[i++];
        unsigned needed = 0;
        char32_t codePoint = 0;
        unsigned lower = 0x80;
        unsigned upper = 0xBF;
        if (InRange(byte, 0xC2, 0xDF)) {
            needed = 1;
            codePoint = byte & 0x1F;
        } else if (InRange(byte, 0xE0, 0xEF)) {
            lower = byte == 0xE0 ? 0xA0 : lower;
            upper = byte == 0xED ? 0x9F : upper;
            needed = 2;
            codePoint = byte & 0xF;
        } else if (InRange(byte, 0xF0, 0xF4)) {
            lower = byte == 0xF0 ? 0x90 : lower;
            upper = byte == 0xF4 ? 0x8F : upper;
            needed = 3;
            codePoint = byte & 0x7;
        } else {
            out.Error();
            continue;
        }
        unsigned seen = 0;
        while (seen < needed && i < len && InRange(p[i], lower, upper)) {
            codePoint = (codePoint << 6) | (p[i++] & 0x3F);
            lower = 0x80;
            upper = 0xBF;
            ++seen;
        }
        // A byte out of bounds is left to be read again; the end of the input ends the sequence.
        if (seen == needed)
            out.Put(codePoint);
        else
            out.Error();
    }
}

// What the library read, up to its first U+FFFD, then the rest of the bytes by the standard's
// own steps, which count the replacements otherwise.
QString WithStrictRest(QString read, const unsigned char* p, qsizetype len)
{
    const qsizetype replaced = read.indexOf(QChar::ReplacementCharacter);
    if (replaced < 0)
        return read;
    // The characters before it came from valid bytes; a surrogate pair from four.
    const auto* units = reinterpret_cast<const char16_t*>(read.constData());
    qsizetype valid = 0;
    for (qsizetype k = 0; k < replaced; ++k)
        valid += 1 + (units[k] >= 0x80) + (units[k] >= 0x800 && (units[k] & 0xF800) != 0xD800);
    read.truncate(replaced);
    Output out(std::move(read), len - valid);
    DecodeUtf8Strictly(p + valid, len - valid, out);
    return out.Take();
}

// Valid UTF-8, the common case, at the library's speed: its decoder reads valid text as the
// standard's does, but for a byte order mark at the start, which it drops. A long text's start is
// looked at first, so that bytes that are no UTF-8 at all are not read twice.
QString DecodeUtf8(const unsigned char* p, qsizetype len)
{
    qsizetype marks = 0;
    while (len - marks * 3 >= 3 && p[marks * 3] == 0xEF && p[marks * 3 + 1] == 0xBB && p[marks * 3 + 2] == 0xBF)
        ++marks;
    if (marks)
        return QString(marks, QChar(0xFEFF)) + DecodeUtf8(p + marks * 3, len - marks * 3);
    constexpr qsizetype kLook = 1024;
    if (len > 8 * kLook) {
        // Up to a character's start, so that no character is cut.
        qsizetype look = kLook;
        for (int back = 0; back < 3 && (p[look] & 0xC0) == 0x80; ++back)
            --look;
        QString start = QString::fromUtf8(reinterpret_cast<const char*>(p), look);
        if (start.contains(QChar::ReplacementCharacter))
            return WithStrictRest(std::move(start), p, len);
    }
    return WithStrictRest(QString::fromUtf8(reinterpret_cast<const char*>(p), len), p, len);
}

// The standard's shared UTF-16 decoder.
QString DecodeUtf16(const unsigned char* p, qsizetype len, bool bigEndian)
{
    Output out(len / 2);
    char16_t leadSurrogate = 0;
    qsizetype i = 0;
    while (i + 1 < len) {
        const char16_t unit = bigEndian ? char16_t(p[i] << 8 | p[i + 1]) : char16_t(p[i + 1] << 8 | p[i]);
        i += 2;
        if (leadSurrogate) {
            const char16_t lead = leadSurrogate;
            leadSurrogate = 0;
            if (QChar::isLowSurrogate(unit)) {
                out.Put(QChar::surrogateToUcs4(lead, unit));
            } else {
                i -= 2;   // the unit is read again
                out.Error();
            }
            continue;
        }
        if (QChar::isHighSurrogate(unit))
            leadSurrogate = unit;
        else if (QChar::isLowSurrogate(unit))
            out.Error();
        else
            out.Put(unit);
    }
    // A byte left over, or a lead surrogate left waiting, at the end.
    if (i < len || leadSurrogate)
        out.Error();
    return out.Take();
}

// ---- gb18030 (and GBK)

// The standard's "index gb18030 ranges code point"; 0 for null.
char32_t Gb18030RangesCodePoint(unsigned pointer)
{
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575)
        return 0;
    if (pointer == 7457)
        return 0xE7C7;
    const auto* const begin = std::begin(indexes::kGb18030RangesPointer);
    const auto* const last = std::upper_bound(begin, std::end(indexes::kGb18030RangesPointer), pointer) - 1;
    return indexes::kGb18030RangesCodePoint[last - begin] + pointer - *last;
}

QString DecodeGb18030(const unsigned char* p, qsizetype len)
{
    Output out(len);
    qsizetype i = 0;
    while (i < len) {
        if (p[i] < 0x80) {
            i = out.PutRun(p, i, len, IsAscii);
            continue;
        }
        const unsigned char first = p[i++];
        if (first == 0x80) {
            out.Put(0x20AC);
            continue;
        }
        if (first == 0xFF) {
            out.Error();
            continue;
        }
        if (i == len) {
            out.Error();
            break;
        }
        const unsigned char second = p[i++];
        if (InRange(second, 0x30, 0x39)) {
            if (i == len) {
                out.Error();
                break;
            }
            const unsigned char third = p[i++];
            if (!InRange(third, 0x81, 0xFE)) {
                i -= 2;   // the second byte and this one are read again
                out.Error();
                continue;
            }
            if (i == len) {
                out.Error();
                break;
            }
            const unsigned char fourth = p[i++];
            if (!InRange(fourth, 0x30, 0x39)) {
                i -= 3;   // the second, the third and this byte are read again
                out.Error();
                continue;
            }
            const unsigned pointer = (first - 0x81) * (10 * 126 * 10) + (second - 0x30) * (10 * 126) + (third - 0x81) * 10 + fourth - 0x30;
            if (const char32_t codePoint = Gb18030RangesCodePoint(pointer))
                out.Put(codePoint);
            else
                out.Error();
            continue;
        }
        const unsigned offset = second < 0x7F ? 0x40 : 0x41;
        if (InRange(second, 0x40, 0x7E) || InRange(second, 0x80, 0xFE)) {
            if (const char32_t codePoint = IndexCodePoint(indexes::kGb18030, (first - 0x81) * 190 + second - offset)) {
                out.Put(codePoint);
                continue;
            }
        }
        if (second < 0x80)
            --i;   // an ASCII byte is read again
        out.Error();
    }
    return out.Take();
}

// ---- Big5 and EUC-KR

// The loop the standard's Big5 and EUC-KR decoders share: a lead byte from 0x81 to 0xFE and the byte
// after it make a pair, which `pair` writes out when the table holds it; else the pair is one U+FFFD,
// and a second byte that is ASCII is read again.
template <typename Pair>
QString DecodeLeadTrail(const unsigned char* p, qsizetype len, Pair pair)
{
    Output out(len);
    qsizetype i = 0;
    while (i < len) {
        if (p[i] < 0x80) {
            i = out.PutRun(p, i, len, IsAscii);
            continue;
        }
        const unsigned char lead = p[i++];
        if (!InRange(lead, 0x81, 0xFE)) {
            out.Error();
            continue;
        }
        if (i == len) {
            out.Error();
            break;
        }
        const unsigned char byte = p[i++];
        if (pair(lead, byte, out))
            continue;
        if (byte < 0x80)
            --i;   // an ASCII byte is read again
        out.Error();
    }
    return out.Take();
}

QString DecodeBig5(const unsigned char* p, qsizetype len)
{
    return DecodeLeadTrail(p, len, [](unsigned lead, unsigned byte, Output& out) {
        if (!InRange(byte, 0x40, 0x7E) && !InRange(byte, 0xA1, 0xFE))
            return false;
        const unsigned pointer = (lead - 0x81) * 157 + byte - (byte < 0x7F ? 0x40 : 0x62);
        // The four pointers that stand for two code points, which an index cannot hold.
        switch (pointer) {
        case 1133: out.Put(0x00CA); out.Put(0x0304); return true;
        case 1135: out.Put(0x00CA); out.Put(0x030C); return true;
        case 1164: out.Put(0x00EA); out.Put(0x0304); return true;
        case 1166: out.Put(0x00EA); out.Put(0x030C); return true;
        default: break;
        }
        const char32_t codePoint = IndexCodePoint(indexes::kBig5, pointer);
        if (codePoint)
            out.Put(codePoint);
        return codePoint != 0;
    });
}

QString DecodeEucKr(const unsigned char* p, qsizetype len)
{
    return DecodeLeadTrail(p, len, [](unsigned lead, unsigned byte, Output& out) {
        const char32_t codePoint = InRange(byte, 0x41, 0xFE) ? IndexCodePoint(indexes::kEucKr, (lead - 0x81) * 190 + byte - 0x41) : 0;
        if (codePoint)
            out.Put(codePoint);
        return codePoint != 0;
    });
}

// ---- EUC-JP, ISO-2022-JP, Shift_JIS

QString DecodeEucJp(const unsigned char* p, qsizetype len)
{
    Output out(len);
    qsizetype i = 0;
    while (i < len) {
        if (p[i] < 0x80) {
            i = out.PutRun(p, i, len, IsAscii);
            continue;
        }
        unsigned char lead = p[i++];
        if (lead != 0x8E && lead != 0x8F && !InRange(lead, 0xA1, 0xFE)) {
            out.Error();
            continue;
        }
        if (i == len) {
            out.Error();
            break;
        }
        unsigned char byte = p[i++];
        if (lead == 0x8E && InRange(byte, 0xA1, 0xDF)) {
            out.Put(0xFF61 - 0xA1 + byte);
            continue;
        }
        bool jis0212 = false;
        if (lead == 0x8F && InRange(byte, 0xA1, 0xFE)) {
            jis0212 = true;
            lead = byte;
            if (i == len) {
                out.Error();
                break;
            }
            byte = p[i++];
        }
        char32_t codePoint = 0;
        if (InRange(lead, 0xA1, 0xFE) && InRange(byte, 0xA1, 0xFE)) {
            const unsigned pointer = (lead - 0xA1) * 94 + byte - 0xA1;
            codePoint = jis0212 ? IndexCodePoint(indexes::kJis0212, pointer) : IndexCodePoint(indexes::kJis0208, pointer);
        }
        if (codePoint) {
            out.Put(codePoint);
            continue;
        }
        if (byte < 0x80)
            --i;   // an ASCII byte is read again
        out.Error();
    }
    return out.Take();
}

QString DecodeIso2022Jp(const unsigned char* p, qsizetype len)
{
    enum class State { Ascii, Roman, Katakana, LeadByte, TrailByte, EscapeStart, Escape };
    constexpr int kEnd = -1;
    State state = State::Ascii;
    State outputState = State::Ascii;
    int lead = 0;
    bool output = false;   // an escape sequence was the last thing read
    Output out(len);
    qsizetype i = 0;
    for (;;) {
        // The common cases first: runs of text in the ASCII set, and of pairs in the two-byte set.
        if (state == State::Ascii && i < len) {
            const qsizetype from = i;
            i = out.PutRun(p, i, len, [](unsigned char b) { return b < 0x80 && b != 0x0E && b != 0x0F && b != 0x1B; });
            output = output && i == from;
        } else if (state == State::LeadByte) {
            for (; len - i >= 2 && InRange(p[i], 0x21, 0x7E) && InRange(p[i + 1], 0x21, 0x7E); i += 2) {
                const char32_t codePoint = IndexCodePoint(indexes::kJis0208, (p[i] - 0x21) * 94 + p[i + 1] - 0x21);
                if (!codePoint)
                    break;
                out.Put(codePoint);
                output = false;
            }
        }
        const int byte = i < len ? p[i++] : kEnd;
        switch (state) {
        case State::Ascii:
        case State::Roman:
        case State::Katakana:
        case State::LeadByte:
            if (byte == 0x1B) {
                state = State::EscapeStart;
                continue;
            }
            if (byte == kEnd)
                return out.Take();
            output = false;
            if (state == State::Ascii && byte <= 0x7F && byte != 0x0E && byte != 0x0F)
                out.Put(byte);
            else if (state == State::Roman && byte == 0x5C)
                out.Put(0x00A5);
            else if (state == State::Roman && byte == 0x7E)
                out.Put(0x203E);
            else if (state == State::Roman && byte <= 0x7F && byte != 0x0E && byte != 0x0F)
                out.Put(byte);
            else if (state == State::Katakana && InRange(byte, 0x21, 0x5F))
                out.Put(0xFF61 - 0x21 + byte);
            else if (state == State::LeadByte && InRange(byte, 0x21, 0x7E)) {
                lead = byte;
                state = State::TrailByte;
            } else
                out.Error();
            continue;
        case State::TrailByte:
            if (byte == 0x1B) {
                state = State::EscapeStart;
                out.Error();
                continue;
            }
            state = State::LeadByte;
            if (InRange(byte, 0x21, 0x7E)) {
                if (const char32_t codePoint = IndexCodePoint(indexes::kJis0208, (lead - 0x21) * 94 + byte - 0x21))
                    out.Put(codePoint);
                else
                    out.Error();
            } else {
                out.Error();   // at the end, the lead byte state then reads the end again
            }
            continue;
        case State::EscapeStart:
            if (byte == 0x24 || byte == 0x28) {
                lead = byte;
                state = State::Escape;
                continue;
            }
            if (byte != kEnd)
                --i;   // read again in the state before the escape
            output = false;
            state = outputState;
            out.Error();
            continue;
        case State::Escape: {
            const int escapeLead = lead;
            lead = 0;
            State next = State::Escape;
            if (escapeLead == 0x28 && byte == 0x42)
                next = State::Ascii;
            else if (escapeLead == 0x28 && byte == 0x4A)
                next = State::Roman;
            else if (escapeLead == 0x28 && byte == 0x49)
                next = State::Katakana;
            else if (escapeLead == 0x24 && (byte == 0x40 || byte == 0x42))
                next = State::LeadByte;
            if (next != State::Escape) {
                state = outputState = next;
                // Two escape sequences in a row (nothing read between them) are an error.
                if (output)
                    out.Error();
                output = true;
                continue;
            }
            i -= byte == kEnd ? 1 : 2;   // the escape's second byte, and this one, are read again
            output = false;
            state = outputState;
            out.Error();
            continue;
        }
        }
    }
}

QString DecodeShiftJis(const unsigned char* p, qsizetype len)
{
    Output out(len);
    qsizetype i = 0;
    while (i < len) {
        if (p[i] <= 0x80) {
            i = out.PutRun(p, i, len, [](unsigned char b) { return b <= 0x80; });
            continue;
        }
        const unsigned char lead = p[i++];
        if (InRange(lead, 0xA1, 0xDF)) {
            out.Put(0xFF61 - 0xA1 + lead);
            continue;
        }
        if (!InRange(lead, 0x81, 0x9F) && !InRange(lead, 0xE0, 0xFC)) {
            out.Error();
            continue;
        }
        if (i == len) {
            out.Error();
            break;
        }
        const unsigned char byte = p[i++];
        const unsigned offset = byte < 0x7F ? 0x40 : 0x41;
        const unsigned leadOffset = lead < 0xA0 ? 0x81 : 0xC1;
        if (InRange(byte, 0x40, 0x7E) || InRange(byte, 0x80, 0xFC)) {
            const unsigned pointer = (lead - leadOffset) * 188 + byte - offset;
            // Windows' end-user-defined characters.
            if (InRange(pointer, 8836, 10715)) {
                out.Put(0xE000 - 8836 + pointer);
                continue;
            }
            if (const char32_t codePoint = IndexCodePoint(indexes::kJis0208, pointer)) {
                out.Put(codePoint);
                continue;
            }
        }
        if (byte < 0x80)
            --i;   // an ASCII byte is read again
        out.Error();
    }
    return out.Take();
}

} // namespace

QString DecodeStandard(StandardEncoding encoding, const char* data, qsizetype len)
{
    if (len <= 0)
        return QString();
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    switch (encoding) {
    case StandardEncoding::Utf8: return DecodeUtf8(p, len);
    case StandardEncoding::Windows1252: return DecodeWindows1252(p, len);
    case StandardEncoding::Gb18030: return DecodeGb18030(p, len);
    case StandardEncoding::Big5: return DecodeBig5(p, len);
    case StandardEncoding::EucJp: return DecodeEucJp(p, len);
    case StandardEncoding::Iso2022Jp: return DecodeIso2022Jp(p, len);
    case StandardEncoding::ShiftJis: return DecodeShiftJis(p, len);
    case StandardEncoding::EucKr: return DecodeEucKr(p, len);
    case StandardEncoding::Utf16Be: return DecodeUtf16(p, len, true);
    case StandardEncoding::Utf16Le: return DecodeUtf16(p, len, false);
    case StandardEncoding::XUserDefined: return DecodeXUserDefined(p, len);
    default: break;
    }
    if (const ByteTable* table = SingleByteTable(encoding))
        return DecodeSingleByte(p, len, *table);
    return QString();
}

} // namespace mime
