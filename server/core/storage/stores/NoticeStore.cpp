/*
 * Stores, finds and lists TBoard notices. insertRow writes every stored column and the attachment
 * link. Both insertNew and replace run it inside their own transaction. Reads use NoticeRow's full
 * mapper for one notice and its summary mapper for date ranges.
 */
#include "server/core/storage/stores/NoticeStore.h"

#include "common/DateTime.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/mappers/NoticeRow.h"
#include "server/core/storage/stores/AttachmentStore.h"

// Copies the fields a notice list shows from a full notice; the attachment names, content and
// length stay zeroed.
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
    // Named binds here are given without the leading colon, as Database::exec takes them, unlike
    // the run calls in the other stores.
    m_db.exec(QStringLiteral("INSERT INTO TBoard(ID,FromID,FromName,WhoName,CreateDate,HintDate,typeid,Title,"
                             "TrueFileName,FileName,Content) VALUES(:vid,:VFromID,:VFromName,:VWhoName,"
                             ":VCreateDate,:VHintDate,:Vtype,:VTitle,:VTrueFileName,:VFileName,:VContent)"),
              {{QStringLiteral("vid"), n.id},
               {QStringLiteral("VFromID"), n.FromID},
               {QStringLiteral("VFromName"), n.FromName.toString()},
               {QStringLiteral("VWhoName"), n.WhoName.toString()},
               {QStringLiteral("VCreateDate"), m_db.sql().dateValue(fromDayCount(n.CreateDate))},
               {QStringLiteral("VHintDate"), m_db.sql().dateValue(fromDayCount(n.HintDate))},
               {QStringLiteral("Vtype"), 0},
               {QStringLiteral("VTitle"), n.Title.toString()},
               {QStringLiteral("VTrueFileName"), n.TrueFileName.toString()},
               {QStringLiteral("VFileName"), n.FileName.toString()},
               {QStringLiteral("VContent"), longText(n.Content, n.Length)}});
    // The notice's author is recorded as the saver; a blank FileName adds no link.
    AttachmentStore(m_db).link(n.FileName.toString(), AttachmentStore::Notice, n.id, 0, n.FromID);
}

void NoticeStore::insertNew(TCBBoardMSG& notice) {
    Transaction tx(m_db);
    // The key is taken inside the transaction and written back into the caller's record before the
    // row is stored.
    notice.id = m_db.nextKey(QStringLiteral("TBoard"), QStringLiteral("ID"));
    insertRow(notice);
    tx.commit();
}

bool NoticeStore::replace(const TCBBoardMSG& notice) {
    Transaction tx(m_db);
    QSqlQuery d =
        m_db.exec(QStringLiteral("DELETE FROM TBoard WHERE ID=:id"), {{QStringLiteral("id"), notice.id}});
    // When no row had this id, the function returns before the commit and inserts nothing, so
    // replace never creates a notice.
    if (d.numRowsAffected() <= 0) return false;
    insertRow(notice);
    tx.commit();
    return true;
}

std::optional<TCBBoardMSG> NoticeStore::find(int id) {
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT ") + NoticeRow::stored().selectList() +
                                QStringLiteral(" FROM TBoard WHERE ID=:id"),
                            {{QStringLiteral("id"), id}});
    if (!q.next()) return std::nullopt;
    // The stored mapper reads from column 0, matching the selectList at the start of the
    // statement.
    return NoticeRow::stored().read(q);
}

bool NoticeStore::remove(int id) {
    QSqlQuery q = m_db.exec(QStringLiteral("DELETE FROM TBoard WHERE ID=:id"), {{QStringLiteral("id"), id}});
    return q.numRowsAffected() > 0;
}

std::vector<TCBBoardSub> NoticeStore::between(const QDateTime& from, const QDateTime& to) {
    // Both ends of the range are inclusive. Rows come with the latest HintDate first, ties broken
    // by the newer CreateDate and then the higher ID.
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT ") + NoticeRow::summary().selectList() +
                                QStringLiteral(" FROM TBoard WHERE HintDate>=:from AND HintDate<=:to "
                                               "ORDER BY HintDate DESC, CreateDate DESC, ID DESC"),
                            {{QStringLiteral("from"), m_db.sql().dateValue(from)},
                             {QStringLiteral("to"), m_db.sql().dateValue(to)}});
    std::vector<TCBBoardSub> out;
    while (q.next())
        out.push_back(NoticeRow::summary().read(q));
    return out;
}
