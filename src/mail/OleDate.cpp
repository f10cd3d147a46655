#include "mail/OleDate.h"

#include <cmath>

namespace {

const QDate kOleEpoch(1899, 12, 30);
constexpr double kMinOleDate = -657434.0;            // 1 January 100
constexpr double kMaxOleDate = 2958465.99999999;     // 31 December 9999, end of day
constexpr qint64 kMsPerDay = 86400000;

} // namespace

double DateTimeToOleDate(const QDateTime& local)
{
    if (!local.isValid())
        return kNoOleDate;
    const QDateTime l = local.toLocalTime();
    return LocalPartsToOleDate(l.date(), l.time().msecsSinceStartOfDay());
}

double LocalPartsToOleDate(const QDate& date, int msecsSinceMidnight)
{
    if (!date.isValid())
        return kNoOleDate;
    const qint64 days = kOleEpoch.daysTo(date);
    const double time = double(msecsSinceMidnight) / double(kMsPerDay);
    // Before the epoch the whole part counts back while the fraction still counts forward.
    return days >= 0 ? double(days) + time : double(days) - time;
}

namespace {

// The calendar date and the milliseconds since its midnight of an OLE date.
bool OleDateToParts(double oleDate, QDate& date, int& msecsSinceMidnight)
{
    if (!std::isfinite(oleDate) || oleDate < kMinOleDate || oleDate > kMaxOleDate)
        return false;
    double wholeDays = std::trunc(oleDate);
    qint64 ms = std::llround(std::fabs(oleDate - wholeDays) * double(kMsPerDay));
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        wholeDays += oleDate < 0 ? -1 : 1;
    }
    date = kOleEpoch.addDays(qint64(wholeDays));
    msecsSinceMidnight = int(ms);
    return date.isValid();
}

} // namespace

bool OleDateToDateTime(double oleDate, QDateTime& local)
{
    QDate date;
    int ms = 0;
    if (!OleDateToParts(oleDate, date, ms))
        return false;
    local = QDateTime(date, QTime::fromMSecsSinceStartOfDay(ms));
    return true;
}

int OleDateYear(double oleDate)
{
    // No local date and time is built: that would look up the time zone for nothing.
    QDate date;
    int ms = 0;
    return OleDateToParts(oleDate, date, ms) ? date.year() : 0;
}
