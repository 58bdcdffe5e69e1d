#include "server/core/storage/stores/OrgStore.h"

#include "server/core/storage/Database.h"

#include <QSqlQuery>

namespace {

bool anyRow(Database& db, const QString& sql, const QVariantMap& binds) {
    QSqlQuery q = db.exec(sql, binds);
    return q.next();
}

} // namespace

std::vector<Branch> OrgStore::branches() {
    std::vector<Branch> out;
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT DeptID,PID,DeptName,OrderNumber FROM TDept WHERE "
                                           "isDel=0 ORDER BY OrderNumber ASC, DeptID ASC"));
    while (q.next()) {
        Branch b{};
        b.ID = q.value(0).toInt();
        b.ParentID = q.value(1).toInt();
        b.Name.assign(q.value(2).toString());
        b.Position = q.value(3).toInt();
        out.push_back(b);
    }
    return out;
}

std::vector<OrgStore::AccountRow> OrgStore::accounts() {
    std::vector<AccountRow> out;
    QSqlQuery u = m_db.exec(
        QStringLiteral("SELECT UserID,DeptID,UserName,UserCode,JobID,LevelID,SendID,BoardID,ThePosition "
                       "FROM TUser WHERE IsDel=0 ORDER BY ThePosition ASC, UserID ASC"));
    while (u.next()) {
        AccountRow r;
        r.id = u.value(0).toInt();
        r.deptId = u.value(1).toInt();
        r.name = u.value(2).toString();
        r.login = u.value(3).toString();
        r.jobId = u.value(4).toInt();
        r.levelId = u.value(5).toInt();
        r.sendId = u.value(6).toInt();
        r.boardId = u.value(7).toInt();
        r.position = u.value(8).toInt();
        out.push_back(std::move(r));
    }
    return out;
}

QHash<int, QString> OrgStore::names(const QString& sql) {
    QHash<int, QString> map;
    QSqlQuery l = m_db.exec(sql);
    while (l.next())
        map.insert(l.value(0).toInt(), l.value(1).toString());
    return map;
}

QHash<int, QString> OrgStore::jobNames() {
    return names(QStringLiteral("SELECT JOBID,JOBName FROM TJob"));
}

QHash<int, QString> OrgStore::levelNames() {
    return names(QStringLiteral("SELECT LevelID,LevelName FROM TLevel"));
}

QHash<int, QString> OrgStore::sendNames() {
    return names(QStringLiteral("SELECT SendID,SendName FROM TSend"));
}

bool OrgStore::levelExists(int levelId) {
    return anyRow(m_db, QStringLiteral("SELECT LevelID FROM TLevel WHERE LevelID=:v"),
                  {{QStringLiteral("v"), levelId}});
}

bool OrgStore::sendRightExists(int sendId) {
    return anyRow(m_db, QStringLiteral("SELECT SendID FROM TSend WHERE SendID=:v"),
                  {{QStringLiteral("v"), sendId}});
}

bool OrgStore::loginTaken(const QString& login) {
    return anyRow(m_db, QStringLiteral("SELECT UserID FROM TUser WHERE UserCode=:c AND IsDel=0"),
                  {{QStringLiteral("c"), login}});
}

bool OrgStore::nameTaken(const QString& name) {
    return anyRow(m_db, QStringLiteral("SELECT UserID FROM TUser WHERE UserName=:n AND IsDel=0"),
                  {{QStringLiteral("n"), name}});
}

std::optional<int> OrgStore::findDepartment(const QString& name, int parentId) {
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT DeptID FROM TDept WHERE DeptName=:n AND PID=:p AND isDel=0 ORDER BY DeptID"),
        {{QStringLiteral("n"), name}, {QStringLiteral("p"), parentId}});
    if (q.next()) return q.value(0).toInt();
    return std::nullopt;
}

int OrgStore::addDepartment(const QString& name, int parentId) {
    const int id = m_db.nextKey(QStringLiteral("TDept"), QStringLiteral("DeptID"));
    int order = 0;
    QSqlQuery o = m_db.exec(QStringLiteral("SELECT MAX(OrderNumber) FROM TDept"));
    if (o.next()) order = o.value(0).toInt() + 1;
    m_db.exec(QStringLiteral("INSERT INTO TDept (DeptID,PID,DeptName,isDel,OrderNumber) "
                             "VALUES (:id,:pid,:n,0,:o)"),
              {{QStringLiteral("id"), id},
               {QStringLiteral("pid"), parentId},
               {QStringLiteral("n"), name},
               {QStringLiteral("o"), order}});
    return id;
}

std::optional<int> OrgStore::findJob(const QString& name) {
    QSqlQuery q =
        m_db.exec(QStringLiteral("SELECT JOBID FROM TJob WHERE JOBName=:n"), {{QStringLiteral("n"), name}});
    if (q.next()) return q.value(0).toInt();
    return std::nullopt;
}

int OrgStore::addJob(const QString& name) {
    const int id = m_db.nextKey(QStringLiteral("TJob"), QStringLiteral("JOBID"));
    m_db.exec(QStringLiteral("INSERT INTO TJob (JOBID,JOBName) VALUES (:id,:n)"),
              {{QStringLiteral("id"), id}, {QStringLiteral("n"), name}});
    return id;
}

int OrgStore::addAccount(const NewAccount& a) {
    const int userId = m_db.nextKey(QStringLiteral("TUser"), QStringLiteral("UserID"));
    int position = 1;
    QSqlQuery p = m_db.exec(QStringLiteral("SELECT MAX(ThePosition) FROM TUser"));
    if (p.next() && !p.value(0).isNull()) position = p.value(0).toInt() + 1;
    p.finish();
    m_db.exec(QStringLiteral("INSERT INTO TUser (UserID,UserName,UserCode,Psw,DeptID,JobID,LevelID,SendID,"
                             "BoardID,IsDel,ThePosition) VALUES (:id,:name,:code,:psw,:dept,:job,:level,"
                             ":send,:board,0,:pos)"),
              {{QStringLiteral("id"), userId},
               {QStringLiteral("name"), a.name},
               {QStringLiteral("code"), a.login},
               {QStringLiteral("psw"), a.passwordHash},
               {QStringLiteral("dept"), a.deptId},
               {QStringLiteral("job"), a.jobId},
               {QStringLiteral("level"), a.levelId},
               {QStringLiteral("send"), a.sendId},
               {QStringLiteral("board"), a.boardId},
               {QStringLiteral("pos"), position}});
    return userId;
}
