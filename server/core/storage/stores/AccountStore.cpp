#include "server/core/storage/stores/AccountStore.h"

#include "server/core/storage/Database.h"
#include "server/core/storage/PasswordHasher.h"
#include "server/core/storage/RecentLogins.h"
#include "server/core/storage/stores/OrgStore.h"

#include <QDebug>

namespace {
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
    if (!userExists(userId)) return false;
    m_db.exec(QStringLiteral("UPDATE TUser SET UserName=:name WHERE UserID=:id"),
              {{QStringLiteral("name"), name}, {QStringLiteral("id"), userId}});
    if (!password.trimmed().isEmpty()) setPassword(userId, password);
    tx.commit();
    return true;
}

bool AccountStore::verifyPassword(int userId, const QString& plain, RecentLogins* recent, qint64 nowMs) {
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT Psw FROM TUser WHERE UserID=:id AND IsDel=0"),
                            {{QStringLiteral("id"), userId}});
    if (!q.next()) {
        PasswordHasher::checkAgainstDummy(plain); // a deleted account answers like any other
        return false;
    }
    const QString stored = q.value(0).toString();
    q.finish();
    if (recent && PasswordHasher::isHash(stored) && recent->matches(userId, stored, plain, nowMs))
        return true;
    bool rehash = false;
    if (!PasswordHasher::check(stored, plain, &rehash)) return false;
    // A value about to be replaced is not remembered: the next login checks the new one in full.
    if (recent && !rehash) recent->remember(userId, stored, plain, nowMs);
    if (rehash) {
        try {
            m_db.exec(QStringLiteral("UPDATE TUser SET Psw=:h WHERE UserID=:id AND Psw=:old"),
                      {{QStringLiteral("h"), PasswordHasher::hash(plain)},
                       {QStringLiteral("id"), userId},
                       {QStringLiteral("old"), stored}});
        } catch (const DbError& e) {
            // The login stands; the value is replaced at the next one.
            qWarning().noquote()
                << QStringLiteral("password of account %1 not rehashed: %2").arg(userId).arg(e.text());
        }
    }
    return true;
}

void AccountStore::setPassword(int userId, const QString& plain) {
    m_db.exec(QStringLiteral("UPDATE TUser SET Psw=:h WHERE UserID=:id"),
              {{QStringLiteral("h"), PasswordHasher::hash(plain)}, {QStringLiteral("id"), userId}});
}
