/*
 * Stores CGridRow values in a table model and shows them through CReportView with eleven fixed
 * columns taken from kColumns. AddRow appends one row with insert notifications, and RemoveAll
 * resets the model. data() turns a cell's text, image index, colours and payload into view roles.
 * headerData() hands each column's entry and the header images to ReportHeaderData.
 */
#include "views/ListModeGrid.h"

#include "views/ListImages.h"

namespace {
// The message list's columns, with a status column in place of To and the two block ids after it.
constexpr ReportColumn kColumns[CListModeGrid::kColumnCount] = {
    {"Importance", 20, 1, true}, {"Icon", 20, 0, true},
    {"Attachment", 20, 2, true}, {"From", 150, -1, false},
    {"Subject", 200, -1, false}, {"Message Id", 0, -1, true},
    {"row position in msg table", 0, -1, true}, {"Date/Time", 200, -1, false},
    {"Status", 100, -1, false}, {"Data Block", 0, -1, true},
    {"Subnode Block", 0, -1, true},
};
}

int CListModeGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CListModeGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : CListModeGrid::kColumnCount;
}

QVariant CListModeGridModel::data(const QModelIndex& index, int role) const
{
    // An invalid index, a row past the end or a column the row has no item for gives an empty
    // value for every role.
    const CGridRow* row = index.isValid() ? Row(index.row()) : nullptr;
    const CGridItem* cell = row ? row->GetItem(index.column()) : nullptr;
    if (!cell)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // Empty text returns no value, so an empty cell shows no blank tooltip.
        return cell->text.isEmpty() ? QVariant() : QVariant(cell->text);
    case Qt::DecorationRole:
        // The image number is checked against the cell images. A negative or too-large number
        // shows no decoration.
        if (cell->image >= 0 && cell->image < m_cellImages.size())
            return m_cellImages.at(cell->image);
        return {};
    case Qt::ForegroundRole:
        return cell->textColour.isValid() ? QVariant(cell->textColour) : QVariant();
    case Qt::BackgroundRole:
        return cell->backColour.isValid() ? QVariant(cell->backColour) : QVariant();
    case CListModeGrid::kPayloadRole:
        // The payload is returned as a qulonglong under kPayloadRole only when the cell has one.
        return cell->payload ? QVariant(qulonglong(*cell->payload)) : QVariant();
    default:
        return {};
    }
}

QVariant CListModeGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections outside the eleven columns get no data.
    if (orientation != Qt::Horizontal || section < 0 || section >= CListModeGrid::kColumnCount)
        return {};
    return ReportHeaderData(kColumns[section], role, m_headerImages);
}

void CListModeGridModel::AddRow(const CGridRow& row)
{
    // The new row always goes at the end, so views are notified of a single-row insert there.
    const int at = rowCount();
    beginInsertRows({}, at, at);
    m_rows.append(row);
    endInsertRows();
}

void CListModeGridModel::RemoveAll()
{
    // A reset is used instead of a row removal because every row goes at once.
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

const CGridRow* CListModeGridModel::Row(int index) const
{
    return index >= 0 && index < m_rows.size() ? &m_rows.at(index) : nullptr;
}

CListModeGrid::CListModeGrid(QWidget* parent)
    : CReportView(parent)
    , m_model(new CListModeGridModel(this))
{
    m_model->SetHeaderImages(ListHeaderImages());
    m_model->SetCellImages(ListCellImages());
    setModel(m_model);
    InsertColumns(kColumns);
}

void CListModeGrid::AddRow(const CGridRow& row)
{
    m_model->AddRow(row);
}

void CListModeGrid::RemoveAll()
{
    m_model->RemoveAll();
    // Repaints the viewport right after the reset.
    viewport()->update();
}
