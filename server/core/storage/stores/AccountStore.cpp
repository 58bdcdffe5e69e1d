#include "server/core/storage/stores/AccountStore.h"

#include "server/core/storage/Database.h"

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

bool AccountStore::changeNameAndPassword(int userId, const QString& name, const QString& password) {
    Transaction tx(m_db);
    if (!userExists(userId)) return false;
    m_db.exec(QStringLiteral("UPDATE TUser SET UserName=:name WHERE UserID=:id"),
              {{QStringLiteral("name"), name}, {QStringLiteral("id"), userId}});
    if (!password.trimmed().isEmpty()) m_db.setPassword(userId, password);
    tx.commit();
    return true;
}
