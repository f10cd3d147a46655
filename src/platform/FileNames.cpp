/*
 * Maps file name bytes to strings and back without loss. Runs of valid UTF-8 decode as usual, and
 * each other byte becomes a lone low surrogate in U+DC80..U+DCFF, which encoding turns back into
 * that byte. Display replaces those escapes, NameMark hashes a name, and OpenRegularFile opens a
 * path by its encoded bytes.
 */
#include "platform/FileNames.h"

#include <QCryptographicHash>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

/// The length of the valid UTF-8 sequence at `p` (RFC 3629: no overlong forms, no surrogates, nothing
/// above U+10FFFF), or 0.
int ValidSequence(const unsigned char* p, qsizetype left)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    int n = 0;
    // lo and hi bound the second byte. Together with the lead-byte ranges they reject overlong
    // forms (E0, F0), surrogates (ED) and code points above U+10FFFF (F4). Example: ED A0 80 fails
    // because A0 is above 9F.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (left < n || p[1] < lo || p[1] > hi)
        return 0;
    for (int i = 2; i < n; ++i)
        if (!IsContinuation(p[i]))
            return 0;
    return n;
}

bool IsEscape(char16_t u)
{
    // Only 0xDC80..0xDCFF counts as an escape, because a byte below 0x80 is always valid UTF-8 and
    // is never escaped.
    return u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF;
}
} // namespace

QString DecodeFileName(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    QString out;
    out.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        qsizetype run = i;
        int n = 0;
        // Takes the longest run of valid sequences, then escapes the single byte that stopped it.
        // Example: 'a' 0xFF 'b' becomes "a", U+DCFF, "b".
        while (run < size && (n = ValidSequence(p + run, size - run)) > 0)
            run += n;
        if (run > i)
            out += QString::fromUtf8(bytes.constData() + i, run - i);
        if (run < size) {
            out += QChar(char16_t(kEscapeBase + p[run]));
            ++run;
        }
        i = run;
    }
    return out;
}

QByteArray EncodeFileName(const QString& name)
{
    QByteArray out;
    out.reserve(name.size());
    qsizetype start = 0;
    const qsizetype size = name.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = name[i].unicode();
        // A low surrogate after a high one is half of a real character, not an escaped byte.
        if (!IsEscape(u) || (i > 0 && name[i - 1].isHighSurrogate()))
            continue;
        out += QStringView(name).mid(start, i - start).toUtf8();
        out += char(u - kEscapeBase);
        start = i + 1;
    }
    out += QStringView(name).mid(start).toUtf8();
    return out;
}

QString DisplayFileName(const QString& name)
{
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (IsEscape(shown[i].unicode()) && !(i > 0 && shown[i - 1].isHighSurrogate()))
            shown[i] = QChar(kReplacement);
    }
    return shown;
}

QString NameMark(const QString& name)
{
    // The first eight hex digits of the SHA-1 of the name's UTF-8, which are its first four bytes.
    return QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
}

int OpenRegularFile(const QString& path, struct stat& st)
{
    const int fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // close can change errno, so the reason is saved first and restored afterwards.
        const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}
