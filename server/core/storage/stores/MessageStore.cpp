#include "server/core/storage/stores/MessageStore.h"

#include "common/DateTime.h"
#include "server/core/storage/Database.h"

void MessageStore::insert(int toObj, const TCBMsg& m) {
    m_db.exec(QStringLiteral(
                  "INSERT INTO TMsg(toObj,fromObj,SendDate,type,Title,TrueFileName,FileName,Content,isread,PlanID,LogID) "
                  "VALUES(:vtoObj,:vfromObj,:vdt,-1,:vTitle,:VTrueFileName,:VFileName,:vbody,0,:vPlanID,:VLogID)"),
              {{QStringLiteral("vtoObj"), toObj},
               {QStringLiteral("vfromObj"), m.FromObj.toString()},
               {QStringLiteral("vdt"), m_db.dateValue(fromDayCount(m.SendDateTime))},
               {QStringLiteral("vTitle"), m.Title.toString()},
               {QStringLiteral("VTrueFileName"), m.TrueFileName.toString()},
               {QStringLiteral("VFileName"), m.FileName.toString()},
               {QStringLiteral("vbody"), m.Content.toString()},
               {QStringLiteral("vPlanID"), m.Planid},
               {QStringLiteral("VLogID"), m.Logid}});
}

bool MessageStore::insertIfAccount(int toObj, const TCBMsg& m) {
    QSqlQuery q = m_db.exec(
        QStringLiteral("INSERT INTO TMsg(toObj,fromObj,SendDate,type,Title,TrueFileName,FileName,Content,isread,PlanID,LogID) "
                       "SELECT UserID,:vfromObj,:vdt,-1,:vTitle,:VTrueFileName,:VFileName,:vbody,0,:vPlanID,:VLogID "
                       "FROM TUser WHERE UserID=:vtoObj"),
        {{QStringLiteral("vtoObj"), toObj},
         {QStringLiteral("vfromObj"), m.FromObj.toString()},
         {QStringLiteral("vdt"), m_db.dateValue(fromDayCount(m.SendDateTime))},
         {QStringLiteral("vTitle"), m.Title.toString()},
         {QStringLiteral("VTrueFileName"), m.TrueFileName.toString()},
         {QStringLiteral("VFileName"), m.FileName.toString()},
         {QStringLiteral("vbody"), m.Content.toString()},
         {QStringLiteral("vPlanID"), m.Planid},
         {QStringLiteral("VLogID"), m.Logid}});
    return q.numRowsAffected() > 0;
}

void MessageStore::insertForEach(const QList<int>& recipients, const TCBMsg& message) {
    Transaction tx(m_db);
    for (int id : recipients)
        insert(id, message);
    tx.commit();
}

std::vector<TCBMsg> MessageStore::forRecipient(int toObj) {
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT id,fromObj,SendDate,Title,Content,isread,PlanID,LogID,"
                                           "TrueFileName,FileName FROM TMsg WHERE toObj=:to ORDER BY id"),
                            {{QStringLiteral("to"), toObj}});
    std::vector<TCBMsg> out;
    while (q.next()) {
        TCBMsg m{};
        m.id = q.value(0).toInt();
        m.FromObj.assign(q.value(1).toString());
        m.toObj = toObj;
        const QDateTime sent = Database::readDate(q.value(2));
        m.SendDateTime = sent.isValid() ? toDayCount(sent) : 0.0;
        m.SendTicket = 1;
        m.Title.assign(q.value(3).toString());
        m.Content.assign(q.value(4).toString());
        m.isRead = q.value(5).toInt();
        m.Planid = q.value(6).toInt();
        m.Logid = q.value(7).toInt();
        m.TrueFileName.assign(q.value(8).toString());
        m.FileName.assign(q.value(9).toString());
        out.push_back(m);
    }
    return out;
}

int MessageStore::removeOne(int id, int toObj) {
    QSqlQuery q = m_db.exec(QStringLiteral("DELETE FROM TMsg WHERE id=:id AND toObj=:to"),
                            {{QStringLiteral("id"), id}, {QStringLiteral("to"), toObj}});
    return q.numRowsAffected();
}

int MessageStore::removeAllOf(int toObj) {
    QSqlQuery q = m_db.exec(QStringLiteral("DELETE FROM TMsg WHERE toObj=:to"), {{QStringLiteral("to"), toObj}});
    return q.numRowsAffected();
}

int MessageStore::countFor(int toObj) {
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT COUNT(*) FROM TMsg WHERE toObj=:to"), {{QStringLiteral("to"), toObj}});
    return q.next() ? q.value(0).toInt() : 0;
}
