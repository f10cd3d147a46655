/*
 * Holds and shows the message list's rows. The model owns each row through a unique pointer, gives
 * it an id from a counter that only grows, and keeps the rows in the order of the last sort. Rows
 * added later go to the right place by binary search, or by one merge for a batch, so the whole
 * list never has to be sorted again. Sorting and merging move persistent indexes along with their
 * rows, so the view's current row and selection stay on the same rows. The control passes adds,
 * lookups and removal to the model, turns header clicks into sorts, and can hold viewport repaints
 * during long listings.
 */
#include "views/ListReportCtrl.h"

#include "views/ReportRowOrder.h"

#include <QHash>
#include <QHeaderView>
#include <QStringList>
#include <algorithm>

namespace {
// One entry per column, in column order; header data, column insertion and width fitting all read
// this one table, so its order is the column numbering.
constexpr ReportColumn kColumns[kListColumnCount] = {
    {"Importance", 20, 1, true}, {"Icon", 20, 0, true},   {"Attachment", 20, 2, true},
    {"From", 150, -1, false},    {"Subject", 200, -1, false},
    {"Message Id", 0, -1, true}, {"row position in msg table", 0, -1, true},
    {"Date/Time", 200, -1, false}, {"To", 100, -1, false}, {"Folder", 200, -1, false},
};

// A cell's tip is laid out in short lines, so that a long value stays on the screen and is quick to draw.
constexpr qsizetype kTipLineChars = 100;
constexpr int kTipLines = 12;

// Cuts the text into lines of at most kTipLineChars characters, each ending at the last space it
// can, keeps at most kTipLines lines and ends with an ellipsis when text was left out.
QString TipText(const QString& text)
{
    QStringList lines;
    qsizetype at = 0;
    while (at < text.size() && lines.size() < kTipLines) {
        qsizetype end = qMin(text.size(), at + kTipLineChars);
        if (end < text.size()) {
            // The search starts at `end` itself, so a space just after a full line still counts;
            // that space then starts the next piece, and trimmed() removes it.
            const qsizetype space = text.lastIndexOf(QLatin1Char(' '), end);
            // A space is used only if it lies after `at`; otherwise the cut is hard, moved back
            // one place so it never splits a surrogate pair. For example, a 150-character word at
            // 0 gives 0–100 (or 0–99) and then the rest.
            if (space > at)
                end = space;
            else if (text[end - 1].isHighSurrogate())
                --end;
        }
        lines.append(text.mid(at, end - at).trimmed());
        at = end;
    }
    if (at < text.size())
        lines.last() += QChar(0x2026);
    return lines.join(QLatin1Char('\n'));
}
}

int CListReportModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CListReportModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kListColumnCount;
}

QVariant CListReportModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CReportCell& cell = m_rows[static_cast<size_t>(index.row())]->Cell(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // An invalid value shows neither text nor tip for an empty cell.
        return cell.text.isEmpty() ? QVariant() : QVariant(cell.text);
    case Qt::ToolTipRole:
        return cell.text.isEmpty() ? QVariant() : QVariant(TipText(cell.text));
    case Qt::DecorationRole:
        // A negative or out-of-range image number shows no icon.
        if (cell.image >= 0 && cell.image < m_cellImages.size())
            return m_cellImages.at(cell.image);
        return {};
    default:
        return {};
    }
}

QVariant CListReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kListColumnCount)
        return {};
    return ReportHeaderData(kColumns[section], role, m_headerImages);
}

void CListReportModel::RemoveAll()
{
    beginResetModel();
    m_rows.clear();
    // Frees the pointer storage left by a large listing; the reset makes views drop every index at
    // once.
    m_rows.shrink_to_fit();
    endResetModel();
}

bool CListReportModel::Before(const CReportRow& a, const CReportRow& b) const
{
    // Descending order swaps the arguments instead of negating the result, so equal rows still
    // compare false and the stable sort and the merges keep their order.
    return m_sortOrder == Qt::AscendingOrder ? ReportRowLess(a, b, m_sortColumn) : ReportRowLess(b, a, m_sortColumn);
}

std::function<bool(const CListReportModel::RowPtr&, const CListReportModel::RowPtr&)> CListReportModel::Order() const
{
    // Captures `this`, so each call reads the sort column and order as they are at that moment.
    return [this](const RowPtr& a, const RowPtr& b) { return Before(*a, *b); };
}

void CListReportModel::sort(int column, Qt::SortOrder order)
{
    // An out-of-range column, -1 included, changes neither the sort state nor the rows.
    if (column < 0 || column >= kListColumnCount)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Persistent indexes are recorded by row id before sorting; the ids are unique, so afterwards
    // each one finds its new row.
    std::vector<quint64> ids;
    ids.reserve(size_t(before.size()));
    for (const QModelIndex& index : before)
        ids.push_back(m_rows[size_t(index.row())]->id);
    std::stable_sort(m_rows.begin(), m_rows.end(), Order());
    QHash<quint64, int> rowOf;
    for (size_t i = 0; i < m_rows.size(); ++i)
        rowOf.insert(m_rows[i]->id, int(i));
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(index(rowOf.value(ids[size_t(i)]), before[i].column()));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

quint64 CListReportModel::AddRow(CReportRow row)
{
    auto added = std::make_unique<CReportRow>(std::move(row));
    // A sorted list keeps its order: the row goes after every row it does not precede.
    const int at = m_sortColumn < 0 ? rowCount()
        : int(std::upper_bound(m_rows.begin(), m_rows.end(), added, Order()) - m_rows.begin());
    // Ids start at 1 and are never reused, even after RemoveAll.
    added->id = m_nextId++;
    const quint64 id = added->id;
    beginInsertRows({}, at, at);
    m_rows.insert(m_rows.begin() + at, std::move(added));
    endInsertRows();
    return id;
}

void CListReportModel::AddRows(std::vector<CReportRow> rows)
{
    if (rows.empty())
        return;
    std::vector<RowPtr> added;
    added.reserve(rows.size());
    for (CReportRow& row : rows) {
        row.id = m_nextId++;
        added.push_back(std::make_unique<CReportRow>(std::move(row)));
    }
    // A sorted list takes the rows in its order, each after the rows it does not precede.
    const auto before = Order();
    if (m_sortColumn >= 0)
        std::stable_sort(added.begin(), added.end(), before);
    const size_t old = m_rows.size();
    // The view sees one insertion at the end; any reordering then comes as one layout change.
    beginInsertRows({}, int(old), int(old + added.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    endInsertRows();
    // Both blocks are sorted, so if the first new row does not come before the last old one, the
    // list is already in order. Old 1,3 and new 3,4 need no merge.
    if (m_sortColumn >= 0 && old > 0 && before(m_rows[old], m_rows[old - 1]))
        MergeFrom(old);
}

void CListReportModel::MergeFrom(size_t first)
{
    // The sorted rows from `first` on join the sorted rows before them in one merge, not one by one
    // (each a move of every row after it); on equal keys the rows already there go first. The view
    // keeps its current row and selection.
    const auto before = Order();
    const auto joining = m_rows.begin() + qsizetype(first);
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (const QModelIndex& index : persistent) {
        // A row keeps its place among its own kind and moves down by the rows of the other kind
        // that the merge puts before it.
        const auto row = m_rows.begin() + index.row();
        // An old row moves down by the new rows strictly before it (lower_bound, because old rows
        // go first on ties); a new row goes after every old row not after it (upper_bound). Old
        // 1,3 and new 2,3: the old 3 goes to 1+1 = 2, the new 3 to 1+2 = 3.
        const qsizetype at = row < joining
            ? index.row() + (std::lower_bound(joining, m_rows.end(), *row, before) - joining)
            : (row - joining) + (std::upper_bound(m_rows.begin(), joining, *row, before) - m_rows.begin());
        moved.append(this->index(int(at), index.column()));
    }
    // Targets are computed before this point because the merge changes which row each position
    // holds. inplace_merge is stable, so old rows come before equal new ones.
    std::inplace_merge(m_rows.begin(), joining, m_rows.end(), before);
    changePersistentIndexList(persistent, moved);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

const CReportRow* CListReportModel::Row(int index) const
{
    if (index < 0 || index >= rowCount())
        return nullptr;
    return m_rows[static_cast<size_t>(index)].get();
}

CListReportCtrl::CListReportCtrl(QWidget* parent)
    : CReportView(parent)
    , m_model(new CListReportModel(this))
{
    setModel(m_model);
    // The header sorts as a list control's does by default: a click sorts, a second one reverses.
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    connect(header(), &QHeaderView::sectionClicked, this, &CListReportCtrl::OnHeaderClicked);
}

std::array<int, kListColumnCount> FitListColumnWidths(int available)
{
    // Entries that FitColumnWidths does not fill stay 0.
    const QList<int> fitted = FitColumnWidths(kColumns, available);
    std::array<int, kListColumnCount> widths{};
    std::copy(fitted.begin(), fitted.end(), widths.begin());
    return widths;
}

void CListReportCtrl::OnHeaderClicked(int column)
{
    // Only a click on the sorted column while it is ascending makes it descending; every other
    // click sorts ascending, so a third click goes back to ascending.
    const bool again = m_model->SortColumn() == column;
    const Qt::SortOrder order =
        again && m_model->SortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_model->sort(column, order);
    header()->setSortIndicator(column, order);
    header()->setSortIndicatorShown(true);
    // Sorting moves the current row, so the view scrolls to keep it in sight.
    if (const QModelIndex current = currentIndex(); current.isValid())
        scrollTo(current);
}

void CListReportCtrl::InsertListColumns()
{
    InsertColumns(kColumns);
}

void CListReportCtrl::RemoveAll()
{
    m_model->RemoveAll();
}

quint64 CListReportCtrl::AddRow(CReportRow row)
{
    return m_model->AddRow(std::move(row));
}

void CListReportCtrl::AddRows(std::vector<CReportRow> rows)
{
    m_model->AddRows(std::move(rows));
}

int CListReportCtrl::GetRowCount() const
{
    return m_model->rowCount();
}

const CReportRow* CListReportCtrl::GetRow(int index) const
{
    return m_model->Row(index);
}

const CReportRow* CListReportCtrl::GetCurrentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? m_model->Row(current.row()) : nullptr;
}

void CListReportCtrl::SetCurrentRow(int index)
{
    // An index past the rows gives an invalid model index.
    setCurrentIndex(m_model->index(index, kColFrom));
}

void CListReportCtrl::HoldRowPaints(bool hold)
{
    // Repeat calls do nothing, so the flag and the viewport's update state stay in step.
    if (hold == m_rowPaintsHeld)
        return;
    m_rowPaintsHeld = hold;
    // Turning updates back on marks the whole area for the next paint.
    viewport()->setUpdatesEnabled(!hold);
}

void CListReportCtrl::PaintRowsNow()
{
    QWidget* area = viewport();
    if (m_rowPaintsHeld)
        area->setUpdatesEnabled(true);
    // Synchronous: the paint must happen before the updates are held again, or it would be dropped.
    area->repaint();
    // Restores the hold that was lifted for the repaint.
    if (m_rowPaintsHeld)
        area->setUpdatesEnabled(false);
}

void CListReportCtrl::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The base class runs first, so listeners that call GetCurrentRow() see the new row.
    QTreeView::currentChanged(current, previous);
    Q_EMIT currentRowChanged();
}
