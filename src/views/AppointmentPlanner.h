#pragma once
// @short A month planner on Qt's calendar: each day shows the appointments that cover it as bars in
// their colours, with the description on the day each one starts.

#include "platform/PlannerCtrl.h"

#include <QCalendarWidget>
#include <QList>

/// The last day an appointment covers: its end's day, or the day before when it ends at midnight; never
/// before its start's day.
QDate AppointmentLastDay(const CAppointment& appointment);

/// Positions (in `appointments`) of those that cover `date`, in the order they were added.
QList<int> AppointmentsOn(const QList<CAppointment>& appointments, QDate date);

/// Black or white, whichever reads better on `background`.
QColor TextColourOn(const QColor& background);

class CAppointmentPlanner : public QCalendarWidget, public IPlannerCtrl {
    Q_OBJECT
public:
    explicit CAppointmentPlanner(QWidget* parent = nullptr);

    void AddAppointment(const CAppointment& appointment) override;
    void SetDate(const QDateTime& local) override;

    const QList<CAppointment>& Appointments() const { return m_appointments; }

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

private:
    QList<CAppointment> m_appointments;
};
