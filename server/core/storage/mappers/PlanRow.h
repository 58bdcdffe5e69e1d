#pragma once

#include "common/WorkRecords.h"
#include "server/core/storage/mappers/RowMapper.h"

// TPlan columns into TCBPlan.
struct PlanRow {
    // Every stored column (ID, parties, dates, texts, grades, PID/SID): what PlanStore loads.
    static const RowMapper<TCBPlan>& stored();
    // The columns the plan search sends back (its names come from joined tables).
    static const RowMapper<TCBPlan>& search();
};
