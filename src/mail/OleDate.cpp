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

bool OleDateToDateTime(double oleDate, QDateTime& local)
{
    if (!std::isfinite(oleDate) || oleDate < kMinOleDate || oleDate > kMaxOleDate)
        return false;
    double wholeDays = std::trunc(oleDate);
    qint64 ms = std::llround(std::fabs(oleDate - wholeDays) * double(kMsPerDay));
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        wholeDays += oleDate < 0 ? -1 : 1;
    }
    const QDate date = kOleEpoch.addDays(qint64(wholeDays));
    if (!date.isValid())
        return false;
    local = QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
    return true;
}

int OleDateYear(double oleDate)
{
    QDateTime dt;
    return OleDateToDateTime(oleDate, dt) ? dt.date().year() : 0;
}
