#pragma once
// @short Table contexts (TC): TCINFO, column descriptions and the row matrix, in the heap or a subnode.

#include "store/Heap.h"
#include "store/StoreFormat.h"
#include "store/SubnodeTable.h"

#include <QByteArray>
#include <QList>

#include <functional>

namespace store {

/// TCOLDESC: where a column's value lies within a row.
struct TableColumn {
    quint32 tag;     // property id << 16 | type
    quint16 ibData;
    quint8 cbData;
    quint8 iBit;     // cell-existence bit
};

/// A table context read from a node's heap; its rows stay in memory.
class CTableContext
{
public:
    /// Gives the node's subnode data (the row matrix when it is too large for the heap) and its block map.
    using SubnodeData = std::function<StoreError(quint32 nid, QByteArray& out, NodeBlockMap& map)>;

    StoreError Open(const QByteArray& nodeData, const NodeBlockMap* map, const SubnodeData& subnodes);

    int RowCount() const { return int(m_rows.size()); }
    const QList<TableColumn>& Columns() const { return m_columns; }
    /// The row's dwRowID (for contents and hierarchy tables, the item's node id).
    quint32 RowId(int row) const;
    /// The cell's bytes as stored in the row (values of 4 bytes or less, or an HNID); empty when the
    /// column is absent or its existence bit is clear.
    QByteArray Cell(int row, quint32 tag) const;
    /// A cell of a variable-size type resolved through the table's heap (HID only).
    QByteArray CellValue(int row, quint32 tag) const;

private:
    CHeapOnNode m_heap;
    QList<TableColumn> m_columns;
    QList<QByteArray> m_rows;
    quint16 m_rowSize = 0;
    quint16 m_bitmapStart = 0;
};

} // namespace store
