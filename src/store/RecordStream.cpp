/*
 * Streams fixed-size records out of a backing file, read in whole chunks, and then out of an
 * in-memory tail, all through one reusable 64 KiB buffer. Attach checks the sizes and calls
 * Rewind. Read loads the next chunk through LoadNextChunk whenever the position is back at 0.
 * CRecoveryTables keeps one stream per table, and FindBlock reads three of them in step, so row i
 * of each belongs together.
 */
#include "store/RecordStream.h"

#include <cstring>

bool CRecordStream::Attach(QIODevice* file, quint32 chunkSize, quint16 recordSize, const QByteArray& tail)
{
    if (recordSize == 0 || chunkSize < recordSize || chunkSize > kBufferSize || quint64(tail.size()) > kBufferSize)
        return false;
    m_file = file;
    m_chunkSize = chunkSize;
    m_recordSize = recordSize;
    // Only whole records of the tail are ever returned.
    m_tail = tail.left(tail.size() - tail.size() % recordSize);
    m_buffer = QByteArray(int(kBufferSize), '\0');
    Rewind();
    return true;
}

void CRecordStream::Rewind()
{
    // The chunk is cut down to whole records: a chunk of 1000 with 12-byte records gives 996, and
    // a 2500-byte file then gives 2 chunks with its last 508 bytes never read. This is recomputed
    // here because loading the tail overwrites m_effectiveChunk.
    m_effectiveChunk = m_recordSize ? quint32(m_recordSize) * (m_chunkSize / m_recordSize) : 0;
    const qint64 length = m_file ? m_file->size() : 0;
    m_chunkCount = m_effectiveChunk ? quint32(length / m_effectiveChunk) : 0;
    m_nextChunk = 0;
    m_position = 0;
    m_delivered = 0;
    m_tailLoaded = false;
    m_finished = false;
}

bool CRecordStream::LoadNextChunk()
{
    if (m_recordSize == 0)
        return false;
    const qint64 length = m_file ? m_file->size() : 0;
    if (m_nextChunk < m_chunkCount && qint64(m_effectiveChunk) * m_nextChunk < length) {
        if (!m_file->seek(qint64(m_effectiveChunk) * m_nextChunk))
            return false;
        // A chunk that cannot be read whole ends the file part of the stream.
        if (m_file->read(m_buffer.data(), m_effectiveChunk) != qint64(m_effectiveChunk))
            return false;
        ++m_nextChunk;
        return true;
    }
    // The tail is loaded at most once per Rewind, after the file chunks, and its size becomes the
    // chunk size.
    if (m_tailLoaded || m_tail.isEmpty())
        return false;
    std::memcpy(m_buffer.data(), m_tail.constData(), std::size_t(m_tail.size()));
    m_effectiveChunk = quint32(m_tail.size());
    m_position = 0;
    m_tailLoaded = true;
    return true;
}

bool CRecordStream::Read(void* destination)
{
    if (m_finished || m_recordSize == 0)
        return false;
    if (m_position == 0 && !LoadNextChunk())
        return false;
    if (m_position + m_recordSize > m_effectiveChunk)
        return false;
    std::memcpy(destination, m_buffer.constData() + m_position, m_recordSize);
    m_position += m_recordSize;
    ++m_delivered;
    // At the end of a chunk the position goes back to 0, so the next Read loads the following
    // chunk; the end of the tail ends the stream.
    if (m_position >= m_effectiveChunk) {
        if (m_tailLoaded)
            m_finished = true;
        m_position = 0;
    }
    return true;
}

bool CRecoveryTables::FindBlock(qint64 bid, qint64& offset, qint64& size)
{
    CRecordStream& bids = m_streams[BlockBid];
    CRecordStream& offsets = m_streams[BlockOffset];
    CRecordStream& sizes = m_streams[BlockSize];
    if (bids.RecordSize() != 8 || offsets.RecordSize() != 8 || sizes.RecordSize() != 8)
        return false;
    // Each call rewinds and scans linearly from the first row, returning false once any of the
    // three streams runs out.
    bids.Rewind();
    offsets.Rewind();
    sizes.Rewind();
    for (;;) {
        qint64 b = 0, o = 0, s = 0;
        if (!bids.Read(&b) || !offsets.Read(&o) || !sizes.Read(&s))
            return false;
        if (b == bid) {
            offset = o;
            size = s;
            return true;
        }
    }
}
