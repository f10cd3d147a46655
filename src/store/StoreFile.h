#pragma once
// @short The store file read by positioned reads, and its HEADER validated into the reader's settings.

#include "store/BlockCrypt.h"
#include "store/StoreFormat.h"

#include <QByteArray>
#include <QString>

namespace store {

/// What the reader takes from a store's HEADER.
struct StoreHeader {
    Layout layout = Layout::Unicode64;
    CryptMethod crypt = CryptMethod::None;
    quint64 nbtRoot = 0;
    quint64 bbtRoot = 0;
    quint16 version = 0;
    bool offline = false; // client magic "SO"
};

/// Validates a HEADER held in memory (at least the first 514 bytes of the file for the 64-bit
/// layout, 462 for the 32-bit one).
StoreError ParseStoreHeader(const quint8* data, std::size_t size, StoreHeader& out);

/// A store file opened read-only; every read is a positioned read with a 64-bit offset.
class CStoreFile
{
public:
    CStoreFile() = default;
    ~CStoreFile();
    CStoreFile(const CStoreFile&) = delete;
    CStoreFile& operator=(const CStoreFile&) = delete;

    StoreError Open(const QString& path);
    /// Serves reads from memory (tests, fuzzing).
    void OpenMemory(const QByteArray& bytes);
    void Close();
    bool IsOpen() const { return m_fd >= 0 || m_memory; }
    quint64 Size() const { return m_size; }

    /// Reads up to `length` bytes at `offset`; the count read (short at the end of the file).
    qint64 ReadAt(quint64 offset, void* buffer, quint64 length) const;

private:
    int m_fd = -1;
    bool m_memory = false;
    QByteArray m_bytes;
    quint64 m_size = 0;
};

} // namespace store
