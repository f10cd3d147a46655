/*
 * Opens a store file read-only, or wraps bytes held in memory, and serves positioned reads from
 * either. ParseStoreHeader checks the magic and the client, chooses the 32- or 64-bit layout by
 * version, and reads that layout's two B-tree roots and its encoding byte. ReadAt is the only read
 * path, so both sources behave the same to callers, short reads at the end included.
 */
#include "store/StoreFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

const char* StoreErrorText(StoreError e)
{
    switch (e) {
    case StoreError::None: return "no error";
    case StoreError::CannotOpen: return "the file cannot be opened";
    case StoreError::ReadFailed: return "the file cannot be read";
    case StoreError::NotAStore: return "not a personal-folders store";
    case StoreError::UnknownClient: return "not a PST or OST store";
    case StoreError::UnsupportedVersion: return "unsupported store version";
    case StoreError::UnknownEncoding: return "unsupported block encoding";
    case StoreError::BadPage: return "damaged B-tree page";
    case StoreError::NotFound: return "not found";
    case StoreError::BadBlock: return "damaged block";
    case StoreError::TooDeep: return "damaged tree (no falling levels or a loop)";
    case StoreError::TooLarge: return "data larger than the store";
    case StoreError::NotAHeap: return "not a heap-on-node";
    case StoreError::BadHeapId: return "unresolvable heap id";
    case StoreError::IoError: return "input/output error";
    }
    // Reached only for a value outside the enumerators, since each enumerator has its own case.
    return "unknown error";
}

namespace {
// Chooses field widths by layout at compile time: 4-byte roots for the 32-bit layout and 8-byte
// roots for the 64-bit one.
template<typename L>
void ReadRoots(const quint8* data, StoreHeader& out)
{
    out.layout = L::kLayout;
    if constexpr (L::kLayout == Layout::Ansi32) {
        out.nbtRoot = ReadU32(data + L::kNbtRootIb);
        out.bbtRoot = ReadU32(data + L::kBbtRootIb);
    } else {
        out.nbtRoot = ReadU64(data + L::kNbtRootIb);
        out.bbtRoot = ReadU64(data + L::kBbtRootIb);
    }
}
} // namespace

StoreError ParseStoreHeader(const quint8* data, std::size_t size, StoreHeader& out)
{
    // Twelve bytes cover the magic, client and version fields, which are read before the layout is
    // known.
    if (!data || size < 12 || ReadU32(data + HeaderFields::kMagicOffset) != HeaderFields::kMagic)
        return StoreError::NotAStore;
    const quint16 client = ReadU16(data + HeaderFields::kClientOffset);
    if (client != HeaderFields::kClientPst && client != HeaderFields::kClientOst)
        return StoreError::UnknownClient;
    out.offline = client == HeaderFields::kClientOst;
    out.version = ReadU16(data + HeaderFields::kVersionOffset);
    int cryptOffset = 0;
    if (out.version == 14 || out.version == 15) {
        // The encoding byte must lie inside the data, which takes at least 462 bytes for the
        // 32-bit layout and 514 for the 64-bit one.
        if (size <= std::size_t(Ansi32::kCryptMethod))
            return StoreError::NotAStore;
        ReadRoots<Ansi32>(data, out);
        cryptOffset = Ansi32::kCryptMethod;
    } else if (out.version == 23) {
        if (size <= std::size_t(Unicode64::kCryptMethod))
            return StoreError::NotAStore;
        ReadRoots<Unicode64>(data, out);
        cryptOffset = Unicode64::kCryptMethod;
    } else {
        // 36 and later use 4 KiB pages; anything else is unknown.
        return StoreError::UnsupportedVersion;
    }
    const quint8 crypt = data[cryptOffset];
    // Encoding values 0 to 2 map onto CryptMethod; any higher byte is refused rather than cast.
    if (crypt > 2)
        return StoreError::UnknownEncoding;
    out.crypt = static_cast<CryptMethod>(crypt);
    return StoreError::None;
}

CStoreFile::~CStoreFile()
{
    Close();
}

StoreError CStoreFile::Open(const QString& path)
{
    Close();
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open itself from waiting on a FIFO that has no writer, so the type
    // check below can reject it.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return StoreError::CannotOpen;
    struct stat st;
    // A FIFO or a device would block or never end: only regular files are stores.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return StoreError::CannotOpen;
    }
    m_fd = fd;
    // The size is fixed when the file opens, and ReadAt clamps every read to it.
    m_size = quint64(st.st_size);
    return StoreError::None;
}

void CStoreFile::OpenMemory(const QByteArray& bytes)
{
    Close();
    m_bytes = bytes;
    m_memory = true;
    m_size = quint64(bytes.size());
}

void CStoreFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_memory = false;
    m_bytes.clear();
    m_size = 0;
}

qint64 CStoreFile::ReadAt(quint64 offset, void* buffer, quint64 length) const
{
    if (offset >= m_size || length == 0)
        return 0;
    // Reads are clamped to the end: with a size of 1000, offset 900 and length 200 read 100 bytes.
    if (length > m_size - offset)
        length = m_size - offset;
    if (m_memory) {
        std::memcpy(buffer, m_bytes.constData() + offset, length);
        return qint64(length);
    }
    quint64 done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < length) {
        // pread uses no shared file position, so no seek is needed. EINTR retries; a return of 0
        // (end of file) or any other error stops the loop and returns the bytes read so far.
        const ssize_t n = ::pread(m_fd, out + done, length - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += quint64(n);
    }
    return qint64(done);
}

} // namespace store
