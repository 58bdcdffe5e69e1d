/*
 * Maps TWork columns onto TCBWork fields. There is one mapping for each stored column, built once
 * on first use. search takes a subset of that full list by name, leaving out the two file-name
 * columns.
 */
#include "server/core/storage/mappers/DiaryRow.h"

#include "server/core/storage/StoreSql.h"

using namespace worksql;

namespace {

const RowMapper<TCBWork>& allColumns() {
    using W = TCBWork;
    using V = QVariant;
    static const RowMapper<TCBWork> columns{
        {"WorkID", [](W& w, const V& v) { w.Workid = integer(v); }},
        {"Title", [](W& w, const V& v) { w.Title.assign(text(v)); }},
        {"TrueFileName", [](W& w, const V& v) { w.TrueFileName.assign(text(v)); }},
        {"FileName", [](W& w, const V& v) { w.FileName.assign(text(v)); }},
        {"Content", [](W& w, const V& v) { setLongText(w.Content, w.Length, text(v)); }},
        {"UserID", [](W& w, const V& v) { w.UserID = integer(v); }},
        {"UserName", [](W& w, const V& v) { w.UserName.assign(text(v)); }},
        {"CreateDate", [](W& w, const V& v) { w.CreateDate = dayCount(v); }},
        {"WorkDate", [](W& w, const V& v) { w.WorkDate = dayCount(v); }},
        {"TypeID", [](W& w, const V& v) { w.TypeID = integer(v); }},
        {"DeptID", [](W& w, const V& v) { w.DeptID = integer(v); }},
        {"Remark", [](W& w, const V& v) { w.Remark.assign(text(v)); }},
    };
    return columns;
}

} // namespace

// The full list is built once, on first call, and that one instance is returned every time after.
const RowMapper<TCBWork>& DiaryRow::stored() {
    return allColumns();
}

const RowMapper<TCBWork>& DiaryRow::search() {
    // The search subset is made once, on the first call, from the full list.
    static const RowMapper<TCBWork> columns =
        allColumns().pick({"WorkID", "Title", "Content", "UserID", "UserName", "CreateDate", "WorkDate",
                           "TypeID", "DeptID", "Remark"});
    return columns;
}
