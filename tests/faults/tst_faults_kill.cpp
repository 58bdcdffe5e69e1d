// The server program killed with SIGKILL at random moments while one account sends messages
// and plans to another, then started again on the same SQLite database:
//  - every message whose sending was confirmed to the sender (a later request of the same
//    connection was answered: requests of one connection are handled in order) reaches the
//    receiver, before the kill or after the restart;
//  - every plan the sender saw confirmed (skSendOverPlan) is in the database exactly once;
//  - a message the receiver acknowledged, with a later request of its own answered, is not
//    delivered to it again;
//  - the database opens cleanly: the program starts on it and stores and delivers a new
//    message; SQLite passes its integrity check; PostgreSQL holds no transaction or lock of a
//    killed program.
// VELMORA_FAULT_BACKEND=pg runs it on the PostgreSQL server named by VELMORA_TEST_PG (skipped
// without one) instead of SQLite.
// VELMORA_FAULT_KILLS (default 3) and VELMORA_FAULT_SEED (default 20) choose how many kills
// and when; bench/faults/kill-restart.sh runs it with hundreds.

#include "server/core/storage/Database.h"
#include "tests/faults/FaultTraffic.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTest>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace faults;

namespace {

TestServer::Backend backendFromEnv() {
    return qEnvironmentVariable("VELMORA_FAULT_BACKEND") == QLatin1String("pg")
               ? TestServer::Backend::PostgreSQL
               : TestServer::Backend::SQLite;
}

} // namespace

class TestFaultsKill : public FaultTest {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!QFileInfo::exists(TestServer::serverProgram())) QSKIP("velmora-server has not been built");
        QString why;
        if (!TestServer::backendAvailable(backendFromEnv(), &why)) QSKIP(qPrintable(why));
    }

    void killedUnderTrafficLosesAndRepeatsNothingConfirmed() {
        const int kills = envInt("VELMORA_FAULT_KILLS", 3);
        const quint32 seed = quint32(envInt("VELMORA_FAULT_SEED", 20));
        QRandomGenerator rng(seed);

        m_server = std::make_unique<TestServer>();
        TestServer::Options o;
        o.mode = TestServer::Mode::Process;
        o.backend = backendFromEnv();
        unlimitedSending(o);
        QString error;
        QVERIFY2(m_server->start(m_org, o, &error), qPrintable(error));

        Traffic traffic;
        traffic.senderId = id("alice");
        traffic.receiverId = id("bob");

        for (int k = 0; k <= kills; ++k) {
            const bool last = k == kills;
            auto alice = logIn("alice");
            auto bob = logIn("bob");
            QVERIFY2(alice && bob, qPrintable(QStringLiteral("log-in after restart %1").arg(k)));

            // The killer strikes after a random delay (none in the last pass, which only reads).
            std::atomic<bool> stop{false};
            std::thread killer;
            const qint64 pid = m_server->processId();
            if (!last) {
                const int delayMs = 100 + int(rng.bounded(600));
                killer = std::thread([pid, delayMs, &stop] {
                    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
                    while (!stop && std::chrono::steady_clock::now() < until)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    if (!stop) ::kill(pid_t(pid), SIGKILL);
                });
            }

            while (!last) {
                QStringList titles;
                if (!traffic.send(*alice, titles)) break;
                for (const QString& t : titles)
                    traffic.sentConfirmed.insert(t);
                if (!traffic.receive(*bob, titles)) break;
            }
            if (last) {
                // The program started on the database after the last kill stores and delivers.
                const QString failed = traffic.finish(*alice, *bob);
                QVERIFY2(failed.isEmpty(), qPrintable(failed));
            }
            stop = true;
            if (killer.joinable()) killer.join();
            alice.reset();
            bob.reset();
            if (!last) {
                // Not acknowledged when the kill came: the message may or may not come again.
                traffic.receiver.ackSent.clear();
                QVERIFY2(m_server->restartProcess(&error), qPrintable(error));
            }
        }

        QVERIFY2(traffic.receiver.duplicates.isEmpty(),
                 qPrintable(QStringLiteral("delivered again after a confirmed acknowledgement: ") +
                            traffic.receiver.duplicates.join(u' ')));
        const QStringList lost = traffic.lost();
        QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("confirmed and lost: ") + lost.join(u' ')));

        Database& db = m_server->database();
        if (backendFromEnv() == TestServer::Backend::SQLite) {
            QSqlQuery check = db.exec(QStringLiteral("PRAGMA integrity_check"));
            QVERIFY(check.next());
            QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
        } else {
            // The killed programs' connections ended with their transactions rolled back: no
            // session of this database is left inside a transaction or holding a row lock, and
            // nothing was left prepared.
            const auto count = [&](const QString& sql) {
                QSqlQuery q = db.exec(sql);
                return q.next() ? q.value(0).toInt() : -1;
            };
            QTRY_COMPARE_WITH_TIMEOUT(
                count(
                    QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                   "AND pid <> pg_backend_pid() AND state LIKE 'idle in transaction%'")),
                0, 10000);
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM pg_locks l JOIN pg_database d ON d.oid = "
                                          "l.database WHERE d.datname = current_database() AND l.pid <> "
                                          "pg_backend_pid() AND l.mode LIKE '%Exclusive%'")),
                     0);
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_xacts")), 0);
        }
        QHash<QString, int> planRows;
        QSqlQuery q = db.exec(QStringLiteral("SELECT Title FROM TPlan"));
        while (q.next())
            planRows[q.value(0).toString()] += 1;
        for (const QString& t : traffic.plansConfirmed)
            QVERIFY2(planRows.value(t) == 1, qPrintable(t));
        for (auto it = planRows.cbegin(); it != planRows.cend(); ++it)
            QVERIFY2(it.value() == 1 && traffic.plansSent.contains(it.key()), qPrintable(it.key()));
        qInfo("%d kills, %d rounds: %lld messages confirmed to the sender, %lld received, %lld plans "
              "confirmed, "
              "%lld plan rows",
              kills, traffic.rounds, qint64(traffic.sentConfirmed.size()),
              qint64(traffic.receiver.received.size()), qint64(traffic.plansConfirmed.size()),
              qint64(planRows.size()));
        m_server->stop();
    }
};

QTEST_GUILESS_MAIN(TestFaultsKill)
#include "tst_faults_kill.moc"
