/*
 * Builds the SQL for the plan, report, diary and notice searches and for the plan statistics. Each
 * builder starts from a base FROM/WHERE string, appends " AND ..." clauses for the filled-in
 * criteria, and collects named values in a bind map before running the statement with run(). An
 * item search takes two steps. An *Ids method returns the matching ids in their final sort order,
 * and the matching *ByIds method later reads full rows for a slice of those ids through an inline
 * IN list, then puts them back in that order with inIdOrder. Plans, reports and diaries add the
 * viewer's scope through scopeFragment on an assignee or author column. Notices are filtered by
 * hint date and publisher instead. Both statistics methods share one filter and grouping from
 * statisticsFilter over different views.
 */
#include "server/core/storage/stores/QueryStore.h"

#include "common/DateTime.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/mappers/DiaryRow.h"
#include "server/core/storage/mappers/NoticeRow.h"
#include "server/core/storage/mappers/PlanRow.h"
#include "server/core/storage/mappers/ReportRow.h"

#include <QSqlQuery>
#include <algorithm>
#include <climits>
#include <unordered_map>

using namespace worksql;

// The bind name is ':' followed by `name`, so each caller must pass a name not used elsewhere in
// the same statement. Reusing a name makes QVariantMap::insert overwrite the earlier value.
void QueryStore::addContains(QString& sql, QVariantMap& binds, const QString& column, const QString& word,
                             const QString& name) {
    const QString w = word.trimmed();
    // A blank or whitespace-only word adds nothing, so an empty criteria field never narrows the
    // search.
    if (w.isEmpty()) return;
    const QString holder = QLatin1Char(':') + name;
    sql += QStringLiteral(" AND ") + m_db.sql().likeCI(column, holder);
    binds.insert(holder, m_db.sql().containsPattern(w));
}

void QueryStore::addOpenRange(QString& sql, QVariantMap& binds, const QString& column, double from, double to,
                              const QString& name) {
    // The range is on only when `from` is above 100, and the negated test also turns it off for
    // NaN. Both bounds are strict, so rows dated exactly on `from` or `to` are left out. `to` is
    // not checked: when it is at or below `from`, nothing matches.
    if (!(from > 100.0)) return;
    // The column fills all four %1 places, and `name` yields two binds; for example "begin" gives
    // :beginFrom and :beginTo.
    sql += QStringLiteral(" AND (%1>:%2From AND %1<:%2To)").arg(column, name);
    binds.insert(QStringLiteral(":%1From").arg(name), dateParam(m_db, from));
    binds.insert(QStringLiteral(":%1To").arg(name), dateParam(m_db, to));
}

namespace {
// This base is shared by the id search and the row read, so both go through the same joins. TUser
// is joined twice, as author (FromUser) and assignee (ToUser), and the department is the
// assignee's. Inner joins mean a plan without a matching user or department never appears.
const QString kPlanTables =
    QStringLiteral(" FROM TPlan,TUser FromUser,TUser ToUser,TDept "
                   "WHERE TPlan.FromID=FromUser.UserID AND TPlan.ToID=ToUser.UserID AND "
                   "ToUser.DeptID=TDept.DeptID");
const QString kReportTables = QStringLiteral(" FROM TLog,TDept WHERE TLog.DeptID=TDept.DeptID");
const QString kDiaryTables = QStringLiteral(" FROM TWork,TDept WHERE TWork.DeptID=TDept.DeptID");
// WHERE 1=1 lets every later clause start with " AND ", like the other bases.
const QString kNoticeTables = QStringLiteral(" FROM TBoard WHERE 1=1");

// " AND <column> IN (1,2,3)": the ids are numbers the database gave.
QString idsIn(const QString& column, std::span<const int> ids) {
    // Every *ByIds caller returns early on empty ids, so this list is never empty when it is used.
    // The reserve of 8 characters per id is only a size hint.
    QString list;
    list.reserve(qsizetype(ids.size()) * 8);
    for (const int id : ids) {
        if (!list.isEmpty()) list += QLatin1Char(',');
        list += QString::number(id);
    }
    return QStringLiteral(" AND %1 IN (%2)").arg(column, list);
}

// The rows read for `ids`, in the order of `ids`. A row deleted since its id was found keeps its
// place (the answer's count is out already) with only its id and a title saying so.
template <class Row, class IdOf, class MarkGone>
std::vector<Row> inIdOrder(std::span<const int> ids, std::vector<Row> read, IdOf idOf, MarkGone markGone) {
    // Maps each read row's id to its index. If `read` holds an id twice, emplace keeps the first
    // one, and read rows whose id is not in `ids` are dropped. Example: ids {7,3,9} with rows read
    // for 9 and 7 yields row 7, then a placeholder with id 3 titled kGone, then row 9.
    std::unordered_map<int, size_t> at;
    at.reserve(read.size());
    for (size_t i = 0; i < read.size(); ++i)
        at.emplace(idOf(read[i]), i);
    std::vector<Row> out;
    out.reserve(ids.size());
    for (const int id : ids) {
        if (const auto it = at.find(id); it != at.end()) {
            out.push_back(read[it->second]);
        } else {
            // Value-initialised, so every field of the placeholder other than its id and title is
            // zero or empty.
            Row gone{};
            markGone(gone, id);
            out.push_back(gone);
        }
    }
    return out;
}
// Title given to the placeholder of a row deleted between the id search and the row read.
const QString kGone = QStringLiteral("（已删除）");
} // namespace

// Reads column 0 of each result row in result order, so the caller's ORDER BY fixes the order of
// the whole answer.
std::vector<int> QueryStore::idsOf(const QString& sql, const QVariantMap& binds) {
    QSqlQuery q = run(m_db, sql, binds);
    std::vector<int> ids;
    while (q.next())
        ids.push_back(q.value(0).toInt());
    return ids;
}

// A range filter is on only when its first date is above 100. Status and priority count only when
// they are >= 0, and TheDay only when it is > 0, so values below those mean "any". The ORDER BY
// ends with TPlan.ID to break ties between plans with equal dates and title.
std::vector<int> QueryStore::planIds(const TCBQueryPlan& c, const workrules::Viewer& viewer) {
    QVariantMap binds;
    QString sql = QStringLiteral("SELECT TPlan.ID") + kPlanTables;
    addOpenRange(sql, binds, QStringLiteral("TPlan.BeginDate"), c.BeginDate1, c.BeginDate2,
                 QStringLiteral("begin"));
    addOpenRange(sql, binds, QStringLiteral("TPlan.PlanDate"), c.PlanDate1, c.PlanDate2,
                 QStringLiteral("plan"));
    addOpenRange(sql, binds, QStringLiteral("TPlan.EndDate"), c.EndDate1, c.EndDate2, QStringLiteral("end"));
    addContains(sql, binds, QStringLiteral("TPlan.ToName"), c.ToName.toString(), QStringLiteral("toName"));
    addContains(sql, binds, QStringLiteral("TPlan.Title"), c.Title.toString(), QStringLiteral("title"));
    // This trim test must agree with the one in addContains, which then always adds the LIKE.
    // Without that, the subquery could be opened with no condition and would match every user.
    if (!c.FromName.toString().trimmed().isEmpty()) {
        sql += QStringLiteral(" AND TPlan.FromID IN (SELECT UserID FROM TUser WHERE 1=1");
        addContains(sql, binds, QStringLiteral("UserName"), c.FromName.toString(),
                    QStringLiteral("fromName"));
        sql += QLatin1Char(')');
    }
    if (c.Status >= 0) {
        sql += QStringLiteral(" AND TPlan.Status=:status");
        binds.insert(QStringLiteral(":status"), c.Status);
    }
    if (c.priority >= 0) {
        sql += QStringLiteral(" AND TPlan.priority=:priority");
        binds.insert(QStringLiteral(":priority"), c.priority);
    }
    if (c.TheDay > 0) {
        sql += QStringLiteral(" AND TPlan.TheDay=:theDay");
        binds.insert(QStringLiteral(":theDay"), c.TheDay);
    }
    // Both department filters go through TUser. A plan matches when its author (FromID) or
    // assignee (ToID) belongs to a department whose name contains the word. Each filter has its
    // own bind name, so both can be set together.
    const struct {
        QString column;
        QString word;
        QString name;
    } deptWords[] = {{QStringLiteral("TPlan.FromID"), c.FromDeptName.toString(), QStringLiteral("fromDept")},
                     {QStringLiteral("TPlan.ToID"), c.ToDeptName.toString(), QStringLiteral("toDept")}};
    for (const auto& d : deptWords) {
        if (d.word.trimmed().isEmpty()) continue;
        sql += QStringLiteral(" AND %1 IN (SELECT UserID FROM TUser WHERE DeptID IN "
                              "(SELECT DeptID FROM TDept WHERE 1=1")
                   .arg(d.column);
        addContains(sql, binds, QStringLiteral("DeptName"), d.word, d.name);
        sql += QStringLiteral("))");
    }
    addContains(sql, binds, QStringLiteral("TPlan.PlanText"), c.PlanText.toString(),
                QStringLiteral("planText"));
    addContains(sql, binds, QStringLiteral("TPlan.DoText"), c.DoText.toString(), QStringLiteral("doText"));
    addContains(sql, binds, QStringLiteral("TPlan.CheckText"), c.CheckText.toString(),
                QStringLiteral("checkText"));
    addContains(sql, binds, QStringLiteral("TPlan.ActionText"), c.ActionText.toString(),
                QStringLiteral("actionText"));
    // Scope is applied to TPlan.ToID, so visibility follows the plan's assignee.
    sql += scopeFragment(viewer, QStringLiteral("TPlan.ToID"), binds);
    sql += QStringLiteral(" ORDER BY TPlan.BeginDate,TPlan.PlanDate,TPlan.EndDate,TPlan.Title,TPlan.ID");
    return idsOf(sql, binds);
}

std::vector<TCBSendQury> QueryStore::plansByIds(std::span<const int> ids) {
    // Nothing is bound here, because the ids go inline through idsIn. Column 0 is the author's
    // name and column 1 the assignee's department, so PlanRow's columns start at index 2, matching
    // read(q, 2, p).
    if (ids.empty()) return {};
    const QString sql = QStringLiteral("SELECT FromUser.UserName,TDept.DeptName,") +
                        PlanRow::search().selectList(QStringLiteral("TPlan")) + kPlanTables +
                        idsIn(QStringLiteral("TPlan.ID"), ids);
    QSqlQuery q = run(m_db, sql, {});
    std::vector<TCBSendQury> rows;
    while (q.next()) {
        TCBSendQury r{};
        TCBPlan& p = r.PlanData;
        p.FromName.assign(text(q.value(0)));
        p.DeptName.assign(text(q.value(1)));
        PlanRow::search().read(q, 2, p);
        rows.push_back(r);
    }
    // Rows arrive in database order. inIdOrder puts them back in the order planIds chose, keyed by
    // PlanData.id.
    return inIdOrder(
        ids, std::move(rows), [](const TCBSendQury& r) { return r.PlanData.id; },
        [](TCBSendQury& r, int id) {
            r.PlanData.id = id;
            r.PlanData.Title.assign(kGone);
        });
}

// Runs the id search and reads every matching plan in one call, without paging.
std::vector<TCBSendQury> QueryStore::plans(const TCBQueryPlan& criteria, const workrules::Viewer& viewer) {
    return plansByIds(planIds(criteria, viewer));
}

namespace {

// The statistics share everything but the view and its sums.
QString statisticsFilter(Database& db, const TCBQueryCon& c, const workrules::Viewer& viewer,
                         QVariantMap& binds) {
    // Returns only the text that follows "WHERE 1=1". The unqualified columns BeginDate, ToName,
    // ToID and DeptName must therefore exist in both Vstatus and VQuality. Because it ends with
    // GROUP BY DeptName,ToName, every other selected column must be an aggregate.
    QString sql;
    // The same strict open range as addOpenRange, written out here because this free function has
    // no QueryStore to call it on.
    if (c.BeginDate1 > 100.0) {
        sql += QStringLiteral(" AND (BeginDate>:beginFrom AND BeginDate<:beginTo)");
        binds.insert(QStringLiteral(":beginFrom"), dateParam(db, c.BeginDate1));
        binds.insert(QStringLiteral(":beginTo"), dateParam(db, c.BeginDate2));
    }
    const QString user = c.UserName.toString().trimmed();
    if (!user.isEmpty()) {
        sql +=
            QStringLiteral(" AND ") + db.sql().likeCI(QStringLiteral("ToName"), QStringLiteral(":userName"));
        binds.insert(QStringLiteral(":userName"), db.sql().containsPattern(user));
    }
    const QString dept = c.DeptName.toString().trimmed();
    if (!dept.isEmpty()) {
        // Unlike planIds, there is no "WHERE 1=1" inside the subquery, because the LIKE is always
        // appended right after WHERE.
        sql += QStringLiteral(" AND ToID IN (SELECT UserID FROM TUser WHERE DeptID IN "
                              "(SELECT DeptID FROM TDept WHERE ") +
               db.sql().likeCI(QStringLiteral("DeptName"), QStringLiteral(":deptName")) +
               QStringLiteral("))");
        binds.insert(QStringLiteral(":deptName"), db.sql().containsPattern(dept));
    }
    sql += scopeFragment(viewer, QStringLiteral("ToID"), binds);
    sql += QStringLiteral(" GROUP BY DeptName,ToName ORDER BY DeptName,ToName");
    return sql;
}

} // namespace

std::vector<TCBSendQuryStatus> QueryStore::statusStatistics(const TCBQueryCon& c,
                                                            const workrules::Viewer& viewer) {
    QVariantMap binds;
    // Columns 0 and 1 are the group keys. Columns 2 to 6 are the sums, read in that order into
    // nodo, doing, done, stop and allCount.
    const QString sql = QStringLiteral("SELECT DeptName,ToName,SUM(nodo),SUM(doing),SUM(done),SUM(stop),"
                                       "SUM(allCount) FROM Vstatus WHERE 1=1") +
                        statisticsFilter(m_db, c, viewer, binds);
    QSqlQuery q = run(m_db, sql, binds);
    std::vector<TCBSendQuryStatus> rows;
    while (q.next()) {
        TCBSendQuryStatus r{};
        TCBStatus& s = r.CBStatus;
        s.DeptName.assign(text(q.value(0)));
        s.toName.assign(text(q.value(1)));
        s.nodo = integer(q.value(2));
        s.doing = integer(q.value(3));
        s.done = integer(q.value(4));
        s.stop = integer(q.value(5));
        s.allCount = integer(q.value(6));
        rows.push_back(r);
    }
    return rows;
}

std::vector<TCBSendQuryQuality> QueryStore::qualityStatistics(const TCBQueryCon& c,
                                                              const workrules::Viewer& viewer) {
    QVariantMap binds;
    const QString sql =
        QStringLiteral("SELECT DeptName,ToName,SUM(Quality0),SUM(Quality1),SUM(Quality2),SUM(Quality3),"
                       "SUM(Quality4),SUM(Quality5),SUM(Quality6),SUM(AllInte),SUM(AllCount) "
                       "FROM VQuality WHERE 1=1") +
        statisticsFilter(m_db, c, viewer, binds);
    QSqlQuery q = run(m_db, sql, binds);
    std::vector<TCBSendQuryQuality> rows;
    while (q.next()) {
        TCBSendQuryQuality r{};
        TCBQuality& s = r.CBQuality;
        s.DeptName.assign(text(q.value(0)));
        s.toName.assign(text(q.value(1)));
        // Columns 2 to 8 are Quality0 to Quality6, and qualityCount(s, v) gives the field for
        // level v. The bound 6 must match the seven SUM columns, which leaves AllInte at 9 and
        // AllCount at 10.
        for (int v = 0; v <= 6; ++v)
            *qualityCount(s, v) = integer(q.value(2 + v));
        s.allInte = integer(q.value(9));
        s.allCount = integer(q.value(10));
        rows.push_back(r);
    }
    return rows;
}

// Scope is applied to the author column TLog.UserID. A TypeID >= 0 or a WeekSeq > 0 turns its
// filter on. The ORDER BY ends with LogID to break ties.
std::vector<int> QueryStore::reportIds(const TCBLog& c, const workrules::Viewer& viewer) {
    QVariantMap binds;
    QString sql = QStringLiteral("SELECT TLog.LogID") + kReportTables;
    addOpenRange(sql, binds, QStringLiteral("TLog.LogDate"), c.LogDate, c.CreateDate,
                 QStringLiteral("logDate"));
    addContains(sql, binds, QStringLiteral("TLog.Title"), c.Title.toString(), QStringLiteral("title"));
    // The content word comes from the long-text buffer and its stored length, not from a
    // fixed-size field.
    addContains(sql, binds, QStringLiteral("TLog.Content"), longText(c.Content, c.Length),
                QStringLiteral("content"));
    addContains(sql, binds, QStringLiteral("TLog.SumUp"), c.SumUp.toString(), QStringLiteral("sumUp"));
    addContains(sql, binds, QStringLiteral("TLog.NextStep"), c.NextStep.toString(),
                QStringLiteral("nextStep"));
    addContains(sql, binds, QStringLiteral("TLog.UserName"), c.UserName.toString(),
                QStringLiteral("userName"));
    sql += scopeFragment(viewer, QStringLiteral("TLog.UserID"), binds);
    if (c.TypeID >= 0) {
        sql += QStringLiteral(" AND TLog.TypeID=:typeId");
        binds.insert(QStringLiteral(":typeId"), c.TypeID);
    }
    if (c.WeekSeq > 0) {
        sql += QStringLiteral(" AND TLog.WeekSeq=:weekSeq");
        binds.insert(QStringLiteral(":weekSeq"), c.WeekSeq);
    }
    sql += QStringLiteral(
        " ORDER BY TLog.LogDate,TLog.TypeID,TLog.Title,TLog.DeptID,TLog.UserID,TLog.WeekSeq,TLog.LogID");
    return idsOf(sql, binds);
}

std::vector<TCBSendQuryLog> QueryStore::reportsByIds(std::span<const int> ids) {
    if (ids.empty()) return {};
    // TDept.DeptName comes first, so ReportRow reads from column 1.
    const QString sql = QStringLiteral("SELECT TDept.DeptName,") +
                        ReportRow::search().selectList(QStringLiteral("TLog")) + kReportTables +
                        idsIn(QStringLiteral("TLog.LogID"), ids);
    QSqlQuery q = run(m_db, sql, {});
    std::vector<TCBSendQuryLog> rows;
    while (q.next()) {
        TCBSendQuryLog r{};
        TCBLog& l = r.LogData;
        l.DeptName.assign(text(q.value(0)));
        ReportRow::search().read(q, 1, l);
        rows.push_back(r);
    }
    return inIdOrder(
        ids, std::move(rows), [](const TCBSendQuryLog& r) { return r.LogData.Logid; },
        [](TCBSendQuryLog& r, int id) {
            r.LogData.Logid = id;
            r.LogData.Title.assign(kGone);
        });
}

std::vector<int> QueryStore::diaryIds(const TCBWork& c, const workrules::Viewer& viewer) {
    QVariantMap binds;
    QString sql = QStringLiteral("SELECT TWork.WorkID") + kDiaryTables;
    addOpenRange(sql, binds, QStringLiteral("TWork.WorkDate"), c.WorkDate, c.CreateDate,
                 QStringLiteral("workDate"));
    addContains(sql, binds, QStringLiteral("TWork.Title"), c.Title.toString(), QStringLiteral("title"));
    addContains(sql, binds, QStringLiteral("TWork.Content"), longText(c.Content, c.Length),
                QStringLiteral("content"));
    addContains(sql, binds, QStringLiteral("TWork.Remark"), c.Remark.toString(), QStringLiteral("remark"));
    addContains(sql, binds, QStringLiteral("TWork.UserName"), c.UserName.toString(),
                QStringLiteral("userName"));
    // One's own private entries, everybody's public ones, and kinds 2 to 4 within the scope.
    QString scope = scopeFragment(viewer, QStringLiteral("TWork.UserID"), binds);
    // scopeFragment's text is built to be appended. Its leading " AND " (5 characters) is cut so
    // the rest can sit inside the parentheses below. Any other text, including an empty one,
    // becomes "1=1", which places no limit on kinds 2 to 4. The scope's own binds are already in
    // `binds`.
    if (scope.startsWith(QStringLiteral(" AND ")))
        scope = scope.mid(5);
    else
        scope = QStringLiteral("1=1");
    // Any TypeID other than 0 to 4 never matches, whoever is viewing.
    sql += QStringLiteral(" AND ((TWork.UserID=:diaryOwner AND TWork.TypeID=1) OR TWork.TypeID=0 "
                          "OR (%1 AND TWork.TypeID IN (2,3,4)))")
               .arg(scope);
    binds.insert(QStringLiteral(":diaryOwner"), viewer.id);
    sql += QStringLiteral(" ORDER BY TWork.WorkDate,TWork.Title,TWork.DeptID,TWork.UserID,TWork.WorkID");
    return idsOf(sql, binds);
}

std::vector<TCBSendQuryWork> QueryStore::diaryByIds(std::span<const int> ids) {
    if (ids.empty()) return {};
    // There is no extra leading column, so DiaryRow reads from column 0. The TDept join drops the
    // same entries as in diaryIds.
    const QString sql = QStringLiteral("SELECT ") + DiaryRow::search().selectList(QStringLiteral("TWork")) +
                        kDiaryTables + idsIn(QStringLiteral("TWork.WorkID"), ids);
    QSqlQuery q = run(m_db, sql, {});
    std::vector<TCBSendQuryWork> rows;
    while (q.next()) {
        TCBSendQuryWork r{};
        DiaryRow::search().read(q, 0, r.WorkData);
        rows.push_back(r);
    }
    return inIdOrder(
        ids, std::move(rows), [](const TCBSendQuryWork& r) { return r.WorkData.Workid; },
        [](TCBSendQuryWork& r, int id) {
            r.WorkData.Workid = id;
            r.WorkData.Title.assign(kGone);
        });
}

// The first clause hides a notice whose HintDate is after `now` from everyone except its publisher
// (FromID).
std::vector<int> QueryStore::noticeIds(const TCBBoardCon& c, int viewerId, const QDateTime& now) {
    QVariantMap binds;
    QString sql = QStringLiteral("SELECT ID") + kNoticeTables +
                  QStringLiteral(" AND (HintDate<=:now OR FromID=:viewer)");
    binds.insert(QStringLiteral(":now"), dateParam(m_db, now));
    binds.insert(QStringLiteral(":viewer"), viewerId);
    // Both ends included: the notice window sends whole days as picked.
    if (c.BeginDate1 > 100.0) {
        sql += QStringLiteral(" AND (HintDate>=:hintFrom AND HintDate<=:hintTo)");
        binds.insert(QStringLiteral(":hintFrom"), dateParam(m_db, c.BeginDate1));
        binds.insert(QStringLiteral(":hintTo"), dateParam(m_db, c.BeginDate2));
    }
    const QString t = c.Title.toString().trimmed();
    // One title word is searched in both Title and Content, with two binds carrying the same
    // pattern. A notice matches when either column contains the word.
    if (!t.isEmpty()) {
        sql += QStringLiteral(" AND (") +
               m_db.sql().likeCI(QStringLiteral("Title"), QStringLiteral(":titleWord")) +
               QStringLiteral(" OR ") +
               m_db.sql().likeCI(QStringLiteral("Content"), QStringLiteral(":contentWord")) +
               QLatin1Char(')');
        binds.insert(QStringLiteral(":titleWord"), m_db.sql().containsPattern(t));
        binds.insert(QStringLiteral(":contentWord"), m_db.sql().containsPattern(t));
    }
    addContains(sql, binds, QStringLiteral("FromName"), c.FromName.toString(), QStringLiteral("fromName"));
    addContains(sql, binds, QStringLiteral("WhoName"), c.WhoName.toString(), QStringLiteral("whoName"));
    // The ORDER BY ends with ID to break ties.
    sql += QStringLiteral(" ORDER BY HintDate,FromName,Title,ID");
    return idsOf(sql, binds);
}

std::vector<TCBSendQuryBoard> QueryStore::noticesByIds(std::span<const int> ids) {
    if (ids.empty()) return {};
    // selectList() gets no table prefix here, because TBoard is the only table.
    const QString sql = QStringLiteral("SELECT ") + NoticeRow::search().selectList() + kNoticeTables +
                        idsIn(QStringLiteral("ID"), ids);
    QSqlQuery q = run(m_db, sql, {});
    std::vector<TCBSendQuryBoard> rows;
    while (q.next()) {
        TCBSendQuryBoard r{};
        NoticeRow::search().read(q, 0, r.CBBoardSub);
        rows.push_back(r);
    }
    return inIdOrder(
        ids, std::move(rows), [](const TCBSendQuryBoard& r) { return r.CBBoardSub.id; },
        [](TCBSendQuryBoard& r, int id) {
            r.CBBoardSub.id = id;
            r.CBBoardSub.Title.assign(kGone);
        });
}
