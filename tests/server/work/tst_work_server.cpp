// Plans, reports, diary entries and queries against a real server, driven over the wire.
// The backend comes from VELMORA_WORK_BACKEND (sqlite, pg, mysql); PostgreSQL and MariaDB need
// VELMORA_TEST_PG / VELMORA_TEST_MYSQL and are skipped without them.
#include "common/Global.h"
#include "server/core/ServerContext.h"
#include "server/core/app/ServerStatus.h"
#include "server/core/log/Logger.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/stores/DiaryStore.h"
#include "server/core/storage/stores/PlanStore.h"
#include "server/core/storage/stores/ReportStore.h"
#include "tests/support/ProtocolPeer.h"
#include "tests/support/TestServer.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The one password every account in workOrg shares; login() always sends it.
const QString kPw = QStringLiteral("pw");

// Departments: 1 总部 > 2 技术部 > {3 开发组 > 5 前端组, 4 测试组}; 1 > 6 销售部;
// 7 and 8 point at each other (a parent cycle).
TestOrg workOrg() {
    // Departments are {id, parent, name}, where parent 0 marks a top department. The 7/8 pair is a
    // parent cycle that scope walks must still end on.
    TestOrg org;
    org.depts = {{1, 0, QStringLiteral("总部")},   {2, 1, QStringLiteral("技术部")},
                 {3, 2, QStringLiteral("开发组")}, {4, 2, QStringLiteral("测试组")},
                 {5, 3, QStringLiteral("前端组")}, {6, 1, QStringLiteral("销售部")},
                 {7, 8, QStringLiteral("环甲")},   {8, 7, QStringLiteral("环乙")}};
    // Each user reads as id, department, login, password, display name, level, then two further
    // values. Notifications and query answers show the display name, such as 开发主管 for lead1.
    org.users = {
        {1, 1, QStringLiteral("boss"), kPw, QStringLiteral("老板"), 3, 3, 1},
        {2, 2, QStringLiteral("lead2"), kPw, QStringLiteral("技术总监"), 2, 1, 1},
        {3, 3, QStringLiteral("lead1"), kPw, QStringLiteral("开发主管"), 1, 1, 0},
        {4, 3, QStringLiteral("dev"), kPw, QStringLiteral("开发一"), 0, 1, 0},
        {5, 3, QStringLiteral("dev2"), kPw, QStringLiteral("开发二"), 0, 1, 0},
        {6, 5, QStringLiteral("fe"), kPw, QStringLiteral("前端"), 0, 1, 0},
        {7, 6, QStringLiteral("sales"), kPw, QStringLiteral("销售"), 0, 1, 0},
        {8, 6, QStringLiteral("sales1"), kPw, QStringLiteral("销售主管"), 1, 1, 0},
        {9, 7, QStringLiteral("ring2"), kPw, QStringLiteral("环领导"), 2, 1, 0},
        {10, 8, QStringLiteral("ringer"), kPw, QStringLiteral("环员工"), 0, 1, 0},
    };
    return org;
}

// The organisation is built once into a function-local static on the first call. Later calls only
// look up the login, so ids always match the users table of workOrg.
int idOf(const QString& login) {
    static const TestOrg org = workOrg();
    return org.user(login).id;
}

// Turns a local date and time into the day-count double that the record date fields use. Whole
// days are 1.0 apart, so one hour is 1.0 / 24.
double day(int y, int m, int d, int h = 0, int min = 0) {
    return toDayCount(QDateTime(QDate(y, m, d), QTime(h, min)));
}

// Fills only what a new plan request needs. FromID stays 0 because the server takes the requester
// as publisher. It begins 2 March 2026 at 09:00 and is due 9 March at 18:00. A non-zero pid asks
// for a follow-up of that plan.
TCBPlan planFor(const QString& assignee, const QString& title, int pid = 0) {
    TCBPlan p{};
    p.ToID = idOf(assignee);
    p.ToName.assign(assignee);
    p.Title.assign(title);
    p.PlanText.assign(QStringLiteral("计划"));
    p.BeginDate = day(2026, 3, 2, 9);
    p.PlanDate = day(2026, 3, 9, 18);
    p.TheDay = 7;
    p.Process = 7;
    p.PID = pid;
    return p;
}

// Builds the skeleton of an skUpdatePlan request. By the tests, kind 2 is the assignee's result, 3
// a grade and 4 a check, while kind 5 is refused. Status -1 or quality -1 fill the field that the
// kind does not set.
TCBPlan update(int id, int kind, int status, int quality) {
    TCBPlan p{};
    p.id = id;
    p.TypeID = kind;
    p.Status = status;
    p.Quality = quality;
    return p;
}

// Command codes in arrival order, repeats kept, so tests can ask whether any frame of a code came
// at all.
QList<uint8_t> codesOf(const QList<Frame>& frames) {
    QList<uint8_t> out;
    for (const Frame& f : frames)
        out << f.code;
    return out;
}

// Decodes only the frames carrying the given code into T, in arrival order, and passes over the
// rest.
template <class T> QList<T> recordsOf(const QList<Frame>& frames, uint8_t code) {
    QList<T> out;
    for (const Frame& f : frames)
        if (f.code == code) out << decodeRecord<T>(f.record);
    return out;
}

using PeerPtr = std::unique_ptr<ProtocolPeer>;

} // namespace

// Starts one real server (TestServer) for the whole run and talks to it through ProtocolPeer
// clients over the socket. Checks look straight into the database through the stores, countRows
// and snapshot. init() wipes the work tables before each test, so keys restart at 1 and the only
// notice is the boss's old one that barrier() depends on.
class WorkServerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void planForOneself();
    void assignmentAndFollowUp();
    void resultGradeAndReport();
    void departmentPlans();
    void deletePlanTakesItsNotifications();
    void reportReviewAndEdit();
    void reviewerFallbacks();
    void reportBodyFillsTheRecord();
    void failedEditLosesNothing();
    void diaryStoreAndLoginList();
    void openDateRanges();
    void planQueryScope();
    void diaryQueryByLevel();
    void statisticsGrouping();
    void forbiddenRequestsChangeNothing_data();
    void forbiddenRequestsChangeNothing();
    void loginSendsPendingWorkInOrder();
    void longAnswerOutgrowsTheSendQueue();
    void outOfRangeValuesAreRefused_data();
    void outOfRangeValuesAreRefused();
    void repeatedRefusalsAreSummarised();
    void planUpdateForwardsTheStoredPlan();
    void failedWritesConfirmNothing();
    void failedNoticeUndoesItsChange_data();
    void failedNoticeUndoesItsChange();

private:
    // Returns null when the connection or the login fails. Otherwise it drains 300 ms of login
    // traffic, so the test starts from a quiet connection.
    PeerPtr login(const QString& loginName);
    // Sends the plan and returns the stored ID (read from the publisher's or assignee's echo).
    int sendPlan(ProtocolPeer& publisher, const TCBPlan& plan);
    // Takes the report by value because callers reuse and alter their local copy between calls.
    // Returns the key from the skLog summary whose title matches, or -1.
    int storeReport(ProtocolPeer& author, TCBLog report);
    // Returns the key from the echoed summary. Unlike storeReport, it does not wait on barrier()
    // afterwards.
    int storeDiary(ProtocolPeer& author, const QString& title, int type);
    // Writes a notice straight into TBoard, bypassing the server's rights checks.
    void insertNotice(int id, double hintDate, const QString& title);
    // Waits until every request sent so far on this connection has run (requests of one
    // connection run in order): a notice query always answers once a notice exists.
    bool barrier(ProtocolPeer& peer);
    // Every row of the five work tables as text, in key order. Two snapshots compare equal only if
    // nothing in the watched columns changed.
    QString snapshot();
    // Sets a plan's grade and end date directly, to place it before or after the three-day cutoff
    // of the active lists.
    void setGraded(int planId, int quality, const QDateTime& endDate);
    // The server log file for today, or an empty string when it cannot be opened, so contains()
    // checks then fail instead of erroring.
    QString todaysLog();

    // One server for all slots, started in initTestCase and stopped in cleanupTestCase.
    TestServer m_server;
    // Stays false when the backend is missing, and then init() skips every test.
    bool m_ready = false;
};

// "pg" and "mysql" select those backends. Any other value, or none, keeps the default backend of
// TestServer::Options.
void WorkServerTest::initTestCase() {
    const QByteArray which = qgetenv("VELMORA_WORK_BACKEND");
    TestServer::Options options;
    if (which == "pg")
        options.backend = TestServer::Backend::PostgreSQL;
    else if (which == "mysql")
        options.backend = TestServer::Backend::MySQL;
    QString why;
    if (!TestServer::backendAvailable(options.backend, &why))
        QSKIP(qPrintable(QStringLiteral("backend not available: ") + why));
    options.paceMs = 0;
    QString error;
    QVERIFY2(m_server.start(workOrg(), options, &error), qPrintable(error));
    // Failed requests are logged; show them with the test output.
    m_server.context().log->setEchoToStderr(true);
    m_ready = true;
}

// Runs before every test. countRows checks and the expectation that the first plan key is 1 depend
// on empty tables here.
void WorkServerTest::init() {
    if (!m_ready) QSKIP("no server");
    // TBoard is emptied as well, so the boss's notice is inserted anew below. Without it barrier()
    // would never get an answer.
    for (const char* table : {"TMsg", "TBoard", "TPlan", "TLog", "TWork"})
        m_server.database().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    // An old notice of the boss: the barrier's query always finds it.
    insertNotice(1, day(2026, 1, 1), QStringLiteral("老板的公告"));
}

void WorkServerTest::cleanupTestCase() {
    m_server.stop();
}

PeerPtr WorkServerTest::login(const QString& loginName) {
    auto peer = std::make_unique<ProtocolPeer>();
    if (!peer->connectTo(m_server.port())) return nullptr;
    const auto outcome = peer->login(loginName, kPw);
    if (!outcome || !outcome->accepted()) return nullptr;
    // The login brings pending work and presence news. Draining it keeps those frames from being
    // taken for answers to the test's own requests.
    peer->collect(300); // pending work and presence news of the login
    return peer;
}

// Waits at most 10 s in total, passing over frames of other codes. It matches on isNew and the
// title, because earlier plans and other records can arrive on the same connection first.
int WorkServerTest::sendPlan(ProtocolPeer& publisher, const TCBPlan& plan) {
    if (!publisher.send(skSendPlan, plan)) return -1;
    // A plan for another comes back as the publisher's copy, one for oneself as the assignee's.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        // Gives each wait only the remaining time, so the whole loop never runs past the 10 s
        // budget.
        const auto frame = publisher.next(int(10000 - clock.elapsed()));
        if (!frame) break;
        if (frame->code != skSendOverPlan && frame->code != skSendPlan) continue;
        const TCBPlan p = decodeRecord<TCBPlan>(frame->record);
        // The echo goes out before the notification is stored: wait for the whole request.
        if (p.isNew && p.Title.toString() == plan.Title.toString()) return barrier(publisher) ? p.id : -1;
    }
    return -1;
}

int WorkServerTest::storeReport(ProtocolPeer& author, TCBLog report) {
    if (!author.send(skLog, report)) return -1;
    // Matches on the title, because the skLog code also carries summaries of other reports, such
    // as the ones pushed at login.
    auto r = author.waitForRecord<TCBLogSub>(
        skLog, [&](const TCBLogSub& s) { return s.Title.toString() == report.Title.toString(); });
    // Both the echo and the completed barrier are required before the key counts. Otherwise the
    // result is -1.
    return r && barrier(author) ? r->Logid : -1;
}

int WorkServerTest::storeDiary(ProtocolPeer& author, const QString& title, int type) {
    TCBWork w{};
    w.Title.assign(title);
    // setLongText fills Content and its Length counter together, so the two stay consistent.
    setLongText(w.Content, w.Length, title + QStringLiteral(" 的内容"));
    w.WorkDate = day(2026, 3, 3);
    w.TypeID = type;
    if (!author.send(skWork, w)) return -1;
    auto r = author.waitForRecord<TCBWorkSub>(
        skWork, [&](const TCBWorkSub& s) { return s.Title.toString() == title; });
    return r ? r->Workid : -1;
}

// Creation time is now and the hint date is the given day count. The title goes into both Title
// and Content. typeid is 0 and the recipient is 'all'.
void WorkServerTest::insertNotice(int id, double hintDate, const QString& title) {
    Database& db = m_server.database();
    db.exec(QStringLiteral("INSERT INTO TBoard (ID,FromID,FromName,WhoName,CreateDate,HintDate,typeid,Title,"
                           "TrueFileName,FileName,Content) VALUES (:id,1,'boss','all',:c,:h,0,:t,'','',:t2)"),
            {{QStringLiteral("id"), id},
             {QStringLiteral("c"), db.sql().dateValue(QDateTime::currentDateTime())},
             {QStringLiteral("h"), db.sql().dateValue(fromDayCount(hintDate))},
             {QStringLiteral("t"), title},
             {QStringLiteral("t2"), title}});
}

// DateRangeOff switches off the date filter, so the query matches at least the notice that init()
// inserts. The record with Current equal to Count is the last of the answer. Tests read whatever
// else arrived meanwhile through skipped(). The result is false on a failed send or after 10 s
// without that record.
bool WorkServerTest::barrier(ProtocolPeer& peer) {
    TCBBoardCon all{};
    all.BeginDate1 = DateRangeOff;
    if (!peer.send(skBoardCon, all)) return false;
    return peer
        .waitForRecord<TCBSendQuryBoard>(
            skQueryBoard, [](const TCBSendQuryBoard& r) { return r.Current == r.Count; }, 10000)
        .has_value();
}

// The chosen columns are the ones requests can change. TMsg has no single key, so it is ordered by
// recipient and title to keep the text stable.
QString WorkServerTest::snapshot() {
    QStringList out;
    const struct {
        const char* table;
        const char* columns;
        const char* key;
    } tables[] = {
        {"TPlan", "ID,PID,SID,FromID,ToID,Title,CheckText,ReText,Status,Quality,MyQuality,Process", "ID"},
        {"TLog", "LogID,ToID,Title,UserID,Inte,SayName,ReText", "LogID"},
        {"TWork", "WorkID,Title,UserID,TypeID", "WorkID"},
        {"TMsg", "toObj,Title,PlanID,LogID", "toObj,Title"},
        {"TBoard", "ID,Title", "ID"},
    };
    // Each row becomes "table|value|value…", and all rows are joined with newlines into one
    // comparable string.
    for (const auto& t : tables) {
        QSqlQuery q = m_server.database().exec(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                .arg(QLatin1String(t.columns), QLatin1String(t.table), QLatin1String(t.key)));
        while (q.next()) {
            QStringList row{QLatin1String(t.table)};
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            out << row.join(QLatin1Char('|'));
        }
    }
    return out.join(QLatin1Char('\n'));
}

// Writes quality and end date directly, without the grade request and its notification.
void WorkServerTest::setGraded(int planId, int quality, const QDateTime& endDate) {
    Database& db = m_server.database();
    db.exec(QStringLiteral("UPDATE TPlan SET Quality=:q, EndDate=:e WHERE ID=:id"),
            {{QStringLiteral("q"), quality},
             {QStringLiteral("e"), db.sql().dateValue(endDate)},
             {QStringLiteral("id"), planId}});
}

// ---------------------------------------------------------------- plans

void WorkServerTest::planForOneself() {
    // Two leaders watch the assignee's own plan: lead1 is level 1 in dev's department, and lead2
    // is level 2 in the parent department.
    PeerPtr dev = login(QStringLiteral("dev"));
    PeerPtr lead1 = login(QStringLiteral("lead1"));
    PeerPtr lead2 = login(QStringLiteral("lead2"));
    QVERIFY(dev && lead1 && lead2);

    TCBPlan p = planFor(QStringLiteral("dev"), QStringLiteral("自己的计划"));
    p.FromID = idOf(QStringLiteral("boss")); // ignored: the publisher is the requester
    QVERIFY(dev->send(skSendPlan, p));
    // A plan for oneself comes back to its author under skSendPlan, the code an assignee receives.
    auto mine = dev->waitForRecord<TCBPlan>(skSendPlan);
    QVERIFY(mine);
    QCOMPARE(mine->isNew, uint8_t(1));
    QCOMPARE(mine->FromID, idOf(QStringLiteral("dev")));
    QCOMPARE(mine->ToID, idOf(QStringLiteral("dev")));
    // The dev's leader hears of it; a level-2 leader of the parent department does not (the
    // assignee is level 0).
    QVERIFY(lead1->waitForRecord<TCBPlan>(skMySendPlan, [&](const TCBPlan& r) { return r.id == mine->id; }));
    QVERIFY(barrier(*dev));
    QVERIFY(!codesOf(dev->skipped()).contains(skSendOverPlan));
    QCOMPARE(m_server.countRows(QStringLiteral("TMsg")), 0);
    QVERIFY(!codesOf(lead2->collect(300)).contains(skMySendPlan));

    // A result on one's own plan is stored and tells nobody.
    TCBPlan result = update(mine->id, 2, 2, -1);
    result.MyQuality = 3; // done asks for the self-evaluation
    result.DoText.assign(QStringLiteral("做完了"));
    QVERIFY(dev->send(skUpdatePlan, result));
    QVERIFY(barrier(*dev));
    const auto stored = PlanStore(m_server.database()).load(mine->id);
    QVERIFY(stored);
    QCOMPARE(stored->Status, 2);
    QCOMPARE(stored->DoText.toString(), QStringLiteral("做完了"));
    // Reporting it done sets the end date to a real day count; before, the field was zero.
    QVERIFY(stored->EndDate > 100.0);
    QVERIFY(!codesOf(dev->skipped()).contains(skSendOverPlan));
    QCOMPARE(m_server.countRows(QStringLiteral("TMsg")), 0);
}

void WorkServerTest::assignmentAndFollowUp() {
    PeerPtr lead1 = login(QStringLiteral("lead1"));
    PeerPtr dev = login(QStringLiteral("dev"));
    PeerPtr sales = login(QStringLiteral("sales"));
    QVERIFY(lead1 && dev && sales);

    // lead1 publishes for dev, so dev gets the plan and a stored notification, while lead1 gets
    // the publisher's copy that sendPlan waits for.
    const int first = sendPlan(*lead1, planFor(QStringLiteral("dev"), QStringLiteral("任务一")));
    QVERIFY(first > 0);
    auto pushed = dev->waitForRecord<TCBPlan>(skSendPlan, [&](const TCBPlan& r) { return r.id == first; });
    QVERIFY(pushed);
    QCOMPARE(pushed->isNew, uint8_t(1));
    QCOMPARE(pushed->FromID, idOf(QStringLiteral("lead1")));
    // In the notice, Content carries the plan title and FromObj the publisher's display name, not
    // his login.
    auto notice = dev->waitForRecord<TCBMsg>(skMsg);
    QVERIFY(notice);
    QCOMPARE(notice->Title.toString(), QStringLiteral("你有新的任务,请查看!!"));
    QCOMPARE(notice->Planid, first);
    QCOMPARE(notice->Content.toString(), QStringLiteral("任务一"));
    QCOMPARE(notice->FromObj.toString(), QStringLiteral("开发主管"));

    // A follow-up of the done and graded plan points the parent at itself.
    m_server.database().exec(QStringLiteral("UPDATE TPlan SET Status=2, Quality=3 WHERE ID=%1").arg(first));
    const int second = sendPlan(*lead1, planFor(QStringLiteral("dev"), QStringLiteral("任务二"), first));
    QVERIFY(second > first);
    // Parent and follow-up point at each other: the parent's SID holds the new key and the
    // follow-up's PID holds the parent's.
    QCOMPARE(PlanStore(m_server.database()).load(first)->SID, second);
    QCOMPARE(PlanStore(m_server.database()).load(second)->PID, first);

    // Someone who cannot see the parent cannot hang a plan below it.
    QVERIFY(sales->send(skSendPlan, planFor(QStringLiteral("sales"), QStringLiteral("冒名续作"), first)));
    QVERIFY(barrier(*sales));
    QCOMPARE(m_server.countRows(QStringLiteral("TPlan")), 2);
    QCOMPARE(PlanStore(m_server.database()).load(first)->SID, second);

    // The first key of an empty table is 1.
    QCOMPARE(first, 1);
}

void WorkServerTest::resultGradeAndReport() {
    PeerPtr lead1 = login(QStringLiteral("lead1"));
    PeerPtr dev = login(QStringLiteral("dev"));
    QVERIFY(lead1 && dev);
    const int id = sendPlan(*lead1, planFor(QStringLiteral("dev"), QStringLiteral("评分任务")));
    QVERIFY(id > 0);
    // Drops dev's push and notice for the new plan, so the waits below see only what the updates
    // cause.
    dev->collect(300);

    // The assignee reports progress: the publisher gets the plan and a notification.
    TCBPlan result = update(id, 2, 1, -1);
    result.FromID = idOf(QStringLiteral("sales")); // ignored: the stored publisher is told
    result.MyQuality = 2;
    QVERIFY(dev->send(skUpdatePlan, result));
    auto over = lead1->waitForRecord<TCBPlan>(skSendOverPlan,
                                              [&](const TCBPlan& p) { return p.id == id && p.TypeID == 2; });
    QVERIFY(over);
    // The forwarded plan names the stored publisher, whatever FromID the request carried.
    QCOMPARE(over->FromID, idOf(QStringLiteral("lead1")));
    auto msg = lead1->waitForRecord<TCBMsg>(skMsg);
    QVERIFY(msg);
    QCOMPARE(msg->Title.toString(), QStringLiteral("你布置的任务已有结果,请查看!!"));

    // A check by the leader while the plan is open stores only the check text.
    TCBPlan check = update(id, 4, 1, 0);
    check.CheckText.assign(QStringLiteral("检查过"));
    check.ReText.assign(QStringLiteral("不该写入"));
    QVERIFY(lead1->send(skUpdatePlan, check));
    auto checkMsg = dev->waitForRecord<TCBMsg>(skMsg, [](const TCBMsg& m) {
        return m.Title.toString() == QStringLiteral("你的任务已有检查结果,请查看!!");
    });
    QVERIFY(checkMsg);
    auto stored = PlanStore(m_server.database()).load(id);
    QCOMPARE(stored->CheckText.toString(), QStringLiteral("检查过"));
    QVERIFY(stored->ReText.isEmpty());

    // The assignee reports it done, with his self-evaluation.
    TCBPlan done = update(id, 2, 2, -1);
    done.MyQuality = 2;
    done.Process = 3;
    QVERIFY(dev->send(skUpdatePlan, done));
    QVERIFY(lead1->waitForRecord<TCBPlan>(skSendOverPlan,
                                          [&](const TCBPlan& p) { return p.id == id && p.Status == 2; }));

    // Grading keeps the stored status and progress, shows the assignee "done" and tells him.
    TCBPlan grade = update(id, 3, -1, 4);
    grade.ReText.assign(QStringLiteral("不错"));
    grade.Process = 5; // the grader has no progress box: the stored progress stays
    QVERIFY(lead1->send(skUpdatePlan, grade));
    // The assignee receives the graded plan as skUpdatePlan, still showing status 2 (done).
    auto graded = dev->waitForRecord<TCBPlan>(skUpdatePlan, [&](const TCBPlan& p) { return p.id == id; });
    QVERIFY(graded);
    QCOMPARE(graded->Status, 2);
    // Unacknowledged notifications come again with every delivery: look for the new one.
    auto gradeMsg = dev->waitForRecord<TCBMsg>(skMsg, [](const TCBMsg& m) {
        return m.Title.toString() == QStringLiteral("你的任务的完成质量已有结果,请查看!!");
    });
    QVERIFY(gradeMsg);
    QCOMPARE(gradeMsg->Planid, id);
    QCOMPARE(gradeMsg->FromObj.toString(), QStringLiteral("开发主管"));
    stored = PlanStore(m_server.database()).load(id);
    QCOMPARE(stored->Status, 2);
    QCOMPARE(stored->Quality, 4);
    QCOMPARE(stored->ReText.toString(), QStringLiteral("不错"));
    QCOMPARE(stored->Process, 3);
    QCOMPARE(stored->MyQuality, 2);

    // Once graded the plan is closed to its assignee: reporting again changes nothing.
    QVERIFY(dev->send(skUpdatePlan, update(id, 2, 1, -1)));
    QVERIFY(barrier(*dev));
    stored = PlanStore(m_server.database()).load(id);
    QCOMPARE(stored->Quality, 4);
    QCOMPARE(stored->Status, 2);
}

// The boss publishes six plans across the tree. Two are then graded directly to probe the
// three-day cutoff of the active list.
void WorkServerTest::departmentPlans() {
    PeerPtr boss = login(QStringLiteral("boss"));
    QVERIFY(boss);
    const int devPlan = sendPlan(*boss, planFor(QStringLiteral("dev"), QStringLiteral("开发的")));
    const int fePlan = sendPlan(*boss, planFor(QStringLiteral("fe"), QStringLiteral("前端的")));
    const int salesPlan = sendPlan(*boss, planFor(QStringLiteral("sales"), QStringLiteral("销售的")));
    const int ringPlan = sendPlan(*boss, planFor(QStringLiteral("ringer"), QStringLiteral("环里的")));
    const int oldPlan = sendPlan(*boss, planFor(QStringLiteral("dev"), QStringLiteral("早已评完")));
    const int recentPlan = sendPlan(*boss, planFor(QStringLiteral("dev"), QStringLiteral("刚评完")));
    QVERIFY(devPlan > 0 && fePlan > 0 && salesPlan > 0 && ringPlan > 0 && oldPlan > 0 && recentPlan > 0);
    const QDateTime now = QDateTime::currentDateTime();
    // Ended four days ago, past the three-day cutoff, so it is missing from every list. Two days
    // ago is still inside.
    setGraded(oldPlan, 3, now.addDays(-4));
    setGraded(recentPlan, 3, now.addDays(-2));

    const struct {
        const char* login;
        QList<int> expected;
    } cases[] = {
        {"lead2", {devPlan, fePlan, recentPlan}}, // own department and everything below it
        {"lead1", {devPlan, recentPlan}},         // own department only
        {"ring2", {ringPlan}},                    // a parent cycle still ends
        {"dev", {}},                              // no department function, no list
    };
    for (const auto& c : cases) {
        PeerPtr peer = login(QLatin1String(c.login));
        QVERIFY(peer);
        // The department plan request carries no record. The answers arrive as skMySendPlan frames
        // before the barrier's answer.
        QVERIFY(peer->sendCode(skDeptPlan));
        QVERIFY(barrier(*peer));
        QList<int> ids;
        for (const TCBPlan& p : recordsOf<TCBPlan>(peer->skipped(), skMySendPlan))
            ids << p.id;
        // Both sides are sorted, because the test fixes only which plans arrive, not their order.
        std::sort(ids.begin(), ids.end());
        QList<int> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        QVERIFY2(ids == expected, c.login);
    }
    // Level 3 sees every active plan.
    QVERIFY(boss->sendCode(skDeptPlan));
    QVERIFY(barrier(*boss));
    // Six plans were sent and only the one ended four days ago has dropped out, leaving five.
    QCOMPARE(recordsOf<TCBPlan>(boss->skipped(), skMySendPlan).size(), 5);
}

void WorkServerTest::deletePlanTakesItsNotifications() {
    PeerPtr lead1 = login(QStringLiteral("lead1"));
    QVERIFY(lead1);
    const int id = sendPlan(*lead1, planFor(QStringLiteral("dev"), QStringLiteral("将删除")));
    QVERIFY(id > 0);
    // Publishing for dev stored exactly one notification tied to this plan.
    QCOMPARE(m_server.countRows(QStringLiteral("TMsg"), QStringLiteral("PlanID=%1").arg(id)), 1);

    TCBPlan del{};
    del.id = id;
    // Deletion needs only the plan's key.
    QVERIFY(lead1->send(skDelPlan, del));
    auto echo = lead1->waitForRecord<TCBPlan>(skDelPlan);
    QVERIFY(echo);
    QCOMPARE(echo->id, id);
    QCOMPARE(m_server.countRows(QStringLiteral("TPlan")), 0);
    QCOMPARE(m_server.countRows(QStringLiteral("TMsg")), 0);

    // Nothing left to delete: no echo.
    lead1->clearSkipped();
    QVERIFY(lead1->send(skDelPlan, del));
    QVERIFY(barrier(*lead1));
    QVERIFY(!codesOf(lead1->skipped()).contains(skDelPlan));
}

// ---------------------------------------------------------------- reports and diary

void WorkServerTest::reportReviewAndEdit() {
    PeerPtr dev = login(QStringLiteral("dev"));
    PeerPtr lead1 = login(QStringLiteral("lead1"));
    QVERIFY(dev && lead1);

    TCBLog r{};
    r.Title.assign(QStringLiteral("W-200901"));
    setLongText(r.Content, r.Length, QStringLiteral("本周工作"));
    // 29 December 2008 lies in ISO week 1 of 2009, and the server stores 1 whatever week the
    // request names.
    r.LogDate = day(2008, 12, 29);
    r.WeekSeq = 52; // the server computes it
    r.TypeID = 1;
    r.UserID = idOf(QStringLiteral("boss")); // ignored: the author is the requester
    const int id = storeReport(*dev, r);
    QVERIFY(id > 0);
    // The reviewer (a higher level in the same department) hears of it.
    auto pushed = lead1->waitForRecord<TCBLogSub>(skLog, [&](const TCBLogSub& s) { return s.Logid == id; });
    QVERIFY(pushed);
    auto msg = lead1->waitForRecord<TCBMsg>(skMsg);
    QVERIFY(msg);
    QCOMPARE(msg->Title.toString(), QStringLiteral("你有一份新的工作报告待处理,请查看!!"));
    // Content is the author's login and the report title joined by ':'.
    QCOMPARE(msg->Content.toString(), QStringLiteral("dev:W-200901"));
    QCOMPARE(msg->Logid, id);
    auto stored = ReportStore(m_server.database()).load(id);
    QVERIFY(stored);
    QCOMPARE(stored->WeekSeq, 1);
    QCOMPARE(stored->UserID, idOf(QStringLiteral("dev")));
    // The reviewer was chosen by the first fallback: lead1 has a higher level in dev's department.
    QCOMPARE(stored->ToId, idOf(QStringLiteral("lead1")));

    // The review: the reviewer's name comes from his account.
    TCBLog review = *stored;
    review.Inte = 90;
    review.SayName.assign(QStringLiteral("冒名"));
    review.ReText.assign(QStringLiteral("很好"));
    QVERIFY(lead1->send(skUpdateLog, review));
    auto reviewed = dev->waitForRecord<TCBMsg>(skMsg);
    QVERIFY(reviewed);
    // The title is the report title plus the fixed review suffix. The content is the review text.
    QCOMPARE(reviewed->Title.toString(), QStringLiteral("W-200901：你的这个工作报告已被点评了,请查看!!"));
    QCOMPARE(reviewed->Content.toString(), QStringLiteral("很好"));
    stored = ReportStore(m_server.database()).load(id);
    // The reviewer's login is stored, not the name the request gave.
    QCOMPARE(stored->SayName.toString(), QStringLiteral("lead1"));
    QCOMPARE(stored->Inte, 90);

    // The reviewed report is not in the reviewer's login list; once edited it is again.
    {
        // A second lead1 connection in its own scope. It is closed again before the edits below,
        // and its login list must carry no skLog for the reviewed report.
        PeerPtr again = std::make_unique<ProtocolPeer>();
        QVERIFY(again->connectTo(m_server.port()) && again->login(QStringLiteral("lead1"), kPw));
        QVERIFY(recordsOf<TCBLogSub>(again->collect(400), skLog).isEmpty());
    }
    // A scored report is closed to its author: neither an edit nor a deletion changes it.
    TCBLog edit = *stored;
    edit.Title.assign(QStringLiteral("W-200901 改"));
    // Both requests go out before one barrier. Because they run in order, the checks below see the
    // outcome of both.
    QVERIFY(dev->send(skLog, edit));
    QVERIFY(dev->send(skDelLog, edit));
    QVERIFY(barrier(*dev));
    stored = ReportStore(m_server.database()).load(id);
    QCOMPARE(stored->Title.toString(), QStringLiteral("W-200901"));
    QCOMPARE(stored->Inte, 90);
    QCOMPARE(stored->SayName.toString(), QStringLiteral("lead1"));

    // An unscored report is the author's to change: the first storing time stays, and the reviewer
    // finds it in his login list.
    r.Title.assign(QStringLiteral("W-200902"));
    r.LogDate = day(2009, 1, 5);
    const int second = storeReport(*dev, r);
    QVERIFY(second > 0);
    // The stored record carries the key, so sending it under skLog edits that report instead of
    // adding one.
    TCBLog secondEdit = *ReportStore(m_server.database()).load(second);
    secondEdit.Title.assign(QStringLiteral("W-200902 改"));
    secondEdit.CreateDate = day(2001, 1, 1); // the first storing time stays
    // The edit keeps the key, so the echoed key equals the one stored first.
    QCOMPARE(storeReport(*dev, secondEdit), second);
    stored = ReportStore(m_server.database()).load(second);
    QVERIFY(stored->CreateDate > day(2026, 1, 1));
    // Only the edited second report is still without a review.
    QCOMPARE(m_server.countRows(QStringLiteral("TLog"), QStringLiteral("ReText IS NULL")), 1);
    // lead1 logs in anew: his login list holds exactly the one unreviewed report, with its
    // computed week 2.
    PeerPtr relogged = std::make_unique<ProtocolPeer>();
    QVERIFY(relogged->connectTo(m_server.port()) && relogged->login(QStringLiteral("lead1"), kPw));
    const QList<TCBLogSub> listed = recordsOf<TCBLogSub>(relogged->collect(400), skLog);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().Logid, second);
    QCOMPARE(listed.first().WeekSeq, 2);

    // Deleting echoes once; a second deletion has nothing to echo.
    dev->clearSkipped();
    // The first deletion is awaited by its echo. The second then has no row left to remove.
    QVERIFY(dev->send(skDelLog, secondEdit));
    QVERIFY(dev->waitForRecord<TCBLog>(skDelLog));
    QVERIFY(dev->send(skDelLog, secondEdit));
    QVERIFY(barrier(*dev));
    QVERIFY(!codesOf(dev->skipped()).contains(skDelLog));
    // The reviewed first report remains.
    QCOMPARE(m_server.countRows(QStringLiteral("TLog")), 1);
}

void WorkServerTest::reviewerFallbacks() {
    const struct {
        const char* author;
        const char* reviewer;
    } cases[] = {
        {"dev", "lead1"},   // higher level in the same department
        {"lead1", "lead2"}, // level 2 of the parent department
        {"sales1", "boss"}, // the level-3 account sits in the parent department
        {"fe", "boss"},     // nobody above in 前端组, nobody of level 2 in 开发组: any level-3 account
        {"boss", "boss"},   // the level-3 account himself: his own reviewer, no notification
    };
    // Each author logs in on a fresh connection, dropped at the end of the iteration, and the
    // stored reviewer is compared with the expected login.
    for (const auto& c : cases) {
        PeerPtr author = login(QLatin1String(c.author));
        QVERIFY(author);
        TCBLog r{};
        r.Title.assign(QStringLiteral("报告 ") + QLatin1String(c.author));
        r.LogDate = day(2026, 3, 3);
        const int id = storeReport(*author, r);
        QVERIFY(id > 0);
        QCOMPARE(ReportStore(m_server.database()).load(id)->ToId, idOf(QLatin1String(c.reviewer)));
    }
    // Five reports but four notifications, because the boss's report to himself stores none.
    QCOMPARE(m_server.countRows(QStringLiteral("TMsg")), 4);
}

void WorkServerTest::reportBodyFillsTheRecord() {
    PeerPtr dev = login(QStringLiteral("dev"));
    QVERIFY(dev);
    TCBLog r{};
    r.Title.assign(QStringLiteral("长报告"));
    // Each of these characters takes two bytes in GBK, so 450 of them are 900 bytes.
    const QString body = QString(450, QChar(u'字')); // 900 GBK bytes: the whole array
    setLongText(r.Content, r.Length, body);
    QCOMPARE(r.Length, 900);
    r.LogDate = day(2026, 3, 3);
    const int id = storeReport(*dev, r);
    QVERIFY(id > 0);
    // The column must hold the whole text, not a version cut at the array's end.
    QSqlQuery q = m_server.database().exec(QStringLiteral("SELECT Content FROM TLog WHERE LogID=:id"),
                                           {{QStringLiteral("id"), id}});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), body);

    TCBLog ask{};
    ask.Logid = id;
    // Asking for the report by key returns the full body with the same 900-byte length.
    QVERIFY(dev->send(skLogInfo, ask));
    auto info = dev->waitForRecord<TCBLog>(skLogInfo);
    QVERIFY(info);
    QCOMPARE(info->Length, 900);
    QCOMPARE(longText(info->Content, info->Length), body);
}

void WorkServerTest::failedEditLosesNothing() {
    // CREATE TRIGGER … RAISE(ABORT) below is SQLite syntax.
    if (qgetenv("VELMORA_WORK_BACKEND") == "pg" || qgetenv("VELMORA_WORK_BACKEND") == "mysql")
        QSKIP("the failing insert is made with an SQLite trigger");
    Database& db = m_server.database();
    // Works on ReportStore directly, without the server, so the failure surfaces here as a
    // DbError.
    ReportStore store(db);
    TCBLog r{};
    r.UserID = idOf(QStringLiteral("dev"));
    r.Title.assign(QStringLiteral("原稿"));
    r.LogDate = day(2026, 3, 3);
    const int id = store.store(r, QDateTime::currentDateTime());
    // Only an insert titled 'boom' is aborted, so the original store above goes through.
    db.exec(QStringLiteral("CREATE TRIGGER refuse_boom BEFORE INSERT ON TLog WHEN NEW.Title='boom' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    TCBLog edit = r;
    edit.Title.assign(QStringLiteral("boom"));
    bool failed = false;
    try {
        store.store(edit, QDateTime::currentDateTime());
    } catch (const DbError&) {
        failed = true;
    }
    // The trigger is dropped before QVERIFY can end the test early, so later tests never meet it.
    db.exec(QStringLiteral("DROP TRIGGER refuse_boom"));
    QVERIFY(failed);
    // The delete of the edit was rolled back with the failed insert.
    const auto kept = store.load(id);
    QVERIFY(kept);
    QCOMPARE(kept->Title.toString(), QStringLiteral("原稿"));
}

void WorkServerTest::diaryStoreAndLoginList() {
    PeerPtr dev = login(QStringLiteral("dev"));
    QVERIFY(dev);
    // TWork was emptied in init(), so keys start at 1. By diaryQueryByLevel, type 1 is private and
    // type 0 public.
    const int first = storeDiary(*dev, QStringLiteral("日志一"), 1);
    QCOMPARE(first, 1);
    const int second = storeDiary(*dev, QStringLiteral("日志二"), 0);
    QCOMPARE(second, 2);
    // An entry created long ago leaves the login list.
    Database& db = m_server.database();
    // Pushes the second entry's creation date five days back, out of the recent window of the
    // login list.
    db.exec(QStringLiteral("UPDATE TWork SET CreateDate=:c WHERE WorkID=:id"),
            {{QStringLiteral("c"), db.sql().dateValue(QDateTime::currentDateTime().addDays(-5))},
             {QStringLiteral("id"), second}});

    // Edit keeps the key, replaces the row.
    TCBWork edit{};
    edit.Workid = first;
    edit.Title.assign(QStringLiteral("日志一 改"));
    edit.TypeID = 2;
    QVERIFY(dev->send(skWork, edit));
    auto summary = dev->waitForRecord<TCBWorkSub>(skWork);
    QVERIFY(summary);
    QCOMPARE(summary->Workid, first);
    QCOMPARE(DiaryStore(db).load(first)->Title.toString(), QStringLiteral("日志一 改"));
    QCOMPARE(m_server.countRows(QStringLiteral("TWork")), 2);

    // A fresh dev login lists only the first entry, because the second is now too old.
    PeerPtr again = std::make_unique<ProtocolPeer>();
    QVERIFY(again->connectTo(m_server.port()) && again->login(QStringLiteral("dev"), kPw));
    const QList<TCBWorkSub> listed = recordsOf<TCBWorkSub>(again->collect(400), skWork);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().Workid, first);

    // Deleting echoes once; a second deletion has nothing to echo.
    TCBWork del{};
    del.Workid = first;
    // The first deletion is answered with an echo.
    QVERIFY(again->send(skDelWork, del));
    QVERIFY(again->waitForRecord<TCBWork>(skDelWork));
    QVERIFY(again->send(skDelWork, del));
    // Clears before the barrier, so any echo of the second deletion would land in skipped() during
    // the wait.
    again->clearSkipped();
    QVERIFY(barrier(*again));
    QVERIFY(!codesOf(again->skipped()).contains(skDelWork));
    QCOMPARE(m_server.countRows(QStringLiteral("TWork")), 1);
}

// ---------------------------------------------------------------- queries

void WorkServerTest::openDateRanges() {
    PeerPtr boss = login(QStringLiteral("boss"));
    QVERIFY(boss);
    // 2 March 2026 09:00, the begin date planFor gives every plan.
    const double begin = day(2026, 3, 2, 9);
    QVERIFY(sendPlan(*boss, planFor(QStringLiteral("dev"), QStringLiteral("边界"))) > 0);
    insertNotice(2, begin, QStringLiteral("边界公告"));

    TCBQueryPlan q{};
    // -1 switches off the status, priority and quality filters, and DateRangeOff the due and end
    // date ranges.
    q.Status = q.priority = q.Quality = -1;
    q.PlanDate1 = q.EndDate1 = DateRangeOff;
    q.BeginDate1 = begin; // the plan starts exactly here: an open range leaves it out
    q.BeginDate2 = begin + 1;
    QVERIFY(boss->send(skQueryPlan, q));
    QVERIFY(barrier(*boss));
    // Nothing matched, so the query sends no record at all, not even one with Count 0.
    QVERIFY(!codesOf(boss->skipped()).contains(skQueryPlan));

    // One hour before the plan's start moves it inside the open range.
    q.BeginDate1 = begin - 1.0 / 24;
    boss->clearSkipped();
    QVERIFY(boss->send(skQueryPlan, q));
    auto found = boss->waitForRecord<TCBSendQury>(skQueryPlan);
    QVERIFY(found);
    QCOMPARE(found->Count, 1);
    // The answer carries the publisher's display name and the assignee's department name.
    QCOMPARE(found->PlanData.FromName.toString(), QStringLiteral("老板"));
    QCOMPARE(found->PlanData.DeptName.toString(), QStringLiteral("开发组"));

    // Notices: both ends included.
    TCBBoardCon n{};
    // A range of one instant still finds the notice whose hint date equals it. The init notice of
    // 1 January lies outside.
    n.BeginDate1 = begin;
    n.BeginDate2 = begin;
    QVERIFY(boss->send(skBoardCon, n));
    auto notice = boss->waitForRecord<TCBSendQuryBoard>(skQueryBoard);
    QVERIFY(notice);
    QCOMPARE(notice->CBBoardSub.Title.toString(), QStringLiteral("边界公告"));
    QCOMPARE(notice->Count, 1);
}

void WorkServerTest::planQueryScope() {
    PeerPtr dev = login(QStringLiteral("dev"));
    PeerPtr lead1 = login(QStringLiteral("lead1"));
    QVERIFY(dev && lead1);
    // Three plans in department 3: two assigned by lead1 (to dev and dev2) and one that dev
    // assigns to dev2.
    QVERIFY(sendPlan(*lead1, planFor(QStringLiteral("dev"), QStringLiteral("给开发 a%b"))) > 0);
    QVERIFY(sendPlan(*dev, planFor(QStringLiteral("dev2"), QStringLiteral("开发布置"))) > 0);
    QVERIFY(sendPlan(*lead1, planFor(QStringLiteral("dev2"), QStringLiteral("给开发二"))) > 0);

    const struct {
        const char* title;
        int status;
        const char* asker;
        int rows;
    } cases[] = {
        {"", -1, "dev", 1},      // only plans assigned to him, never those he assigned
        {"", -1, "lead1", 3},    // his department
        {"", 0, "lead1", 3},     // status 0 finds the unhandled ones
        {"", 1, "lead1", 0},     // nothing in progress: nothing sent
        {"a%b", -1, "lead1", 1}, // a wildcard in the word matches itself only
        {"A_B", -1, "lead1", 0}, {"开发", -1, "lead1", 3},
    };
    for (const auto& c : cases) {
        ProtocolPeer& peer = QByteArray(c.asker) == "dev" ? *dev : *lead1;
        // Drains plan pushes and notices left by the setup, so only this query's answers count.
        peer.collect(100);
        peer.clearSkipped();
        TCBQueryPlan q{};
        q.Title.assign(QString::fromUtf8(c.title));
        q.Status = c.status;
        q.priority = q.Quality = -1;
        q.BeginDate1 = q.PlanDate1 = q.EndDate1 = DateRangeOff;
        QVERIFY(peer.send(skQueryPlan, q));
        QVERIFY(barrier(peer));
        const QList<TCBSendQury> rows = recordsOf<TCBSendQury>(peer.skipped(), skQueryPlan);
        QVERIFY2(rows.size() == c.rows, qPrintable(QStringLiteral("%1 %2 %3")
                                                       .arg(QString::fromUtf8(c.title))
                                                       .arg(c.status)
                                                       .arg(QLatin1String(c.asker))));
        // Records are numbered 1..n in Current, and each carries the total in Count.
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].Current, i + 1);
            QCOMPARE(rows[i].Count, c.rows);
        }
    }
}

void WorkServerTest::diaryQueryByLevel() {
    PeerPtr dev = login(QStringLiteral("dev"));
    PeerPtr dev2 = login(QStringLiteral("dev2"));
    PeerPtr lead1 = login(QStringLiteral("lead1"));
    PeerPtr sales = login(QStringLiteral("sales"));
    QVERIFY(dev && dev2 && lead1 && sales);
    // Four authors store types 0 to 4 each, 20 entries in all. storeDiary waits only for each
    // echo.
    for (ProtocolPeer* author : {dev.get(), dev2.get(), lead1.get(), sales.get()})
        for (int type = 0; type <= 4; ++type)
            QVERIFY(storeDiary(*author, QStringLiteral("类型%1").arg(type), type) > 0);

    const struct {
        ProtocolPeer* asker;
        int rows;
    } cases[] = {
        {dev.get(), 5 + 3},           // own 0..4, everybody else's public entry
        {lead1.get(), 5 + 4 + 4 + 1}, // own 0..4, 0/2/3/4 of both devs, sales' public one
        {sales.get(), 5 + 3},
    };
    // dev and sales see their own five entries plus the three other authors' public ones. lead1
    // also sees the two devs' scoped types.
    for (const auto& c : cases) {
        c.asker->clearSkipped();
        TCBWork q{};
        q.WorkDate = DateRangeOff;
        QVERIFY(c.asker->send(skQueryWork, q));
        QVERIFY(barrier(*c.asker));
        const QList<TCBSendQuryWork> rows = recordsOf<TCBSendQuryWork>(c.asker->skipped(), skQueryWork);
        QCOMPARE(rows.size(), c.rows);
    }
    // Nobody else ever sees a private entry.
    lead1->clearSkipped();
    TCBWork q{};
    q.WorkDate = DateRangeOff;
    QVERIFY(lead1->send(skQueryWork, q));
    QVERIFY(barrier(*lead1));
    // Any private entry (type 1) in lead1's answer must be his own.
    for (const TCBSendQuryWork& r : recordsOf<TCBSendQuryWork>(lead1->skipped(), skQueryWork))
        if (r.WorkData.TypeID == 1) QCOMPARE(r.WorkData.UserID, idOf(QStringLiteral("lead1")));
}

void WorkServerTest::statisticsGrouping() {
    PeerPtr boss = login(QStringLiteral("boss"));
    PeerPtr lead2 = login(QStringLiteral("lead2"));
    QVERIFY(boss && lead2);
    // Status, quality and score are set directly after each plan is sent, so the statistics have
    // known inputs.
    const struct {
        const char* assignee;
        int status;
        int quality;
        int inte;
    } plans[] = {{"dev", 0, 0, 0},   {"dev", 1, 0, 0}, {"dev", 2, 4, 80},
                 {"dev2", 2, 6, 10}, {"fe", 3, 0, 0},  {"sales", 2, 1, 0}};
    for (const auto& p : plans) {
        const int id = sendPlan(*boss, planFor(QLatin1String(p.assignee), QStringLiteral("统计")));
        QVERIFY(id > 0);
        m_server.database().exec(
            QStringLiteral("UPDATE TPlan SET Status=:s, Quality=:q, Inte=:i WHERE ID=:id"),
            {{QStringLiteral("s"), p.status},
             {QStringLiteral("q"), p.quality},
             {QStringLiteral("i"), p.inte},
             {QStringLiteral("id"), id}});
    }

    TCBQueryCon q{};
    // Matches by department name: 开发组 contains the word, but 前端组 and 销售部 do not.
    q.DeptName.assign(QStringLiteral("开发"));
    q.BeginDate1 = DateRangeOff;
    // typeID 0 asks for status counts, answered as skQueryStatus.
    q.typeID = 0;
    QVERIFY(lead2->send(skQueryCon, q));
    QVERIFY(barrier(*lead2));
    const QList<TCBSendQuryStatus> status = recordsOf<TCBSendQuryStatus>(lead2->skipped(), skQueryStatus);
    QCOMPARE(status.size(), 2);
    // Two people in 开发组, dev first. dev's three plans split into one each of status 0, 1 and 2.
    QCOMPARE(status[0].Count, 2);
    QCOMPARE(status[0].CBStatus.DeptName.toString(), QStringLiteral("开发组"));
    QCOMPARE(status[0].CBStatus.toName.toString(), QStringLiteral("dev"));
    QCOMPARE(status[0].CBStatus.nodo, 1);
    QCOMPARE(status[0].CBStatus.doing, 1);
    QCOMPARE(status[0].CBStatus.done, 1);
    QCOMPARE(status[0].CBStatus.allCount, 3);
    QCOMPARE(status[1].CBStatus.toName.toString(), QStringLiteral("dev2"));
    QCOMPARE(status[1].CBStatus.done, 1);

    // Quality statistics for any other typeID, limited by the level-2 scope (no 销售部).
    lead2->clearSkipped();
    // Without a name filter, lead2's level-2 scope covers 技术部 and everything below it: dev, dev2
    // and fe.
    q.DeptName.clear();
    q.typeID = 2;
    QVERIFY(lead2->send(skQueryCon, q));
    QVERIFY(barrier(*lead2));
    const QList<TCBSendQuryQuality> quality = recordsOf<TCBSendQuryQuality>(lead2->skipped(), skQueryQuality);
    QCOMPARE(quality.size(), 3);
    // Returns a default-constructed TCBQuality when no row has that name, so a zero count means
    // absent.
    auto byName = [&](const QString& name) {
        for (const TCBSendQuryQuality& r : quality)
            if (r.CBQuality.toName.toString() == name) return r.CBQuality;
        return TCBQuality{};
    };
    QCOMPARE(byName(QStringLiteral("fe")).DeptName.toString(), QStringLiteral("前端组"));
    QCOMPARE(byName(QStringLiteral("fe")).Quality0, 1);
    // dev's qualities are 0, 0 and 4, and the scores sum to 0 + 0 + 80 = 80.
    QCOMPARE(byName(QStringLiteral("dev")).Quality0, 2);
    QCOMPARE(byName(QStringLiteral("dev")).Quality4, 1);
    QCOMPARE(byName(QStringLiteral("dev")).allInte, 80);
    QCOMPARE(byName(QStringLiteral("dev")).allCount, 3);
    QCOMPARE(byName(QStringLiteral("dev2")).Quality6, 1);
    QCOMPARE(byName(QStringLiteral("sales")).allCount, 0); // outside the level-2 scope
}

// ---------------------------------------------------------------- rights

void WorkServerTest::forbiddenRequestsChangeNothing_data() {
    // actor is the login that sends, code the request, and what picks the payload built in the
    // slot below.
    QTest::addColumn<QString>("actor");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("what");
    // Fixture: plan P (lead1 -> dev), report R (dev, reviewer lead1), private diary entry W (dev),
    // notice N (boss).
    QTest::newRow("read someone else's plan") << "sales" << int(skPlanInfo) << "plan";
    // lead1 published the plan but is not its assignee, so he may not post a result.
    QTest::newRow("report on a plan not assigned to you") << "lead1" << int(skUpdatePlan) << "result";
    QTest::newRow("grade your own assignment") << "dev" << int(skUpdatePlan) << "grade";
    QTest::newRow("check a plan outside your scope") << "sales1" << int(skUpdatePlan) << "check";
    // Level 0 gives dev2 no scope over dev's plan.
    QTest::newRow("level 0 checks a colleague's plan") << "dev2" << int(skUpdatePlan) << "check";
    QTest::newRow("unknown update kind") << "lead1" << int(skUpdatePlan) << "kind5";
    // A result must set a status, and -1 is not one.
    QTest::newRow("result with status -1") << "dev" << int(skUpdatePlan) << "resultMinus";
    QTest::newRow("delete a plan you did not publish") << "dev" << int(skDelPlan) << "plan";
    // The follow-up names plan P as parent, which sales cannot read.
    QTest::newRow("follow-up below an unreadable plan") << "sales" << int(skSendPlan) << "followUp";
    QTest::newRow("edit someone else's report") << "sales" << int(skLog) << "report";
    QTest::newRow("delete someone else's report") << "dev2" << int(skDelLog) << "report";
    QTest::newRow("review as a colleague") << "dev2" << int(skUpdateLog) << "report";
    QTest::newRow("review from another department") << "sales1" << int(skUpdateLog) << "report";
    QTest::newRow("read someone else's report") << "sales" << int(skLogInfo) << "report";
    QTest::newRow("read a private diary entry") << "lead1" << int(skWorkInfo) << "diary";
    QTest::newRow("edit someone else's diary entry") << "dev2" << int(skWork) << "diary";
    QTest::newRow("delete someone else's diary entry") << "dev2" << int(skDelWork) << "diary";
    // Notice 1 is the boss's, inserted by init().
    QTest::newRow("delete someone else's notice") << "dev" << int(skDelBoard) << "notice";
    // A key the server never issued must not create a row under that key.
    QTest::newRow("edit a report that does not exist") << "dev" << int(skLog) << "missingReport";
    QTest::newRow("edit a diary entry that does not exist") << "dev" << int(skWork) << "missingDiary";
}

void WorkServerTest::forbiddenRequestsChangeNothing() {
    QFETCH(QString, actor);
    QFETCH(int, code);
    QFETCH(QString, what);

    // Builds the fixture the row comment names, through the server, with lead1 and dev logged in.
    PeerPtr lead1 = login(QStringLiteral("lead1"));
    PeerPtr dev = login(QStringLiteral("dev"));
    QVERIFY(lead1 && dev);
    const int planId = sendPlan(*lead1, planFor(QStringLiteral("dev"), QStringLiteral("受保护")));
    QVERIFY(planId > 0);
    TCBLog report{};
    report.Title.assign(QStringLiteral("受保护的报告"));
    report.LogDate = day(2026, 3, 3);
    const int logId = storeReport(*dev, report);
    const int workId = storeDiary(*dev, QStringLiteral("私人日志"), 1);
    QVERIFY(logId > 0 && workId > 0);
    // Only actors other than lead1 and dev get a connection of their own. Those two reuse the
    // fixture's connections.
    PeerPtr other = actor == QStringLiteral("lead1")
                        ? nullptr
                        : (actor == QStringLiteral("dev") ? nullptr : login(actor));
    ProtocolPeer& peer = actor == QStringLiteral("lead1") ? *lead1
                         : actor == QStringLiteral("dev") ? *dev
                                                          : *other;
    // Waits for and drops everything the fixture caused, so only answers to the forbidden request
    // remain.
    QVERIFY(barrier(peer));
    peer.collect(200);
    peer.clearSkipped();
    const QString before = snapshot();

    bool sent = false;
    if (what == QStringLiteral("plan")) {
        TCBPlan p{};
        p.id = planId;
        // Read and delete requests need only the key.
        sent = peer.send(uint8_t(code), p);
    } else if (what == QStringLiteral("result") || what == QStringLiteral("resultMinus")) {
        TCBPlan p = update(planId, 2, what == QStringLiteral("result") ? 2 : -1, -1);
        p.DoText.assign(QStringLiteral("篡改"));
        sent = peer.send(uint8_t(code), p);
    } else if (what == QStringLiteral("grade")) {
        TCBPlan p = update(planId, 3, -1, 1);
        p.ReText.assign(QStringLiteral("自评"));
        sent = peer.send(uint8_t(code), p);
    } else if (what == QStringLiteral("check") || what == QStringLiteral("kind5")) {
        TCBPlan p = update(planId, what == QStringLiteral("check") ? 4 : 5, 1, 0);
        p.CheckText.assign(QStringLiteral("篡改"));
        p.ReText.assign(QStringLiteral("篡改"));
        sent = peer.send(uint8_t(code), p);
    } else if (what == QStringLiteral("followUp")) {
        sent = peer.send(uint8_t(code), planFor(QStringLiteral("sales"), QStringLiteral("续"), planId));
    } else if (what == QStringLiteral("report")) {
        TCBLog r{};
        r.Logid = logId;
        r.Title.assign(QStringLiteral("篡改"));
        r.ReText.assign(QStringLiteral("篡改"));
        r.Inte = 1;
        sent = peer.send(uint8_t(code), r);
    } else if (what == QStringLiteral("diary")) {
        TCBWork w{};
        w.Workid = workId;
        w.Title.assign(QStringLiteral("篡改"));
        sent = peer.send(uint8_t(code), w);
    } else if (what == QStringLiteral("missingReport")) {
        TCBLog r{};
        r.Logid = 2147483647; // a key the server never gave out
        r.Title.assign(QStringLiteral("自选键"));
        sent = peer.send(uint8_t(code), r);
    } else if (what == QStringLiteral("missingDiary")) {
        TCBWork w{};
        w.Workid = 2147483647;
        w.Title.assign(QStringLiteral("自选键"));
        sent = peer.send(uint8_t(code), w);
    } else if (what == QStringLiteral("notice")) {
        TCBBoardMSG n{};
        // Names the boss's notice by key.
        n.id = 1;
        sent = peer.send(uint8_t(code), n);
    }
    QVERIFY(sent);
    QVERIFY(barrier(peer));
    // Nothing answered but the barrier, nothing stored.
    const QList<uint8_t> answered = codesOf(peer.skipped());
    // Any of these codes would mean the request was served or passed on. Only the barrier's notice
    // answer may come.
    for (uint8_t c : {skPlanInfo, skLogInfo, skWorkInfo, skDelPlan, skDelLog, skDelWork, skLog, skWork,
                      skSendPlan, skSendOverPlan, skUpdatePlan})
        QVERIFY2(!answered.contains(c), commandName(c));
    // Every watched column of every row is unchanged.
    QCOMPARE(snapshot(), before);
}

// ---------------------------------------------------------------- login

void WorkServerTest::loginSendsPendingWorkInOrder() {
    {
        // This block sets up pending work for lead1, then closes all three connections when it
        // ends.
        PeerPtr boss = login(QStringLiteral("boss"));
        PeerPtr dev = login(QStringLiteral("dev"));
        PeerPtr lead1 = login(QStringLiteral("lead1"));
        QVERIFY(boss && dev && lead1);
        QVERIFY(sendPlan(*boss, planFor(QStringLiteral("lead1"), QStringLiteral("给主管"))) > 0);
        QVERIFY(sendPlan(*lead1, planFor(QStringLiteral("dev"), QStringLiteral("主管布置"))) > 0);
        QVERIFY(sendPlan(*lead1, planFor(QStringLiteral("lead1"), QStringLiteral("自己的"))) > 0);
        TCBLog r{};
        r.Title.assign(QStringLiteral("主管日报"));
        r.LogDate = day(2026, 3, 3);
        QVERIFY(storeReport(*lead1, r) > 0);
        QVERIFY(storeDiary(*lead1, QStringLiteral("主管日志"), 0) > 0);
        // A notice dated yesterday, so a login delivers it as recent.
        insertNotice(2, toDayCount(QDateTime::currentDateTime().addDays(-1)), QStringLiteral("近期公告"));
        QVERIFY(barrier(*lead1));
    }
    // lead1 logs in again with a stored message (the boss's plan notification) waiting.
    PeerPtr lead1 = std::make_unique<ProtocolPeer>();
    // lead1 logs in again and the whole 600 ms login stream is read.
    QVERIFY(lead1->connectTo(m_server.port()) && lead1->login(QStringLiteral("lead1"), kPw));
    QList<uint8_t> order;
    for (const Frame& f : lead1->collect(600))
        if (f.code != skStateChanged && (order.isEmpty() || order.last() != f.code)) order << f.code;
    const QList<uint8_t> expected{skSendPlan, skSendOverPlan, skMySendPlan, skMsg, skBoardMSG, skLog, skWork};
    QCOMPARE(order, expected);
}

// An answer larger than the connection's send queue, to a client that reads slowly: the stream
// waits for the queue instead of overflowing it and losing the connection.
void WorkServerTest::longAnswerOutgrowsTheSendQueue() {
    TestServer small;
    TestServer::Options options;
    options.paceMs = 0;
    // A small write queue, so an answer of 150 plan records must wait for room instead of being
    // queued in one go.
    options.limits.writeQueueCap = 32 * 1024; // twenty plan records
    QString error;
    QVERIFY2(small.start(workOrg(), options, &error), qPrintable(error));
    const int plans = 150;
    {
        Database& db = small.database();
        // All 150 rows are committed at once. Each begins one second after the last and was graded
        // 30 days ago.
        Transaction tx(db);
        for (int i = 1; i <= plans; ++i)
            db.exec(
                QStringLiteral("INSERT INTO TPlan (ID,FromID,ToID,ToName,Title,BeginDate,Quality,EndDate) "
                               "VALUES (:id,1,4,'dev',:t,:b,1,:e)"),
                {{QStringLiteral("id"), i},
                 {QStringLiteral("t"), QStringLiteral("计划%1").arg(i)},
                 {QStringLiteral("b"),
                  db.sql().dateValue(QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i))},
                 {QStringLiteral("e"), db.sql().dateValue(QDateTime::currentDateTime().addDays(-30))}});
        tx.commit();
    }
    ProtocolPeer peer;
    // Opens the client connection, passing 10000 and 4096 as the connect options. The test relies
    // on a reader slow enough for the server's queue to fill.
    QVERIFY(peer.connectTo(small.port(), 10000, 4096));
    QVERIFY(peer.login(QStringLiteral("boss"), kPw));
    peer.collect(300);
    TCBQueryPlan q{};
    q.Status = q.priority = q.Quality = -1;
    q.BeginDate1 = q.PlanDate1 = q.EndDate1 = DateRangeOff;
    QVERIFY(peer.send(skQueryPlan, q));
    int received = 0;
    // Each record must come in order with the full count. The loop stops at the last record or
    // after 10 s without one.
    while (auto r = peer.waitForRecord<TCBSendQury>(skQueryPlan, 10000)) {
        QCOMPARE(r->Current, received + 1);
        QCOMPARE(r->Count, plans);
        ++received;
        if (r->Current == r->Count) break;
        if (received % 20 == 0) QThread::msleep(20); // a slow reader lets the server's queue fill up
    }
    // All 150 arrived, and the server kept the connection rather than closing it on overflow.
    QCOMPARE(received, plans);
    QVERIFY(peer.isConnected());
}

QString WorkServerTest::todaysLog() {
    // Asks the logger for today's file name, so the checks read the file the server writes now.
    QFile f(m_server.context().log->fileNameFor(QDate::currentDate()));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

// ---------------------------------------------------------------- values out of range

void WorkServerTest::outOfRangeValuesAreRefused_data() {
    // code is the request, what selects the field to spoil, and value is the out-of-range number
    // put into it.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("value");
    QTest::newRow("plan to an account that does not exist") << int(skSendPlan) << "planTo" << 99;
    QTest::newRow("plan to a negative account") << int(skSendPlan) << "planTo" << -2048145248;
    QTest::newRow("plan to account 0") << int(skSendPlan) << "planTo" << 0;
    // Rows 3 and -1 put the priority just past either end of its range.
    QTest::newRow("plan priority above the range") << int(skSendPlan) << "priority" << 3;
    QTest::newRow("plan priority below the range") << int(skSendPlan) << "priority" << -1;
    QTest::newRow("follow-up of a plan that does not exist") << int(skSendPlan) << "parent" << 987654;
    QTest::newRow("self-assessment above the range") << int(skUpdatePlan) << "myQuality" << 7;
    QTest::newRow("self-assessment below the range") << int(skUpdatePlan) << "myQuality" << -2048145248;
    QTest::newRow("grade above the range") << int(skUpdatePlan) << "grade" << 76;
    QTest::newRow("diary type 76") << int(skWork) << "diaryType" << 76;
    QTest::newRow("diary type negative") << int(skWork) << "diaryType" << -2048145248;
    // Rows 5 and -1 put the report period (TypeID) just past either end of its range.
    QTest::newRow("report period 5") << int(skLog) << "period" << 5;
    QTest::newRow("report period negative") << int(skLog) << "period" << -1;
    // With seltype 1, ToId is meant to name the reviewer; here it names no account.
    QTest::newRow("report to a reviewer who does not exist") << int(skLog) << "reviewer" << 99;
    QTest::newRow("report to a negative reviewer") << int(skLog) << "reviewer" << -2048145248;
}

// A value outside its range or a reference to nothing is refused: nothing stored, nothing answered.
void WorkServerTest::outOfRangeValuesAreRefused() {
    QFETCH(int, code);
    QFETCH(QString, what);
    QFETCH(int, value);
    PeerPtr lead1 = login(QStringLiteral("lead1"));
    PeerPtr dev = login(QStringLiteral("dev"));
    QVERIFY(lead1 && dev);
    // Every row gets the same fixture: one plan from lead1 to dev. Frames are drained and a
    // snapshot is taken before the bad request.
    const int planId = sendPlan(*lead1, planFor(QStringLiteral("dev"), QStringLiteral("范围")));
    QVERIFY(planId > 0);
    QVERIFY(barrier(*dev));
    dev->collect(200);
    lead1->collect(200);
    lead1->clearSkipped();
    dev->clearSkipped();
    const QString before = snapshot();

    // New plans and grades come from the publisher lead1. Progress, diary entries and reports come
    // from dev.
    ProtocolPeer& peer = (what == QStringLiteral("grade") || what == QStringLiteral("planTo") ||
                          what == QStringLiteral("priority") || what == QStringLiteral("parent"))
                             ? *lead1
                             : *dev;
    bool sent = false;
    if (what == QStringLiteral("planTo") || what == QStringLiteral("priority") ||
        what == QStringLiteral("parent")) {
        // Starts from a valid plan and spoils only the one field the row names.
        TCBPlan p = planFor(QStringLiteral("dev"), QStringLiteral("越界任务"));
        if (what == QStringLiteral("planTo")) p.ToID = value;
        if (what == QStringLiteral("priority")) p.priority = value;
        if (what == QStringLiteral("parent")) p.PID = value;
        sent = peer.send(uint8_t(code), p);
    } else if (what == QStringLiteral("myQuality")) {
        TCBPlan p = update(planId, 2, 1, -1);
        p.MyQuality = value;
        sent = peer.send(uint8_t(code), p);
    } else if (what == QStringLiteral("grade")) {
        sent = peer.send(uint8_t(code), update(planId, 3, -1, value));
    } else if (what == QStringLiteral("diaryType")) {
        TCBWork w{};
        w.Title.assign(QStringLiteral("越界日志"));
        w.TypeID = value;
        sent = peer.send(uint8_t(code), w);
    } else if (what == QStringLiteral("period") || what == QStringLiteral("reviewer")) {
        TCBLog r{};
        r.Title.assign(QStringLiteral("越界报告"));
        r.LogDate = day(2026, 3, 3);
        if (what == QStringLiteral("period")) r.TypeID = value;
        if (what == QStringLiteral("reviewer")) {
            r.seltype = 1;
            r.ToId = value;
        }
        sent = peer.send(uint8_t(code), r);
    }
    QVERIFY(sent);
    // Barriers on both connections, so any push to the other side would have arrived before the
    // checks.
    QVERIFY(barrier(peer));
    QVERIFY(barrier(*lead1));
    QVERIFY(barrier(*dev));
    for (ProtocolPeer* p : {lead1.get(), dev.get()}) {
        const QList<uint8_t> answered = codesOf(p->skipped());
        // Neither the asker nor the other party may receive an echo, push or notification.
        for (uint8_t c : {skLog, skWork, skSendPlan, skSendOverPlan, skUpdatePlan, skMySendPlan, skMsg})
            QVERIFY2(!answered.contains(c), commandName(c));
    }
    QCOMPARE(snapshot(), before);
    // The refusal is written to today's log.
    QVERIFY(todaysLog().contains(QStringLiteral("已拒绝用户")));
}

// The same refusal again and again is written once, not once per request.
void WorkServerTest::repeatedRefusalsAreSummarised() {
    PeerPtr fe = login(QStringLiteral("fe"));
    QVERIFY(fe);
    // Counts the refusal lines naming fe's id and the diary request.
    const auto countLines = [this] {
        return int(todaysLog().count(
            QStringLiteral("已拒绝用户 %1 的请求：工作日志").arg(idOf(QStringLiteral("fe")))));
    };
    const int before = countLines();
    for (int i = 0; i < 20; ++i) {
        TCBWork w{};
        w.Title.assign(QStringLiteral("重复越界"));
        // Each request uses a different out-of-range type, 76 to 95, yet all twenty count as the
        // same refusal.
        w.TypeID = 76 + i;
        QVERIFY(fe->send(skWork, w));
    }
    QVERIFY(barrier(*fe));
    // At most one new line: zero if the summary had already started before this test.
    QVERIFY(countLines() - before <= 1);
    QCOMPARE(m_server.countRows(QStringLiteral("TWork"), QStringLiteral("Title='重复越界'")), 0);
}

// ---------------------------------------------------------------- records passed on

// What the assignee's update carries beyond the fields it stores is not passed on: the publisher
// gets the plan as stored, with clean strings and gaps, whatever length bytes the request held.
void WorkServerTest::planUpdateForwardsTheStoredPlan() {
    PeerPtr lead1 = login(QStringLiteral("lead1"));
    PeerPtr dev = login(QStringLiteral("dev"));
    QVERIFY(lead1 && dev);
    // The plan is published first, then the pushes to both sides are drained.
    const int id = sendPlan(*lead1, planFor(QStringLiteral("dev"), QStringLiteral("原标题")));
    QVERIFY(id > 0);
    QVERIFY(barrier(*dev));
    dev->collect(200);
    lead1->collect(200);

    TCBPlan result = update(id, 2, 2, -1); // done, so the self-evaluation is stored
    result.MyQuality = 3;
    // The title is not stored by a result, so the forwarded plan must keep the stored one.
    result.Title.assign(QStringLiteral("被改的标题"));
    result.DoText.assign(QStringLiteral("已做"));
    // A length byte of 255 over bytes of 'x', 0xEE in the gaps and an out-of-range isNew: none of
    // it may reach lead1.
    result.ToName.Len = 255; // a length byte past the string's capacity
    std::memset(result.ToName.Data, 'x', sizeof result.ToName.Data);
    std::memset(result.gap106, 0xEE, sizeof result.gap106);
    std::memset(result.gap1525, 0xEE, sizeof result.gap1525);
    std::memset(result.gap1621, 0xEE, sizeof result.gap1621);
    result.isNew = 0x7F;
    QVERIFY(dev->send(skUpdatePlan, result));
    auto over = lead1->waitForRecord<TCBPlan>(skSendOverPlan,
                                              [&](const TCBPlan& p) { return p.id == id && p.TypeID == 2; });
    QVERIFY(over);
    QCOMPARE(over->Title.toString(), QStringLiteral("原标题"));
    QCOMPARE(over->DoText.toString(), QStringLiteral("已做"));
    QCOMPARE(over->MyQuality, 3);
    QCOMPARE(over->ToName.toString(), QStringLiteral("dev"));
    // The forwarded string's length stays within its capacity and shows the stored name.
    QVERIFY(over->ToName.Len <= over->ToName.Capacity);
    QVERIFY(over->isNew <= 1);
    for (uint8_t b : over->gap106)
        QCOMPARE(b, uint8_t(0));
    for (uint8_t b : over->gap1525)
        QCOMPARE(b, uint8_t(0));
    for (uint8_t b : over->gap1621)
        QCOMPARE(b, uint8_t(0));
    // The row keeps the stored title too, not only the forwarded copy.
    QCOMPARE(PlanStore(m_server.database()).load(id)->Title.toString(), QStringLiteral("原标题"));
}

// ---------------------------------------------------------------- failing storage

// Writes that fail confirm nothing to anyone; the failing state is logged once however many
// requests meet it, shows in the state line, and ends with the next write that goes through.
void WorkServerTest::failedWritesConfirmNothing() {
    // The readonly failure is staged with SQLite triggers.
    if (m_server.database().kind() != DbKind::SQLite) QSKIP("the failing writes are staged on SQLite");
    PeerPtr lead1 = login(QStringLiteral("lead1"));
    PeerPtr dev = login(QStringLiteral("dev"));
    QVERIFY(lead1 && dev);
    const int planId = sendPlan(*lead1, planFor(QStringLiteral("dev"), QStringLiteral("写入前")));
    QVERIFY(planId > 0);
    QVERIFY(barrier(*dev));
    dev->collect(200);
    lead1->collect(200);
    lead1->clearSkipped();
    dev->clearSkipped();
    // The test must start outside the failing state.
    QVERIFY(!m_server.context().storage.failing());

    // Every write to the work tables fails, as on a read-only database.
    const QStringList tables{"TPlan", "TLog", "TWork", "TMsg", "TBoard"};
    Database& db = m_server.database();
    for (const QString& t : tables)
        for (const char* op : {"INSERT", "UPDATE", "DELETE"})
            db.exec(QStringLiteral("CREATE TRIGGER fail_%1_%2 BEFORE %2 ON %1 BEGIN "
                                   "SELECT RAISE(ABORT, 'attempt to write a readonly database'); END")
                        .arg(t, QLatin1String(op)));
    // Counts the lines already there, so only lines written during this test are compared.
    const int linesBefore = int(todaysLog().count(QStringLiteral("数据库写入失败")));

    TCBWork w{};
    w.Title.assign(QStringLiteral("写不进的日志"));
    QVERIFY(dev->send(skWork, w));
    TCBLog r{};
    r.Title.assign(QStringLiteral("写不进的报告"));
    r.LogDate = day(2026, 3, 3);
    QVERIFY(dev->send(skLog, r));
    TCBPlan done = update(planId, 2, 2, -1);
    done.MyQuality = 2;
    QVERIFY(dev->send(skUpdatePlan, done));
    QVERIFY(lead1->send(skSendPlan, planFor(QStringLiteral("dev"), QStringLiteral("写不进的任务"))));
    // Serves as a delete request; only the plan's key is read from it.
    QVERIFY(lead1->send(skDelPlan, update(planId, 0, 0, 0)));
    TCBBoardMSG n{};
    n.Title.assign(QStringLiteral("写不进的公告"));
    n.HintDate = day(2026, 1, 1);
    // lead1 lacks the right to publish a notice, so this request is refused rather than failing on
    // the database.
    QVERIFY(lead1->send(skSendBoardMsg, n));
    TCBMsg m{};
    m.TypeID = 1;
    m.toObj = idOf(QStringLiteral("dev"));
    m.Title.assign(QStringLiteral("写不进的消息"));
    QVERIFY(lead1->send(skSendMsg, m));
    QVERIFY(barrier(*dev));
    QVERIFY(barrier(*lead1));
    // Picks up frames that reached dev after its barrier, such as messages caused by lead1's
    // requests.
    dev->collect(200);
    for (ProtocolPeer* p : {lead1.get(), dev.get()}) {
        const QList<uint8_t> answered = codesOf(p->skipped());
        for (uint8_t c :
             {skLog, skWork, skSendPlan, skSendOverPlan, skUpdatePlan, skMySendPlan, skDelPlan, skBoardMSG})
            QVERIFY2(!answered.contains(c), commandName(c));
    }
    // Each requester is told, one unstored "保存失败" message per failed request, and nothing else
    // comes as a message.
    auto notSaved = [](ProtocolPeer& p) {
        int n = 0;
        for (const Frame& f : p.skipped()) {
            if (f.code != skMsg) continue;
            const TCBMsg m = decodeRecord<TCBMsg>(f.record);
            if (m.id != 0 || m.Title.toString() != QStringLiteral("保存失败")) return -1;
            ++n;
        }
        return n;
    };
    QCOMPARE(notSaved(*dev), 3);   // diary, report, plan update
    QCOMPARE(notSaved(*lead1), 3); // plan, plan deletion, message (the notice needs a right lead1 lacks)
    ServerContext& ctx = m_server.context();
    // The failing state and the database's error text are held in the server context.
    QVERIFY(ctx.storage.failing());
    QVERIFY(ctx.storage.error().contains(QStringLiteral("readonly")));
    // Seven failed requests, one line.
    QCOMPARE(int(todaysLog().count(QStringLiteral("数据库写入失败"))) - linesBefore, 1);
    // The state line carries the storage error after a fixed prefix.
    QCOMPARE(ServerStatus::stateText(ServerState::Listening, QString(), ctx.storage.error()),
             QStringLiteral("数据库写入失败：%1").arg(ctx.storage.error()));

    // Drops all fifteen triggers. The next successful write should end the failing state.
    for (const QString& t : tables)
        for (const char* op : {"INSERT", "UPDATE", "DELETE"})
            db.exec(QStringLiteral("DROP TRIGGER fail_%1_%2").arg(t, QLatin1String(op)));
    QVERIFY(storeDiary(*dev, QStringLiteral("又能写了"), 0) > 0);
    QVERIFY(barrier(*dev)); // the request is over, not only answered
    QVERIFY(!ctx.storage.failing());
    QVERIFY(ctx.storage.error().isEmpty());
    QVERIFY(todaysLog().contains(QStringLiteral("数据库写入已恢复正常")));
}

// A change whose notice cannot be stored is not stored either: nobody hears of it, the
// requester is told it was not saved, and the same request goes through once the database
// takes writes again.
void WorkServerTest::failedNoticeUndoesItsChange_data() {
    // One row per change that also stores a notification to the other party.
    QTest::addColumn<QString>("what");
    QTest::newRow("plan result") << QStringLiteral("result");
    QTest::newRow("plan grade") << QStringLiteral("grade");
    QTest::newRow("plan check") << QStringLiteral("check");
    QTest::newRow("new report") << QStringLiteral("report");
    QTest::newRow("report review") << QStringLiteral("review");
}

void WorkServerTest::failedNoticeUndoesItsChange() {
    if (m_server.database().kind() != DbKind::SQLite) QSKIP("the failing insert is staged on SQLite");
    QFETCH(QString, what);
    PeerPtr lead1 = login(QStringLiteral("lead1"));
    PeerPtr dev = login(QStringLiteral("dev"));
    QVERIFY(lead1 && dev);
    const int planId = sendPlan(*lead1, planFor(QStringLiteral("dev"), QStringLiteral("通知失败的任务")));
    QVERIFY(planId > 0);
    TCBLog report{};
    report.Title.assign(QStringLiteral("通知失败的报告"));
    report.LogDate = day(2026, 3, 3);
    report.TypeID = 1;
    // The report is stored before the trigger exists, so the review has something to act on.
    const int reportId = what == QLatin1String("review") ? storeReport(*dev, report) : 0;
    // A plan is graded once its assignee reported it done.
    if (what == QLatin1String("grade"))
        m_server.database().exec(QStringLiteral("UPDATE TPlan SET Status=2 WHERE ID=%1").arg(planId));
    QVERIFY(what != QLatin1String("review") || reportId > 0);
    // Barriers on both sides, then the drains below, so only the request under test is seen.
    QVERIFY(barrier(*dev) && barrier(*lead1));
    dev->collect(200);
    lead1->collect(200);
    lead1->clearSkipped();
    dev->clearSkipped();

    // Who asks, what, and what the other one would be sent.
    ProtocolPeer* asker = dev.get();
    ProtocolPeer* other = lead1.get();
    std::function<bool(ProtocolPeer&)> request;
    // The frame the other party would receive if the change went through.
    uint8_t otherWouldGet = skSendOverPlan;
    if (what == QLatin1String("result")) {
        TCBPlan p = update(planId, 2, 1, -1);
        p.MyQuality = 2;
        // The lambda holds its own copy of the request, so the same request can be sent again
        // after the trigger is dropped.
        request = [p](ProtocolPeer& peer) { return peer.send(skUpdatePlan, p); };
    } else if (what == QLatin1String("grade") || what == QLatin1String("check")) {
        std::swap(asker, other);
        TCBPlan p = what == QLatin1String("grade") ? update(planId, 3, -1, 4) : update(planId, 4, 1, 0);
        p.ReText.assign(QStringLiteral("评语"));
        p.CheckText.assign(QStringLiteral("检查"));
        request = [p](ProtocolPeer& peer) { return peer.send(skUpdatePlan, p); };
        otherWouldGet = skUpdatePlan;
    } else if (what == QLatin1String("report")) {
        request = [report](ProtocolPeer& peer) { return peer.send(skLog, report); };
        otherWouldGet = skLog;
    } else {
        std::swap(asker, other);
        TCBLog review = *ReportStore(m_server.database()).load(reportId);
        review.Inte = 90;
        review.ReText.assign(QStringLiteral("很好"));
        request = [review](ProtocolPeer& peer) { return peer.send(skUpdateLog, review); };
        otherWouldGet = skMsg;
    }
    const QString before = snapshot();
    // TMsg rows before the attempt: the retry must add exactly one.
    const int notices = m_server.countRows(QStringLiteral("TMsg"));
    Database& db = m_server.database();
    // Only notification inserts fail, so any stored change has to be rolled back together with its
    // notice.
    db.exec(QStringLiteral("CREATE TRIGGER fail_notice BEFORE INSERT ON TMsg BEGIN "
                           "SELECT RAISE(ABORT, 'database or disk is full'); END"));
    // Drops the trigger if a check ends the test early, so later tests can write.
    auto dropTrigger = qScopeGuard([&db] { db.exec(QStringLiteral("DROP TRIGGER IF EXISTS fail_notice")); });
    QVERIFY(request(*asker));
    QVERIFY(barrier(*asker));
    QVERIFY(barrier(*other));
    other->collect(200);
    // Nothing changed in any watched table, and the other party got no frame.
    QCOMPARE(snapshot(), before);
    QVERIFY2(!codesOf(other->skipped()).contains(otherWouldGet), commandName(otherWouldGet));
    const QList<TCBMsg> told = recordsOf<TCBMsg>(asker->skipped(), skMsg);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.front().Title.toString(), QStringLiteral("保存失败"));

    // Space again: the same request stores the change and its notice.
    dropTrigger.dismiss();
    db.exec(QStringLiteral("DROP TRIGGER fail_notice"));
    asker->clearSkipped();
    QVERIFY(request(*asker));
    QVERIFY(barrier(*asker));
    QVERIFY(snapshot() != before);
    QCOMPARE(m_server.countRows(QStringLiteral("TMsg")), notices + 1);
    // With the write going through, the asker receives no message at all.
    QVERIFY(recordsOf<TCBMsg>(asker->skipped(), skMsg).isEmpty());
}

int main(int argc, char** argv) {
    // The server test's own entry point: it creates a QCoreApplication and then runs every slot
    // through qExec.
    QCoreApplication app(argc, argv);
    WorkServerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_work_server.moc"
