#pragma once

#include "common/WorkRecords.h"
#include "server/core/storage/mappers/RowMapper.h"

// TWork columns into TCBWork.
struct DiaryRow {
    // Every stored column: what DiaryStore loads.
    static const RowMapper<TCBWork>& stored();
    // The columns the diary search sends back.
    static const RowMapper<TCBWork>& search();
};
