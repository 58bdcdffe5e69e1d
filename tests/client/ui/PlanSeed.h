#pragma once

// Many plans straight into a test server's database, for the query windows' tests and benchmarks:
// 40 assignees in two departments under "总部", plan i started at 2025-01-01 09:00 + i × 10 min,
// due 7 days after its start, with values that spread over every status, grade and priority.

#include "server/core/storage/Database.h"
#include "tests/support/TestServer.h"

#include <QDateTime>
#include <QSqlQuery>

namespace planseed {

inline const QString kPassword = QStringLiteral("seed-pw");
inline constexpr int kAssignees = 40;

inline TestOrg organisation() {
    TestOrg org;
    org.depts = {
        {1, 0, QStringLiteral("总部")}, {2, 1, QStringLiteral("一部")}, {3, 1, QStringLiteral("二部")}};
    org.users = {{1, 1, QStringLiteral("boss"), kPassword, QStringLiteral("老板"), 3, 3, 1}};
    for (int i = 0; i < kAssignees; ++i)
        org.users.push_back({10 + i, 2 + i % 2, QStringLiteral("user%1").arg(i), kPassword,
                             QStringLiteral("员工%1").arg(i), 0, 1, 0});
    return org;
}

inline QDateTime beginOf(int i) {
    return QDateTime(QDate(2025, 1, 1), QTime(9, 0)).addSecs(qint64(i) * 600);
}
inline QDateTime dueOf(int i) {
    return beginOf(i).addDays(7);
}
inline int assigneeOf(int i) {
    return 10 + i % kAssignees;
}
// Each assignee has a mix of their own, so the statistics differ from person to person.
inline int statusOf(int i) {
    const int person = i % kAssignees;
    const int v = ((i / kAssignees) * (2 + person % 5) + person) % 10;
    return v < 4 ? 0 : v < 6 ? 1 : v < 9 ? 2 : 3;
}
inline int qualityOf(int i) {
    const int person = i % kAssignees;
    return ((i / kAssignees) * (1 + person % 3) + person) % (3 + person % 5);
}
inline int processOf(int i) {
    return (i * 37) % 101; // 0..100, in no order
}
inline int theDayOf(int i) {
    return 1 + (i * 7) % 15; // 1..15: "10" sorts before "9" as text
}

inline bool seedPlans(Database& db, int rows, QString* error) {
    try {
        Transaction tx(db);
        QSqlQuery q = db.prepare(QStringLiteral(
            "INSERT INTO TPlan "
            "(ID,PID,SID,FromID,ToID,ToName,Title,PlanText,DoText,CheckText,ActionText,ReText,"
            "TrueFileName,FileName,TheDay,BeginDate,PlanDate,EndDate,CreateDate,priority,Inte,Process,Status,"
            "Quality,MyQuality) VALUES "
            "(:id,0,0,1,:to,:toName,:title,:plan,:do,'','','','','',:theDay,:begin,:planDate,"
            ":end,:created,:priority,0,:process,:status,:quality,:myQuality)"));
        const QDateTime end = QDateTime::currentDateTime().addDays(-30);
        for (int i = 1; i <= rows; ++i) {
            q.bindValue(QStringLiteral(":id"), i);
            q.bindValue(QStringLiteral(":to"), assigneeOf(i));
            q.bindValue(QStringLiteral(":toName"), QStringLiteral("user%1").arg(assigneeOf(i) - 10));
            q.bindValue(QStringLiteral(":title"), QStringLiteral("计划 %1").arg(i));
            q.bindValue(QStringLiteral(":plan"), QStringLiteral("计划内容 %1").arg(i));
            q.bindValue(QStringLiteral(":do"), QStringLiteral("执行情况 %1").arg(i));
            q.bindValue(QStringLiteral(":theDay"), theDayOf(i));
            q.bindValue(QStringLiteral(":begin"), db.sql().dateValue(beginOf(i)));
            q.bindValue(QStringLiteral(":planDate"), db.sql().dateValue(dueOf(i)));
            q.bindValue(QStringLiteral(":end"), db.sql().dateValue(end));
            q.bindValue(QStringLiteral(":created"), db.sql().dateValue(beginOf(0)));
            q.bindValue(QStringLiteral(":priority"), i % 3);
            q.bindValue(QStringLiteral(":process"), processOf(i));
            q.bindValue(QStringLiteral(":status"), statusOf(i));
            q.bindValue(QStringLiteral(":quality"), qualityOf(i));
            q.bindValue(QStringLiteral(":myQuality"), (i + 1) % 7);
            Database::exec(q);
        }
        tx.commit();
        return true;
    } catch (const DbError& e) {
        *error = e.text();
        return false;
    }
}

// `count` open plans (not yet taken up, due in ten days) from `fromId` to `toId`, ids from
// `firstId` on, titled "待办 <id>": what a colleague's login lists as his work to do.
inline bool seedOpenPlans(Database& db, int firstId, int count, int fromId, int toId, const QString& toLogin,
                          QString* error) {
    try {
        Transaction tx(db);
        QSqlQuery q = db.prepare(QStringLiteral(
            "INSERT INTO TPlan "
            "(ID,PID,SID,FromID,ToID,ToName,Title,PlanText,DoText,CheckText,ActionText,ReText,"
            "TrueFileName,FileName,TheDay,BeginDate,PlanDate,EndDate,CreateDate,priority,Inte,Process,Status,"
            "Quality,MyQuality) VALUES "
            "(:id,0,0,:from,:to,:toName,:title,'','','','','','','',10,:begin,:planDate,"
            "NULL,:begin,0,0,0,0,0,0)"));
        const QDateTime begin = QDateTime::currentDateTime().addDays(-1);
        for (int id = firstId; id < firstId + count; ++id) {
            q.bindValue(QStringLiteral(":id"), id);
            q.bindValue(QStringLiteral(":from"), fromId);
            q.bindValue(QStringLiteral(":to"), toId);
            q.bindValue(QStringLiteral(":toName"), toLogin);
            q.bindValue(QStringLiteral(":title"), QStringLiteral("待办 %1").arg(id));
            q.bindValue(QStringLiteral(":begin"), db.sql().dateValue(begin));
            q.bindValue(QStringLiteral(":planDate"), db.sql().dateValue(begin.addDays(11)));
            Database::exec(q);
        }
        tx.commit();
        return true;
    } catch (const DbError& e) {
        *error = e.text();
        return false;
    }
}

} // namespace planseed
