/*
 * Lays out report columns: FitColumnWidths computes widths that fill the viewport,
 * ReportHeaderData supplies header text or pictures, and CReportView applies both. InsertColumns
 * must come first. It stores the column span without owning it, so the caller's array must outlive
 * the view. Each later resize refits the columns until a sectionResized signal arrives outside the
 * view's own fitting, which sets the user flag and stops fitting for good.
 */
#include "views/ReportView.h"

#include <QHeaderView>

QList<int> FitColumnWidths(std::span<const ReportColumn> columns, int available)
{
    QList<int> widths;
    int locked = 0;
    int free = 0;
    for (const ReportColumn& c : columns) {
        widths.append(c.width);
        (c.locked ? locked : free) += c.width;
    }
    const int extra = available - locked - free;
    // Nothing is shared out when the columns already fill or overflow the width, or when the
    // unlocked columns have no width between them.
    if (extra <= 0 || free <= 0)
        return widths;
    int given = 0;
    qsizetype last = -1;
    for (qsizetype i = 0; i < widths.size(); ++i) {
        if (columns[size_t(i)].locked)
            continue;
        // Example: free columns of 60 and 40 with extra 101 get shares of 60 and 40 (60.6 and 40.4
        // truncated), and the leftover pixel goes to the last free column below.
        const int share = int(qint64(extra) * columns[size_t(i)].width / free);
        widths[i] += share;
        given += share;
        last = i;
    }
    widths[last] += extra - given; // what rounding left over
    return widths;
}

QVariant ReportHeaderData(const ReportColumn& column, int role, const QList<QPixmap>& headerImages)
{
    // An image column shows its picture only when the index is in range, and its title moves to
    // the tooltip.
    if (column.headerImage >= 0) {
        if (role == Qt::DecorationRole && column.headerImage < headerImages.size())
            return headerImages.at(column.headerImage);
        if (role == Qt::ToolTipRole)
            return QString::fromLatin1(column.title);
        return {};
    }
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(column.title);
    return {};
}

CReportView::CReportView(QWidget* parent)
    : QTreeView(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(16, 16));
    setTextElideMode(Qt::ElideRight);
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(0);
}

void CReportView::InsertColumns(std::span<const ReportColumn> columns)
{
    // Watched from here on: the sections the model made before are no choice of the user.
    if (m_columns.empty())
        connect(header(), &QHeaderView::sectionResized, this, [this] {
            if (!m_fittingColumns)
                m_columnsSizedByUser = true;
        });
    m_columns = columns;
    // The flag keeps these programmatic resizes from counting as the user's.
    m_fittingColumns = true;
    QHeaderView* h = header();
    for (int i = 0; i < int(columns.size()); ++i) {
        const ReportColumn& c = columns[size_t(i)];
        h->setSectionResizeMode(i, c.locked ? QHeaderView::Fixed : QHeaderView::Interactive);
        h->resizeSection(i, c.width);
        // A zero first width hides the column, and FitColumns then leaves it alone.
        setColumnHidden(i, c.width == 0);
    }
    m_fittingColumns = false;
    FitColumns();
}

void CReportView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    FitColumns();
}

void CReportView::FitColumns()
{
    if (m_columnsSizedByUser || m_columns.empty())
        return;
    const QList<int> widths = FitColumnWidths(m_columns, viewport()->width());
    m_fittingColumns = true;
    for (int i = 0; i < int(widths.size()); ++i)
        if (!isColumnHidden(i))
            header()->resizeSection(i, widths[i]);
    m_fittingColumns = false;
}
