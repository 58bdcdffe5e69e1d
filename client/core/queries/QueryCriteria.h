#pragma once

// The criteria the query dialogs collect and the records they become. Texts are trimmed and cut
// to their fields (at a character boundary); a date range that is not ticked goes out as
// DateRangeOff and 0, a ticked one from 00:00:00 of its first day to 23:59:59 of its last.
// Every byte not named by a field is zero.

#include "common/QueryRecords.h"

#include <QDate>
#include <QString>

struct DateRange {
    bool on = false;
    QDate from;
    QDate to;
};

// The two doubles of a range as the query records carry them.
void fillDateRange(const DateRange& range, double& first, double& second);

// The plan query (skQueryPlan).
struct PlanCriteria {
    QString toName;
    QString title;
    QString fromName;
    QString fromDeptName;
    QString toDeptName;
    QString planText;
    QString doText;
    QString checkText;
    QString actionText;
    DateRange begin; // start date
    DateRange plan;  // due date
    DateRange end;   // completion date
    QString theDay;  // days allowed, as typed; blank or not a number = 0
    int quality = -1;
    int status = -1;
    int priority = -1;
};
TCBQueryPlan buildPlanQuery(const PlanCriteria& criteria);

// The statistics query (skQueryCon): counts by status (typeID 0) or by quality (1).
struct StatisticsCriteria {
    QString departmentName;
    QString userName;
    DateRange range;
    int typeID = 0;
};
TCBQueryCon buildStatisticsQuery(const StatisticsCriteria& criteria);
