/*
 * Reads and writes TUser rows for account lists, display names and passwords. Password
 * verification runs in three steps that verifyPassword chains. storedPassword reads the value.
 * checkPassword decides without touching the database and may ask for a fresh hash. storeFreshHash
 * writes that hash only if the stored value is still the one that was checked. The name check goes
 * through OrgStore on the same Database.
 */
#include "server/core/storage/stores/AccountStore.h"

#include "server/core/storage/Database.h"
#include "server/core/storage/PasswordHasher.h"
#include "server/core/storage/RecentLogins.h"
#include "server/core/storage/stores/OrgStore.h"

#include <QDebug>

namespace {
// Collects column 0 of every remaining row as an int, in the query's order; an empty result gives
// an empty list.
QList<int> ids(QSqlQuery& q) {
    QList<int> out;
    while (q.next())
        out.append(q.value(0).toInt());
    return out;
}
} // namespace

QList<int> AccountStore::allUserIds(int exceptUserId) {
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT UserID FROM TUser WHERE UserID<>:me ORDER BY UserID"),
                            {{QStringLiteral("me"), exceptUserId}});
    return ids(q);
}

QList<int> AccountStore::userIdsOfDept(int deptId) {
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT UserID FROM TUser WHERE DeptID=:dept ORDER BY UserID"),
                            {{QStringLiteral("dept"), deptId}});
    return ids(q);
}

bool AccountStore::userExists(int userId) {
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT UserID FROM TUser WHERE UserID=:id"),
                            {{QStringLiteral("id"), userId}});
    return q.next();
}

bool AccountStore::nameTakenByOther(int userId, const QString& name) {
    return OrgStore(m_db).nameConfusedWith(name, userId).has_value();
}

bool AccountStore::changeNameAndPassword(int userId, const QString& name, const QString& password) {
    Transaction tx(m_db);
    // Returning here skips the commit, so nothing is written for an unknown account.
    if (!userExists(userId)) return false;
    m_db.exec(QStringLiteral("UPDATE TUser SET UserName=:name WHERE UserID=:id"),
              {{QStringLiteral("name"), name}, {QStringLiteral("id"), userId}});
    // A blank or whitespace-only password keeps the current one, so a name change alone needs no
    // password.
    if (!password.trimmed().isEmpty()) setPassword(userId, password);
    tx.commit();
    return true;
}

bool AccountStore::verifyPassword(int userId, const QString& plain, RecentLogins* recent, qint64 nowMs) {
    const std::optional<QString> stored = storedPassword(userId);
    const PasswordVerdict verdict = checkPassword(userId, stored, plain, recent, nowMs);
    // freshHash is set only after a stored value passed the check, so stored holds a value
    // whenever it is dereferenced here.
    if (!verdict.freshHash.isEmpty()) storeFreshHash(userId, *stored, verdict.freshHash);
    return verdict.ok;
}

std::optional<QString> AccountStore::storedPassword(int userId) {
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT Psw FROM TUser WHERE UserID=:id AND IsDel=0"),
                            {{QStringLiteral("id"), userId}});
    if (!q.next()) return std::nullopt;
    return q.value(0).toString();
}

AccountStore::PasswordVerdict AccountStore::checkPassword(int userId, const std::optional<QString>& stored,
                                                          const QString& plain, RecentLogins* recent,
                                                          qint64 nowMs) {
    PasswordVerdict verdict;
    // With no row, the dummy check still spends the hashing time and ok stays false, so a missing
    // account and a wrong password look alike.
    if (!stored) {
        PasswordHasher::checkAgainstDummy(plain); // a deleted account answers like any other
        return verdict;
    }
    // The shortcut applies only to a stored hash. A plain stored value goes through the full check
    // below, which then asks for a hash to replace it.
    if (recent && PasswordHasher::isHash(*stored) && recent->matches(userId, *stored, plain, nowMs)) {
        verdict.ok = true;
        return verdict;
    }
    bool rehash = false;
    if (!PasswordHasher::check(*stored, plain, &rehash)) return verdict;
    verdict.ok = true;
    // A value about to be replaced is not remembered: the next login checks the new one in full.
    if (rehash)
        verdict.freshHash = PasswordHasher::hash(plain);
    else if (recent)
        recent->remember(userId, *stored, plain, nowMs);
    return verdict;
}

void AccountStore::storeFreshHash(int userId, const QString& stored, const QString& freshHash) {
    try {
        // The Psw=:old condition makes the update change nothing when the password was set again
        // after it was read, so this rehash never overwrites a newer value.
        m_db.exec(QStringLiteral("UPDATE TUser SET Psw=:h WHERE UserID=:id AND Psw=:old"),
                  {{QStringLiteral("h"), freshHash},
                   {QStringLiteral("id"), userId},
                   {QStringLiteral("old"), stored}});
    } catch (const DbError& e) {
        qWarning().noquote()
            << QStringLiteral("password of account %1 not rehashed: %2").arg(userId).arg(e.text());
    }
}

void AccountStore::setPassword(int userId, const QString& plain) {
    m_db.exec(QStringLiteral("UPDATE TUser SET Psw=:h WHERE UserID=:id"),
              {{QStringLiteral("h"), PasswordHasher::hash(plain)}, {QStringLiteral("id"), userId}});
}
