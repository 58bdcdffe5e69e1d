/*
 * Writes, reads and deletes TMsg rows, one per recipient. Most statements come from the Database's
 * cache of prepared queries with positional binds. Each is paired with a Finish, so the query is
 * finished on every exit, including a thrown DbError. An insert with an attachment opens a
 * transaction, so the row and its TFileLink entry from AttachmentStore are stored together. Reads
 * rebuild TCBMsg records through readMessage, which depends on a fixed column order.
 */
#include "server/core/storage/stores/MessageStore.h"

#include "common/DateTime.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/stores/AttachmentStore.h"

#include <algorithm>
#include <optional>

namespace {

// Ends the use of a kept statement on every path: its rows are let go and its read snapshot
// released.
struct Finish {
    QSqlQuery& q;
    // Runs when the enclosing scope ends, whether by return or by exception.
    ~Finish() { q.finish(); }
};

// Binds the stored fields of a message from position `first` on, in the column order of the
// insert statements below.
void bindMessage(Database& db, QSqlQuery& q, int first, const TCBMsg& m) {
    // Fills eight positions, first to first+7, so callers bind their own values before or after
    // that range.
    q.bindValue(first, m.FromObj.toString());
    // SendDateTime is a day count and is turned into a QDateTime before the dialect formats it.
    q.bindValue(first + 1, db.sql().dateValue(fromDayCount(m.SendDateTime)));
    q.bindValue(first + 2, m.Title.toString());
    q.bindValue(first + 3, m.TrueFileName.toString());
    q.bindValue(first + 4, m.FileName.toString());
    q.bindValue(first + 5, m.Content.toString());
    q.bindValue(first + 6, m.Planid);
    q.bindValue(first + 7, m.Logid);
}

} // namespace

void MessageStore::insert(int toObj, const TCBMsg& m) {
    // A row with an attachment and the link that lets its recipient read the file go together.
    const bool attached = !m.FileName.toString().trimmed().isEmpty();
    // Without an attachment the single insert needs no transaction, so none is opened.
    std::optional<Transaction> tx;
    if (attached) tx.emplace(m_db);
    insertRow(toObj, m);
    if (!attached) return;
    AttachmentStore(m_db).linkMessage(m.FileName.toString(), toObj, m.FromObj.toString());
    tx->commit();
}

void MessageStore::insertRow(int toObj, const TCBMsg& m) {
    // type and isread are fixed in the SQL to -1 and 0. Position 0 takes the recipient, and
    // positions 1 to 8 take the message fields.
    QSqlQuery& q = m_db.cached(QStringLiteral(
        "INSERT INTO "
        "TMsg(toObj,fromObj,SendDate,type,Title,TrueFileName,FileName,Content,isread,PlanID,LogID) "
        "VALUES(?,?,?,-1,?,?,?,?,0,?,?)"));
    Finish done{q};
    q.bindValue(0, toObj);
    bindMessage(m_db, q, 1, m);
    Database::exec(q);
}

bool MessageStore::insertIfAccount(int toObj, const TCBMsg& m) {
    // Selecting the recipient's UserID from TUser makes the insert produce no row when the account
    // is missing, which numRowsAffected then reports.
    QSqlQuery& q = m_db.cached(QStringLiteral(
        "INSERT INTO "
        "TMsg(toObj,fromObj,SendDate,type,Title,TrueFileName,FileName,Content,isread,PlanID,LogID) "
        "SELECT UserID,?,?,-1,?,?,?,?,0,?,? FROM TUser WHERE UserID=?"));
    Finish done{q};
    const bool attached = !m.FileName.toString().trimmed().isEmpty();
    std::optional<Transaction> tx;
    if (attached) tx.emplace(m_db);
    bindMessage(m_db, q, 0, m);
    // The recipient comes after the eight message values, at position 8.
    q.bindValue(8, toObj);
    Database::exec(q);
    const bool stored = q.numRowsAffected() > 0;
    // A row that was not stored returns before the commit, so no link is written for it.
    if (!stored || !attached) return stored;
    AttachmentStore(m_db).linkMessage(m.FileName.toString(), toObj, m.FromObj.toString());
    tx->commit();
    return true;
}

void MessageStore::insertForEach(const QList<int>& recipients, const TCBMsg& message) {
    // The outer transaction spans every insert, so a failure for one recipient leaves none of the
    // rows stored.
    Transaction tx(m_db);
    for (int id : recipients)
        insert(id, message);
    tx.commit();
}

namespace {
// The current row of a query that selects id, fromObj, SendDate, Title, Content, isread, PlanID,
// LogID, TrueFileName and FileName first, in that order.
TCBMsg readMessage(const QSqlQuery& q, int toObj) {
    TCBMsg m{};
    m.id = q.value(0).toInt();
    m.FromObj.assign(q.value(1).toString());
    m.toObj = toObj;
    const QDateTime sent = SqlDialect::readDate(q.value(2));
    // An unreadable date becomes day count 0 rather than an invalid value.
    m.SendDateTime = sent.isValid() ? toDayCount(sent) : 0.0;
    // SendTicket 1 marks the record as delivered.
    m.SendTicket = 1;
    m.Title.assign(q.value(3).toString());
    m.Content.assign(q.value(4).toString());
    m.isRead = q.value(5).toInt();
    m.Planid = q.value(6).toInt();
    m.Logid = q.value(7).toInt();
    m.TrueFileName.assign(q.value(8).toString());
    m.FileName.assign(q.value(9).toString());
    return m;
}

std::vector<TCBMsg> readMessages(QSqlQuery& q, int toObj) {
    std::vector<TCBMsg> out;
    while (q.next())
        out.push_back(readMessage(q, toObj));
    return out;
}
} // namespace

std::vector<TCBMsg> MessageStore::forRecipient(int toObj) {
    QSqlQuery& q = m_db.cached(QStringLiteral("SELECT id,fromObj,SendDate,Title,Content,isread,PlanID,LogID,"
                                              "TrueFileName,FileName FROM TMsg WHERE toObj=? ORDER BY id"));
    Finish done{q};
    q.bindValue(0, toObj);
    Database::exec(q);
    return readMessages(q, toObj);
}

std::vector<TCBMsg> MessageStore::forRecipientAfter(int toObj, int afterId, int limit) {
    QSqlQuery& q = m_db.cached(QStringLiteral("SELECT id,fromObj,SendDate,Title,Content,isread,PlanID,LogID,"
                                              "TrueFileName,FileName FROM TMsg WHERE toObj=? AND id>? "
                                              "ORDER BY id LIMIT %1")
                                   .arg(std::max(1, limit)));
    Finish done{q};
    q.bindValue(0, toObj);
    q.bindValue(1, afterId);
    Database::exec(q);
    return readMessages(q, toObj);
}

int MessageStore::lastId() {
    QSqlQuery& q = m_db.cached(QStringLiteral("SELECT MAX(id) FROM TMsg"));
    Finish done{q};
    Database::exec(q);
    // MAX over an empty table gives NULL, which toInt turns into 0.
    return q.next() ? q.value(0).toInt() : 0;
}

std::vector<std::pair<int, int>> MessageStore::idsFromAfter(const QString& fromObj, int afterId) {
    QSqlQuery& q =
        m_db.cached(QStringLiteral("SELECT id,toObj FROM TMsg WHERE id>? AND fromObj=? ORDER BY id"));
    Finish done{q};
    q.bindValue(0, afterId);
    q.bindValue(1, fromObj);
    Database::exec(q);
    std::vector<std::pair<int, int>> out;
    while (q.next())
        out.emplace_back(q.value(0).toInt(), q.value(1).toInt());
    return out;
}

std::optional<TCBMsg> MessageStore::byId(int id) {
    QSqlQuery& q = m_db.cached(QStringLiteral("SELECT id,fromObj,SendDate,Title,Content,isread,PlanID,LogID,"
                                              "TrueFileName,FileName,toObj FROM TMsg WHERE id=?"));
    Finish done{q};
    q.bindValue(0, id);
    Database::exec(q);
    if (!q.next()) return std::nullopt;
    // toObj is read from column 10, after the ten columns readMessage expects.
    return readMessage(q, q.value(10).toInt());
}

int MessageStore::countFromTo(const QString& fromObj, int toObj) {
    QSqlQuery& q = m_db.cached(QStringLiteral("SELECT COUNT(*) FROM TMsg WHERE toObj=? AND fromObj=?"));
    Finish done{q};
    q.bindValue(0, toObj);
    q.bindValue(1, fromObj);
    Database::exec(q);
    return q.next() ? q.value(0).toInt() : 0;
}

std::vector<std::pair<int, int>> MessageStore::waitingFrom(const QString& fromObj) {
    QSqlQuery& q =
        m_db.cached(QStringLiteral("SELECT toObj,COUNT(*) FROM TMsg WHERE fromObj=? GROUP BY toObj"));
    Finish done{q};
    q.bindValue(0, fromObj);
    Database::exec(q);
    std::vector<std::pair<int, int>> out;
    while (q.next())
        out.emplace_back(q.value(0).toInt(), q.value(1).toInt());
    return out;
}

int MessageStore::removeOne(int id, int toObj) {
    QSqlQuery& q = m_db.cached(QStringLiteral("DELETE FROM TMsg WHERE id=? AND toObj=?"));
    Finish done{q};
    q.bindValue(0, id);
    q.bindValue(1, toObj);
    Database::exec(q);
    // Gives 0 when the row is gone or is addressed to another account.
    return q.numRowsAffected();
}

int MessageStore::removeEach(const std::vector<std::pair<int, int>>& idAndToObj) {
    // The counts from removeOne are summed inside one transaction, so either all the deletions are
    // kept or none.
    Transaction tx(m_db);
    int removed = 0;
    for (const auto& [id, toObj] : idAndToObj)
        removed += removeOne(id, toObj);
    tx.commit();
    return removed;
}

int MessageStore::removeAllOf(int toObj) {
    // Uses the uncached named-bind path, unlike the per-row statements above.
    QSqlQuery q =
        m_db.exec(QStringLiteral("DELETE FROM TMsg WHERE toObj=:to"), {{QStringLiteral("to"), toObj}});
    return q.numRowsAffected();
}

int MessageStore::countFor(int toObj) {
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT COUNT(*) FROM TMsg WHERE toObj=:to"),
                            {{QStringLiteral("to"), toObj}});
    return q.next() ? q.value(0).toInt() : 0;
}
