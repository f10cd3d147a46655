/*
 * Draws a month calendar in which each day cell shows the appointments covering that day as
 * coloured bars under the day number. For every painted cell, AppointmentsOn scans the stored list
 * and uses AppointmentLastDay to decide coverage. paintCell stacks bars until the cell's height
 * runs out, then replaces the rest with a "+N more" line. AddAppointment appends an appointment
 * and repaints, and SetDate selects a day and shows its month.
 */
#include "views/AppointmentPlanner.h"

#include "views/PaneCaption.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>
#include <QTextCharFormat>

namespace {
// Pixels kept between a cell's border and its text.
constexpr int kCellPadding = 2;
const QColor kOtherMonthBack(245, 245, 245);
const QColor kGridLine(200, 208, 218);
}

QDate AppointmentLastDay(const CAppointment& appointment)
{
    // An end that is missing, or not after the start, makes the appointment cover one day. For
    // example, 10 Mar 09:00 to 12 Mar 00:00 covers 10 and 11 Mar.
    const QDate first = appointment.start.date();
    if (!appointment.end.isValid() || appointment.end <= appointment.start)
        return first;
    QDate last = appointment.end.date();
    if (appointment.end.time() == QTime(0, 0))
        last = last.addDays(-1);
    return qMax(first, last);
}

QList<int> AppointmentsOn(const QList<CAppointment>& appointments, QDate date)
{
    QList<int> on;
    for (int i = 0; i < appointments.size(); ++i) {
        const CAppointment& a = appointments.at(i);
        // Appointments without a valid start are never listed.
        if (a.start.isValid() && date >= a.start.date() && date <= AppointmentLastDay(a))
            on.append(i);
    }
    return on;
}

QColor TextColourOn(const QColor& background)
{
    // Relative luminance by the usual weights; the middle grey reads better in black.
    const int luminance = (background.red() * 299 + background.green() * 587 + background.blue() * 114) / 1000;
    // Examples: pure blue gives 255·114/1000 = 29, so the text is white; grey (128,128,128) gives
    // 128, so the text is black.
    return luminance < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

CAppointmentPlanner::CAppointmentPlanner(QWidget* parent)
    : QCalendarWidget(parent)
{
    setObjectName(QStringLiteral("AppointmentPlanner"));
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    setGridVisible(false);
    // Weekends look like weekdays: the bars carry the colour.
    QTextCharFormat plain;
    plain.setForeground(Qt::black);
    setWeekdayTextFormat(Qt::Saturday, plain);
    setWeekdayTextFormat(Qt::Sunday, plain);
    // The month bar takes the panes' caption colour.
    setStyleSheet(QStringLiteral("QWidget#qt_calendar_navigationbar { background-color: %1; }"
                                 "QWidget#qt_calendar_navigationbar QToolButton { color: black; }")
                      .arg(CPaneCaption::FaceColour().name()));
    setMinimumSize(420, 300);
    // The weekday names need one line; the days take the rest of the height.
    if (auto* days = findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"))) {
        days->verticalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
        days->verticalHeader()->resizeSection(0, QFontMetrics(font()).height() + 8);
    }
}

void CAppointmentPlanner::AddAppointment(const CAppointment& appointment)
{
    m_appointments.append(appointment);
    // Repaints every cell, since any day may now show a new bar.
    updateCells();
}

void CAppointmentPlanner::SetDate(const QDateTime& local)
{
    const QDate date = local.date();
    // An invalid date leaves both the selection and the shown page as they are.
    if (!date.isValid())
        return;
    setSelectedDate(date);
    setCurrentPage(date.year(), date.month());
}

void CAppointmentPlanner::paintCell(QPainter* painter, const QRect& rect, QDate date) const
{
    // save and restore keep this cell's pen and font changes from reaching other cells.
    painter->save();
    const bool inMonth = date.month() == monthShown() && date.year() == yearShown();
    const bool selected = date == selectedDate();
    // The selected day takes the caption colour, and days outside the shown month get a light grey
    // background.
    painter->fillRect(rect, selected ? CPaneCaption::FaceColour() : inMonth ? QColor(Qt::white) : kOtherMonthBack);
    painter->setPen(kGridLine);
    painter->drawRect(rect.adjusted(0, 0, -1, -1));

    QFont dayFont = painter->font();
    // Today's day number is drawn in bold.
    dayFont.setBold(date == QDate::currentDate());
    painter->setFont(dayFont);
    painter->setPen(inMonth ? QColor(Qt::black) : QColor(Qt::gray));
    const QFontMetrics fm(dayFont);
    const QRect inner = rect.adjusted(kCellPadding, 1, -kCellPadding - 1, -kCellPadding);
    painter->drawText(inner, Qt::AlignRight | Qt::AlignTop, QString::number(date.day()));

    // Bars below the day number, as many as fit; the last line tells how many did not.
    painter->setFont(font());
    const QFontMetrics barMetrics(font());
    const int barHeight = barMetrics.height() + 2;
    const QList<int> on = AppointmentsOn(m_appointments, date);
    int y = inner.top() + fm.height();
    for (int n = 0; n < on.size(); ++n) {
        // Before drawing bar n, this checks whether another bar would still fit below it; if not,
        // and more than this one remain, this line shows the count instead. For example, five
        // appointments with room for three lines draw two bars and "+3 more".
        const bool lastLine = y + 2 * barHeight > inner.bottom() + 1;
        if (lastLine && n + 1 < on.size()) {
            painter->setPen(Qt::black);
            painter->drawText(QRect(inner.left(), y, inner.width(), barHeight), Qt::AlignLeft | Qt::AlignVCenter,
                              tr("+%1 more").arg(on.size() - n));
            break;
        }
        // When only one appointment is left, it is drawn as a bar if it fits and otherwise left
        // out.
        if (y + barHeight > inner.bottom() + 1)
            break;
        const CAppointment& a = m_appointments.at(on.at(n));
        // The bar is one pixel shorter than the step between bars, leaving a gap.
        const QRect bar(inner.left(), y, inner.width(), barHeight - 1);
        painter->fillRect(bar, a.background);
        // The description stands on the day the appointment starts; later days carry the bar alone.
        if (a.Flag(date) != 0 || date == a.start.date()) {
            painter->setPen(TextColourOn(a.background));
            const QString text = a.start.toString(QStringLiteral("HH:mm ")) + a.description;
            // The elision width leaves room for the 3-pixel and 2-pixel insets.
            painter->drawText(bar.adjusted(3, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              barMetrics.elidedText(text, Qt::ElideRight, bar.width() - 5));
        }
        y += barHeight;
    }
    painter->restore();
}
