#include "server/core/storage/stores/NoticeStore.h"

#include "common/DateTime.h"
#include "server/core/storage/Database.h"

namespace {
double dayCountOf(const QVariant& v) {
    const QDateTime d = Database::readDate(v);
    return d.isValid() ? toDayCount(d) : 0.0;
}
} // namespace

TCBBoardSub boardSubOf(const TCBBoardMSG& n) {
    TCBBoardSub s{};
    s.id = n.id;
    s.FromID = n.FromID;
    s.FromName = n.FromName;
    s.WhoName = n.WhoName;
    s.CreateDate = n.CreateDate;
    s.HintDate = n.HintDate;
    s.Title = n.Title;
    s.TypeID = n.TypeID;
    return s;
}

void NoticeStore::insertRow(const TCBBoardMSG& n) {
    m_db.exec(QStringLiteral("INSERT INTO TBoard(ID,FromID,FromName,WhoName,CreateDate,HintDate,typeid,Title,"
                             "TrueFileName,FileName,Content) VALUES(:vid,:VFromID,:VFromName,:VWhoName,"
                             ":VCreateDate,:VHintDate,:Vtype,:VTitle,:VTrueFileName,:VFileName,:VContent)"),
              {{QStringLiteral("vid"), n.id},
               {QStringLiteral("VFromID"), n.FromID},
               {QStringLiteral("VFromName"), n.FromName.toString()},
               {QStringLiteral("VWhoName"), n.WhoName.toString()},
               {QStringLiteral("VCreateDate"), m_db.dateValue(fromDayCount(n.CreateDate))},
               {QStringLiteral("VHintDate"), m_db.dateValue(fromDayCount(n.HintDate))},
               {QStringLiteral("Vtype"), 0},
               {QStringLiteral("VTitle"), n.Title.toString()},
               {QStringLiteral("VTrueFileName"), n.TrueFileName.toString()},
               {QStringLiteral("VFileName"), n.FileName.toString()},
               {QStringLiteral("VContent"), longText(n.Content, n.Length)}});
}

void NoticeStore::insertNew(TCBBoardMSG& notice) {
    Transaction tx(m_db);
    notice.id = m_db.nextKey(QStringLiteral("TBoard"), QStringLiteral("ID"));
    insertRow(notice);
    tx.commit();
}

bool NoticeStore::replace(const TCBBoardMSG& notice) {
    Transaction tx(m_db);
    QSqlQuery d =
        m_db.exec(QStringLiteral("DELETE FROM TBoard WHERE ID=:id"), {{QStringLiteral("id"), notice.id}});
    if (d.numRowsAffected() <= 0) return false;
    insertRow(notice);
    tx.commit();
    return true;
}

std::optional<TCBBoardMSG> NoticeStore::find(int id) {
    QSqlQuery q =
        m_db.exec(QStringLiteral("SELECT ID,FromID,FromName,WhoName,Title,TrueFileName,FileName,CreateDate,"
                                 "HintDate,typeid,Content FROM TBoard WHERE ID=:id"),
                  {{QStringLiteral("id"), id}});
    if (!q.next()) return std::nullopt;
    TCBBoardMSG n{};
    n.id = q.value(0).toInt();
    n.FromID = q.value(1).toInt();
    n.FromName.assign(q.value(2).toString());
    n.WhoName.assign(q.value(3).toString());
    n.Title.assign(q.value(4).toString());
    n.TrueFileName.assign(q.value(5).toString());
    n.FileName.assign(q.value(6).toString());
    n.CreateDate = dayCountOf(q.value(7));
    n.HintDate = dayCountOf(q.value(8));
    n.TypeID = q.value(9).toInt();
    setLongText(n.Content, n.Length, q.value(10).toString());
    return n;
}

bool NoticeStore::remove(int id) {
    QSqlQuery q = m_db.exec(QStringLiteral("DELETE FROM TBoard WHERE ID=:id"), {{QStringLiteral("id"), id}});
    return q.numRowsAffected() > 0;
}

std::vector<TCBBoardSub> NoticeStore::between(const QDateTime& from, const QDateTime& to) {
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT ID,FromID,FromName,WhoName,CreateDate,HintDate,Title,typeid "
                       "FROM TBoard WHERE HintDate>=:from AND HintDate<=:to "
                       "ORDER BY HintDate DESC, CreateDate DESC, ID DESC"),
        {{QStringLiteral("from"), m_db.dateValue(from)}, {QStringLiteral("to"), m_db.dateValue(to)}});
    std::vector<TCBBoardSub> out;
    while (q.next()) {
        TCBBoardSub s{};
        s.id = q.value(0).toInt();
        s.FromID = q.value(1).toInt();
        s.FromName.assign(q.value(2).toString());
        s.WhoName.assign(q.value(3).toString());
        s.CreateDate = dayCountOf(q.value(4));
        s.HintDate = dayCountOf(q.value(5));
        s.Title.assign(q.value(6).toString());
        s.TypeID = q.value(7).toInt();
        out.push_back(s);
    }
    return out;
}
