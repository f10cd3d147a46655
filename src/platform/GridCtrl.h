#pragma once
// @short The kit grid's surface that rows are written into: cells holding a text or a carried number,
// an image and their colours.

#include <QColor>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

/// A Windows COLORREF (0x00BBGGRR) as a colour.
inline QColor ColorFromColorRef(quint32 colorRef)
{
    return QColor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}

/// One cell of a grid row.
struct CGridItem {
    QString text;
    /// An empty value that carries a number for the row's owner; it is never shown.
    std::optional<quint64> payload;
    int image = -1;
    QColor textColour; // invalid: the grid's own
    QColor backColour; // invalid: the grid's own
};

/// One row: a cell for each column of the grid that made it.
class CGridRow
{
public:
    explicit CGridRow(int columns = 0)
        : m_items(qMax(0, columns))
    {
    }

    int GetItemCount() const { return int(m_items.size()); }
    /// The cell at `column`; null beyond the row, so a narrower grid simply lacks that cell.
    CGridItem* GetItem(int column) { return column >= 0 && column < m_items.size() ? &m_items[column] : nullptr; }
    const CGridItem* GetItem(int column) const
    {
        return column >= 0 && column < m_items.size() ? &m_items.at(column) : nullptr;
    }

private:
    QList<CGridItem> m_items;
};

/// A grid that takes whole rows.
class IGridCtrl
{
public:
    virtual ~IGridCtrl() = default;
    virtual int GetColumnCount() const = 0;
    /// A new row with one empty cell per column.
    CGridRow CreateRow() const { return CGridRow(GetColumnCount()); }
    /// Adds the row at the end and lays the grid out again.
    virtual void AddRow(const CGridRow& row) = 0;
    /// Removes every row and repaints the whole grid.
    virtual void RemoveAll() = 0;
};
