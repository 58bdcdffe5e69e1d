// What a default install (PaceMs=30) costs a client that agreed on full speed, against one that
// speaks only the original records and is paced as before:
//   - plan query: skQueryPlan over N plans, from the request to the record with Current = Count;
//   - leader's login: a level-3 leader who published N open plans logs in; from skLogin to the
//     answer of a statistics request sent right after the login answer, which the server handles
//     only once the login's lists are all queued — so it arrives after the last of them.
//   bench_default_install [--rows N] [--before]
// --before also runs the paced client (N × 30 ms and more each: minutes). Prints a table; nothing
// is asserted.
#include "common/Global.h"
#include "server/core/storage/Database.h"
#include "tests/support/ProtocolPeer.h"
#include "tests/support/TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

const QString kPw = QStringLiteral("bench");

TestOrg benchOrg() {
    TestOrg org;
    org.depts = {
        {1, 0, QStringLiteral("总部")}, {2, 1, QStringLiteral("一部")}, {3, 1, QStringLiteral("二部")}};
    org.users = {{1, 1, QStringLiteral("boss"), kPw, QStringLiteral("老板"), 3, 3, 1},
                 {2, 1, QStringLiteral("asker"), kPw, QStringLiteral("查询人"), 3, 3, 1}};
    for (int i = 0; i < 40; ++i)
        org.users.push_back({10 + i, 2 + i % 2, QStringLiteral("user%1").arg(i), kPw,
                             QStringLiteral("员工%1").arg(i), 0, 1, 0});
    return org;
}

// N plans published by the boss to forty people, none graded: every one is in his login lists
// (published, department plans) and in the query.
bool seedOpenPlans(Database& db, int rows, QString* error) {
    try {
        Transaction tx(db);
        QSqlQuery q = db.prepare(QStringLiteral(
            "INSERT INTO TPlan "
            "(ID,PID,SID,FromID,ToID,ToName,Title,PlanText,DoText,CheckText,ActionText,ReText,"
            "TrueFileName,FileName,TheDay,BeginDate,PlanDate,CreateDate,priority,Inte,Process,Status,"
            "Quality,MyQuality) VALUES "
            "(:id,0,0,1,:to,:toName,:title,:plan,'','','','','','',7,:begin,:planDate,"
            ":created,:priority,0,0,0,0,0)"));
        const QDateTime base = QDateTime::currentDateTime().addDays(-3);
        for (int i = 1; i <= rows; ++i) {
            const int user = i % 40;
            q.bindValue(QStringLiteral(":id"), i);
            q.bindValue(QStringLiteral(":to"), 10 + user);
            q.bindValue(QStringLiteral(":toName"), QStringLiteral("员工%1").arg(user));
            q.bindValue(QStringLiteral(":title"), QStringLiteral("计划 %1 的标题").arg(i));
            q.bindValue(QStringLiteral(":plan"), QStringLiteral("计划内容 %1").arg(i));
            q.bindValue(QStringLiteral(":begin"), db.sql().dateValue(base));
            q.bindValue(QStringLiteral(":planDate"), db.sql().dateValue(base.addDays(7)));
            q.bindValue(QStringLiteral(":created"), db.sql().dateValue(base));
            q.bindValue(QStringLiteral(":priority"), i % 3);
            Database::exec(q);
        }
        tx.commit();
        return true;
    } catch (const DbError& e) {
        *error = e.text();
        return false;
    }
}

// Logs in; a client that agrees names full speed right after the login answer.
bool logIn(ProtocolPeer& peer, const QString& name, bool agree) {
    if (!peer.sendLogin(name, kPw)) return false;
    const auto answer = peer.waitForRecord<TCBLoginResult>(skLoginResult, 60000);
    if (!answer || !answer->IsLogin) return false;
    if (agree) peer.send(skExtensions, extensionsRecord(extensionSet({Extension::FullSpeed})));
    return true;
}

TCBQueryCon statusCriteria() {
    TCBQueryCon status{};
    status.BeginDate1 = DateRangeOff;
    return status;
}

// Waits for the statistics row with Current = Count; the records before it are dropped.
bool waitForStatistics(ProtocolPeer& peer, int timeoutMs) {
    for (;;) {
        const auto r = peer.waitForRecord<TCBSendQuryStatus>(skQueryStatus, timeoutMs);
        if (!r) return false;
        if (r->Current == r->Count) return true;
    }
}

double planQueryMs(quint16 port, bool agree, int* rows) {
    ProtocolPeer peer;
    if (!peer.connectTo(port) || !logIn(peer, QStringLiteral("asker"), agree)) return -1;
    // The login's own lists first.
    peer.send(skQueryCon, statusCriteria());
    if (!waitForStatistics(peer, 3600000)) return -1;
    TCBQueryPlan plans{};
    plans.Status = plans.priority = plans.Quality = -1;
    plans.BeginDate1 = plans.PlanDate1 = plans.EndDate1 = DateRangeOff;
    QElapsedTimer clock;
    clock.start();
    peer.send(skQueryPlan, plans);
    for (;;) {
        const auto r = peer.waitForRecord<TCBSendQury>(skQueryPlan, 3600000);
        if (!r) return -1;
        if (r->Current == r->Count) {
            *rows = r->Count;
            return clock.nsecsElapsed() / 1e6;
        }
    }
}

double leaderLoginMs(quint16 port, bool agree, int* records) {
    ProtocolPeer peer;
    if (!peer.connectTo(port)) return -1;
    QElapsedTimer clock;
    clock.start();
    if (!logIn(peer, QStringLiteral("boss"), agree)) return -1;
    peer.send(skQueryCon, statusCriteria());
    if (!waitForStatistics(peer, 3600000)) return -1;
    *records = int(peer.skipped().size());
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rows = 10003;
    bool before = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--rows") && i + 1 < args.size())
            rows = std::max(1, args[++i].toInt());
        else if (args[i] == QStringLiteral("--before"))
            before = true;
    }
    TestServer server;
    TestServer::Options options;
    options.paceMs = 30; // as a default install has it
    QString error;
    if (!server.start(benchOrg(), options, &error) || !seedOpenPlans(server.database(), rows, &error)) {
        std::printf("cannot start: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%d open plans, PaceMs 30, SQLite\n", rows);
    std::printf("%-16s %-22s %10s %12s\n", "client", "what", "records", "ms");
    bool complete = true;
    for (const bool agree : {true, false}) {
        if (!agree && !before) break;
        const char* who = agree ? "full speed" : "original, paced";
        int n = 0;
        double ms = planQueryMs(server.port(), agree, &n);
        std::printf("%-16s %-22s %10d %12.1f\n", who, "plan query", n, ms);
        complete = complete && ms >= 0;
        n = 0;
        ms = leaderLoginMs(server.port(), agree, &n);
        std::printf("%-16s %-22s %10d %12.1f\n", who, "leader's login", n, ms);
        complete = complete && ms >= 0;
        std::fflush(stdout);
    }
    return complete ? 0 : 1;
}
