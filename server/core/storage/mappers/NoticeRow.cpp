/*
 * Maps TBoard columns onto two records. stored fills the whole notice, including its body and
 * attachment names. summary fills the shorter list record and includes the kind column. search
 * uses summary's columns without the kind. Each list is built once, on first use.
 */
#include "server/core/storage/mappers/NoticeRow.h"

#include "server/core/storage/StoreSql.h"

using namespace worksql;

namespace {

using V = QVariant;

// Kept out of NoticeRow so that summary and search share one column list.
const RowMapper<TCBBoardSub>& summaryColumns() {
    using S = TCBBoardSub;
    static const RowMapper<TCBBoardSub> columns{
        {"ID", [](S& s, const V& v) { s.id = integer(v); }},
        {"FromID", [](S& s, const V& v) { s.FromID = integer(v); }},
        {"FromName", [](S& s, const V& v) { s.FromName.assign(text(v)); }},
        {"WhoName", [](S& s, const V& v) { s.WhoName.assign(text(v)); }},
        {"CreateDate", [](S& s, const V& v) { s.CreateDate = dayCount(v); }},
        {"HintDate", [](S& s, const V& v) { s.HintDate = dayCount(v); }},
        {"Title", [](S& s, const V& v) { s.Title.assign(text(v)); }},
        {"typeid", [](S& s, const V& v) { s.TypeID = integer(v); }},
    };
    return columns;
}

} // namespace

const RowMapper<TCBBoardMSG>& NoticeRow::stored() {
    using N = TCBBoardMSG;
    static const RowMapper<TCBBoardMSG> columns{
        {"ID", [](N& n, const V& v) { n.id = integer(v); }},
        {"FromID", [](N& n, const V& v) { n.FromID = integer(v); }},
        {"FromName", [](N& n, const V& v) { n.FromName.assign(text(v)); }},
        {"WhoName", [](N& n, const V& v) { n.WhoName.assign(text(v)); }},
        {"Title", [](N& n, const V& v) { n.Title.assign(text(v)); }},
        {"TrueFileName", [](N& n, const V& v) { n.TrueFileName.assign(text(v)); }},
        {"FileName", [](N& n, const V& v) { n.FileName.assign(text(v)); }},
        {"CreateDate", [](N& n, const V& v) { n.CreateDate = dayCount(v); }},
        {"HintDate", [](N& n, const V& v) { n.HintDate = dayCount(v); }},
        {"typeid", [](N& n, const V& v) { n.TypeID = integer(v); }},
        {"Content", [](N& n, const V& v) { setLongText(n.Content, n.Length, text(v)); }},
    };
    return columns;
}

const RowMapper<TCBBoardSub>& NoticeRow::summary() {
    return summaryColumns();
}

const RowMapper<TCBBoardSub>& NoticeRow::search() {
    // The same entries as summary's list, without "typeid".
    static const RowMapper<TCBBoardSub> columns =
        summaryColumns().pick({"ID", "FromID", "FromName", "WhoName", "CreateDate", "HintDate", "Title"});
    return columns;
}
