#pragma once

#include "common/WorkRecords.h"
#include "server/core/storage/mappers/RowMapper.h"

// TLog columns into TCBLog.
struct ReportRow {
    // Every stored column, review columns included: what ReportStore loads.
    static const RowMapper<TCBLog>& stored();
    // The TLog columns the report search sends back (DeptName comes from TDept there).
    static const RowMapper<TCBLog>& search();
};
