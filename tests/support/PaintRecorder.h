#pragma once
// Records every paint of a report control's rows area: how many rows the model held and when.

#include "views/ListReportCtrl.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QWidget>

namespace testsupport {

class RowPaintRecorder : public QObject {
public:
    struct Paint {
        int rows;
        qint64 atMs;
    };

    explicit RowPaintRecorder(CListReportCtrl* report)
        : m_report(report)
    {
        m_clock.start();
        report->viewport()->installEventFilter(this);
    }

    QList<Paint> paints;

    /// The row counts of the recorded paints, in order.
    QList<int> Rows() const
    {
        QList<int> rows;
        for (const Paint& p : paints)
            rows << p.rows;
        return rows;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_report->viewport() && event->type() == QEvent::Paint)
            paints.append({m_report->GetRowCount(), m_clock.elapsed()});
        return false;
    }

private:
    CListReportCtrl* m_report;
    QElapsedTimer m_clock;
};

} // namespace testsupport
