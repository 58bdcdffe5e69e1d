/*
 * Reads and changes the organisation tables through one Database reference. Each method builds SQL
 * with named binds, runs it with m_db.exec and maps result columns by position into Branch,
 * AccountRow, DepartmentRow or LookupRow values. Department and account reads skip rows flagged
 * deleted, while the job, level and sending-right tables are read without such a filter. The
 * adders take a key from m_db.nextKey and an ordering value from a MAX query before inserting, so
 * the header asks callers to wrap them in a Transaction. Deletions go through cascade(), which
 * either counts or deletes the dependent rows with the same conditions, so a preview count matches
 * the deletion done from the same arguments.
 */
#include "server/core/storage/stores/OrgStore.h"

#include "server/core/rules/NameRules.h"
#include "server/core/storage/Database.h"

#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <functional>

namespace {

// True as soon as the statement yields one row; only the first row is fetched, so the SELECT
// column does not matter.
bool anyRow(Database& db, const QString& sql, const QVariantMap& binds) {
    QSqlQuery q = db.exec(sql, binds);
    return q.next();
}

} // namespace

// Columns are read by their position in the SELECT list, so reordering the list means changing
// every index below.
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

// Psw is left out of the SELECT, so an AccountRow never carries the password hash. The column
// order must match the indexes 0 to 8 read below.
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

// Expects the key in column 0 and the name in column 1. QHash::insert replaces an existing key, so
// if a key came back twice the later row would win.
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

// Only accounts with IsDel=0 count, so the login of a deleted account can be given to a new one.
bool OrgStore::loginTaken(const QString& login) {
    return anyRow(m_db, QStringLiteral("SELECT UserID FROM TUser WHERE UserCode=:c AND IsDel=0"),
                  {{QStringLiteral("c"), login}});
}

// An exact match only; nameConfusedWith also catches look-alike names.
bool OrgStore::nameTaken(const QString& name) {
    return anyRow(m_db, QStringLiteral("SELECT UserID FROM TUser WHERE UserName=:n AND IsDel=0"),
                  {{QStringLiteral("n"), name}});
}

// The ORDER BY makes the first row the lowest DeptID when several departments share the name under
// the same parent.
std::optional<int> OrgStore::findDepartment(const QString& name, int parentId) {
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT DeptID FROM TDept WHERE DeptName=:n AND PID=:p AND isDel=0 ORDER BY DeptID"),
        {{QStringLiteral("n"), name}, {QStringLiteral("p"), parentId}});
    if (q.next()) return q.value(0).toInt();
    return std::nullopt;
}

// The new department sorts after every department, deleted ones included, because MAX reads all of
// TDept. On an empty table MAX yields NULL, which toInt reads as 0, so the first one gets
// OrderNumber 1; with a maximum of 7 it gets 8.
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

// Takes no ordering value, since TJob is written here with only its key and name.
int OrgStore::addJob(const QString& name) {
    const int id = m_db.nextKey(QStringLiteral("TJob"), QStringLiteral("JOBID"));
    m_db.exec(QStringLiteral("INSERT INTO TJob (JOBID,JOBName) VALUES (:id,:n)"),
              {{QStringLiteral("id"), id}, {QStringLiteral("n"), name}});
    return id;
}

// Same ordering as addDepartment: MAX(ThePosition) of 12 gives position 13. On an empty table MAX
// is NULL, the isNull test keeps the start value 1.
int OrgStore::addAccount(const NewAccount& a) {
    const int userId = m_db.nextKey(QStringLiteral("TUser"), QStringLiteral("UserID"));
    int position = 1;
    QSqlQuery p = m_db.exec(QStringLiteral("SELECT MAX(ThePosition) FROM TUser"));
    if (p.next() && !p.value(0).isNull()) position = p.value(0).toInt() + 1;
    // Releases the SELECT's result set, so no open read remains on the connection while the INSERT
    // runs.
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

// ----- administration -----

std::vector<OrgStore::DepartmentRow> OrgStore::departmentRows() {
    // The brace initialiser fills DepartmentRow in declaration order: id, parentId, name, order.
    std::vector<DepartmentRow> out;
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT DeptID,PID,DeptName,OrderNumber FROM TDept WHERE "
                                           "isDel=0 ORDER BY OrderNumber ASC, DeptID ASC"));
    while (q.next())
        out.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toInt()});
    return out;
}

// Empty both for an unknown id and for a department flagged deleted.
std::optional<OrgStore::DepartmentRow> OrgStore::department(int id) {
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT DeptID,PID,DeptName,OrderNumber FROM TDept WHERE DeptID=:id AND isDel=0"),
        {{QStringLiteral("id"), id}});
    if (!q.next()) return std::nullopt;
    return DepartmentRow{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toInt()};
}

// Checks the name across all departments, whatever their parent, whereas findDepartment looks only
// below one parent. Passing the department's own id lets a rename keep its current name.
bool OrgStore::departmentNameTaken(const QString& name, int exceptId) {
    return anyRow(m_db,
                  QStringLiteral("SELECT DeptID FROM TDept WHERE DeptName=:n AND DeptID<>:x AND isDel=0"),
                  {{QStringLiteral("n"), name}, {QStringLiteral("x"), exceptId}});
}

// No isDel filter and no check on the name; an unknown id changes no row and raises no error.
void OrgStore::renameDepartment(int id, const QString& name) {
    m_db.exec(QStringLiteral("UPDATE TDept SET DeptName=:n WHERE DeptID=:id"),
              {{QStringLiteral("n"), name}, {QStringLiteral("id"), id}});
}

// Writes parentId as given; no check on it is made here.
void OrgStore::moveDepartment(int id, int parentId) {
    m_db.exec(QStringLiteral("UPDATE TDept SET PID=:p WHERE DeptID=:id"),
              {{QStringLiteral("p"), parentId}, {QStringLiteral("id"), id}});
}

namespace {
// The trailing space lets a WHERE clause be appended directly. The column order must stay in step
// with the indexes in accountFrom.
const QString kAccountColumns = QStringLiteral(
    "SELECT UserID,DeptID,UserName,UserCode,JobID,LevelID,SendID,BoardID,ThePosition FROM TUser ");

// Reads the query's current row, so the caller must have moved onto a row with next() first.
OrgStore::AccountRow accountFrom(const QSqlQuery& u) {
    OrgStore::AccountRow r;
    r.id = u.value(0).toInt();
    r.deptId = u.value(1).toInt();
    r.name = u.value(2).toString();
    r.login = u.value(3).toString();
    r.jobId = u.value(4).toInt();
    r.levelId = u.value(5).toInt();
    r.sendId = u.value(6).toInt();
    r.boardId = u.value(7).toInt();
    r.position = u.value(8).toInt();
    return r;
}

} // namespace

std::optional<OrgStore::AccountRow> OrgStore::account(int id) {
    QSqlQuery q = m_db.exec(kAccountColumns + QStringLiteral("WHERE UserID=:id AND IsDel=0"),
                            {{QStringLiteral("id"), id}});
    if (!q.next()) return std::nullopt;
    return accountFrom(q);
}

// If several live accounts share the login, the ORDER BY returns the one with the lowest UserID.
std::optional<OrgStore::AccountRow> OrgStore::accountByLogin(const QString& login) {
    QSqlQuery q = m_db.exec(kAccountColumns + QStringLiteral("WHERE UserCode=:c AND IsDel=0 ORDER BY UserID"),
                            {{QStringLiteral("c"), login}});
    if (!q.next()) return std::nullopt;
    return accountFrom(q);
}

// Loads every other live display name and compares in C++, one pass over all accounts. The exact
// test catches equal names directly; the skeleton test catches names namerules::skeleton maps to
// the same form. There is no ORDER BY, so when several names clash, which one is returned is not
// fixed.
std::optional<QString> OrgStore::nameConfusedWith(const QString& name, int exceptId) {
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT UserName FROM TUser WHERE UserID<>:x AND IsDel=0"),
                            {{QStringLiteral("x"), exceptId}});
    const QString mine = namerules::skeleton(name);
    while (q.next()) {
        const QString other = q.value(0).toString();
        if (other == name || namerules::skeleton(other) == mine) return other;
    }
    return std::nullopt;
}

// Department, login, password and position are not touched; moveAccount and setPasswordHash change
// the first two of those separately.
void OrgStore::updateAccount(int id, const AccountChange& c) {
    m_db.exec(QStringLiteral("UPDATE TUser SET UserName=:n,JobID=:j,LevelID=:l,SendID=:s,BoardID=:b "
                             "WHERE UserID=:id"),
              {{QStringLiteral("n"), c.name},
               {QStringLiteral("j"), c.jobId},
               {QStringLiteral("l"), c.levelId},
               {QStringLiteral("s"), c.sendId},
               {QStringLiteral("b"), c.boardId},
               {QStringLiteral("id"), id}});
}

void OrgStore::setPasswordHash(int id, const QString& passwordHash) {
    m_db.exec(QStringLiteral("UPDATE TUser SET Psw=:p WHERE UserID=:id"),
              {{QStringLiteral("p"), passwordHash}, {QStringLiteral("id"), id}});
}

void OrgStore::moveAccount(int id, int deptId) {
    m_db.exec(QStringLiteral("UPDATE TUser SET DeptID=:d WHERE UserID=:id"),
              {{QStringLiteral("d"), deptId}, {QStringLiteral("id"), id}});
}

// An empty list returns early because "IN ()" is not valid SQL. Each id gets its own placeholder:
// {3,5} becomes ":k0,:k1" with k0=3 and k1=5.
QList<int> OrgStore::accountsOf(const QList<int>& deptIds) {
    QList<int> out;
    if (deptIds.isEmpty()) return out;
    QVariantMap binds;
    QStringList names;
    for (int i = 0; i < deptIds.size(); ++i) {
        names << QStringLiteral(":k%1").arg(i);
        binds.insert(QStringLiteral("k%1").arg(i), deptIds[i]);
    }
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT UserID FROM TUser WHERE DeptID IN (%1) ORDER BY UserID")
                                .arg(names.join(QLatin1Char(','))),
                            binds);
    while (q.next())
        out << q.value(0).toInt();
    return out;
}

// remove picks DELETE or COUNT(*) with the same condition; accountOnly picks the single account in
// userIds or every account of deptIds. When the list that mode uses is empty, an all-zero Cascade
// comes back without any statement.
OrgStore::Cascade OrgStore::cascade(const QList<int>& deptIds, const QList<int>& userIds, bool remove,
                                    bool accountOnly) {
    Cascade c;
    if (accountOnly ? userIds.isEmpty() : deptIds.isEmpty()) return c;
    // Each statement gets placeholders of its own: a name is never bound twice.
    struct Statement {
        QVariantMap binds;
        int next = 0;
        // The counter keeps running across calls on one Statement, so two id lists in one
        // condition never reuse a name.
        QString ids(const QList<int>& values) {
            QStringList names;
            for (int v : values) {
                const QString n = QStringLiteral("k%1").arg(next++);
                names << QLatin1Char(':') + n;
                binds.insert(n, v);
            }
            return names.join(QLatin1Char(','));
        }
        // The accounts concerned: the one account, or every account of the departments.
        QString users(bool one, const QList<int>& dept, const QList<int>& user) {
            // Only the first user id is used, as a bare placeholder list rather than a subquery.
            if (one) return ids(user.mid(0, 1));
            return QStringLiteral("SELECT UserID FROM TUser WHERE DeptID IN (%1)").arg(ids(dept));
        }
    };
    // Each table gets a fresh Statement, so numbering restarts at k0 per statement.
    // numRowsAffected may report -1 when the driver cannot tell, which the max clamps to 0.
    auto run = [&](const QString& table, const std::function<QString(Statement&)>& where) {
        Statement st;
        const QString condition = where(st);
        if (remove) {
            QSqlQuery q =
                m_db.exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, condition), st.binds);
            return std::max(0, q.numRowsAffected());
        }
        QSqlQuery q =
            m_db.exec(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, condition), st.binds);
        return q.next() ? q.value(0).toInt() : 0;
    };
    auto users = [&](Statement& st) { return st.users(accountOnly, deptIds, userIds); };
    // Dependent tables run before TUser and TDept: their conditions select accounts from TUser by
    // DeptID, so deleting the accounts first would make those subqueries find nothing and leave
    // the dependent rows behind.
    c.messages = run(QStringLiteral("TMsg"),
                     [&](Statement& st) { return QStringLiteral("toObj IN (%1)").arg(users(st)); });
    // A single account loses only plans addressed to it; for departments both directions go, and
    // their notices too.
    if (accountOnly) {
        c.plans = run(QStringLiteral("TPlan"),
                      [&](Statement& st) { return QStringLiteral("ToID IN (%1)").arg(users(st)); });
    } else {
        c.notices = run(QStringLiteral("TBoard"),
                        [&](Statement& st) { return QStringLiteral("FromID IN (%1)").arg(users(st)); });
        // Two users() calls on one Statement: with deptIds {4,9} the ToID list binds k0 and k1 and
        // the FromID list binds k2 and k3.
        c.plans = run(QStringLiteral("TPlan"), [&](Statement& st) {
            const QString to = users(st);
            return QStringLiteral("ToID IN (%1) OR FromID IN (%2)").arg(to, users(st));
        });
    }
    c.reports = run(QStringLiteral("TLog"),
                    [&](Statement& st) { return QStringLiteral("UserID IN (%1)").arg(users(st)); });
    if (accountOnly) {
        // The account row itself is matched by UserID here and, for departments, every TUser row
        // with one of the DeptIDs.
        c.accounts = run(QStringLiteral("TUser"), [&](Statement& st) {
            return QStringLiteral("UserID IN (%1)").arg(st.ids(userIds.mid(0, 1)));
        });
    } else {
        c.accounts = run(QStringLiteral("TUser"), [&](Statement& st) {
            return QStringLiteral("DeptID IN (%1)").arg(st.ids(deptIds));
        });
        // Departments come last, after every condition that reads TUser by DeptID has run.
        c.departments = run(QStringLiteral("TDept"), [&](Statement& st) {
            return QStringLiteral("DeptID IN (%1)").arg(st.ids(deptIds));
        });
    }
    return c;
}

// Counting and deleting call cascade() with the same arguments, so the preview equals the deletion
// as long as the data does not change in between.
OrgStore::Cascade OrgStore::departmentCascade(const QList<int>& deptIds) {
    return cascade(deptIds, {}, false, false);
}

OrgStore::Cascade OrgStore::deleteDepartments(const QList<int>& deptIds) {
    return cascade(deptIds, {}, true, false);
}

OrgStore::Cascade OrgStore::accountCascade(int userId) {
    return cascade({}, {userId}, false, true);
}

OrgStore::Cascade OrgStore::deleteAccount(int userId) {
    return cascade({}, {userId}, true, true);
}

// Expects the key in column 0 and the name in column 1; row order is the query's ORDER BY.
std::vector<OrgStore::LookupRow> OrgStore::lookupRows(const QString& sql) {
    std::vector<LookupRow> out;
    QSqlQuery q = m_db.exec(sql);
    while (q.next())
        out.push_back({q.value(0).toInt(), q.value(1).toString()});
    return out;
}

std::vector<OrgStore::LookupRow> OrgStore::jobRows() {
    return lookupRows(QStringLiteral("SELECT JOBID,JOBName FROM TJob ORDER BY JOBID"));
}

std::vector<OrgStore::LookupRow> OrgStore::levelRows() {
    return lookupRows(QStringLiteral("SELECT LevelID,LevelName FROM TLevel ORDER BY LevelID"));
}

std::vector<OrgStore::LookupRow> OrgStore::sendRows() {
    return lookupRows(QStringLiteral("SELECT SendID,SendName FROM TSend ORDER BY SendID"));
}

// exceptId lets a job keep its own name when renamed; the default 0 checks every job.
bool OrgStore::jobNameTaken(const QString& name, int exceptId) {
    return anyRow(m_db, QStringLiteral("SELECT JOBID FROM TJob WHERE JOBName=:n AND JOBID<>:x"),
                  {{QStringLiteral("n"), name}, {QStringLiteral("x"), exceptId}});
}

bool OrgStore::jobExists(int jobId) {
    return anyRow(m_db, QStringLiteral("SELECT JOBID FROM TJob WHERE JOBID=:j"),
                  {{QStringLiteral("j"), jobId}});
}

// Looks at every TUser row with that JobID, without the IsDel filter the other account queries
// use.
bool OrgStore::jobInUse(int jobId) {
    return anyRow(m_db, QStringLiteral("SELECT UserID FROM TUser WHERE JobID=:j"),
                  {{QStringLiteral("j"), jobId}});
}

void OrgStore::renameJob(int jobId, const QString& name) {
    m_db.exec(QStringLiteral("UPDATE TJob SET JOBName=:n WHERE JOBID=:j"),
              {{QStringLiteral("n"), name}, {QStringLiteral("j"), jobId}});
}

// Deletes regardless of use; jobInUse is a separate call.
void OrgStore::deleteJob(int jobId) {
    m_db.exec(QStringLiteral("DELETE FROM TJob WHERE JOBID=:j"), {{QStringLiteral("j"), jobId}});
}
