/*
 * Converts between QDateTime and a fractional day count from 1899-12-30 in local time: the whole
 * part counts days, and the magnitude of the fraction is the time of day.
 */
#include "common/DateTime.h"

#include <cmath>

namespace {
constexpr qint64 MsPerDay = 86400000;
// Beyond this the double no longer holds milliseconds; QDate handles far more anyway.
constexpr double MaxAbsDays = 3.0e6;
} // namespace

QDate dayCountBase() {
    return QDate(1899, 12, 30);
}

double toDayCount(const QDateTime& dateTime) {
    // An invalid date-time becomes 0.0, which converts back to midnight of the base day.
    if (!dateTime.isValid()) return 0.0;
    const QDateTime local = dateTime.toLocalTime();
    const qint64 days = dayCountBase().daysTo(local.date());
    const double fraction = double(local.time().msecsSinceStartOfDay()) / double(MsPerDay);
    // For 1899-12-29 06:00, days is -1 and the result is -1.25, not -0.75; fromDayCount truncates
    // to -1 and turns 0.25 into 21600000 ms, which is 06:00.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

QDateTime fromDayCount(double dayCount) {
    // A non-finite count or one beyond 3e6 days gives an invalid QDateTime.
    if (!std::isfinite(dayCount) || std::fabs(dayCount) > MaxAbsDays) return QDateTime();
    const double whole = std::trunc(dayCount);
    qint64 days = qint64(whole);
    qint64 ms = std::llround(std::fabs(dayCount - whole) * double(MsPerDay));
    if (ms >= MsPerDay) { // rounding reached midnight of the next day
        ms -= MsPerDay;
        days += 1;
    }
    const QDate date = dayCountBase().addDays(days);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::LocalTime);
}
