// What one account may make the server store or relay: floods of every kind of request that
// creates or relays something are held to the request budget, presence changes are coalesced,
// and requests sent behind a login wait for its password check.

#include "common/DateTime.h"
#include "server/core/org/Organisation.h"
#include "server/core/storage/Database.h"
#include "tests/support/ProtocolPeer.h"
#include "tests/support/TestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

constexpr int kFlood = 2000;
constexpr int kRate = 5;
constexpr int kBurst = 10;

double today(int hour = 9) {
    return toDayCount(QDateTime(QDate::currentDate(), QTime(hour, 0)));
}

// The i-th request of a flood of one code, as a client without any rights (or with the one the
// code needs) would send it.
QByteArray floodRecord(uint8_t code, int accountId, int i) {
    const QString title = QStringLiteral("洪水%1").arg(i);
    switch (code) {
    case skSendMsg: {
        TCBMsg m{};
        m.TypeID = 1;
        m.toObj = 5; // bob
        m.Title.assign(title);
        m.Content.assign(QStringLiteral("正文"));
        return encodeMessage(code, m);
    }
    case skSendPlan: {
        TCBPlan p{};
        p.ToID = accountId; // a plan for oneself
        p.Title.assign(title);
        p.PlanText.assign(QStringLiteral("计划"));
        p.BeginDate = today(9);
        p.PlanDate = today(18);
        p.TheDay = 1;
        return encodeMessage(code, p);
    }
    case skLog: {
        TCBLog r{};
        r.Title.assign(title);
        setLongText(r.Content, r.Length, QStringLiteral("本周工作"));
        r.LogDate = today();
        r.TypeID = 0;
        return encodeMessage(code, r);
    }
    case skWork: {
        TCBWork w{};
        w.Title.assign(title);
        setLongText(w.Content, w.Length, QStringLiteral("日记"));
        w.WorkDate = today();
        w.TypeID = 0;
        return encodeMessage(code, w);
    }
    case skSendBoardMsg: {
        TCBBoardMSG n{};
        n.WhoName.assign(QStringLiteral("全体"));
        n.HintDate = today(0);
        n.Title.assign(title);
        setLongText(n.Content, n.Length, QStringLiteral("内容"));
        return encodeMessage(code, n);
    }
    case skChangeNameAndPassword: {
        TCBChangeNameAndPassword c{};
        c.Name.assign(QStringLiteral("改名%1").arg(i));
        return encodeMessage(code, c);
    }
    default:
        return QByteArray();
    }
}

} // namespace

class TestRequestLimits : public QObject {
    Q_OBJECT

    TestOrg m_org = TestOrg::standard();
    std::unique_ptr<TestServer> m_server;
    std::vector<std::unique_ptr<ProtocolPeer>> m_peers;

    bool startServer(const TestServer::Options& o) {
        m_server = std::make_unique<TestServer>();
        QString error;
        if (m_server->start(m_org, o, &error)) return true;
        qWarning("server did not start: %s", qPrintable(error));
        return false;
    }
    ProtocolPeer* loggedIn(const QString& login) {
        auto peer = std::make_unique<ProtocolPeer>();
        if (!peer->connectTo(m_server->port())) return nullptr;
        auto out = peer->login(login, m_org.user(login).password);
        if (!out || !out->accepted()) return nullptr;
        const int id = m_org.user(login).id;
        if (!peer->waitForRecord<TCBStateChanged>(skStateChanged,
                                                  [id](const TCBStateChanged& s) { return s.ID == id; }))
            return nullptr;
        peer->collect(300);
        m_peers.push_back(std::move(peer));
        return m_peers.back().get();
    }
    static bool sendState(ProtocolPeer* p, const QString& state) {
        TCBStateChanged s{};
        s.State.assign(state);
        return p->send(skStateChanged, s);
    }
    // Frames of `code` that `observer` gets until it sees `who` take `state` (then nothing more
    // for quietMs); -1 when that state never comes. `lastState` gets the last state of `who`.
    static int countUntilState(ProtocolPeer* observer, uint8_t code, int who, const QString& state,
                               QString* lastState = nullptr, int quietMs = 0) {
        int counted = 0;
        bool seen = false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            const auto frame = observer->next(seen ? quietMs : 10000);
            if (!frame) return seen ? counted : -1;
            if (frame->code == code) ++counted;
            if (frame->code != skStateChanged) continue;
            const auto s = decodeRecord<TCBStateChanged>(frame->record);
            if (s.ID != who) continue;
            if (lastState) *lastState = s.State.toString();
            if (s.State.toString() == state) {
                seen = true;
                if (quietMs <= 0) return counted;
            }
        }
        return -1;
    }
    QString serverLog() const {
        QFile log(QDir(m_server->dataDir())
                      .filePath(QStringLiteral("Logs/%1.log")
                                    .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

private slots:
    void cleanup() {
        m_peers.clear();
        m_server.reset();
    }

    // 2,000 requests of one kind in about a second: no more is stored or relayed than the
    // budget allows over the time they took, the rest is refused with one log line, and the
    // account's reads and presence still go through.
    void floodIsHeldToTheBudget_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("table"); // rows stored; empty: relays counted at bob
        QTest::addColumn<QString>("where");
        QTest::newRow("messages") << int(skSendMsg) << "alice"
                                  << "TMsg"
                                  << "toObj=5";
        QTest::newRow("plans") << int(skSendPlan) << "mute"
                               << "TPlan"
                               << "ToID=7";
        QTest::newRow("reports") << int(skLog) << "mute"
                                 << "TLog"
                                 << "UserID=7";
        QTest::newRow("diary entries") << int(skWork) << "mute"
                                       << "TWork"
                                       << "UserID=7";
        QTest::newRow("notices") << int(skSendBoardMsg) << "boss"
                                 << "TBoard"
                                 << "FromID=1";
        QTest::newRow("name changes") << int(skChangeNameAndPassword) << "mute" << QString() << QString();
    }
    void floodIsHeldToTheBudget() {
        QFETCH(int, code);
        QFETCH(QString, login);
        QFETCH(QString, table);
        QFETCH(QString, where);
        TestServer::Options o;
        o.extraIni[QStringLiteral("ServerInfo/RequestsPerSecond")] = QString::number(kRate);
        o.extraIni[QStringLiteral("ServerInfo/RequestBurst")] = QString::number(kBurst);
        o.extraIni[QStringLiteral("ServerInfo/MsgWaitingPerSender")] = QStringLiteral("0");
        QVERIFY(startServer(o));
        ProtocolPeer* bob = loggedIn(QStringLiteral("bob"));
        ProtocolPeer* flooder = loggedIn(login);
        QVERIFY(bob && flooder);
        const int who = m_org.user(login).id;

        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kFlood; ++i)
            QVERIFY(flooder->sendRaw(floodRecord(uint8_t(code), who, i)));
        // Presence costs nothing: it goes through behind the flood, and marks its end.
        QVERIFY(sendState(flooder, QStringLiteral("离开")));
        const int relayed =
            countUntilState(bob, uint8_t(skNameAndPasswordChanged), who, QStringLiteral("离开"));
        QVERIFY(relayed >= 0);
        const double seconds = clock.elapsed() / 1000.0;
        const int allowed = kBurst + int(std::ceil(kRate * seconds)) + 1;

        const int done = table.isEmpty() ? relayed : m_server->countRows(table, where);
        QVERIFY2(
            done >= kBurst && done <= allowed,
            qPrintable(QStringLiteral("%1 done, %2 allowed in %3 s").arg(done).arg(allowed).arg(seconds)));
        // One line for the refusals; the rest are counted into it.
        QCOMPARE(serverLog().count(QStringLiteral("已拒绝请求：用户 %1").arg(who)), 1);
    }

    // A client that changes its presence 2,000 times at once: the others get a few relays a
    // second of it, and its last state.
    void presenceFloodIsCoalesced() {
        QVERIFY(startServer(TestServer::Options{}));
        ProtocolPeer* bob = loggedIn(QStringLiteral("bob"));
        ProtocolPeer* mute = loggedIn(QStringLiteral("mute"));
        QVERIFY(bob && mute);
        const int who = m_org.user(QStringLiteral("mute")).id;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kFlood; ++i)
            QVERIFY(sendState(mute, i % 2 ? QStringLiteral("忙碌") : QStringLiteral("联机")));
        QVERIFY(sendState(mute, QStringLiteral("离开")));
        QString last;
        const int relays = countUntilState(bob, skStateChanged, who, QStringLiteral("离开"), &last, 1000);
        QVERIFY(relays > 0);
        QCOMPARE(last, QStringLiteral("离开"));
        // At most one relay per gap of the time it took, plus the first and the last.
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(relays <= elapsed / 250 + 2,
                 qPrintable(QStringLiteral("%1 relays in %2 ms").arg(relays).arg(elapsed)));
        QCOMPARE(m_server->context().org->findById(who)->rec.State.toString(), QStringLiteral("离开"));
    }

    // A long query answer is read from the database as the client takes it: a plan deleted
    // while the answer is under way keeps its place (the count went out with the first row), and
    // every other row comes whole and in order.
    void longQueryAnswerIsReadAsTheClientTakesIt() {
        QVERIFY(startServer(TestServer::Options{}));
        const int plans = 3000;
        Database& db = m_server->database();
        {
            Transaction tx(db);
            QSqlQuery q = db.prepare(QStringLiteral(
                "INSERT INTO TPlan (ID,PID,SID,FromID,ToID,ToName,Title,PlanText,DoText,CheckText,ActionText,"
                "ReText,TrueFileName,FileName,TheDay,BeginDate,PlanDate,EndDate,CreateDate,priority,Inte,"
                "Process,Status,Quality,MyQuality) VALUES "
                "(:id,0,0,1,5,'bob',:title,:text,'','','','','','',1,"
                ":begin,:begin,:begin,:begin,0,0,3,2,1,0)"));
            const QDateTime base(QDate(2025, 1, 1), QTime(9, 0));
            for (int i = 1; i <= plans; ++i) {
                q.bindValue(QStringLiteral(":id"), i);
                q.bindValue(QStringLiteral(":title"), QStringLiteral("计划%1").arg(i));
                q.bindValue(QStringLiteral(":text"), QString(400, QLatin1Char('x')));
                q.bindValue(QStringLiteral(":begin"), db.sql().dateValue(base.addSecs(qint64(i) * 60)));
                Database::exec(q);
            }
            tx.commit();
        }
        auto reader = std::make_unique<ProtocolPeer>();
        QVERIFY(reader->connectTo(m_server->port(), 10000, 4096)); // a client that reads slowly
        QVERIFY(reader->login(QStringLiteral("boss"), QStringLiteral("boss-pw")));
        reader->collect(300);
        TCBQueryPlan all{};
        all.Status = all.priority = all.Quality = -1;
        all.BeginDate1 = all.PlanDate1 = all.EndDate1 = DateRangeOff;
        QVERIFY(reader->send(skQueryPlan, all));
        auto first = reader->waitForRecord<TCBSendQury>(skQueryPlan);
        QVERIFY(first);
        QCOMPARE(first->Current, 1);
        QCOMPARE(first->Count, plans);
        // Far behind what the server has read so far: plan 2,900 goes while the client is busy.
        db.exec(QStringLiteral("DELETE FROM TPlan WHERE ID=2900"));
        for (int i = 2; i <= plans; ++i) {
            auto row = reader->waitForRecord<TCBSendQury>(skQueryPlan, 20000);
            QVERIFY2(row, qPrintable(QStringLiteral("row %1 missing").arg(i)));
            QCOMPARE(row->Current, i);
            QCOMPARE(row->Count, plans);
            QCOMPARE(row->PlanData.id, i);
            QCOMPARE(row->PlanData.Title.toString(),
                     i == 2900 ? QStringLiteral("（已删除）") : QStringLiteral("计划%1").arg(i));
        }
    }

    // Requests a client sends right behind its login wait for the password check and run after
    // it, in order.
    void requestsBehindTheLoginWaitForIt() {
        QVERIFY(startServer(TestServer::Options{}));
        ProtocolPeer* bob = loggedIn(QStringLiteral("bob"));
        QVERIFY(bob);
        ProtocolPeer alice;
        QVERIFY(alice.connectTo(m_server->port()));
        QByteArray burst = encodeMessage(
            skLogin, ProtocolPeer::loginRecord(QStringLiteral("alice"), QStringLiteral("alice-pw")));
        for (int i = 0; i < 3; ++i)
            burst += floodRecord(skSendMsg, 4, i);
        QVERIFY(alice.sendRaw(burst));
        const auto m = bob->waitForRecord<TCBMsg>(skMsg, 20000);
        QVERIFY(m);
        QCOMPARE(m->Title.toString(), QStringLiteral("洪水0"));
        QTRY_COMPARE(m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("toObj=5")), 3);
    }
};

QTEST_GUILESS_MAIN(TestRequestLimits)
#include "tst_request_limits.moc"
