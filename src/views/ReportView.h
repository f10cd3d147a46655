#pragma once
// @short The look the viewer's report lists share: fixed-width image columns, header pictures, and
// text columns that fill the width until the user sizes one.

#include <QList>
#include <QPixmap>
#include <QTreeView>
#include <QVariant>

#include <span>

/// One column of a report list.
struct ReportColumn {
    const char* title;
    int width;       // the first width; a locked column of width 0 holds what is read, never what is seen
    int headerImage; // index into the header images; -1 shows the title
    bool locked;     // the width cannot be dragged
};

/// Column widths that fill `available` pixels: the locked columns keep theirs, the others share what
/// is left in proportion to their first widths and never get less than those.
QList<int> FitColumnWidths(std::span<const ReportColumn> columns, int available);

/// A column header: an image column shows its picture alone and keeps its title as the tip.
QVariant ReportHeaderData(const ReportColumn& column, int role, const QList<QPixmap>& headerImages);

class CReportView : public QTreeView {
    Q_OBJECT
public:
    explicit CReportView(QWidget* parent = nullptr);

    /// Gives the columns their widths, locks and hidden state, then fills the width.
    void InsertColumns(std::span<const ReportColumn> columns);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Spreads the columns over the width until the user sizes one himself.
    void FitColumns();

    std::span<const ReportColumn> m_columns;
    bool m_fittingColumns = false;
    bool m_columnsSizedByUser = false;
};
