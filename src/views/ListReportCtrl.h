#pragma once
// @short The message list's report control: ten columns of text and image cells over a flat row model.

#include "views/ReportRow.h"
#include "views/ReportView.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class CListReportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetCellImages(QList<QIcon> images) { m_cellImages = std::move(images); }
    void SetHeaderImages(QList<QPixmap> images) { m_headerImages = std::move(images); }

    void RemoveAll();
    /// Adds a row and gives it its identity: at the end, or where the sorted order puts it.
    quint64 AddRow(CReportRow row);
    /// Adds rows in one insertion: at the end in their order, or where the sorted order puts them
    /// (rows that compare equal keep their order, after the rows already there).
    void AddRows(std::vector<CReportRow> rows);
    const CReportRow* Row(int index) const;

    /// Orders the rows by a column (stable: rows that compare equal keep their order); a column
    /// below 0 leaves them as they are. Later rows join in that order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }

private:
    /// Rows are held by pointer: growing, sorting and merging a list of thousands then moves
    /// pointers, not rows.
    using RowPtr = std::unique_ptr<CReportRow>;

    bool Before(const CReportRow& a, const CReportRow& b) const;
    std::function<bool(const RowPtr&, const RowPtr&)> Order() const;
    void MergeFrom(size_t first);

    std::vector<RowPtr> m_rows;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QList<QIcon> m_cellImages;
    QList<QPixmap> m_headerImages;
    quint64 m_nextId = 1;
};

/// Column widths that fill `available` pixels: the locked columns keep theirs, the others share
/// what is left in proportion to their first widths and never get less than those.
std::array<int, kListColumnCount> FitListColumnWidths(int available);

class CListReportCtrl : public CReportView {
    Q_OBJECT
public:
    static constexpr int kControlId = 400;

    explicit CListReportCtrl(QWidget* parent = nullptr);

    /// Inserts the list's ten columns with their titles, widths, header images and locks.
    void InsertListColumns();

    void RemoveAll();
    /// Adds a row at the end with layout recalculation; returns its identity.
    quint64 AddRow(CReportRow row);
    /// Adds rows at the end in their order, or in a sorted list where they belong, with one layout
    /// recalculation.
    void AddRows(std::vector<CReportRow> rows);
    int GetRowCount() const;
    const CReportRow* GetRow(int index) const;
    /// The current row, or none.
    const CReportRow* GetCurrentRow() const;
    void SetCurrentRow(int index);

    /// While held, added rows reach the model (and every reader) at once, but the rows area is
    /// repainted only through PaintRowsNow(); a long listing thus does not redraw every visible row
    /// each time it lets the window answer. Releasing schedules one full repaint.
    void HoldRowPaints(bool hold);
    bool RowPaintsHeld() const { return m_rowPaintsHeld; }
    /// Repaints the rows area at once, held or not.
    void PaintRowsNow();

    CListReportModel* Model() const { return m_model; }

    /// A click on a column's header: sorts by it ascending, or the other way on the sorted column.
    void OnHeaderClicked(int column);

Q_SIGNALS:
    /// The current row changed (or became none).
    void currentRowChanged();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    CListReportModel* m_model;
    bool m_rowPaintsHeld = false;
};
