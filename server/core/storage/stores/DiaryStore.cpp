/*
 * Loads, writes and deletes TWork diary entries. Every read goes through select with the column
 * list of DiaryRow::stored, so each column lands in the record the same way. store either
 * allocates a key or replaces the row under the existing one, and records the attachment link in
 * the same transaction.
 */
#include "server/core/storage/stores/DiaryStore.h"

#include "common/DateTime.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/StoreSql.h"
#include "server/core/storage/mappers/DiaryRow.h"
#include "server/core/storage/stores/AttachmentStore.h"

#include <QSqlQuery>

using namespace worksql;

// where and order are spliced into the SQL text, so only the fixed strings of this file reach
// them; values go through binds.
std::vector<TCBWork> DiaryStore::select(const QString& where, const QVariantMap& binds,
                                        const QString& order) {
    QSqlQuery q = run(m_db,
                      QStringLiteral("SELECT ") + DiaryRow::stored().selectList() +
                          QStringLiteral(" FROM TWork WHERE ") + where + QStringLiteral(" ORDER BY ") + order,
                      binds);
    std::vector<TCBWork> rows;
    while (q.next())
        rows.push_back(DiaryRow::stored().read(q));
    return rows;
}

std::optional<TCBWork> DiaryStore::load(int workId) {
    std::vector<TCBWork> rows =
        select(QStringLiteral("WorkID=:id"), {{QStringLiteral(":id"), workId}}, QStringLiteral("WorkID"));
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

int DiaryStore::store(TCBWork& w, const QDateTime& now) {
    Transaction tx(m_db);
    // A zero Workid means a new entry: the key and CreateDate are assigned here and written back
    // into the caller's record.
    if (w.Workid == 0) {
        w.Workid = m_db.nextKey(QStringLiteral("TWork"), QStringLiteral("WorkID"));
        w.CreateDate = toDayCount(now);
    } else {
        // A replacement deletes and reinserts the row inside the transaction, keeping the
        // CreateDate the record carries.
        run(m_db, QStringLiteral("DELETE FROM TWork WHERE WorkID=:id"), {{QStringLiteral(":id"), w.Workid}});
    }
    run(m_db,
        QStringLiteral("INSERT INTO TWork (WorkID,Title,TrueFileName,FileName,Content,UserID,UserName,"
                       "CreateDate,WorkDate,TypeID,DeptID,Remark) VALUES (:id,:title,:trueFile,:file,"
                       ":content,:userId,:userName,:created,:workDate,:typeId,:deptId,:remark)"),
        {{QStringLiteral(":id"), w.Workid},
         {QStringLiteral(":title"), w.Title.toString()},
         {QStringLiteral(":trueFile"), w.TrueFileName.toString()},
         {QStringLiteral(":file"), w.FileName.toString()},
         {QStringLiteral(":content"), longText(w.Content, w.Length)},
         {QStringLiteral(":userId"), w.UserID},
         {QStringLiteral(":userName"), w.UserName.toString()},
         {QStringLiteral(":created"), dateParam(m_db, w.CreateDate)},
         {QStringLiteral(":workDate"), dateParam(m_db, w.WorkDate)},
         {QStringLiteral(":typeId"), w.TypeID},
         {QStringLiteral(":deptId"), w.DeptID},
         {QStringLiteral(":remark"), w.Remark.toString()}});
    // Each call adds a new link row. Earlier links of a replaced entry are not removed here.
    AttachmentStore(m_db).link(w.FileName.toString(), AttachmentStore::Diary, w.Workid, 0, w.UserID);
    tx.commit();
    return w.Workid;
}

bool DiaryStore::remove(int workId) {
    QSqlQuery q =
        run(m_db, QStringLiteral("DELETE FROM TWork WHERE WorkID=:id"), {{QStringLiteral(":id"), workId}});
    // Zero affected rows means no entry had this key.
    return q.numRowsAffected() > 0;
}

std::vector<TCBWork> DiaryStore::loginList(int accountId, const QDateTime& since) {
    // Entries come ordered by WorkDate, then TypeID, then WorkID.
    return select(QStringLiteral("CreateDate>=:since AND UserID=:uid"),
                  {{QStringLiteral(":since"), dateParam(m_db, since)}, {QStringLiteral(":uid"), accountId}},
                  QStringLiteral("WorkDate,TypeID,WorkID"));
}
