// Query and statistics figures: one client streams a plan query over N plans (Pacing 0) and asks
// for the status and quality statistics over the same plans. Runs on SQLite and, when
// VELMORA_TEST_PG / VELMORA_TEST_MYSQL name a server, on PostgreSQL and MariaDB.
//   bench_queries [--rows N] [--repeat R]
// Prints one table; nothing is asserted.
//   bench_queries --idle-readers K [--rows N]
// K clients (level 3, each its own account) ask for the plan query over N plans and never read;
// the server program's resident memory is printed as they wait (SQLite).
#include "common/Global.h"
#include "server/core/storage/Database.h"
#include "tests/support/ProtocolPeer.h"
#include "tests/support/TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The single password shared by every account in both modes.
const QString kPw = QStringLiteral("bench");

// Users 10..49 alternate between departments 2 and 3 by i % 2, and seedPlans assigns to exactly
// these ids.
TestOrg benchOrg() {
    TestOrg org;
    org.depts = {
        {1, 0, QStringLiteral("总部")}, {2, 1, QStringLiteral("一部")}, {3, 1, QStringLiteral("二部")}};
    org.users = {{1, 1, QStringLiteral("boss"), kPw, QStringLiteral("老板"), 3, 3, 1}};
    // Forty assignees over two departments: the statistics have forty groups.
    for (int i = 0; i < 40; ++i)
        org.users.push_back({10 + i, 2 + i % 2, QStringLiteral("user%1").arg(i), kPw,
                             QStringLiteral("员工%1").arg(i), 0, 1, 0});
    return org;
}

// Plans graded and finished long ago: the queries find them, the login lists leave them out.
bool seedPlans(Database& db, int rows, QString* error) {
    // All rows go into one transaction, committed once at the end. A DbError stops seeding, and
    // its text comes back through error with false.
    try {
        Transaction tx(db);
        QSqlQuery q = db.prepare(QStringLiteral(
            "INSERT INTO TPlan "
            "(ID,PID,SID,FromID,ToID,ToName,Title,PlanText,DoText,CheckText,ActionText,ReText,"
            "TrueFileName,FileName,TheDay,BeginDate,PlanDate,EndDate,CreateDate,priority,Inte,Process,Status,"
            "Quality,MyQuality) VALUES "
            "(:id,0,0,1,:to,:toName,:title,:plan,:do,'','','','','',7,:begin,:planDate,"
            ":end,:created,:priority,:inte,3,:status,:quality,0)"));
        // Begin dates step 600 s per row and plan dates lie seven days after them. For example,
        // row 6 begins one hour after base.
        const QDateTime base(QDate(2025, 1, 1), QTime(9, 0));
        // Every row shares one end date, 30 days before now.
        const QDateTime end = QDateTime::currentDateTime().addDays(-30);
        for (int i = 1; i <= rows; ++i) {
            // Row i goes to user 10 + i % 40, so row 40 goes to user 10 and row 41 to user 11.
            const int user = i % 40;
            q.bindValue(QStringLiteral(":id"), i);
            q.bindValue(QStringLiteral(":to"), 10 + user);
            q.bindValue(QStringLiteral(":toName"), QStringLiteral("user%1").arg(user));
            q.bindValue(QStringLiteral(":title"), QStringLiteral("计划 %1 的标题").arg(i));
            q.bindValue(QStringLiteral(":plan"), QStringLiteral("计划内容 %1").arg(i));
            q.bindValue(QStringLiteral(":do"), QStringLiteral("执行情况 %1").arg(i));
            q.bindValue(QStringLiteral(":begin"), db.sql().dateValue(base.addSecs(qint64(i) * 600)));
            q.bindValue(QStringLiteral(":planDate"),
                        db.sql().dateValue(base.addSecs(qint64(i) * 600 + 86400 * 7)));
            q.bindValue(QStringLiteral(":end"), db.sql().dateValue(end));
            q.bindValue(QStringLiteral(":created"), db.sql().dateValue(base));
            q.bindValue(QStringLiteral(":priority"), i % 3);
            // Inte takes 0..99, status 0..3 and quality 1..6, all derived from the row number.
            q.bindValue(QStringLiteral(":inte"), i % 100);
            q.bindValue(QStringLiteral(":status"), i % 4);
            q.bindValue(QStringLiteral(":quality"), 1 + i % 6);
            Database::exec(q);
        }
        tx.commit();
        return true;
    } catch (const DbError& e) {
        *error = e.text();
        return false;
    }
}

// Sends one request and waits for the record with Current = Count; returns the milliseconds,
// or -1 when the stream did not finish.
template <class Row, class Criteria>
double timeStream(ProtocolPeer& peer, uint8_t code, const Criteria& criteria, uint8_t answer, int* rows) {
    QElapsedTimer clock;
    clock.start();
    // The clock starts before the send, so the figure covers the request and the whole stream.
    if (!peer.send(code, criteria)) return -1;
    for (;;) {
        // Each record gets up to 60 s. Records before the one with Current = Count only keep the
        // loop going.
        const auto r = peer.waitForRecord<Row>(answer, 60000);
        if (!r) return -1;
        if (r->Current == r->Count) {
            *rows = r->Count;
            return clock.nsecsElapsed() / 1e6;
        }
    }
}

// One table row. bestMs and medianMs stay -1 when no run of the case finished.
struct Result {
    QString backend;
    QString what;
    int rows = 0;
    double bestMs = -1;
    double medianMs = -1;
};

// With an even count this takes the upper middle value: {1,2,3,4} gives 3. An empty list gives -1.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

void runBackend(TestServer::Backend backend, const QString& name, int planRows, int repeat,
                QList<Result>& out) {
    QString why;
    // A backend that is not available is skipped with the reason, and it adds no results.
    if (!TestServer::backendAvailable(backend, &why)) {
        std::printf("%s: skipped (%s)\n", qPrintable(name), qPrintable(why));
        return;
    }
    TestServer server;
    TestServer::Options options;
    options.backend = backend;
    // Pacing 0, as the printed table header states.
    options.paceMs = 0;
    QString error;
    if (!server.start(benchOrg(), options, &error) || !seedPlans(server.database(), planRows, &error)) {
        std::printf("%s: cannot start (%s)\n", qPrintable(name), qPrintable(error));
        return;
    }
    ProtocolPeer peer;
    if (!peer.connectTo(server.port()) || !peer.login(QStringLiteral("boss"), kPw)) {
        std::printf("%s: login failed\n", qPrintable(name));
        return;
    }
    peer.collect(500);

    TCBQueryPlan plans{};
    // The same criteria as in runIdleReaders: the three filters are set to -1 and all three date
    // ranges to DateRangeOff.
    plans.Status = plans.priority = plans.Quality = -1;
    plans.BeginDate1 = plans.PlanDate1 = plans.EndDate1 = DateRangeOff;
    TCBQueryCon status{};
    status.BeginDate1 = DateRangeOff;
    TCBQueryCon quality = status;
    // Differs from the status criteria only in typeID 1, and its answer arrives under
    // skQueryQuality.
    quality.typeID = 1;

    // All cases run one after another on the same logged-in peer.
    const struct {
        QString what;
        std::function<double(int*)> run;
    } cases[] = {
        {QStringLiteral("plan query (stream)"),
         [&](int* n) { return timeStream<TCBSendQury>(peer, skQueryPlan, plans, skQueryPlan, n); }},
        {QStringLiteral("status statistics"),
         [&](int* n) { return timeStream<TCBSendQuryStatus>(peer, skQueryCon, status, skQueryStatus, n); }},
        {QStringLiteral("quality statistics"),
         [&](int* n) {
             return timeStream<TCBSendQuryQuality>(peer, skQueryCon, quality, skQueryQuality, n);
         }},
    };
    for (const auto& c : cases) {
        std::vector<double> times;
        Result r{name, c.what};
        for (int i = 0; i < repeat; ++i) {
            // rows is overwritten by each finished run, so it holds the count from the last one.
            const double ms = c.run(&r.rows);
            // The first failed run ends the repeats for this case. Later cases still run on the
            // same connection.
            if (ms < 0) break;
            times.push_back(ms);
        }
        // A case with no finished run is still reported with -1 times, which makes main return 1.
        if (!times.empty()) {
            r.bestMs = *std::min_element(times.begin(), times.end());
            r.medianMs = median(times);
        }
        out << r;
    }
}

// K sessions that ask for a long answer and never read: what the server holds for them.
int runIdleReaders(int readers, int planRows) {
    // Each idle reader gets its own account, ids 100 and up, in department 1.
    TestOrg org = benchOrg();
    for (int i = 0; i < readers; ++i)
        org.users.push_back(
            {100 + i, 1, QStringLiteral("watcher%1").arg(i), kPw, QStringLiteral("查看%1").arg(i), 3, 1, 0});
    TestServer server;
    TestServer::Options options;
    // Process mode runs the server as its own program, so serverRssKb measures it alone.
    options.mode = TestServer::Mode::Process; // the server's memory alone
    options.paceMs = 0;
    QString error;
    if (!server.start(org, options, &error) || !seedPlans(server.database(), planRows, &error)) {
        std::printf("cannot start (%s)\n", qPrintable(error));
        return 1;
    }
    std::vector<std::unique_ptr<ProtocolPeer>> peers;
    for (int i = 0; i < readers; ++i) {
        auto peer = std::make_unique<ProtocolPeer>();
        if (!peer->connectTo(server.port()) || !peer->login(QStringLiteral("watcher%1").arg(i), kPw)) {
            std::printf("login %d failed\n", i);
            return 1;
        }
        peer->collect(300);
        peers.push_back(std::move(peer));
    }
    // The baseline is taken after every login and before any query is sent.
    const long idleKb = server.serverRssKb();
    TCBQueryPlan plans{};
    plans.Status = plans.priority = plans.Quality = -1;
    plans.BeginDate1 = plans.PlanDate1 = plans.EndDate1 = DateRangeOff;
    // From now on nobody reads: the kernel's buffers fill, then the server holds the rest.
    for (auto& peer : peers)
        peer->send(skQueryPlan, plans);
    std::printf("%d sessions asked for %d plans each and do not read\n", readers, planRows);
    std::printf("%8s %12s\n", "seconds", "server MB");
    std::printf("%8d %12.1f\n", 0, idleKb / 1024.0);
    // Six readings follow, one every 5 s, covering 30 s after the requests.
    for (int s = 5; s <= 30; s += 5) {
        QThread::msleep(5000);
        std::printf("%8d %12.1f\n", s, server.serverRssKb() / 1024.0);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int planRows = 10000;
    int repeat = 5;
    const QStringList args = app.arguments();
    // The loop stops one short of the end, so a flag given as the last argument is ignored. Values
    // are clamped to at least 1.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QStringLiteral("--rows"))
            planRows = std::max(1, args[i + 1].toInt());
        else if (args[i] == QStringLiteral("--repeat"))
            repeat = std::max(1, args[i + 1].toInt());
    }

    // at > 0 skips the program name. Idle mode returns without the backend runs and ignores
    // --repeat.
    if (const qsizetype at = args.indexOf(QStringLiteral("--idle-readers")); at > 0 && at + 1 < args.size())
        return runIdleReaders(std::max(1, args[at + 1].toInt()), planRows);

    QList<Result> results;
    runBackend(TestServer::Backend::SQLite, QStringLiteral("SQLite"), planRows, repeat, results);
    runBackend(TestServer::Backend::PostgreSQL, QStringLiteral("PostgreSQL"), planRows, repeat, results);
    runBackend(TestServer::Backend::MySQL, QStringLiteral("MariaDB"), planRows, repeat, results);

    std::printf("\n%d plans, %d runs each, Pacing 0, one client, goal <= 300 ms\n", planRows, repeat);
    std::printf("%-11s %-22s %8s %10s %10s\n", "backend", "request", "rows", "best ms", "median ms");
    // An empty table counts as a failure, as does any case whose bestMs is -1.
    bool complete = !results.isEmpty();
    for (const Result& r : results) {
        std::printf("%-11s %-22s %8d %10.1f %10.1f\n", qPrintable(r.backend), qPrintable(r.what), r.rows,
                    r.bestMs, r.medianMs);
        complete = complete && r.bestMs >= 0;
    }
    return complete ? 0 : 1;
}
