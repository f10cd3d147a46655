/*
 * Reads a message file's start in 64 KiB chunks until the blank line that ends its header, then
 * parses only those bytes to take one address field. ReadHeaderBlockOf does the reading and
 * cutting. ReadHeaderAddressText writes the block into a Stream and opens it as an IMessage, so
 * the address text comes out as the full message objects would give it.
 */
#include "mail/HeaderReading.h"

#include "mail/MessageObjects.h"
#include "platform/FileNames.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qint64 kChunkBytes = 64 * 1024;

/// Where the header's empty line ends in `bytes`, looking from `from`; -1 when it is not there yet.
qsizetype HeaderEnd(const QByteArray& bytes, qsizetype from)
{
    // The search starts two bytes before the new chunk, so a blank line split across two reads is
    // still found. For example, if one read ends in "\r\n" and the next begins with "\r\n", the
    // first '\n' lies at at-1, which is inside the searched range. A blank line is a '\n' followed
    // by "\n" or "\r\n".
    for (qsizetype nl = bytes.indexOf('\n', qMax<qsizetype>(0, from - 2)); nl >= 0; nl = bytes.indexOf('\n', nl + 1)) {
        const qsizetype next = nl + 1;
        if (next < bytes.size() && bytes[next] == '\n')
            return next + 1;
        if (next + 1 < bytes.size() && bytes[next] == '\r' && bytes[next + 1] == '\n')
            return next + 2;
    }
    return -1;
}
}

QByteArray ReadHeaderBlockOf(const QString& path)
{
    // O_NONBLOCK stops open from waiting on a FIFO with no writer; the fstat check that follows
    // refuses anything that is not a regular file.
    const int fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return QByteArray();
    }
    QByteArray bytes;
    while (bytes.size() < kMaxHeaderBlockBytes) {
        const qsizetype at = bytes.size();
        // Each pass grows the buffer by one chunk at most, never past kMaxHeaderBlockBytes, reads
        // into the new room, and then shrinks the buffer back to what was actually read.
        bytes.resize(at + qMin(kChunkBytes, kMaxHeaderBlockBytes - at));
        const ssize_t n = ::read(fd, bytes.data() + at, size_t(bytes.size() - at));
        // An interrupted read takes back the room it was given and tries again.
        if (n < 0 && errno == EINTR) {
            bytes.resize(at);
            continue;
        }
        bytes.resize(at + qMax<ssize_t>(n, 0));
        // End of file or a read error keeps the bytes read so far.
        if (n <= 0)
            break;
        const qsizetype end = HeaderEnd(bytes, at);
        if (end >= 0) {
            bytes.truncate(end);
            break;
        }
    }
    ::close(fd);
    return bytes;
}

QString ReadHeaderAddressText(const QString& path, GMimeAddressType type)
{
    // Any exception from the message objects gives an empty result.
    try {
        const QByteArray header = ReadHeaderBlockOf(path);
        if (header.isEmpty())
            return QString();
        Stream stream = Stream::Create();
        stream.Open();
        stream.Write(header);
        IMessage message = IMessage::Create();
        message.GetDataSource().OpenObject(stream, QStringLiteral("_Stream"));
        switch (type) {
        case GMIME_ADDRESS_TYPE_FROM: return message.GetFrom();
        case GMIME_ADDRESS_TYPE_CC: return message.GetCC();
        case GMIME_ADDRESS_TYPE_BCC: return message.GetBCC();
        // TO and every other address type read the To field.
        default: return message.GetTo();
        }
    } catch (...) {
        return QString();
    }
}
