/*
 * Maps TPlan columns onto TCBPlan fields with one entry per stored column, built once on first
 * use. Ids and grades are read as clamped integers, and dates are read as day counts where NULL
 * gives 0. search takes a subset of the full list and leaves out PID, SID, CreateDate and the two
 * file-name columns.
 */
#include "server/core/storage/mappers/PlanRow.h"

#include "server/core/storage/StoreSql.h"

#include <algorithm>

using namespace worksql;

namespace {

const RowMapper<TCBPlan>& allColumns() {
    using P = TCBPlan;
    using V = QVariant;
    static const RowMapper<TCBPlan> columns{
        {"ID", [](P& p, const V& v) { p.id = integer(v); }},
        {"PID", [](P& p, const V& v) { p.PID = integer(v); }},
        {"SID", [](P& p, const V& v) { p.SID = integer(v); }},
        {"FromID", [](P& p, const V& v) { p.FromID = integer(v); }},
        {"ToID", [](P& p, const V& v) { p.ToID = integer(v); }},
        {"ToName", [](P& p, const V& v) { p.ToName.assign(text(v)); }},
        {"CreateDate", [](P& p, const V& v) { p.CreateDate = dayCount(v); }},
        {"BeginDate", [](P& p, const V& v) { p.BeginDate = dayCount(v); }},
        {"PlanDate", [](P& p, const V& v) { p.PlanDate = dayCount(v); }},
        {"EndDate", [](P& p, const V& v) { p.EndDate = dayCount(v); }},
        {"Title", [](P& p, const V& v) { p.Title.assign(text(v)); }},
        {"TrueFileName", [](P& p, const V& v) { p.TrueFileName.assign(text(v)); }},
        {"FileName", [](P& p, const V& v) { p.FileName.assign(text(v)); }},
        {"PlanText", [](P& p, const V& v) { p.PlanText.assign(text(v)); }},
        {"DoText", [](P& p, const V& v) { p.DoText.assign(text(v)); }},
        {"CheckText", [](P& p, const V& v) { p.CheckText.assign(text(v)); }},
        {"ActionText", [](P& p, const V& v) { p.ActionText.assign(text(v)); }},
        {"ReText", [](P& p, const V& v) { p.ReText.assign(text(v)); }},
        {"Inte", [](P& p, const V& v) { p.Inte = integer(v); }},
        {"TheDay", [](P& p, const V& v) { p.TheDay = uint32_t(std::max(0, integer(v))); }},
        {"Quality", [](P& p, const V& v) { p.Quality = integer(v); }},
        {"MyQuality", [](P& p, const V& v) { p.MyQuality = integer(v); }},
        {"Status", [](P& p, const V& v) { p.Status = integer(v); }},
        {"Process", [](P& p, const V& v) { p.Process = integer(v); }},
        {"priority", [](P& p, const V& v) { p.priority = integer(v); }},
    };
    return columns;
}

} // namespace

// Returns the same instance on every call.
const RowMapper<TCBPlan>& PlanRow::stored() {
    return allColumns();
}

const RowMapper<TCBPlan>& PlanRow::search() {
    // The subset is made once, on the first call, from the full list.
    static const RowMapper<TCBPlan> columns =
        allColumns().pick({"ID",      "FromID",   "ToID",    "ToName",    "BeginDate",  "PlanDate", "EndDate",
                           "Title",   "PlanText", "DoText",  "CheckText", "ActionText", "ReText",   "Inte",
                           "Process", "TheDay",   "Quality", "MyQuality", "Status",     "priority"});
    return columns;
}
