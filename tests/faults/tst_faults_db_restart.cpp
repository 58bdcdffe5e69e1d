// The database server stopped and started again while one account sends messages and plans to
// another through the velmora-server program. The test runs a PostgreSQL (or MariaDB) server of
// its own, so stopping it disturbs nothing else. Each stop comes at a random moment of the
// traffic, alternately clean (PostgreSQL's fast shutdown, MariaDB's SIGTERM) and a crash
// (immediate shutdown, SIGKILL); the database stays down a few seconds. Checks:
//  - the server notices ("未能连接至数据库服务器" and "已停止监听" in its log), stops listening and
//    closes the clients' connections;
//  - its reconnection timer starts it again once the database answers, and the clients log in;
//  - a request that failed while the database was down is not taken for done: its sender is
//    told "保存失败", or its connection closes before the answer;
//  - every message confirmed to its sender (a later request of the connection was answered with
//    no "保存失败" before it) reaches the receiver; nothing the receiver acknowledged (with a
//    later request answered) comes again; the acknowledged rows are all deleted in the end;
//  - every plan confirmed to its sender (skSendOverPlan) is stored once, whole, and its assignee
//    was told of it; no plan is stored that was not sent.
// VELMORA_FAULT_BACKEND=mysql runs it on MariaDB instead of PostgreSQL. VELMORA_FAULT_STOPS
// (default 1), VELMORA_FAULT_SEED (20) and VELMORA_FAULT_DOWN_MS (3000) choose how many stops,
// when, and for how long; VELMORA_FAULT_RECONNECT_SECONDS sets the server's test-only
// reconnection period ([AutoConnect] IntervalSeconds; default: the real one-minute timer).
// bench/faults/db-restart.sh runs it with many stops.

#include "tests/faults/FaultTraffic.h"
#include "tests/faults/PrivateDatabaseServer.h"

#include "server/core/storage/Database.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace faults;

namespace {

const QString kNotSaved = QStringLiteral("保存失败");
const QString kPlanNotification = QStringLiteral("你有新的任务,请查看!!");

TestServer::Backend backendFromEnv() {
    return qEnvironmentVariable("VELMORA_FAULT_BACKEND") == QLatin1String("mysql")
               ? TestServer::Backend::MySQL
               : TestServer::Backend::PostgreSQL;
}

bool listens(quint16 port) {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    const bool up = probe.waitForConnected(500);
    probe.abort();
    return up;
}

} // namespace

class TestFaultsDbRestart : public FaultTest {
    Q_OBJECT

    std::unique_ptr<PrivateDatabaseServer> m_dbServer;

private slots:
    void initTestCase() {
        if (!QFileInfo::exists(TestServer::serverProgram())) QSKIP("velmora-server has not been built");
        QString why;
        if (!PrivateDatabaseServer::available(backendFromEnv(), &why)) QSKIP(qPrintable(why));
        m_dbServer = std::make_unique<PrivateDatabaseServer>(backendFromEnv());
        QVERIFY2(m_dbServer->create(&why), qPrintable(why));
        // The test server makes its database on this private server.
        qputenv(m_dbServer->targetVariable(), m_dbServer->target().toUtf8());
    }

    void cleanupTestCase() {
        if (m_server) m_server->stop();
        m_server.reset();
        m_dbServer.reset();
    }

    void stoppedUnderTrafficLosesAndRepeatsNothingConfirmed() {
        const int stops = envInt("VELMORA_FAULT_STOPS", 1);
        const quint32 seed = quint32(envInt("VELMORA_FAULT_SEED", 20));
        const int downMs = envInt("VELMORA_FAULT_DOWN_MS", 3000);
        const int reconnectSeconds = envInt("VELMORA_FAULT_RECONNECT_SECONDS", 0);
        QRandomGenerator rng(seed);

        m_server = std::make_unique<TestServer>();
        TestServer::Options o;
        o.mode = TestServer::Mode::Process;
        o.backend = backendFromEnv();
        o.workers = 4; // as installed: workers idle through an outage keep connections from before it
        unlimitedSending(o);
        if (reconnectSeconds > 0)
            o.extraIni.insert(QStringLiteral("AutoConnect/IntervalSeconds"),
                              QString::number(reconnectSeconds));
        QString error;
        QVERIFY2(m_server->start(m_org, o, &error), qPrintable(error));
        // The timer's next tick after the database is back starts the server: one period at most,
        // with room for a slow start on a busy machine.
        const int comebackMs = (reconnectSeconds > 0 ? reconnectSeconds : 60) * 1000 + 20000;

        Traffic traffic;
        traffic.senderId = id("alice");
        traffic.receiverId = id("bob");
        QSet<QString> reportedFailed; // sent in a round whose sender was told "保存失败"
        int notSavedTold = 0;
        int unansweredRounds = 0; // the connection closed before the round's barrier came back
        QList<qint64> comebackTimes;

        for (int k = 0; k <= stops; ++k) {
            const bool last = k == stops;
            auto alice = logIn("alice");
            auto bob = logIn("bob");
            QVERIFY2(alice && bob, qPrintable(QStringLiteral("log-in after database restart %1").arg(k)));

            const QString logBefore = logText();
            const auto countIn = [](const QString& text, const QString& what) {
                return int(text.count(what));
            };
            const int lostBefore = countIn(logBefore, QStringLiteral("未能连接至数据库服务器"));
            const int stoppedBefore = countIn(logBefore, QStringLiteral("已停止监听"));
            const int startedBefore = countIn(logBefore, QStringLiteral("启动监听成功"));

            // The database goes down after a random delay (not in the last pass, which only reads).
            const auto mode =
                k % 2 == 0 ? PrivateDatabaseServer::StopMode::Clean : PrivateDatabaseServer::StopMode::Crash;
            std::atomic<bool> quit{false};
            std::atomic<qint64> stoppedAt{0};
            QElapsedTimer clock;
            clock.start();
            std::thread stopper;
            if (!last) {
                const int delayMs = 200 + int(rng.bounded(800));
                stopper = std::thread([&, delayMs] {
                    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
                    while (!quit && std::chrono::steady_clock::now() < until)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    if (quit) return;
                    stoppedAt = clock.elapsed();
                    m_dbServer->signalStop(mode);
                });
            }

            while (!last) {
                QStringList titles;
                bool notSaved = false;
                const bool answered = traffic.send(*alice, titles, [&](const Frame& f) {
                    if (f.code == skMsg && decodeRecord<TCBMsg>(f.record).Title.toString() == kNotSaved) {
                        notSaved = true;
                        ++notSavedTold;
                    }
                });
                if (!answered) {
                    ++unansweredRounds;
                    break;
                }
                for (const QString& t : titles)
                    (notSaved ? reportedFailed : traffic.sentConfirmed).insert(t);
                // A round told "保存失败" may have stored none of its messages: nothing to wait for.
                if (!traffic.receive(*bob, notSaved ? QStringList() : titles)) break;
            }
            if (last) {
                // The server back on the restarted database stores and delivers.
                const QString failed = traffic.finish(*alice, *bob);
                QVERIFY2(failed.isEmpty(), qPrintable(failed));
                break;
            }
            if (stopper.joinable()) stopper.join();
            QVERIFY2(m_dbServer->waitStopped(&error), qPrintable(error));
            // Not acknowledged when the database went: the message may or may not come again.
            traffic.receiver.ackSent.clear();

            // The server saw the database go, stopped listening and let the clients go.
            QVERIFY2(alice->waitForClosed(15000) && bob->waitForClosed(15000),
                     "the clients' connections stayed open after the database went");
            QTRY_VERIFY_WITH_TIMEOUT(!listens(m_server->port()), 15000);
            QTRY_VERIFY2_WITH_TIMEOUT(countIn(logText(), QStringLiteral("未能连接至数据库服务器")) >
                                          lostBefore,
                                      "the lost database is not in the server's log", 15000);
            QTRY_VERIFY_WITH_TIMEOUT(countIn(logText(), QStringLiteral("已停止监听")) > stoppedBefore, 15000);
            alice.reset();
            bob.reset();

            // Down for a while, then back; the reconnection timer brings the server back.
            while (clock.elapsed() < stoppedAt + downMs)
                QThread::msleep(50);
            QVERIFY2(m_dbServer->start(&error), qPrintable(error));
            QElapsedTimer back;
            back.start();
            while (!listens(m_server->port()) && back.elapsed() < comebackMs)
                QThread::msleep(200);
            QVERIFY2(listens(m_server->port()),
                     qPrintable(QStringLiteral("the server did not come back within %1 s of the database")
                                    .arg(comebackMs / 1000)));
            comebackTimes << back.elapsed();
            QVERIFY(countIn(logText(), QStringLiteral("启动监听成功")) > startedBefore);
        }

        QVERIFY2(traffic.receiver.duplicates.isEmpty(),
                 qPrintable(QStringLiteral("delivered again after a confirmed acknowledgement: ") +
                            traffic.receiver.duplicates.join(u' ')));
        const QStringList lost = traffic.lost();
        QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("confirmed and lost: ") + lost.join(u' ')));
        int failedButStored = 0;
        for (const QString& t : reportedFailed)
            failedButStored += traffic.receiver.received.contains(t) ? 1 : 0;

        // The rows as they are now, read on a fresh connection (the old one died with the server).
        Database& db = m_server->database();
        db.closeThreadConnection();
        struct PlanRow {
            int id, fromId, toId;
            QString title, text;
        };
        QHash<QString, QList<PlanRow>> planRows;
        QSqlQuery q = db.exec(QStringLiteral("SELECT ID, FromID, ToID, Title, PlanText FROM TPlan"));
        while (q.next())
            planRows[q.value(3).toString()]
                << PlanRow{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toString(),
                           q.value(4).toString()};
        for (const QString& t : traffic.plansConfirmed)
            QVERIFY2(planRows.value(t).size() == 1,
                     qPrintable(QStringLiteral("confirmed plan %1 stored %2 times")
                                    .arg(t)
                                    .arg(planRows.value(t).size())));
        QStringList notificationMissing;
        for (auto it = planRows.cbegin(); it != planRows.cend(); ++it) {
            QVERIFY2(it.value().size() == 1 && traffic.plansSent.contains(it.key()), qPrintable(it.key()));
            const PlanRow& r = it.value().first();
            QVERIFY2(r.fromId == id("alice") && r.toId == id("bob") && r.text == QStringLiteral("内容"),
                     qPrintable(QStringLiteral("plan %1 stored incomplete").arg(it.key())));
            // Whole also means its assignee was told: the notice of every stored plan arrived.
            const QString notice = kPlanNotification + QStringLiteral("|plan %1|").arg(r.id) + it.key();
            if (!traffic.receiver.received.contains(notice)) notificationMissing << it.key();
        }
        QVERIFY2(notificationMissing.isEmpty(),
                 qPrintable(QStringLiteral("plans stored without their notification: ") +
                            notificationMissing.join(u' ')));
        // Every acknowledgement, including those the lost database refused, deleted its row.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("toObj=%1").arg(id("bob"))), 0, 15000);

        std::sort(comebackTimes.begin(), comebackTimes.end());
        qInfo(
            "%d stops, %d rounds: %lld messages confirmed to the sender, %lld received, %lld in rounds told "
            "保存失败 (%d notices; %d of those messages stored after all), %d rounds cut off unanswered; "
            "%lld plans confirmed, %lld plan rows; "
            "%lld duplicates; server back %lld-%lld ms after the database",
            stops, traffic.rounds, qint64(traffic.sentConfirmed.size()),
            qint64(traffic.receiver.received.size()), qint64(reportedFailed.size()), notSavedTold,
            failedButStored, unansweredRounds, qint64(traffic.plansConfirmed.size()), qint64(planRows.size()),
            qint64(traffic.receiver.duplicates.size()), comebackTimes.isEmpty() ? 0 : comebackTimes.first(),
            comebackTimes.isEmpty() ? 0 : comebackTimes.last());
        m_server->stop();
    }

    // The database server restarted while nobody asked anything: every connection the server
    // holds is from before. The first request after it may fail (its sender is told so), but
    // the database answers, so the server keeps listening and the next request goes through.
    void restartedWhileQuietKeepsServing() {
        m_server = std::make_unique<TestServer>();
        TestServer::Options o;
        o.mode = TestServer::Mode::Process;
        o.backend = backendFromEnv();
        o.workers = 4;
        unlimitedSending(o);
        QString error;
        QVERIFY2(m_server->start(m_org, o, &error), qPrintable(error));
        auto alice = logIn("alice");
        auto receiver = logIn("bob");
        QVERIFY(alice && receiver);
        // Every worker's connection in use before the restart.
        Receiver bob;
        int round = 0;
        for (; round < 8; ++round) {
            QVERIFY(alice->send(skSendMsg, message(id("bob"), QStringLiteral("q%1").arg(round))));
            QVERIFY(barrier(*alice, id("alice"), round, [](const Frame&) {}));
        }
        const int lostBefore = int(logText().count(QStringLiteral("未能连接至数据库服务器")));

        QVERIFY2(m_dbServer->stop(PrivateDatabaseServer::StopMode::Clean, &error), qPrintable(error));
        QVERIFY2(m_dbServer->start(&error), qPrintable(error));

        // Each request is either confirmed or reported as not saved, and the server stays.
        QStringList confirmed;
        int notSaved = 0;
        for (int i = 0; i < 8; ++i, ++round) {
            const QString t = QStringLiteral("q%1").arg(round);
            QVERIFY(alice->send(skSendMsg, message(id("bob"), t)));
            bool failed = false;
            QVERIFY2(barrier(*alice, id("alice"), round,
                             [&](const Frame& f) {
                                 if (f.code == skMsg &&
                                     decodeRecord<TCBMsg>(f.record).Title.toString() == kNotSaved)
                                     failed = true;
                             }),
                     "the server let its clients go although the database answers");
            if (failed)
                ++notSaved;
            else
                confirmed << t;
        }
        QVERIFY2(confirmed.size() >= 4, qPrintable(QStringLiteral("%1 of 8 requests failed").arg(notSaved)));
        QCOMPARE(int(logText().count(QStringLiteral("未能连接至数据库服务器"))), lostBefore);
        QVERIFY(listens(m_server->port()));
        for (;;) {
            auto f = receiver->next(1500);
            if (!f) break;
            bob.handle(*receiver, *f);
        }
        for (const QString& t : confirmed)
            QVERIFY2(bob.received.contains(t), qPrintable(t));
        qInfo("after a quiet restart of the database: %d of 8 requests told 保存失败, the server kept "
              "listening",
              notSaved);
        m_server->stop();
    }
};

QTEST_GUILESS_MAIN(TestFaultsDbRestart)
#include "tst_faults_db_restart.moc"
