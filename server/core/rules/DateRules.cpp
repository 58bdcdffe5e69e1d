#include "server/core/rules/DateRules.h"

namespace workrules {

QDateTime activePlanCutoff(const QDateTime& now) {
    return now.addDays(-3);
}

QDateTime daysBack(const QDateTime& now, int days) {
    return QDateTime(now.date().addDays(-days), QTime(0, 0));
}

QDateTime recentCutoff(const QDateTime& now, int days) {
    return now.addDays(-days);
}

} // namespace workrules
