// The state rules on the server, driven over the wire by hand-made peers against the real
// server: (who asks, the item as stored, the request) -> refused or applied. A refused request
// leaves the stored row as it was, stores and pushes no notification, answers nothing and is
// logged (a flood of them summed); an applied one leaves the row the rules say. The backend comes
// from VELMORA_WORK_BACKEND as for tst_work_server.

#include "common/Global.h"
#include "server/core/ServerContext.h"
#include "server/core/log/Logger.h"
#include "server/core/storage/Database.h"
#include "tests/support/ProtocolPeer.h"
#include "tests/support/TestServer.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <memory>

namespace {

// The one password every user in stateOrg gets; initTestCase logs each peer in with it.
const QString kPw = QStringLiteral("pw");

// 1 总部 > 2 技术部 > 3 开发组. lead1 leads 开发组, lead2 技术部 and below, boss everything.
TestOrg stateOrg() {
    TestOrg org;
    org.depts = {
        {1, 0, QStringLiteral("总部")}, {2, 1, QStringLiteral("技术部")}, {3, 2, QStringLiteral("开发组")}};
    // The first field of each user is the id that idOf returns and that the refusal log names, so
    // dev is 4 and lead1 is 3.
    org.users = {
        {1, 1, QStringLiteral("boss"), kPw, QStringLiteral("老板"), 3, 3, 1},
        {2, 2, QStringLiteral("lead2"), kPw, QStringLiteral("技术总监"), 2, 1, 0},
        {3, 3, QStringLiteral("lead1"), kPw, QStringLiteral("开发主管"), 1, 1, 1},
        {4, 3, QStringLiteral("dev"), kPw, QStringLiteral("开发一"), 0, 1, 0},
        {5, 3, QStringLiteral("dev2"), kPw, QStringLiteral("开发二"), 0, 1, 0},
    };
    return org;
}

// Looks a login up in a copy of stateOrg built once on first call. The server was started from the
// same org, so the ids match the rows it stores and the ids it writes to its log.
int idOf(const QString& login) {
    static const TestOrg org = stateOrg();
    return org.user(login).id;
}

constexpr int kItem = 7; // the key of the item each case stores

// The codes that tell someone of a change.
const uint8_t kToldCodes[] = {skSendPlan, skSendOverPlan, skUpdatePlan, skMySendPlan, skDelPlan,  skMsg,
                              skLog,      skDelLog,       skWork,       skDelWork,    skBoardMSG, skDelBoard};

} // namespace

// Data-driven QtTest cases against one live server. Each row stores a single item under key kItem,
// sends one request from the named user's own connection, and then checks the stored row, the
// pushes to every peer, the TMsg table and the log.
class WorkStateRulesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void plans_data();
    void plans();
    void reports_data();
    void reports();
    void diaryAndNotices_data();
    void diaryAndNotices();
    void refusalFloodIsSummed();

private:
    // m_peers.at throws std::out_of_range for a login that is not in stateOrg; every actor in the
    // data tables is one of the five logins.
    ProtocolPeer& peer(const QString& login) { return *m_peers.at(login); }
    // Returns only after the server has answered a board query sent on the same connection as the
    // request before it.
    bool barrier(ProtocolPeer& peer);
    void drainAll();
    // What every peer was told since the last drain, as "login:code" texts.
    QStringList toldSinceDrain();
    // Gives the whole kItem row of a table as text, or "gone" if there is no such row.
    QString row(const QString& table, const QString& key);
    // Counts the refusal lines naming this user in today's server log.
    int refusalLines(const QString& login);
    // Sends the request, waits until it ran, and checks the common part of the outcome.
    void runCase(const QString& actor, const QString& table, const QString& key, bool applied,
                 const std::function<bool(ProtocolPeer&)>& request);

    // Stores plan kItem from one login to another with the given Status and Quality. The other
    // columns have fixed values that the `after` texts of plans_data are written against.
    void storePlan(const QString& from, const QString& to, int status, int quality);
    // Stores report kItem. period goes to TypeID, and daysBack moves both the creation time and
    // the report date back.
    void storeReport(const QString& author, const QString& reviewer, int period, int daysBack, int score);

    // One server for the whole run, started in initTestCase and stopped in cleanupTestCase.
    TestServer m_server;
    // One logged-in connection per user, keyed by login. Because it is a std::map, toldSinceDrain
    // visits the peers in login order.
    std::map<QString, std::unique_ptr<ProtocolPeer>> m_peers;
    // Set only after the server is up and all five peers are logged in; while it is false, init
    // skips every case.
    bool m_ready = false;
};

void WorkStateRulesTest::initTestCase() {
    // Any value other than "pg" or "mysql", or no value at all, leaves options.backend at its
    // default.
    const QByteArray which = qgetenv("VELMORA_WORK_BACKEND");
    TestServer::Options options;
    if (which == "pg")
        options.backend = TestServer::Backend::PostgreSQL;
    else if (which == "mysql")
        options.backend = TestServer::Backend::MySQL;
    QString why;
    // backendAvailable puts its reason into why, which then goes into the skip message.
    if (!TestServer::backendAvailable(options.backend, &why))
        QSKIP(qPrintable(QStringLiteral("backend not available: ") + why));
    options.paceMs = 0;
    // The rules are judged here, not the request budget: a flood of refused requests must reach
    // the rules (the budget has tests of its own).
    options.extraIni[QStringLiteral("ServerInfo/RequestsPerSecond")] = QStringLiteral("0");
    QString error;
    // The server gets the same org that idOf reads, so user ids agree on both sides.
    QVERIFY2(m_server.start(stateOrg(), options, &error), qPrintable(error));
    // Each user gets a separate connection, and its login must be accepted before the next one
    // starts. A refused or failed login stops initTestCase and leaves m_ready false.
    for (const TestUser& u : stateOrg().users) {
        auto p = std::make_unique<ProtocolPeer>();
        QVERIFY(p->connectTo(m_server.port()));
        const auto outcome = p->login(u.login, kPw);
        QVERIFY(outcome && outcome->accepted());
        // The map takes ownership; cleanupTestCase destroys the peers before it stops the server.
        m_peers[u.login] = std::move(p);
    }
    m_ready = true;
}

// Runs before every data row. It empties the five tables that items live in, so the kItem row is
// the only one a case works on and TMsg starts at zero rows.
void WorkStateRulesTest::init() {
    if (!m_ready) QSKIP("no server");
    Database& db = m_server.database();
    // TBoard is emptied as well, so the notice inserted next is the only one left before a case
    // stores its own.
    for (const char* table : {"TMsg", "TBoard", "TPlan", "TLog", "TWork"})
        db.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    // An old notice of the boss: the barrier's query always finds it.
    db.exec(
        QStringLiteral("INSERT INTO TBoard (ID,FromID,FromName,WhoName,CreateDate,HintDate,typeid,Title,"
                       "TrueFileName,FileName,Content) VALUES (1,1,'boss','all',:c,:c,0,'旧公告','','','')"),
        {{QStringLiteral("c"), db.sql().dateValue(QDateTime(QDate(2026, 1, 1), QTime(0, 0)))}});
    // Throws away whatever the peers received during earlier cases, including the pushes caused by
    // the previous row.
    drainAll();
}

// The connections are dropped first, while the server is still running to see them go.
void WorkStateRulesTest::cleanupTestCase() {
    m_peers.clear();
    m_server.stop();
}

// Asks for the notice list and waits up to 10000 for the record whose Current equals Count, the
// last one of the answer. runCase relies on this answer arriving only after the request sent just
// before it on the same peer has been handled.
bool WorkStateRulesTest::barrier(ProtocolPeer& p) {
    TCBBoardCon all{};
    // Turns the date limit of the board query off; init's comment relies on the query then always
    // finding the old notice it stores.
    all.BeginDate1 = DateRangeOff;
    if (!p.send(skBoardCon, all)) return false;
    return p
        .waitForRecord<TCBSendQuryBoard>(
            skQueryBoard, [](const TCBSendQuryBoard& r) { return r.Current == r.Count; }, 10000)
        .has_value();
}

// Collects and discards what every peer has received, and clears the frames that earlier waits
// skipped, so the next case sees only its own pushes.
void WorkStateRulesTest::drainAll() {
    for (auto& [login, p] : m_peers) {
        p->collect(50);
        p->clearSkipped();
    }
}

// Joins the frames a peer set aside while waiting, such as those skipped during barrier's
// waitForRecord, with a fresh collect. It keeps only the codes listed in kToldCodes.
QStringList WorkStateRulesTest::toldSinceDrain() {
    QStringList out;
    for (auto& [login, p] : m_peers) {
        QList<Frame> frames = p->skipped();
        // This collect gets a larger argument than drainAll's, because the barrier orders only the
        // actor's own connection; pushes to the other peers may still be on their way.
        frames += p->collect(150);
        for (const Frame& f : frames)
            if (std::find(std::begin(kToldCodes), std::end(kToldCodes), f.code) != std::end(kToldCodes))
                out << login + QLatin1Char(':') + QLatin1String(commandName(f.code));
        // Cleared so that a later call does not report the same frames again.
        p->clearSkipped();
    }
    return out;
}

// Field names are lowercased so the text does not depend on how the backend spells column case.
// Example: "id=7|fromid=3|…".
QString WorkStateRulesTest::row(const QString& table, const QString& key) {
    QSqlQuery q =
        m_server.database().exec(QStringLiteral("SELECT * FROM %1 WHERE %2=%3").arg(table, key).arg(kItem));
    if (!q.next()) return QStringLiteral("gone");
    QStringList values;
    for (int i = 0; i < q.record().count(); ++i)
        values << q.record().fieldName(i).toLower() + QLatin1Char('=') + q.value(i).toString();
    return values.join(QLatin1Char('|'));
}

// Counts every occurrence of "已拒绝用户 <id> 的请求" in today's log file; for dev that is id 4. If the
// file cannot be opened, the count is 0.
int WorkStateRulesTest::refusalLines(const QString& login) {
    QFile f(m_server.context().log->fileNameFor(QDate::currentDate()));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // The count is of occurrences in the whole file, so callers subtract a count taken before the
    // request.
    return int(QString::fromUtf8(f.readAll()).count(QStringLiteral("已拒绝用户 %1 的请求").arg(idOf(login))));
}

// Common outcome check. For an applied request it checks only that the row changed and that
// nothing was logged; the caller then checks the exact fields. For a refused request it checks
// that the row is unchanged, that no peer was pushed a change code, that TMsg is empty and that at
// least one refusal line was added.
void WorkStateRulesTest::runCase(const QString& actor, const QString& table, const QString& key, bool applied,
                                 const std::function<bool(ProtocolPeer&)>& request) {
    drainAll();
    // Whatever was counted before is written now, so this case's refusal is news for the log.
    m_server.context().repeatedLines.flushAll();
    // The whole row is taken before the request, so a refusal must leave every column as it was,
    // not just the columns the data rows name.
    const QString before = row(table, key);
    // Taken after the flush, so lines written by the flush itself are not counted against this
    // case.
    const int linesBefore = refusalLines(actor);
    // Without a stored item, a refused request could not be told apart from a request about
    // nothing.
    QVERIFY(before != QStringLiteral("gone"));
    // request returns false if the frame could not be sent.
    QVERIFY(request(peer(actor)));
    QVERIFY(barrier(peer(actor)));
    // Read before the checks below, so the pushes of this case are gathered even when a check
    // fails.
    const QStringList told = toldSinceDrain();
    const int logged = refusalLines(actor) - linesBefore;
    // QVERIFY and QCOMPARE return only from runCase; the callers test QTest::currentTestFailed
    // before checking the fields.
    if (applied) {
        QVERIFY2(row(table, key) != before, "the request was applied");
        QCOMPARE(logged, 0);
        return;
    }
    QCOMPARE(row(table, key), before);
    QVERIFY2(told.isEmpty(), qPrintable(told.join(QLatin1Char(' '))));
    QCOMPARE(m_server.countRows(QStringLiteral("TMsg")), 0);
    QVERIFY2(logged >= 1, "the refusal is logged");
}

// The plan began five days ago at 09:00, is due two days from now (begin + 7) and ended at begin +
// 1. The texts hold 原… values, with Process 5, MyQuality 3 and TheDay 7.
void WorkStateRulesTest::storePlan(const QString& from, const QString& to, int status, int quality) {
    Database& db = m_server.database();
    // Counted from the current date, so the plan is always in progress relative to the day the
    // test runs.
    const QDateTime begin(QDate::currentDate().addDays(-5), QTime(9, 0));
    db.exec(
        QStringLiteral("INSERT INTO TPlan (ID,FromID,ToID,ToName,Title,PlanText,DoText,CheckText,ActionText,"
                       "ReText,TrueFileName,FileName,TheDay,BeginDate,PlanDate,EndDate,CreateDate,Process,"
                       "Status,Quality,MyQuality) VALUES (:id,:from,:to,:toName,'考核任务','原计划','原实施',"
                       "'原检查','原改进','原意见','old.txt','p1',7,:begin,:due,:end,:begin,5,:status,"
                       ":quality,3)"),
        {{QStringLiteral("id"), kItem},
         {QStringLiteral("from"), idOf(from)},
         {QStringLiteral("to"), idOf(to)},
         {QStringLiteral("toName"), to},
         {QStringLiteral("begin"), db.sql().dateValue(begin)},
         {QStringLiteral("due"), db.sql().dateValue(begin.addDays(7))},
         {QStringLiteral("end"), db.sql().dateValue(begin.addDays(1))},
         {QStringLiteral("status"), status},
         {QStringLiteral("quality"), quality}});
}

// When score > 0 the row gets SayName = reviewer and ReText 很好; otherwise both are SQL NULL,
// stored through a null QString variant. Example: ("dev","lead1",1,0,90) stores ToID 3, UserID 4,
// TypeID 1, Inte 90 and SayName lead1.
void WorkStateRulesTest::storeReport(const QString& author, const QString& reviewer, int period, int daysBack,
                                     int score) {
    Database& db = m_server.database();
    // Both dates follow the current time, so daysBack is counted back from the day the test runs.
    const QDateTime now = QDateTime::currentDateTime();
    db.exec(
        QStringLiteral("INSERT INTO TLog (LogID,ToID,Title,Content,SumUp,NextStep,UserID,UserName,CreateDate,"
                       "LogDate,WeekSeq,TypeID,DeptID,DeptName,Inte,SayName,ReText) VALUES (:id,:to,'原报告',"
                       "'原内容','','',:author,:authorName,:created,:logDate,1,:period,3,'开发组',:score,"
                       ":sayName,:reText)"),
        {{QStringLiteral("id"), kItem},
         {QStringLiteral("to"), idOf(reviewer)},
         {QStringLiteral("author"), idOf(author)},
         {QStringLiteral("authorName"), author},
         {QStringLiteral("created"), db.sql().dateValue(now.addDays(-daysBack))},
         {QStringLiteral("logDate"),
          db.sql().dateValue(QDateTime(now.date().addDays(-daysBack), QTime(0, 0)))},
         {QStringLiteral("period"), period},
         {QStringLiteral("score"), score},
         {QStringLiteral("sayName"),
          score > 0 ? QVariant(reviewer) : QVariant(QMetaType(QMetaType::QString))},
         {QStringLiteral("reText"),
          score > 0 ? QVariant(QStringLiteral("很好")) : QVariant(QMetaType(QMetaType::QString))}});
}

// ---------------------------------------------------------------- plans

// state: "publisher>assignee status quality"; request: "result <status> <self-evaluation>
// <progress>", "grade <status> <quality>", "check <status>", "delete" or "followup" (a new plan
// below it). After an applied request the row holds `after`
// ("Status/Quality/MyQuality/Process/PlanText/CheckText/ReText"; "gone").
void WorkStateRulesTest::plans_data() {
    // The actor is the login whose connection sends the request.
    QTest::addColumn<QString>("actor");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("request");
    // The request is refused exactly when after is empty; plans passes !after.isEmpty() to runCase
    // as applied.
    QTest::addColumn<QString>("after"); // empty: refused
    // Forged requests against the stored state, as a scripted client sent them.
    QTest::newRow("assignee reports again after a grade of 6") << "dev"
                                                               << "lead1>dev 2 6"
                                                               << "result 1 3 4"
                                                               << "";
    QTest::newRow("publisher deletes a done and graded plan") << "lead1"
                                                              << "lead1>dev 2 4"
                                                              << "delete"
                                                              << "";
    QTest::newRow("publisher grades a plan still at status 0") << "lead1"
                                                               << "lead1>dev 0 0"
                                                               << "grade -1 3"
                                                               << "";
    QTest::newRow("leader rewrites the check text of a graded plan") << "lead2"
                                                                     << "lead1>dev 2 4"
                                                                     << "check 2"
                                                                     << "";
    // A negative progress value is refused even though the status and self-evaluation would be
    // accepted.
    QTest::newRow("progress -5 stored") << "dev"
                                        << "lead1>dev 1 0"
                                        << "result 1 3 -5"
                                        << "";
    // More of what the editor never offers.
    QTest::newRow("publisher deletes a plan in progress") << "lead1"
                                                          << "lead1>dev 1 0"
                                                          << "delete"
                                                          << "";
    QTest::newRow("publisher checks a done plan") << "lead1"
                                                  << "lead1>dev 2 0"
                                                  << "check 2"
                                                  << "";
    QTest::newRow("publisher grades a plan in progress") << "lead1"
                                                         << "lead1>dev 1 0"
                                                         << "grade -1 3"
                                                         << "";
    QTest::newRow("grading that names a status") << "lead1"
                                                 << "lead1>dev 2 0"
                                                 << "grade 1 3"
                                                 << "";
    QTest::newRow("assignee reports done without self-evaluation") << "dev"
                                                                   << "lead1>dev 1 0"
                                                                   << "result 2 0 4"
                                                                   << "";
    // boss>boss: the plan is the boss's own, so grading it is refused, while the row at the end of
    // this group lets him grade lead1's plan.
    QTest::newRow("level 3 grades his own plan") << "boss"
                                                 << "boss>boss 2 0"
                                                 << "grade -1 1"
                                                 << "";
    QTest::newRow("assignee grades his plan") << "dev"
                                              << "lead1>dev 2 0"
                                              << "grade -1 1"
                                              << "";
    QTest::newRow("colleague checks") << "dev2"
                                      << "lead1>dev 1 0"
                                      << "check 1"
                                      << "";
    // 36501 is one more than 100 × 365 = 36500.
    QTest::newRow("progress beyond 100 years") << "dev"
                                               << "lead1>dev 1 0"
                                               << "result 1 3 36501"
                                               << "";
    // What the editor offers is applied.
    QTest::newRow("assignee reports progress") << "dev"
                                               << "lead1>dev 0 0"
                                               << "result 1 6 4"
                                               << "1/0/3/4/新/新/原意见";
    QTest::newRow("assignee reports done") << "dev"
                                           << "lead1>dev 1 0"
                                           << "result 2 2 4"
                                           << "2/0/2/4/新/新/原意见";
    // A check changes only Status and CheckText; PlanText and ReText keep their 原 values.
    QTest::newRow("publisher checks") << "lead1"
                                      << "lead1>dev 1 0"
                                      << "check 1"
                                      << "1/0/3/5/原计划/新/原意见";
    QTest::newRow("leader checks") << "lead2"
                                   << "lead1>dev 3 0"
                                   << "check 3"
                                   << "3/0/3/5/原计划/新/原意见";
    // A grade sets Quality and ReText and leaves Status 2 and the other texts as stored.
    QTest::newRow("publisher grades a done plan") << "lead1"
                                                  << "lead1>dev 2 0"
                                                  << "grade -1 4"
                                                  << "2/4/3/5/原计划/原检查/新";
    QTest::newRow("publisher grades again") << "lead1"
                                            << "lead1>dev 2 4"
                                            << "grade -1 2"
                                            << "2/2/3/5/原计划/原检查/新";
    QTest::newRow("level 3 grades a plan he did not publish") << "boss"
                                                              << "lead1>dev 2 0"
                                                              << "grade -1 1"
                                                              << "2/1/3/5/原计划/原检查/新";
    // Quality 3 is taken, but ReText stays 原意见, unlike the grades by lead1 and boss above.
    QTest::newRow("level 0 publisher grades, the comment is not his") << "dev2"
                                                                      << "dev2>dev 2 0"
                                                                      << "grade -1 3"
                                                                      << "2/3/3/5/原计划/原检查/原意见";
    QTest::newRow("publisher deletes an untouched plan") << "lead1"
                                                         << "lead1>dev 0 0"
                                                         << "delete"
                                                         << "gone";
    // A follow-up hangs below a done and graded plan only.
    QTest::newRow("publisher follows up an open plan") << "lead1"
                                                       << "lead1>dev 1 0"
                                                       << "followup"
                                                       << "";
    QTest::newRow("publisher follows up a done plan not graded yet") << "lead1"
                                                                     << "lead1>dev 2 0"
                                                                     << "followup"
                                                                     << "";
    QTest::newRow("assignee follows up a graded plan") << "dev"
                                                       << "lead1>dev 2 4"
                                                       << "followup"
                                                       << "";
    // runCase requires the stored row to differ afterwards, yet these seven columns are unchanged.
    // So a follow-up changes some other column of the parent plan.
    QTest::newRow("publisher follows up a graded plan") << "lead1"
                                                        << "lead1>dev 2 4"
                                                        << "followup"
                                                        << "2/4/3/5/原计划/原检查/原意见";
}

void WorkStateRulesTest::plans() {
    QFETCH(QString, actor);
    QFETCH(QString, state);
    QFETCH(QString, request);
    QFETCH(QString, after);
    // Example: "lead1>dev 2 4" gives parties {lead1, dev}, status 2 and quality 4.
    const QStringList st = state.split(QLatin1Char(' '));
    const QStringList parties = st[0].split(QLatin1Char('>'));
    storePlan(parties[0], parties[1], st[1].toInt(), st[2].toInt());

    const QStringList rq = request.split(QLatin1Char(' '));
    // Every text is 新 and Process is 5. The after value then shows which fields a request takes
    // (新) and which it keeps (原…, stored Process 5, MyQuality 3).
    TCBPlan p{};
    p.id = kItem;
    p.PlanText.assign(QStringLiteral("新"));
    p.DoText.assign(QStringLiteral("新"));
    p.CheckText.assign(QStringLiteral("新"));
    p.ActionText.assign(QStringLiteral("新"));
    p.ReText.assign(QStringLiteral("新"));
    p.Process = 5;
    uint8_t code = skUpdatePlan;
    if (rq[0] == QStringLiteral("result")) {
        // TypeID selects the kind of update: 2 for a result, 3 for a grade, 4 for a check.
        p.TypeID = 2;
        p.Status = rq[1].toInt();
        p.Quality = -1;
        p.MyQuality = rq[2].toInt();
        // Example: "result 1 3 -5" sets Status 1, MyQuality 3 and Process -5.
        p.Process = rq[3].toInt();
    } else if (rq[0] == QStringLiteral("grade")) {
        p.TypeID = 3;
        p.Status = rq[1].toInt();
        p.Quality = rq[2].toInt();
    } else if (rq[0] == QStringLiteral("check")) {
        p.TypeID = 4;
        p.Status = rq[1].toInt();
    } else if (rq[0] == QStringLiteral("followup")) {
        // A follow-up is a new plan sent as skSendPlan, with PID naming the stored plan. It goes
        // to the stored assignee, begins today and is due seven days later.
        code = skSendPlan;
        p = TCBPlan{};
        p.PID = kItem;
        p.ToID = idOf(parties[1]);
        p.ToName.assign(parties[1]);
        p.Title.assign(QStringLiteral("子循环"));
        p.BeginDate = toDayCount(QDateTime::currentDateTime());
        p.PlanDate = p.BeginDate + 7;
    } else {
        // Both delete and any other unrecognised word are sent as skDelPlan with only id and the 新
        // texts set.
        code = skDelPlan;
    }
    // The lambda captures code and p by reference; runCase calls it before returning, while both
    // still live.
    runCase(actor, QStringLiteral("TPlan"), QStringLiteral("ID"), !after.isEmpty(),
            [&](ProtocolPeer& to) { return to.send(code, p); });
    // Stops here if runCase failed, since a failed check returns only from runCase.
    if (QTest::currentTestFailed() || after.isEmpty()) return;
    // A delete that is applied must remove the row.
    if (after == QStringLiteral("gone")) {
        QCOMPARE(row(QStringLiteral("TPlan"), QStringLiteral("ID")), after);
        return;
    }
    QSqlQuery q = m_server.database().exec(
        QStringLiteral(
            "SELECT Status,Quality,MyQuality,Process,PlanText,CheckText,ReText FROM TPlan WHERE ID=%1")
            .arg(kItem));
    QVERIFY(q.next());
    QStringList got;
    // Seven columns, in the same order as the after text.
    for (int i = 0; i < 7; ++i)
        got << q.value(i).toString();
    QCOMPARE(got.join(QLatin1Char('/')), after);
    // An update or a new plan is told to the other party; a plan of one's own has none.
    if (parties[0] != parties[1]) QCOMPARE(m_server.countRows(QStringLiteral("TMsg")), 1);
    if (code == skSendPlan)
        QCOMPARE(m_server.countRows(QStringLiteral("TPlan"), QStringLiteral("PID=%1").arg(kItem)), 1);
}

// ---------------------------------------------------------------- reports

// state: "author>reviewer period daysBack score"; request: "edit", "delete" or
// "review <score> <comment>" (comment "-" for none). After an applied request the row holds
// `after` ("ToID/Inte/SayName/ReText/Title"; "gone").
void WorkStateRulesTest::reports_data() {
    // The actor is the login whose connection sends the request.
    QTest::addColumn<QString>("actor");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("after"); // empty: refused
    // Forged requests against the stored state, as a scripted client sent them.
    QTest::newRow("author named himself reviewer and scores his report 100") << "dev"
                                                                             << "dev>dev 1 0 0"
                                                                             << "review 100 好"
                                                                             << "";
    QTest::newRow("author re-submits a scored report") << "dev"
                                                       << "dev>lead1 1 0 90"
                                                       << "edit"
                                                       << "";
    QTest::newRow("author deletes a scored report") << "dev"
                                                    << "dev>lead1 1 0 90"
                                                    << "delete"
                                                    << "";
    // INT_MIN is written out as text, giving "review -2147483648 -"; the "-" sends no comment.
    QTest::newRow("score -2147483648 with an empty comment")
        << "lead1"
        << "dev>lead1 1 0 0" << QStringLiteral("review %1 -").arg(INT_MIN) << "";
    // More of what the report window never offers.
    QTest::newRow("score 0 with a comment") << "lead1"
                                            << "dev>lead1 1 0 0"
                                            << "review 0 好"
                                            << "";
    QTest::newRow("negative score with a comment") << "lead1"
                                                   << "dev>lead1 1 0 0"
                                                   << "review -5 好"
                                                   << "";
    QTest::newRow("level 3 scores his own report") << "boss"
                                                   << "boss>boss 1 0 0"
                                                   << "review 90 好"
                                                   << "";
    // Together with the applied row for 3 days back, this places a limit on editing daily reports
    // (period 0) somewhere between 3 and 5 days.
    QTest::newRow("author edits a daily report dated 5 days back") << "dev"
                                                                   << "dev>lead1 0 5 0"
                                                                   << "edit"
                                                                   << "";
    QTest::newRow("author deletes a daily report dated 5 days back") << "dev"
                                                                     << "dev>lead1 0 5 0"
                                                                     << "delete"
                                                                     << "";
    QTest::newRow("colleague scores") << "dev2"
                                      << "dev>lead1 1 0 0"
                                      << "review 90 好"
                                      << "";
    QTest::newRow("reviewer deletes") << "lead1"
                                      << "dev>lead1 1 0 0"
                                      << "delete"
                                      << "";
    // What the window offers is applied.
    QTest::newRow("reviewer scores") << "lead1"
                                     << "dev>lead1 1 0 0"
                                     << "review 90 好"
                                     << "3/90/lead1/好/原报告";
    QTest::newRow("reviewer scores again") << "lead1"
                                           << "dev>lead1 1 0 90"
                                           << "review 70 再看"
                                           << "3/70/lead1/再看/原报告";
    // ToID stays 3 (lead1) while SayName records boss as the one who gave the score.
    QTest::newRow("level 3 scores a report addressed to another") << "boss"
                                                                  << "dev>lead1 1 0 0"
                                                                  << "review 80 好"
                                                                  << "3/80/boss/好/原报告";
    // An edit sets the title 改过 and keeps ToID 3. SayName and ReText are NULL as stored and read
    // back as empty text.
    QTest::newRow("author edits his unscored report") << "dev"
                                                      << "dev>lead1 1 0 0"
                                                      << "edit"
                                                      << "3/0///改过";
    QTest::newRow("author edits a daily report dated 3 days back") << "dev"
                                                                   << "dev>lead1 0 3 0"
                                                                   << "edit"
                                                                   << "3/0///改过";
    QTest::newRow("author deletes his unscored report") << "dev"
                                                        << "dev>lead1 1 0 0"
                                                        << "delete"
                                                        << "gone";
}

void WorkStateRulesTest::reports() {
    QFETCH(QString, actor);
    QFETCH(QString, state);
    QFETCH(QString, request);
    QFETCH(QString, after);
    const QStringList st = state.split(QLatin1Char(' '));
    const QStringList parties = st[0].split(QLatin1Char('>'));
    // Example: "dev>lead1 0 5 0" stores a daily report by dev to lead1, dated five days back, with
    // no score.
    storeReport(parties[0], parties[1], st[1].toInt(), st[2].toInt(), st[3].toInt());

    const QStringList rq = request.split(QLatin1Char(' '));
    // The request repeats the stored period, date and reviewer, so an edit differs from the stored
    // row only in its title.
    TCBLog r{};
    r.Logid = kItem;
    r.Title.assign(QStringLiteral("改过"));
    r.TypeID = st[1].toInt();
    r.LogDate = toDayCount(QDateTime(QDate::currentDate().addDays(-st[2].toInt()), QTime(0, 0)));
    r.seltype = 1;
    r.ToId = idOf(parties[1]);
    // An edit is sent as skLog, a score request as skUpdateLog, and a delete as skDelLog.
    uint8_t code = skLog;
    if (rq[0] == QStringLiteral("review")) {
        code = skUpdateLog;
        r.Inte = rq[1].toInt();
        // With "-" ReText is left empty in the request.
        if (rq[2] != QStringLiteral("-")) r.ReText.assign(rq[2]);
    } else if (rq[0] == QStringLiteral("delete")) {
        code = skDelLog;
    }
    runCase(actor, QStringLiteral("TLog"), QStringLiteral("LogID"), !after.isEmpty(),
            [&](ProtocolPeer& to) { return to.send(code, r); });
    // Stops here if runCase failed or the row was refused.
    if (QTest::currentTestFailed() || after.isEmpty()) return;
    if (after == QStringLiteral("gone")) {
        QCOMPARE(row(QStringLiteral("TLog"), QStringLiteral("LogID")), after);
        return;
    }
    QSqlQuery q = m_server.database().exec(
        QStringLiteral("SELECT ToID,Inte,SayName,ReText,Title FROM TLog WHERE LogID=%1").arg(kItem));
    QVERIFY(q.next());
    QStringList got;
    // Five columns, in the order of the after text.
    for (int i = 0; i < 5; ++i)
        got << q.value(i).toString();
    QCOMPARE(got.join(QLatin1Char('/')), after);
    // A review tells the author, a stored report its reviewer.
    QCOMPARE(m_server.countRows(QStringLiteral("TMsg")), 1);
}

// ---------------------------------------------------------------- diary entries and notices

// item "diary <daysBack> <createdHoursBack>" by dev, or "notice <publisher>"; request "edit" or
// "delete".
void WorkStateRulesTest::diaryAndNotices_data() {
    QTest::addColumn<QString>("actor");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("applied");
    // Diary rows: the first number is how many days back WorkDate lies, the second how many hours
    // ago the entry was created. "10 240" means ten days back, created 240 hours (ten days) ago.
    QTest::newRow("author edits an old entry") << "dev"
                                               << "diary 10 240"
                                               << "edit" << false;
    QTest::newRow("author deletes an old entry") << "dev"
                                                 << "diary 10 240"
                                                 << "delete" << false;
    // Across these diary rows, an edit is refused only when both the date and the creation time
    // are old: (10, 240) is refused, while (10, 1) and (3, 240) are applied.
    QTest::newRow("author edits an old-dated entry written today") << "dev"
                                                                   << "diary 10 1"
                                                                   << "edit" << true;
    QTest::newRow("author edits an entry dated 3 days back") << "dev"
                                                             << "diary 3 240"
                                                             << "edit" << true;
    QTest::newRow("author deletes a recent entry") << "dev"
                                                   << "diary 0 1"
                                                   << "delete" << true;
    QTest::newRow("someone else deletes a recent entry") << "lead1"
                                                         << "diary 0 1"
                                                         << "delete" << false;
    // Without the notice right, dev may delete his own notice (the next row) but not edit it.
    QTest::newRow("publisher without the notice right edits") << "dev"
                                                              << "notice dev"
                                                              << "edit" << false;
    QTest::newRow("publisher without the notice right deletes") << "dev"
                                                                << "notice dev"
                                                                << "delete" << true;
    QTest::newRow("publisher edits") << "lead1"
                                     << "notice lead1"
                                     << "edit" << true;
    // boss is refused too; being the publisher is what lets lead1 edit above.
    QTest::newRow("someone else edits") << "boss"
                                        << "notice lead1"
                                        << "edit" << false;
}

void WorkStateRulesTest::diaryAndNotices() {
    QFETCH(QString, actor);
    QFETCH(QString, item);
    QFETCH(QString, request);
    QFETCH(bool, applied);
    const QStringList it = item.split(QLatin1Char(' '));
    Database& db = m_server.database();
    const QDateTime now = QDateTime::currentDateTime();
    const bool del = request == QStringLiteral("delete");
    if (it[0] == QStringLiteral("diary")) {
        // The entry always belongs to dev (UserID 4). Its creation time is 3600 × hours seconds
        // back, so 240 hours gives 864000 seconds.
        db.exec(QStringLiteral(
                    "INSERT INTO TWork (WorkID,Title,Content,Remark,UserID,UserName,CreateDate,WorkDate,"
                    "TypeID,DeptID) VALUES (:id,'原日志','原内容','',4,'dev',:created,:date,1,3)"),
                {{QStringLiteral("id"), kItem},
                 {QStringLiteral("created"), db.sql().dateValue(now.addSecs(-3600 * it[2].toInt()))},
                 {QStringLiteral("date"),
                  db.sql().dateValue(QDateTime(now.date().addDays(-it[1].toInt()), QTime(0, 0)))}});
        // Whatever the stored date, the request carries today's date and title 改过; rows differ
        // only in what is stored.
        TCBWork w{};
        w.Workid = kItem;
        w.Title.assign(QStringLiteral("改过"));
        w.TypeID = 1;
        w.WorkDate = toDayCount(QDateTime(now.date(), QTime(0, 0)));
        // The same struct is sent either as skWork or as skDelWork.
        runCase(actor, QStringLiteral("TWork"), QStringLiteral("WorkID"), applied,
                [&](ProtocolPeer& to) { return to.send(del ? skDelWork : skWork, w); });
        return;
    }
    // The notice was created one day ago under the publisher's id, with an empty WhoName; its ID
    // kItem differs from init's notice ID 1.
    db.exec(QStringLiteral(
                "INSERT INTO TBoard (ID,FromID,FromName,WhoName,CreateDate,HintDate,typeid,Title,"
                "TrueFileName,FileName,Content) VALUES (:id,:from,:fromName,'',:c,:c,0,'原公告','','','')"),
            {{QStringLiteral("id"), kItem},
             {QStringLiteral("from"), idOf(it[1])},
             {QStringLiteral("fromName"), it[1]},
             {QStringLiteral("c"), db.sql().dateValue(now.addDays(-1))}});
    TCBBoardMSG n{};
    n.id = kItem;
    n.Title.assign(QStringLiteral("改过"));
    // The edit carries today's hint date and title 改过.
    n.HintDate = toDayCount(QDateTime(now.date(), QTime(0, 0)));
    runCase(actor, QStringLiteral("TBoard"), QStringLiteral("ID"), applied,
            [&](ProtocolPeer& to) { return to.send(del ? skDelBoard : skSendBoardMsg, n); });
}

// A scripted client that sends the same refused request again and again fills the log with one
// line and one summary, not a line per request.
void WorkStateRulesTest::refusalFloodIsSummed() {
    // Status 2 with grade 6 is the stored state of the first row of plans_data, where a new result
    // from dev is refused.
    storePlan(QStringLiteral("lead1"), QStringLiteral("dev"), 2, 6);
    // Flushed so that counts left from earlier cases do not merge into this flood.
    m_server.context().repeatedLines.flushAll();
    const QString before = row(QStringLiteral("TPlan"), QStringLiteral("ID"));
    const int linesBefore = refusalLines(QStringLiteral("dev"));
    TCBPlan p{};
    p.id = kItem;
    p.TypeID = 2;
    p.Status = 1;
    p.Quality = -1;
    // 200 identical result requests, all sent before any answer is awaited.
    for (int i = 0; i < 200; ++i)
        QVERIFY(peer(QStringLiteral("dev")).send(skUpdatePlan, p));
    // A single barrier after all 200 sends; by the time its answer comes, every refusal has been
    // handled.
    QVERIFY(barrier(peer(QStringLiteral("dev"))));
    // Before the flush only one refusal line is written; the other 199 are only counted.
    QCOMPARE(refusalLines(QStringLiteral("dev")) - linesBefore, 1);
    m_server.context().repeatedLines.flushAll();
    QFile f(m_server.context().log->fileNameFor(QDate::currentDate()));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The summary reports the 199 requests not written, 200 sent minus the 1 line already in the
    // log.
    QVERIFY(QString::fromUtf8(f.readAll()).contains(QStringLiteral("另有 199 次")));
    // None of the 200 requests changed the plan or stored a message.
    QCOMPARE(row(QStringLiteral("TPlan"), QStringLiteral("ID")), before);
    QCOMPARE(m_server.countRows(QStringLiteral("TMsg")), 0);
}

// Runs the test with a QCoreApplication and no GUI. Because the Q_OBJECT class is defined in this
// .cpp file, its moc output is included below.
QTEST_GUILESS_MAIN(WorkStateRulesTest)
#include "tst_work_state_rules.moc"
