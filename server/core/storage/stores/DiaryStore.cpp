#include "server/core/storage/stores/DiaryStore.h"

#include "common/DateTime.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/stores/QueryStore.h"

#include <QSqlQuery>

using namespace worksql;

namespace {

const QString kColumns = QStringLiteral(
    "WorkID,Title,TrueFileName,FileName,Content,UserID,UserName,CreateDate,WorkDate,TypeID,DeptID,Remark");

TCBWork readEntry(const QSqlQuery& q) {
    TCBWork w{};
    w.Workid = integer(q.value(0));
    w.Title.assign(text(q.value(1)));
    w.TrueFileName.assign(text(q.value(2)));
    w.FileName.assign(text(q.value(3)));
    setLongText(w.Content, w.Length, text(q.value(4)));
    w.UserID = integer(q.value(5));
    w.UserName.assign(text(q.value(6)));
    w.CreateDate = dayCount(q.value(7));
    w.WorkDate = dayCount(q.value(8));
    w.TypeID = integer(q.value(9));
    w.DeptID = integer(q.value(10));
    w.Remark.assign(text(q.value(11)));
    return w;
}

} // namespace

std::vector<TCBWork> DiaryStore::select(const QString& where, const QVariantMap& binds,
                                        const QString& order) {
    QSqlQuery q = run(m_db,
                      QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM TWork WHERE ") + where +
                          QStringLiteral(" ORDER BY ") + order,
                      binds);
    std::vector<TCBWork> rows;
    while (q.next())
        rows.push_back(readEntry(q));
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
    if (w.Workid == 0) {
        w.Workid = m_db.nextKey(QStringLiteral("TWork"), QStringLiteral("WorkID"));
        w.CreateDate = toDayCount(now);
    } else {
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
    tx.commit();
    return w.Workid;
}

bool DiaryStore::remove(int workId) {
    QSqlQuery q =
        run(m_db, QStringLiteral("DELETE FROM TWork WHERE WorkID=:id"), {{QStringLiteral(":id"), workId}});
    return q.numRowsAffected() > 0;
}

std::vector<TCBWork> DiaryStore::loginList(int accountId, const QDateTime& since) {
    return select(QStringLiteral("CreateDate>=:since AND UserID=:uid"),
                  {{QStringLiteral(":since"), dateParam(m_db, since)}, {QStringLiteral(":uid"), accountId}},
                  QStringLiteral("WorkDate,TypeID,WorkID"));
}
