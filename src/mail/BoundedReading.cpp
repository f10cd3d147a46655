#include "mail/BoundedReading.h"

#include "mail/MessageObjects.h"
#include "platform/FileNames.h"
#include "platform/LargePages.h"

#include <cerrno>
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
    const int fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return QByteArray();
    }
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
        return m_scan.AttachmentFileNames();
    QStringList names;
    if (!m_message)
        return names;
    try {
        IBodyParts attachments;
        m_message.get_Attachments(&attachments);
        long count = 0;
        if (attachments && SUCCEEDED(attachments.get_Count(&count)))
            for (long i = 1; i <= count; ++i)
                names.append(attachments.GetItem(i).GetFileName());
    } catch (...) {
        // Names found before the failure stay.
    }
    return names;
}
