#pragma once
// @short The kit planner's surface: appointments with a start, an end, a colour and a description,
// and the date it shows.

#include <QColor>
#include <QDateTime>
#include <QMap>
#include <QString>

/// One appointment as a planner keeps it (local date and time).
struct CAppointment {
    QDateTime start;
    QDateTime end;
    bool allDay = false;
    QString description;
    QColor background;
    /// Flags the appointment carries for single dates; the exporter marks the start date with 1.
    QMap<QDate, int> dateFlags;

    void SetFlag(int flag, QDate date) { dateFlags.insert(date, flag); }
    int Flag(QDate date) const { return dateFlags.value(date, 0); }
};

class IPlannerCtrl
{
public:
    virtual ~IPlannerCtrl() = default;
    /// Keeps a copy of the appointment and shows it.
    virtual void AddAppointment(const CAppointment& appointment) = 0;
    /// Moves the planner to the date (and time) given.
    virtual void SetDate(const QDateTime& local) = 0;
};
