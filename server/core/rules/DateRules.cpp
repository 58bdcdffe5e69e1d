#include "server/core/rules/DateRules.h"

#include "common/PlanDates.h"

namespace workrules {

QDateTime activePlanCutoff(const QDateTime& now) {
    return plandates::activePlanCutoff(now); // the client's lists keep the same bound
}

QDateTime daysBack(const QDateTime& now, int days) {
    return QDateTime(now.date().addDays(-days), QTime(0, 0));
}

QDateTime recentCutoff(const QDateTime& now, int days) {
    return now.addDays(-days);
}

} // namespace workrules
