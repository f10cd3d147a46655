#pragma once
// @short Fixed-size records kept in a backing file plus an in-memory tail, and the recovery tables built from them.

#include <QByteArray>
#include <QIODevice>
#include <QtGlobal>

/// Records of one size read in order from whole chunks of a backing file, then from a tail held in memory.
class CRecordStream
{
public:
    static constexpr quint32 kBufferSize = 65536;

    /// `file` (may be null: no file) must stay open while the stream is read. Returns false when the
    /// sizes are out of range (record size 0, chunk or tail over 64 KiB, chunk smaller than a record).
    bool Attach(QIODevice* file, quint32 chunkSize, quint16 recordSize, const QByteArray& tail);

    void Rewind();
    bool LoadNextChunk();
    /// Copies the next record into `destination` (record-size bytes); false when none is left.
    bool Read(void* destination);
    int RecordsDelivered() const { return m_delivered; }
    quint16 RecordSize() const { return m_recordSize; }

private:
    QIODevice* m_file = nullptr;
    QByteArray m_tail;
    quint32 m_chunkSize = 0;
    quint16 m_recordSize = 0;
    quint32 m_effectiveChunk = 0;
    quint32 m_chunkCount = 0;
    quint32 m_nextChunk = 0;
    quint32 m_position = 0;
    QByteArray m_buffer;
    int m_delivered = 0;
    bool m_tailLoaded = false;
    bool m_finished = false;
};

/// The tables a recovery scan of a damaged store yields: five message tables and three block tables, read in step.
class CRecoveryTables
{
public:
    enum Table { MessageNid, MessageBidData, MessageBidSub, MessageParent, MessageLost, BlockBid, BlockOffset, BlockSize, kTables };

    CRecordStream& Stream(Table t) { return m_streams[t]; }
    /// Scans the block tables from their first row for `bid` (all 64 bits).
    bool FindBlock(qint64 bid, qint64& offset, qint64& size);

private:
    CRecordStream m_streams[kTables];
};
