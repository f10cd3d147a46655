#pragma once
// @short OLE automation dates: days since 30 December 1899 00:00 (local time), the fraction
// being the time of day.

#include <QDateTime>

/// The "no date" value (30 December 1899, 00:00).
inline constexpr double kNoOleDate = 0.0;

/// Local date and time as an OLE date (an invalid date gives kNoOleDate).
double DateTimeToOleDate(const QDateTime& local);

/// A local calendar date and time of day (milliseconds since midnight) as an OLE date.
double LocalPartsToOleDate(const QDate& date, int msecsSinceMidnight);

/// The local date and time an OLE date stands for; false when it lies outside 1 January 100 to
/// 31 December 9999 (or is not a number).
bool OleDateToDateTime(double oleDate, QDateTime& local);

/// Calendar year of an OLE date, or 0 when no calendar date can be formed for it.
int OleDateYear(double oleDate);
