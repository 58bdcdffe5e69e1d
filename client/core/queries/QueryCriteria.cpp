/*
 * Turns the query dialogs' criteria into the wire records the query requests carry. Each record is
 * zero-filled first, its texts are trimmed and assigned, each date range becomes a pair of day
 * numbers, and the typed days are parsed leniently.
 */
#include "client/core/queries/QueryCriteria.h"

#include "common/DateTime.h"

#include <cstring>

void fillDateRange(const DateRange& range, double& first, double& second) {
    // A ticked range with either date invalid is sent as if it were not ticked.
    if (!range.on || !range.from.isValid() || !range.to.isValid()) {
        first = DateRangeOff;
        second = 0;
        return;
    }
    first = toDayCount(QDateTime(range.from, QTime(0, 0, 0)));
    // The end is set to 23:59:59 so that records from anywhere in the last day still fall inside
    // the range.
    second = toDayCount(QDateTime(range.to, QTime(23, 59, 59)));
}

TCBQueryPlan buildPlanQuery(const PlanCriteria& c) {
    TCBQueryPlan r;
    // Zeroing before anything is assigned gives every byte that is not set below the value zero.
    std::memset(&r, 0, sizeof r);
    r.ToName.assign(c.toName.trimmed());
    r.Title.assign(c.title.trimmed());
    r.FromName.assign(c.fromName.trimmed());
    r.FromDeptName.assign(c.fromDeptName.trimmed());
    r.ToDeptName.assign(c.toDeptName.trimmed());
    r.PlanText.assign(c.planText.trimmed());
    r.DoText.assign(c.doText.trimmed());
    r.CheckText.assign(c.checkText.trimmed());
    r.ActionText.assign(c.actionText.trimmed());
    fillDateRange(c.begin, r.BeginDate1, r.BeginDate2);
    fillDateRange(c.plan, r.PlanDate1, r.PlanDate2);
    fillDateRange(c.end, r.EndDate1, r.EndDate2);
    bool ok = false;
    const int days = c.theDay.trimmed().toInt(&ok);
    // Blank, non-numeric, zero and negative typed days all become 0: "-3" and "abc" send the same
    // value.
    r.TheDay = ok && days > 0 ? days : 0;
    r.Quality = c.quality;
    r.Status = c.status;
    r.priority = c.priority;
    return r;
}

TCBQueryCon buildStatisticsQuery(const StatisticsCriteria& c) {
    TCBQueryCon r;
    std::memset(&r, 0, sizeof r);
    r.DeptName.assign(c.departmentName.trimmed());
    r.UserName.assign(c.userName.trimmed());
    fillDateRange(c.range, r.BeginDate1, r.BeginDate2);
    r.typeID = c.typeID;
    return r;
}
