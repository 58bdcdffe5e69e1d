/*
 * Maps TLog columns onto TCBLog fields with one entry per stored column, built once on first use.
 * NULL reads as 0, empty text or day count 0. search takes a subset of the full list and leaves
 * out ToID, the two file-name columns, DeptName and SayName.
 */
#include "server/core/storage/mappers/ReportRow.h"

#include "server/core/storage/StoreSql.h"

using namespace worksql;

namespace {

const RowMapper<TCBLog>& allColumns() {
    using L = TCBLog;
    using V = QVariant;
    static const RowMapper<TCBLog> columns{
        {"LogID", [](L& l, const V& v) { l.Logid = integer(v); }},
        {"ToID", [](L& l, const V& v) { l.ToId = integer(v); }},
        {"Title", [](L& l, const V& v) { l.Title.assign(text(v)); }},
        {"TrueFileName", [](L& l, const V& v) { l.TrueFileName.assign(text(v)); }},
        {"FileName", [](L& l, const V& v) { l.FileName.assign(text(v)); }},
        {"Content", [](L& l, const V& v) { setLongText(l.Content, l.Length, text(v)); }},
        {"SumUp", [](L& l, const V& v) { l.SumUp.assign(text(v)); }},
        {"UserID", [](L& l, const V& v) { l.UserID = integer(v); }},
        {"UserName", [](L& l, const V& v) { l.UserName.assign(text(v)); }},
        {"CreateDate", [](L& l, const V& v) { l.CreateDate = dayCount(v); }},
        {"LogDate", [](L& l, const V& v) { l.LogDate = dayCount(v); }},
        {"WeekSeq", [](L& l, const V& v) { l.WeekSeq = integer(v); }},
        {"TypeID", [](L& l, const V& v) { l.TypeID = integer(v); }},
        {"NextStep", [](L& l, const V& v) { l.NextStep.assign(text(v)); }},
        {"DeptID", [](L& l, const V& v) { l.DeptID = integer(v); }},
        {"DeptName", [](L& l, const V& v) { l.DeptName.assign(text(v)); }},
        {"Inte", [](L& l, const V& v) { l.Inte = integer(v); }},
        {"SayName", [](L& l, const V& v) { l.SayName.assign(text(v)); }},
        {"ReText", [](L& l, const V& v) { l.ReText.assign(text(v)); }},
    };
    return columns;
}

} // namespace

// Returns the same instance on every call.
const RowMapper<TCBLog>& ReportRow::stored() {
    return allColumns();
}

const RowMapper<TCBLog>& ReportRow::search() {
    // The subset is built once, on the first call, from the full list.
    static const RowMapper<TCBLog> columns =
        allColumns().pick({"LogID", "Title", "Content", "SumUp", "UserID", "UserName", "CreateDate",
                           "LogDate", "WeekSeq", "TypeID", "NextStep", "DeptID", "Inte", "ReText"});
    return columns;
}
