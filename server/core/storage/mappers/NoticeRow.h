#pragma once

#include "common/WorkRecords.h"
#include "server/core/storage/mappers/RowMapper.h"

// TBoard columns into the notice records.
struct NoticeRow {
    // The whole notice, body included: what NoticeStore loads.
    static const RowMapper<TCBBoardMSG>& stored();
    // The summary of the notice lists (kind included).
    static const RowMapper<TCBBoardSub>& summary();
    // The summary the notice search sends back (no kind).
    static const RowMapper<TCBBoardSub>& search();
};
