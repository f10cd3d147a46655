#pragma once
// @short A folder of hostile message files made on the spot (header-only, so benchmarks can use it):
// a huge subject, a message of very many parts, a large message, binary bytes, a pipe, and names
// that are not valid UTF-8, also on a folder.

#include "support/TestPattern.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

struct HostileSizes {
    int subjectBytes = 5 * 1024 * 1024;
    int parts = 100000;
    /// The large message's size; its attachment is a hole in a sparse file, so it costs no disk.
    qint64 largeBytes = qint64(200) * 1024 * 1024;
};

/// One file of the folder: its path in bytes, relative to the folder, and whether it is a message
/// file the listing shows (the pipe is not).
struct HostileEntry {
    QByteArray relative;
    bool listed = true;
};

namespace hostile {

inline bool WriteAll(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    return done == bytes.size();
}

inline QByteArray Header(const QByteArray& subject, const QByteArray& contentType)
{
    return "From: Hostile Sender <hostile@example.com>\r\nTo: Reader <reader@example.com>\r\nSubject: " + subject
        + "\r\nDate: Tue, 14 Mar 2023 12:00:00 +0000\r\nMIME-Version: 1.0\r\nContent-Type: " + contentType
        + "\r\n\r\n";
}

inline QByteArray ManyParts(int parts)
{
    QByteArray m = Header("Very many parts", "multipart/mixed; boundary=\"p\"");
    m.reserve(m.size() + qsizetype(parts) * 96);
    m += "--p\r\nContent-Type: text/plain\r\n\r\nThe first part is the body.\r\n";
    for (int i = 1; i < parts; ++i) {
        m += "--p\r\nContent-Type: text/plain; name=\"part";
        m += QByteArray::number(i);
        m += ".txt\"\r\n\r\nx\r\n";
    }
    m += "--p--\r\n";
    return m;
}

/// A file of `size` bytes with each piece written at its offset (one below 0 counts from the end);
/// what lies between the pieces is a hole of zero bytes, which costs no disk.
inline bool WriteSparse(const QByteArray& path, qint64 size, const QList<QPair<qint64, QByteArray>>& pieces)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::ftruncate(fd, size) == 0;
    for (const auto& [offset, bytes] : pieces)
        ok = ok && ::pwrite(fd, bytes.constData(), size_t(bytes.size()), offset < 0 ? size + offset : offset) == bytes.size();
    ::close(fd);
    return ok;
}

/// A header above a text part and a multipart nested `levels` deep.
inline QByteArray DeepNest(int levels)
{
    QByteArray m = Header("Nested very deep", "multipart/mixed; boundary=\"n0\"")
        + "--n0\r\nContent-Type: text/plain\r\n\r\nThe text above the nest.\r\n";
    for (int i = 1; i < levels; ++i)
        m += "--n" + QByteArray::number(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=\"n" + QByteArray::number(i)
            + "\"\r\n\r\n";
    return m;
}

/// A text body and an attachment whose base64 content is a hole of zero bytes, which a decoder skips.
inline bool WriteLarge(const QByteArray& path, qint64 size)
{
    const QByteArray head = Header("A large message", "multipart/mixed; boundary=\"L\"")
        + "--L\r\nContent-Type: text/plain\r\n\r\nThe body of a large message.\r\n"
          "--L\r\nContent-Type: application/octet-stream; name=\"large.bin\"\r\n"
          "Content-Disposition: attachment; filename=\"large.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    const QByteArray tail = "\r\n--L--\r\n";
    return WriteSparse(path, size, {{0, head}, {-tail.size(), tail}});
}

} // namespace hostile

/// Empties `folder` by the bytes of its entries' names: Qt's own removal cannot name a file whose
/// name is not UTF-8, and would leave such files behind.
inline void EmptyFolderByBytes(const QString& folder)
{
    const QByteArray root = folder.toUtf8();
    ::nftw(root.constData(), [](const char* path, const struct stat*, int, struct FTW* at) {
        if (at->level > 0)
            std::remove(path);
        return 0;
    }, 16, FTW_DEPTH | FTW_PHYS);
}

/// A temporary folder that is emptied by bytes before Qt removes it.
class ByteNamedTempDir : public QTemporaryDir {
public:
    ~ByteNamedTempDir()
    {
        if (isValid())
            EmptyFolderByBytes(path());
    }
};

/// Fills `folder` (which must exist) with the hostile files and returns them in the order a walk of
/// the folder with sub-folders meets them. Empty when a file could not be made.
inline QList<HostileEntry> MakeHostileFolder(const QString& folder, const HostileSizes& sizes = {})
{
    const QByteArray root = folder.toUtf8() + '/';
    QList<HostileEntry> entries = {
        {"bad-\xff\xfe\x80.eml"},
        {"binary.eml"},
        {"dir-\xe9\xff/inner.eml"},
        {"dir-\xe9\xff/nested/deeper.eml"},
        {"fifo.eml", false},
        {"large.eml"},
        {"latin1-\xe9t\xe9.eml"},
        {"long-subject.eml"},
        {"many-parts.eml"},
    };
    const QByteArray plain = hostile::Header("A name that is no UTF-8", "text/plain; charset=utf-8")
        + "Found by its real bytes.\r\n";
    bool ok = ::mkdir((root + "dir-\xe9\xff").constData(), 0755) == 0
        && ::mkdir((root + "dir-\xe9\xff/nested").constData(), 0755) == 0
        && hostile::WriteAll(root + "bad-\xff\xfe\x80.eml", plain)
        && hostile::WriteAll(root + "latin1-\xe9t\xe9.eml", plain)
        && hostile::WriteAll(root + "dir-\xe9\xff/inner.eml", plain)
        && hostile::WriteAll(root + "dir-\xe9\xff/nested/deeper.eml", plain)
        && hostile::WriteAll(root + "binary.eml", Pattern(256 * 1024, 15))
        && ::mkfifo((root + "fifo.eml").constData(), 0644) == 0
        && hostile::WriteLarge(root + "large.eml", sizes.largeBytes)
        && hostile::WriteAll(root + "long-subject.eml",
                             hostile::Header(QByteArray(sizes.subjectBytes, 'S'), "text/plain") + "Short body.\r\n")
        && hostile::WriteAll(root + "many-parts.eml", hostile::ManyParts(sizes.parts));
    return ok ? entries : QList<HostileEntry>();
}

} // namespace testsupport
