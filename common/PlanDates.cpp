#include "common/PlanDates.h"

#include "common/DateTime.h"

#include <cmath>

namespace plandates {

bool isDateSet(double dayCount) {
    return std::isfinite(dayCount) && dayCount >= FirstSetDay;
}

int roundHalfEven(double value) {
    if (!std::isfinite(value)) return 0;
    // nearbyint rounds to even in the default rounding mode.
    return int(std::nearbyint(value));
}

int allowedDays(double beginDay, double dueDay) {
    return roundHalfEven(dueDay - beginDay);
}

int allowedDays(const QDateTime& begin, const QDateTime& due) {
    return allowedDays(toDayCount(begin), toDayCount(due));
}

double daysLeft(double planDay, const QDate& today) {
    // Today's midnight as a day number, without a trip through local time (where midnight may
    // not exist on the day clocks change).
    return planDay - double(dayCountBase().daysTo(today));
}

QDateTime followUpDue(const QDateTime& now, int parentDays) {
    return QDateTime(now.date().addDays(parentDays), now.time());
}

QDateTime activePlanCutoff(const QDateTime& now) {
    return now.addDays(-3);
}

bool isActivePlan(int quality, double endDay, const QDateTime& now) {
    return !(quality > 0 && endDay < toDayCount(activePlanCutoff(now)));
}

} // namespace plandates
