/*
 * Parses a table context from a node's heap: Open reads TCINFO at the heap's user root, keeps each
 * column description that fits inside a row, and cuts the row matrix into separate rows; the
 * matrix is held in the heap or fetched through the caller's subnode callback. Cell and CellValue
 * then find a column by tag and test its existence bit, and CellValue resolves HIDs through the
 * same heap.
 */
#include "store/TableContext.h"

namespace store {

namespace {
constexpr int kTcInfoHeader = 22;
constexpr qsizetype kMaxRows = 1 << 20;
} // namespace

StoreError CTableContext::Open(const QByteArray& nodeData, const NodeBlockMap* map, const SubnodeData& subnodes)
{
    // Cleared first so a failed Open never leaves the previous table's rows.
    m_columns.clear();
    m_rows.clear();
    if (StoreError e = m_heap.Open(nodeData, map); e != StoreError::None)
        return e;
    if (m_heap.ClientSig() != kClientSigTC)
        return StoreError::NotAHeap;
    QByteArrayView info;
    if (StoreError e = m_heap.Resolve(m_heap.UserRoot(), info); e != StoreError::None)
        return e;
    const auto* p = reinterpret_cast<const quint8*>(info.data());
    if (info.size() < kTcInfoHeader || p[0] != kClientSigTC)
        return StoreError::NotAHeap;
    // Each column description takes 8 bytes after the 22-byte header.
    const int cCols = p[1];
    if (info.size() < kTcInfoHeader + 8 * qsizetype(cCols))
        return StoreError::NotAHeap;
    m_bitmapStart = ReadU16(p + 6); // TCI_1b: the cell-existence bitmap follows the 1-byte columns
    m_rowSize = ReadU16(p + 8);     // TCI_bm
    const quint32 hnidRows = ReadU32(p + 14);
    // A zero row size would keep the row loop below from advancing.
    if (m_rowSize == 0 || m_bitmapStart > m_rowSize)
        return StoreError::NotAHeap;
    for (int i = 0; i < cCols; ++i) {
        const quint8* c = p + kTcInfoHeader + 8 * i;
        const TableColumn col{ReadU32(c), ReadU16(c + 4), c[6], c[7]};
        // A column whose cell would run past the row, or whose bit lies past the bitmap, is dropped.
        if (quint32(col.ibData) + col.cbData > m_rowSize || m_bitmapStart + col.iBit / 8 >= m_rowSize)
            continue;
        m_columns.append(col);
    }
    if (hnidRows == 0)
        return StoreError::None;
    QByteArray matrix;
    NodeBlockMap matrixMap;
    // The low five bits of an HNID tell a heap id from a subnode id.
    if ((hnidRows & 0x1F) == kNidTypeHid) {
        QByteArrayView rows;
        if (StoreError e = m_heap.Resolve(hnidRows, rows); e != StoreError::None)
            return e;
        matrix = rows.toByteArray();
        matrixMap.Append(0, quint32(matrix.size()));
    } else {
        if (!subnodes)
            return StoreError::NotFound;
        // Bytes returned with an error are still used, so a partly readable matrix yields its
        // readable rows.
        if (StoreError e = subnodes(hnidRows, matrix, matrixMap); e != StoreError::None && matrix.isEmpty())
            return e;
        if (matrixMap.Count() == 0)
            matrixMap.Append(0, quint32(matrix.size()));
    }
    // Rows never span blocks: each block holds whole rows and may end in padding.
    for (int b = 0; b < matrixMap.Count(); ++b) {
        const quint64 start = matrixMap.offsets.at(b);
        const quint64 size = matrixMap.sizes.at(b);
        if (start + size > quint64(matrix.size()))
            break;
        // Example: a 100-byte block of 24-byte rows gives 4 rows, and its last 4 bytes are skipped
        // as padding.
        for (quint64 at = 0; at + m_rowSize <= size && m_rows.size() < kMaxRows; at += m_rowSize)
            m_rows.append(matrix.mid(qsizetype(start + at), m_rowSize));
    }
    return StoreError::None;
}

quint32 CTableContext::RowId(int row) const
{
    const QByteArray& r = m_rows.at(row);
    return r.size() >= 4 ? ReadU32(reinterpret_cast<const quint8*>(r.constData())) : 0;
}

QByteArray CTableContext::Cell(int row, quint32 tag) const
{
    if (row < 0 || row >= m_rows.size())
        return QByteArray();
    const QByteArray& r = m_rows.at(row);
    for (const TableColumn& c : m_columns) {
        if (c.tag != tag)
            continue;
        // Bits run most-significant first: iBit 10 tests mask 0x20 in the bitmap's second byte.
        const quint8 bits = quint8(r.at(m_bitmapStart + c.iBit / 8));
        if (!(bits & (0x80 >> (c.iBit % 8))))
            return QByteArray();
        return r.mid(c.ibData, c.cbData);
    }
    return QByteArray();
}

QByteArray CTableContext::CellValue(int row, quint32 tag) const
{
    const QByteArray cell = Cell(row, tag);
    if (cell.size() != 4)
        return cell;
    const quint32 hnid = ReadU32(reinterpret_cast<const quint8*>(cell.constData()));
    const quint16 type = quint16(tag & 0xFFFF);
    // Types up to 0x000B other than 0x0005 to 0x0009 hold their value in the cell itself. Any
    // other type's 4-byte cell is an HNID, and only a nonzero HID is looked up.
    const bool fixed = type <= 0x000B && !(type >= 0x0005 && type <= 0x0009);
    if (fixed || hnid == 0 || (hnid & 0x1F) != kNidTypeHid)
        return fixed ? cell : QByteArray();
    QByteArrayView v;
    if (m_heap.Resolve(hnid, v) != StoreError::None)
        return QByteArray();
    return v.toByteArray();
}

} // namespace store
