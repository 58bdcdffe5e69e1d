/*
 * Stores work plans in TPlan. select() builds each SELECT from PlanRow::stored()'s column list and
 * reads every row back through the same mapper, so load and the list queries return fully filled
 * records. Creation and deletion run several statements under one Transaction and commit only once
 * all of them have succeeded. Each update and the delete carry an extra condition on Status and
 * Quality, so a write judged against an older copy of the row matches nothing and reports false.
 * The list queries combine activeCondition with a per-caller filter and bind the cutoff as
 * dateParam prepares it.
 */
#include "server/core/storage/stores/PlanStore.h"

#include "common/DateTime.h"
#include "server/core/rules/DateRules.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/StoreSql.h"
#include "server/core/storage/mappers/PlanRow.h"
#include "server/core/storage/stores/AttachmentStore.h"

#include <QSqlQuery>
#include <algorithm>
#include <climits>

using namespace worksql;

// A plan drops out only when it is graded (Quality>0) and ended before the cutoff; a NULL EndDate
// keeps it active. With prefix "p" and ":c" this gives "NOT (p.Quality>0 AND p.EndDate IS NOT NULL
// AND p.EndDate<:c)".
QString PlanStore::activeCondition(const QString& placeholder, const QString& tablePrefix) {
    const QString p = tablePrefix.isEmpty() ? QString() : tablePrefix + QLatin1Char('.');
    return QStringLiteral("NOT (%1Quality>0 AND %1EndDate IS NOT NULL AND %1EndDate<%2)").arg(p, placeholder);
}

// where and order are spliced in as SQL text, so both must be non-empty; only values travel
// through binds.
std::vector<TCBPlan> PlanStore::select(const QString& where, const QVariantMap& binds, const QString& order) {
    QSqlQuery q = run(m_db,
                      QStringLiteral("SELECT ") + PlanRow::stored().selectList() +
                          QStringLiteral(" FROM TPlan WHERE ") + where + QStringLiteral(" ORDER BY ") + order,
                      binds);
    std::vector<TCBPlan> rows;
    while (q.next())
        rows.push_back(PlanRow::stored().read(q));
    return rows;
}

std::optional<TCBPlan> PlanStore::load(int id) {
    std::vector<TCBPlan> rows =
        select(QStringLiteral("ID=:id"), {{QStringLiteral(":id"), id}}, QStringLiteral("ID"));
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// SID, Status, Quality and MyQuality are written as 0 and CreateDate comes from now, not from the
// record.
int PlanStore::create(const TCBPlan& p, const QDateTime& now) {
    Transaction tx(m_db);
    const int id = m_db.nextKey(QStringLiteral("TPlan"), QStringLiteral("ID"));
    run(m_db,
        QStringLiteral(
            "INSERT INTO TPlan (ID,PID,SID,FromID,ToID,Title,TrueFileName,FileName,PlanText,DoText,"
            "CheckText,ActionText,TheDay,BeginDate,PlanDate,CreateDate,ReText,priority,Inte,Process,"
            "Status,Quality,MyQuality,ToName) VALUES (:id,:pid,0,:fromId,:toId,:title,:trueFile,:file,"
            ":plan,:do,:check,:action,:theDay,:begin,:planDate,:created,:reText,:priority,:inte,"
            ":process,0,0,0,:toName)"),
        {{QStringLiteral(":id"), id},
         {QStringLiteral(":pid"), p.PID},
         {QStringLiteral(":fromId"), p.FromID},
         {QStringLiteral(":toId"), p.ToID},
         {QStringLiteral(":title"), p.Title.toString()},
         {QStringLiteral(":trueFile"), p.TrueFileName.toString()},
         {QStringLiteral(":file"), p.FileName.toString()},
         {QStringLiteral(":plan"), p.PlanText.toString()},
         {QStringLiteral(":do"), p.DoText.toString()},
         {QStringLiteral(":check"), p.CheckText.toString()},
         {QStringLiteral(":action"), p.ActionText.toString()},
         {QStringLiteral(":theDay"), int(std::min<uint32_t>(p.TheDay, uint32_t(INT_MAX)))},
         {QStringLiteral(":begin"), dateParam(m_db, p.BeginDate)},
         {QStringLiteral(":planDate"), dateParam(m_db, p.PlanDate)},
         {QStringLiteral(":created"), dateParam(m_db, now)},
         {QStringLiteral(":reText"), p.ReText.toString()},
         {QStringLiteral(":priority"), p.priority},
         {QStringLiteral(":inte"), p.Inte},
         {QStringLiteral(":process"), p.Process},
         {QStringLiteral(":toName"), p.ToName.toString().trimmed()}});
    // A follow-up plan makes its parent's SID point at the new row, inside the same transaction as
    // the insert.
    if (p.PID > 0)
        run(m_db, QStringLiteral("UPDATE TPlan SET SID=:sid WHERE ID=:pid"),
            {{QStringLiteral(":sid"), id}, {QStringLiteral(":pid"), p.PID}});
    // Links the FileName attachment to the new plan id before commit, so the plan row and its link
    // are committed together.
    AttachmentStore(m_db).link(p.FileName.toString(), AttachmentStore::Plan, id, 0, p.FromID);
    tx.commit();
    return id;
}

namespace {
// COALESCE makes a NULL Status or Quality compare as 0, matching how a NULL reads into the record.
// The leading space lets it follow "WHERE ID=:id" directly.
const QString kStillAsJudged =
    QStringLiteral(" AND COALESCE(Status,0)=:wasStatus AND COALESCE(Quality,0)=:wasQuality");
} // namespace

// Quality goes back to 0, so a reported plan needs grading again, and EndDate becomes now.
bool PlanStore::reportResult(const TCBPlan& p, const TCBPlan& was, const QDateTime& now) {
    Transaction tx(m_db);
    QSqlQuery q = run(m_db,
                      QStringLiteral("UPDATE TPlan SET PlanText=:plan,DoText=:do,CheckText=:check,"
                                     "ActionText=:action,TrueFileName=:trueFile,FileName=:file,"
                                     "Status=:status,MyQuality=:myQuality,Process=:process,"
                                     "EndDate=:end,Quality=0 WHERE ID=:id") +
                          kStillAsJudged,
                      {{QStringLiteral(":plan"), p.PlanText.toString()},
                       {QStringLiteral(":do"), p.DoText.toString()},
                       {QStringLiteral(":check"), p.CheckText.toString()},
                       {QStringLiteral(":action"), p.ActionText.toString()},
                       {QStringLiteral(":trueFile"), p.TrueFileName.toString()},
                       {QStringLiteral(":file"), p.FileName.toString()},
                       {QStringLiteral(":status"), p.Status},
                       {QStringLiteral(":myQuality"), p.MyQuality},
                       {QStringLiteral(":process"), p.Process},
                       {QStringLiteral(":end"), dateParam(m_db, now)},
                       {QStringLiteral(":id"), p.id},
                       {QStringLiteral(":wasStatus"), was.Status},
                       {QStringLiteral(":wasQuality"), was.Quality}});
    // When the guard matched no row the method leaves before the commit, so the attachment is not
    // linked.
    if (q.numRowsAffected() <= 0) return false;
    AttachmentStore(m_db).linkPlanResult(p.FileName.toString(), p.id);
    tx.commit();
    return true;
}

// One statement, so no transaction; Status is not in the SET list.
bool PlanStore::grade(const TCBPlan& p, const TCBPlan& was) {
    QSqlQuery q = run(m_db,
                      QStringLiteral("UPDATE TPlan SET ReText=:reText,Process=:process,Quality=:quality "
                                     "WHERE ID=:id") +
                          kStillAsJudged,
                      {{QStringLiteral(":reText"), p.ReText.toString()},
                       {QStringLiteral(":process"), p.Process},
                       {QStringLiteral(":quality"), p.Quality},
                       {QStringLiteral(":id"), p.id},
                       {QStringLiteral(":wasStatus"), was.Status},
                       {QStringLiteral(":wasQuality"), was.Quality}});
    return q.numRowsAffected() > 0;
}

bool PlanStore::check(const TCBPlan& p, const TCBPlan& was) {
    QSqlQuery q = run(m_db, QStringLiteral("UPDATE TPlan SET CheckText=:check WHERE ID=:id") + kStillAsJudged,
                      {{QStringLiteral(":check"), p.CheckText.toString()},
                       {QStringLiteral(":id"), p.id},
                       {QStringLiteral(":wasStatus"), was.Status},
                       {QStringLiteral(":wasQuality"), was.Quality}});
    return q.numRowsAffected() > 0;
}

// The notifications are deleted only after the plan row itself was, so a stale `was` leaves both
// in place.
bool PlanStore::remove(const TCBPlan& was) {
    Transaction tx(m_db);
    QSqlQuery q = run(m_db, QStringLiteral("DELETE FROM TPlan WHERE ID=:id") + kStillAsJudged,
                      {{QStringLiteral(":id"), was.id},
                       {QStringLiteral(":wasStatus"), was.Status},
                       {QStringLiteral(":wasQuality"), was.Quality}});
    if (q.numRowsAffected() <= 0) return false;
    run(m_db, QStringLiteral("DELETE FROM TMsg WHERE PlanID=:id"), {{QStringLiteral(":id"), was.id}});
    tx.commit();
    return true;
}

// Sorted by BeginDate, PlanDate, EndDate, then ID for a stable order.
std::vector<TCBPlan> PlanStore::assignedTo(int userId, const QDateTime& now) {
    return select(activeCondition(QStringLiteral(":cutoff")) + QStringLiteral(" AND ToID=:uid"),
                  {{QStringLiteral(":cutoff"), dateParam(m_db, workrules::activePlanCutoff(now))},
                   {QStringLiteral(":uid"), userId}},
                  QStringLiteral("BeginDate,PlanDate,EndDate,ID"));
}

// ToID<>FromID leaves out plans a user assigned to themselves; assignedTo already returns those.
std::vector<TCBPlan> PlanStore::publishedBy(int userId, const QDateTime& now) {
    return select(activeCondition(QStringLiteral(":cutoff")) +
                      QStringLiteral(" AND FromID=:uid AND ToID<>FromID"),
                  {{QStringLiteral(":cutoff"), dateParam(m_db, workrules::activePlanCutoff(now))},
                   {QStringLiteral(":uid"), userId}},
                  QStringLiteral("ToName,BeginDate,PlanDate,EndDate,ID"));
}

// Everything adds no filter; Subtree restricts ToID to the given departments and Department to
// branchId alone. inDepartments adds its binds under the "dept" prefix next to the cutoff. None
// returns before any query runs.
std::vector<TCBPlan> PlanStore::departmentPlans(workrules::DeptPlanScope scope, int branchId,
                                                const QList<int>& subtree, const QDateTime& now) {
    using workrules::DeptPlanScope;
    QVariantMap binds{{QStringLiteral(":cutoff"), dateParam(m_db, workrules::activePlanCutoff(now))}};
    QString where = activeCondition(QStringLiteral(":cutoff"));
    switch (scope) {
    case DeptPlanScope::None:
        return {};
    case DeptPlanScope::Everything:
        break;
    case DeptPlanScope::Subtree:
        where += QStringLiteral(" AND ") +
                 inDepartments(QStringLiteral("ToID"), subtree, binds, QStringLiteral("dept"));
        break;
    case DeptPlanScope::Department:
        where += QStringLiteral(" AND ") +
                 inDepartments(QStringLiteral("ToID"), {branchId}, binds, QStringLiteral("dept"));
        break;
    }
    return select(where, binds, QStringLiteral("BeginDate,PlanDate,EndDate,Title,ID"));
}
