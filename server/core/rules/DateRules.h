#pragma once

// Date bounds of the lists sent at login and on request: which plans still count as active,
// "the last n days" and "created in the last n days". Pure: the stores bind what these return.

#include <QDateTime>

namespace workrules {

// A plan is active unless Quality>0 and its EndDate lies more than 3 days before now; this is
// the bound EndDate is compared with (PlanStore::activeCondition).
QDateTime activePlanCutoff(const QDateTime& now);
// Start of the day n days before now (00:00 local time), for "the last n days" bounds.
QDateTime daysBack(const QDateTime& now, int days);
// The same moment `days` days before now: the "created in the last three days" bound of the
// diary sent at login is recentCutoff(now, 3), compared with CreateDate >= the bound.
QDateTime recentCutoff(const QDateTime& now, int days);

} // namespace workrules
