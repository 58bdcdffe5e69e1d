/*
 * Reads and writes TLog work reports. select builds every read from ReportRow's stored column list
 * plus the caller's WHERE and ORDER BY, and load, loginList and review go through it. store
 * inserts a new report, or replaces an old one by deleting and re-inserting it, inside one
 * Transaction that commits only after the attachment link. The replacing path of store and remove
 * act only while the stored score, with NULL read as 0, still equals `wasScore`.
 */
#include "server/core/storage/stores/ReportStore.h"

#include "common/DateTime.h"
#include "server/core/rules/WorkRules.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/StoreSql.h"
#include "server/core/storage/mappers/ReportRow.h"
#include "server/core/storage/stores/AttachmentStore.h"

#include <QSqlQuery>
#include <QVariantMap>

using namespace worksql;

// `where` and `order` are pasted into the SQL text unbound, so every value must go through
// `binds`.
std::vector<TCBLog> ReportStore::select(const QString& where, const QVariantMap& binds,
                                        const QString& order) {
    QSqlQuery q = run(m_db,
                      QStringLiteral("SELECT ") + ReportRow::stored().selectList() +
                          QStringLiteral(" FROM TLog WHERE ") + where + QStringLiteral(" ORDER BY ") + order,
                      binds);
    std::vector<TCBLog> rows;
    while (q.next())
        rows.push_back(ReportRow::stored().read(q));
    return rows;
}

// LogID is the key, so at most the first row is taken.
std::optional<TCBLog> ReportStore::load(int logId) {
    std::vector<TCBLog> rows =
        select(QStringLiteral("LogID=:id"), {{QStringLiteral(":id"), logId}}, QStringLiteral("LogID"));
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

int ReportStore::store(TCBLog& r, const QDateTime& now, int wasScore) {
    Transaction tx(m_db);
    // A Logid of 0 marks a new report. Its key comes from nextKey and its CreateDate from `now`;
    // an existing report keeps the caller's CreateDate.
    if (r.Logid == 0) {
        r.Logid = m_db.nextKey(QStringLiteral("TLog"), QStringLiteral("LogID"));
        r.CreateDate = toDayCount(now);
    } else {
        // COALESCE lets a wasScore of 0 match an unscored report. If the report was already
        // deleted or has been rescored, nothing is deleted and 0 is returned before any insert or
        // commit.
        QSqlQuery gone =
            run(m_db, QStringLiteral("DELETE FROM TLog WHERE LogID=:id AND COALESCE(Inte,0)=:wasScore"),
                {{QStringLiteral(":id"), r.Logid}, {QStringLiteral(":wasScore"), wasScore}});
        if (gone.numRowsAffected() <= 0) return 0;
    }
    // Recomputed from LogDate on every store, so any WeekSeq the caller set is overwritten.
    r.WeekSeq = workrules::weekSeq(fromDayCount(r.LogDate).date());
    run(m_db,
        QStringLiteral("INSERT INTO TLog (LogID,ToID,Title,TrueFileName,FileName,Content,SumUp,UserID,"
                       "UserName,CreateDate,LogDate,WeekSeq,TypeID,NextStep,DeptID,DeptName) VALUES "
                       "(:id,:toId,:title,:trueFile,:file,:content,:sumUp,:userId,:userName,:created,"
                       ":logDate,:weekSeq,:typeId,:nextStep,:deptId,:deptName)"),
        {{QStringLiteral(":id"), r.Logid},
         {QStringLiteral(":toId"), r.ToId},
         {QStringLiteral(":title"), r.Title.toString()},
         {QStringLiteral(":trueFile"), r.TrueFileName.toString()},
         {QStringLiteral(":file"), r.FileName.toString()},
         {QStringLiteral(":content"), longText(r.Content, r.Length)},
         {QStringLiteral(":sumUp"), r.SumUp.toString()},
         {QStringLiteral(":userId"), r.UserID},
         {QStringLiteral(":userName"), r.UserName.toString()},
         {QStringLiteral(":created"), dateParam(m_db, r.CreateDate)},
         {QStringLiteral(":logDate"), dateParam(m_db, r.LogDate)},
         {QStringLiteral(":weekSeq"), r.WeekSeq},
         {QStringLiteral(":typeId"), r.TypeID},
         {QStringLiteral(":nextStep"), r.NextStep.toString()},
         {QStringLiteral(":deptId"), r.DeptID},
         {QStringLiteral(":deptName"), r.DeptName.toString()}});
    // Runs before commit, inside the same transaction as the insert.
    AttachmentStore(m_db).link(r.FileName.toString(), AttachmentStore::Report, r.Logid, 0, r.UserID);
    tx.commit();
    return r.Logid;
}

bool ReportStore::review(int logId, int inte, const QString& sayName, const QString& reText) {
    // The existence check is a separate read. The update itself neither checks the score nor
    // reports how many rows it changed.
    if (!load(logId)) return false;
    run(m_db, QStringLiteral("UPDATE TLog SET Inte=:inte,SayName=:sayName,ReText=:reText WHERE LogID=:id"),
        {{QStringLiteral(":inte"), inte},
         {QStringLiteral(":sayName"), sayName},
         {QStringLiteral(":reText"), reText},
         {QStringLiteral(":id"), logId}});
    return true;
}

bool ReportStore::remove(int logId, int wasScore) {
    QSqlQuery q = run(m_db, QStringLiteral("DELETE FROM TLog WHERE LogID=:id AND COALESCE(Inte,0)=:wasScore"),
                      {{QStringLiteral(":id"), logId}, {QStringLiteral(":wasScore"), wasScore}});
    return q.numRowsAffected() > 0;
}

std::vector<TCBLog> ReportStore::loginList(int accountId, const QDateTime& dayStart) {
    // ReText IS NULL marks a report as unreviewed. Only the author's part is limited to reports
    // created since dayStart; reports the account is to review have no date limit.
    return select(
        QStringLiteral("((UserID=:author AND CreateDate>=:today) OR ToID=:reviewer) AND ReText IS NULL"),
        {{QStringLiteral(":author"), accountId},
         {QStringLiteral(":today"), dateParam(m_db, dayStart)},
         {QStringLiteral(":reviewer"), accountId}},
        QStringLiteral("LogDate,TypeID,DeptID,UserID,LogID"));
}
