#include "mail/BoundedReading.h"

#include "mail/MessageObjects.h"
#include "platform/FileNames.h"
#include "platform/LargePages.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qint64 kChunkBytes = 64 * 1024;

/// Where the header's empty line ends in `bytes`, looking from `from` on; -1 when it is not there yet.
qsizetype HeaderEnd(const QByteArray& bytes, qsizetype from)
{
    for (qsizetype nl = bytes.indexOf('\n', qMax<qsizetype>(0, from - 2)); nl >= 0; nl = bytes.indexOf('\n', nl + 1)) {
        const qsizetype next = nl + 1;
        if (next < bytes.size() && bytes[next] == '\n')
            return next + 1;
        if (next + 1 < bytes.size() && bytes[next] == '\r' && bytes[next + 1] == '\n')
            return next + 2;
    }
    return -1;
}

bool AllBlank(const char* p, const char* end)
{
    for (; p < end; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            return false;
    return true;
}

enum class LineKind { None, StartsPart, Unfinished };

/// What the line at [p, end) is: one that starts a part of a multipart of `delimiters` (a delimiter
/// followed only by blanks; the closing "--" form starts none), none, or not yet known because its
/// end is not in the bytes and `atEnd` says more follow.
LineKind PartLineAt(const char* p, const char* end, bool atEnd, const QList<QByteArray>& delimiters)
{
    LineKind kind = LineKind::None;
    for (const QByteArray& delimiter : delimiters) {
        const qsizetype n = delimiter.size();
        if (end - p < n) {
            if (!atEnd && std::memcmp(p, delimiter.constData(), size_t(end - p)) == 0)
                kind = LineKind::Unfinished;
            continue;
        }
        if (std::memcmp(p, delimiter.constData(), size_t(n)) != 0)
            continue;
        const char* rest = p + n;
        const auto* nl = static_cast<const char*>(std::memchr(rest, '\n', size_t(end - rest)));
        if (!nl && !atEnd) {
            if (AllBlank(rest, end))
                kind = LineKind::Unfinished;
            continue;
        }
        if (AllBlank(rest, nl ? nl : end))
            return LineKind::StartsPart;
    }
    return kind;
}

/// Whether the file at `path` holds, from the line that byte `from` lies in to its end, a line that
/// starts a part of one of the multiparts `delimiters`. Yes when the file cannot be read, or when
/// `wanted` says no.
bool PartLineFollows(const QString& path, qint64 from, const QList<QByteArray>& delimiters,
                     const std::function<bool()>& wanted)
{
    struct stat st {};
    const int fd = OpenRegularFile(path, st);
    if (fd < 0)
        return true;
    // A delimiter the bytes read end in the middle of begins a line a little before `from`.
    qsizetype longest = 0;
    for (const QByteArray& delimiter : delimiters)
        longest = qMax(longest, delimiter.size());
    const qint64 back = qMin<qint64>(from, longest + 2);
    QByteArray bytes(qsizetype(back), Qt::Uninitialized);
    qint64 at = from;
    bool lineStart = from == 0;
    if (back > 0 && ::pread(fd, bytes.data(), size_t(back), from - back) == back) {
        const qsizetype nl = bytes.lastIndexOf('\n');
        if (nl >= 0 || back == from) {
            at = from - back + nl + 1;
            lineStart = true;
        }
    }
    bytes.clear();
    // A line of blanks after a delimiter longer than this is taken to start a part.
    constexpr qsizetype kMaxCarriedLine = 1024 * 1024;
    bool follows = true;
    for (;;) {
        if (wanted && !wanted())
            break;
        const qsizetype kept = bytes.size();
        bytes.resize(kept + qsizetype(kChunkBytes) * 16);
        const ssize_t n = ::pread(fd, bytes.data() + kept, size_t(bytes.size() - kept), at + kept);
        if (n < 0 && errno == EINTR) {
            bytes.resize(kept);
            continue;
        }
        if (n < 0)
            break;
        bytes.resize(kept + n);
        const bool atEnd = n == 0;
        const char* const data = bytes.constData();
        const char* const end = data + bytes.size();
        const char* unfinished = nullptr;
        LineKind kind = LineKind::None;
        for (const char* p = data; p < end && kind != LineKind::StartsPart;) {
            const auto* dash = static_cast<const char*>(std::memchr(p, '-', size_t(end - p)));
            if (!dash)
                break;
            p = dash + 1;
            if (dash == data ? !lineStart : dash[-1] != '\n')
                continue;
            kind = PartLineAt(dash, end, atEnd, delimiters);
            if (kind == LineKind::Unfinished) {
                unfinished = dash;
                break;
            }
        }
        if (kind == LineKind::StartsPart)
            break;
        if (atEnd) {
            follows = false;
            break;
        }
        if (unfinished) {
            if (end - unfinished > kMaxCarriedLine)
                break;
            at += unfinished - data;
            bytes.remove(0, unfinished - data);
            lineStart = true;
        } else {
            at += bytes.size();
            lineStart = end[-1] == '\n';
            bytes.resize(0);
        }
    }
    ::close(fd);
    return follows;
}

/// The message objects' reading of bytes; empty when they hold no message.
IMessage MessageOf(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return IMessage();
    Stream stream = Stream::Create();
    stream.Open();
    stream.Write(bytes);
    IMessage message = IMessage::Create();
    message.GetDataSource().OpenObject(stream, QStringLiteral("_Stream"));
    return message;
}
} // namespace

QByteArray ReadFileStart(const QString& path, qint64 maxBytes, bool headerOnly, bool* whole)
{
    if (whole)
        *whole = false;
    struct stat st {};
    const int fd = OpenRegularFile(path, st);
    if (fd < 0)
        return QByteArray();
    QByteArray bytes;
    // A header is read a piece at a time until its end; otherwise what the file holds, in one go.
    const qint64 piece = headerOnly ? kChunkBytes : qMax<qint64>(st.st_size, 1);
    bool atEnd = false;
    while (bytes.size() < maxBytes) {
        const qsizetype at = bytes.size();
        bytes.resize(at + qsizetype(qMin(piece, maxBytes - at)));
        if (at == 0)
            PreferLargePages(bytes.data(), size_t(bytes.size()));
        const ssize_t n = ::read(fd, bytes.data() + at, size_t(bytes.size() - at));
        if (n < 0 && errno == EINTR) {
            bytes.resize(at);
            continue;
        }
        bytes.resize(at + qMax<ssize_t>(n, 0));
        if (n <= 0) {
            atEnd = n == 0;
            break;
        }
        if (headerOnly) {
            const qsizetype end = HeaderEnd(bytes, at);
            if (end >= 0) {
                bytes.truncate(end);
                break;
            }
        }
    }
    if (whole && !atEnd && bytes.size() >= maxBytes) {
        char probe = 0;
        atEnd = ::read(fd, &probe, 1) == 0;
    }
    ::close(fd);
    if (whole)
        *whole = atEnd;
    return bytes;
}

QString ReadHeaderAddressText(const QString& path, GMimeAddressType type)
{
    const QByteArray header = ReadHeaderBlockOf(path);
    // The quick scan reads a header alone as the message objects do, and far quicker when it is huge;
    // a header whose content type wants parts is left to the objects.
    mime::MessageScan scan;
    if (scan.Scan(header))
        return scan.AddressText(type);
    try {
        IMessage message = MessageOf(header);
        if (!message)
            return QString();
        switch (type) {
        case GMIME_ADDRESS_TYPE_FROM: return message.GetFrom();
        case GMIME_ADDRESS_TYPE_CC: return message.GetCC();
        case GMIME_ADDRESS_TYPE_BCC: return message.GetBCC();
        default: return message.GetTo();
        }
    } catch (...) {
        return QString();
    }
}

BoundedMessage::BoundedMessage(const QString& path)
    : m_path(path)
{
    // The scan reads the file's start into memory it reuses from file to file.
    bool whole = false;
    if (m_scan.ScanFileStart(path, kMaxBoundedReadBytes, mime::PartLimit::Cut, &whole)) {
        m_cut = !whole || m_scan.PartsCut();
        return;
    }
    try {
        m_message = whole ? LoadMessageFromFile(path) : MessageOf(ReadFileStart(path, kMaxBoundedReadBytes));
    } catch (...) {
        m_message = IMessage();
    }
    m_cut = m_message && (!whole || m_message.PartsCut());
}

bool BoundedMessage::PartsMayFollow(const std::function<bool()>& wanted) const
{
    if (!m_cut)
        return false;
    // The message objects' reading of a file's start does not tell which parts were left open.
    if (!m_scan || m_scan.PartsCut())
        return true;
    const mime::MessageScan::OpenEnd open = m_scan.OpenAtEnd();
    // Outside every multipart the last part read runs to the end of the file.
    return !open.delimiters.isEmpty() && PartLineFollows(m_path, open.bytes, open.delimiters, wanted);
}

void BoundedMessage::ReadHeaderFields(EmlSummary& summary) const
{
    if (m_scan) {
        ReadEmlHeaderFields(m_scan, summary);
        return;
    }
    if (!m_message)
        return;
    try {
        ReadEmlHeaderFields(m_message, summary);
    } catch (...) {
        // Fields read before the failure keep their values.
    }
}

QStringList BoundedMessage::AttachmentNames() const
{
    if (m_scan)
        return m_scan.ListedAttachmentNames();
    if (!m_message)
        return QStringList();
    try {
        return m_message.GetListedAttachmentNames();
    } catch (...) {
        return QStringList();
    }
}
