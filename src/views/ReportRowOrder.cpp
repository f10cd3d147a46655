/*
 * A single less-than that orders message-list rows by one column, for use by a sort.
 */
#include "views/ReportRowOrder.h"

#include <cmath>

bool ReportRowLess(const CReportRow& a, const CReportRow& b, int column)
{
    if (column < 0 || column >= kListColumnCount)
        return false;
    if (column == kColDate) {
        const bool aDated = !std::isnan(a.date);
        const bool bDated = !std::isnan(b.date);
        if (aDated && bDated && a.date != b.date)
            return a.date < b.date;
        // Exactly one row has a date here, and the undated one goes first; equal dates, or two
        // missing ones, fall through to the cell comparison.
        if (aDated != bDated)
            return bDated;
    }
    const CReportCell& x = a.Cell(column);
    const CReportCell& y = b.Cell(column);
    if (x.image != y.image)
        return x.image < y.image;
    return QString::compare(x.text, y.text, Qt::CaseInsensitive) < 0;
}
