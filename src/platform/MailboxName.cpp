/*
 * Converts folder names to and from the single file-system name a Maildir++ store uses. Encoding
 * turns each run of non-printable UTF-16 units into a modified-base64 "&…-" run and escapes
 * separator characters as a backslash and two hex digits. Decoding undoes the escapes first, then
 * reads modified UTF-7. If the result is not strictly well-formed, it falls back to UTF-8.
 * FitMailboxName shortens a name by binary search over cut points until its encoded form fits a
 * byte budget.
 */
#include "platform/MailboxName.h"

#include "platform/FileNames.h"

#include <QList>

namespace {

// Modified base64 uses ',' where base64 has '/', and no padding.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";
constexpr char kEscape = '\\';
constexpr char kHexDigits[] = "0123456789abcdef";

bool IsPrintable(char16_t c)
{
    return c >= 0x20 && c <= 0x7E;
}

// Packs 16 bits per unit and emits 6 at a time, padding the last group with zeros. For example, é
// (U+00E9) gives 'A', 'O', then the 4 leftover bits shifted left by 2 (value 36, 'k'), which makes
// "&AOk-". Only the low `held` bits are ever read, so bits shifted out of the 32-bit word do not
// matter.
void AppendShifted(QByteArray& out, const char16_t* units, qsizetype count)
{
    out.append('&');
    quint32 bits = 0;
    int held = 0;
    for (qsizetype i = 0; i < count; ++i) {
        bits = (bits << 16) | units[i];
        held += 16;
        while (held >= 6) {
            held -= 6;
            out.append(kAlphabet[(bits >> held) & 0x3F]);
        }
    }
    if (held > 0)
        out.append(kAlphabet[(bits << (6 - held)) & 0x3F]);
    out.append('-');
}

int AlphabetValue(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == ',')
        return 63;
    return -1;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The units of one shifted run between '&' and '-'; false when it is not a well-formed run.
bool DecodeShifted(const char* run, qsizetype length, QString& out)
{
    quint32 bits = 0;
    int held = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const int value = AlphabetValue(run[i]);
        if (value < 0)
            return false;
        bits = (bits << 6) | quint32(value);
        held += 6;
        // A unit is complete once 16 bits have gathered. Decoding "AOk" yields é after 18 bits,
        // and the 2 bits left over are zero, so the run is accepted.
        if (held >= 16) {
            held -= 16;
            const char16_t unit = char16_t((bits >> held) & 0xFFFF);
            // Printable ASCII stands for itself; an encoded one is no valid name.
            if (IsPrintable(unit))
                return false;
            out.append(QChar(unit));
        }
    }
    // Only zero padding bits, fewer than one unit, may be left over.
    return held < 6 && (bits & ((1u << held) - 1)) == 0;
}

QByteArray Unescape(const QByteArray& escaped)
{
    QByteArray out;
    out.reserve(escaped.size());
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        // An escape needs two hex digits after it, in either case, so "a\2eb" becomes "a.b". A
        // backslash without them is kept as it is.
        if (escaped.at(i) == kEscape && i + 2 < escaped.size() && HexValue(escaped.at(i + 1)) >= 0
            && HexValue(escaped.at(i + 2)) >= 0) {
            out.append(char(HexValue(escaped.at(i + 1)) * 16 + HexValue(escaped.at(i + 2))));
            i += 2;
        } else {
            out.append(escaped.at(i));
        }
    }
    return out;
}

// Modified UTF-7 back to text; false when `bytes` is not well-formed.
bool DecodeUtf7(const QByteArray& bytes, QString& out)
{
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const char c = data[i];
        // Any byte outside printable ASCII makes the whole name invalid here, and
        // DecodeMailboxName then reads it as UTF-8.
        if (!IsPrintable(char16_t(uchar(c))))
            return false;
        if (c != '&') {
            out.append(QLatin1Char(c));
            ++i;
            continue;
        }
        const qsizetype end = bytes.indexOf('-', i + 1);
        if (end < 0)
            return false;
        // "&-" is an escaped '&'. Any other run must decode, or the whole name is rejected.
        if (end == i + 1)
            out.append(QLatin1Char('&'));
        else if (!DecodeShifted(data + i + 1, end - i - 1, out))
            return false;
        i = end + 1;
    }
    return true;
}

} // namespace

QByteArray EncodeMailboxName(const QString& name)
{
    QByteArray out;
    const char16_t* units = reinterpret_cast<const char16_t*>(name.utf16());
    const qsizetype size = name.size();
    for (qsizetype i = 0; i < size;) {
        const char16_t c = units[i];
        // Every '&' is written as "&-" so that it cannot begin a shifted run.
        if (c == u'&') {
            out.append("&-");
            ++i;
        } else if (c == u'.' || c == u'/' || c == u'\\' || (c == u'~' && i == 0)) {
            out.append(kEscape);
            out.append(kHexDigits[c >> 4]);
            out.append(kHexDigits[c & 0xF]);
            ++i;
        } else if (IsPrintable(c)) {
            out.append(char(c));
            ++i;
        } else {
            // Consecutive non-printable units, including both halves of a surrogate pair, are
            // encoded as one run.
            qsizetype end = i;
            while (end < size && !IsPrintable(units[end]))
                ++end;
            AppendShifted(out, units + i, end - i);
            i = end;
        }
    }
    return out;
}

QString DecodeMailboxName(const QByteArray& encoded)
{
    // Escapes are undone before UTF-7 decoding, matching the order EncodeMailboxName applied them
    // in reverse.
    const QByteArray unescaped = Unescape(encoded);
    QString out;
    if (DecodeUtf7(unescaped, out))
        return out;
    return QString::fromUtf8(unescaped);
}

QString FitMailboxName(const QString& name, qsizetype bytes)
{
    // An empty name is never returned as it is; it falls through to the shortened form.
    if (!name.isEmpty() && EncodeMailboxName(name).size() <= bytes)
        return name;
    const QString mark = QLatin1Char('~') + NameMark(name);
    // The places a name may be cut: never inside a surrogate pair.
    QList<qsizetype> cuts;
    // A cut is allowed after every unit except a high surrogate, unless it is the last unit. That
    // way a pair is never split.
    for (qsizetype at = 1; at <= name.size(); ++at)
        if (!name.at(at - 1).isHighSurrogate() || at == name.size())
            cuts.append(at);
    // The encoded form only grows with the part kept, so the longest part that fits is found by halving.
    const auto fits = [&](qsizetype cut) { return EncodeMailboxName(name.left(cut) + mark).size() <= bytes; };
    // After the search, `low` is the number of cuts that fit. For example, with cuts [1,2,3] where
    // only 1 and 2 fit: middle 1 fits, so low becomes 2; middle 2 does not fit, so high becomes 2;
    // the result keeps cut 2.
    qsizetype low = 0; // cuts before `low` fit
    qsizetype high = cuts.size();
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (fits(cuts.at(middle)))
            low = middle + 1;
        else
            high = middle;
    }
    if (low > 0)
        return name.left(cuts.at(low - 1)) + mark;
    // When not even one character fits, "_" stands in for the kept part. An empty name also ends
    // here.
    const QString shortest = QLatin1Char('_') + mark;
    return EncodeMailboxName(shortest).size() <= bytes ? shortest : QString();
}
