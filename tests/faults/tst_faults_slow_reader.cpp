// A client of the server program that stops reading while another account floods it with
// messages (the program's own send budget: 8 MB, 10 s of grace). Meanwhile two other accounts
// exchange messages. Checks: the stuck client is cut off with "客户端不再接收" in the log, the
// server's memory grows by no more than a few budgets, the others' messages keep arriving in
// well under a second, and every message for the stuck client is still stored for its next login.

#include "tests/faults/FaultTraffic.h"

#include <QTest>

#include <algorithm>
#include <vector>

namespace {

TCBMsg message(int toObj, const QString& title) {
    return faults::message(toObj, title, QString(120, u'满')); // a full record: 505 bytes on the wire
}

} // namespace

class TestFaultsSlowReader : public faults::FaultTest {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!QFileInfo::exists(TestServer::serverProgram())) QSKIP("velmora-server has not been built");
    }

    void stuckClientIsCutOffAndNobodyElseWaits() {
        m_server = std::make_unique<TestServer>();
        TestServer::Options o;
        o.mode = TestServer::Mode::Process;
        faults::unlimitedSending(o);
        QString error;
        QVERIFY2(m_server->start(m_org, o, &error), qPrintable(error));

        auto stuck = logIn("carol", 4096);
        auto flooder = logIn("boss");
        auto bob = logIn("bob");
        auto alice = logIn("alice");
        QVERIFY(stuck && flooder && bob && alice);
        const long rssBefore = m_server->serverRssKb();

        std::vector<qint64> probesMs;
        long rssPeak = rssBefore;
        int sent = 0;
        QElapsedTimer clock;
        clock.start();
        const QString cutOff = QStringLiteral("客户端不再接收");
        while (clock.elapsed() < 60000) {
            // 300 messages (about 150 KB) for the client that does not read ...
            if (sent < 30000) {
                for (int i = 0; i < 300; ++i, ++sent)
                    QVERIFY(flooder->send(skSendMsg, message(id("carol"), QStringLiteral("f%1").arg(sent))));
            }
            // ... and one between two others, timed from sending to arrival.
            const QString probe = QStringLiteral("probe%1").arg(probesMs.size());
            QElapsedTimer t;
            t.start();
            QVERIFY(bob->send(skSendMsg, message(id("alice"), probe)));
            const auto got = alice->waitForRecord<TCBMsg>(
                skMsg, [&](const TCBMsg& m) { return m.Title.toString() == probe; }, 10000);
            QVERIFY2(got, qPrintable(probe));
            probesMs.push_back(t.elapsed());
            TCBDelMsg ack{};
            ack.id = got->id;
            ack.TypeID = 1;
            alice->send(skDelMsg, ack);
            alice->clearSkipped();
            flooder->collect(0);
            flooder->clearSkipped();
            rssPeak = std::max(rssPeak, m_server->serverRssKb());
            if (logText().contains(cutOff)) break;
            QTest::qWait(20);
        }
        QVERIFY2(logText().contains(cutOff), "the client that stopped reading was not cut off");
        QVERIFY(stuck->waitForClosed(10000));

        std::sort(probesMs.begin(), probesMs.end());
        const qint64 worst = probesMs.back();
        const qint64 median = probesMs[probesMs.size() / 2];
        const long grownKb = rssPeak - rssBefore;
        qInfo("cut off after %lld ms and %d messages; others' messages: %zu, median %lld ms, worst %lld ms; "
              "server memory %ld KB before, peak %ld KB (+%ld KB)",
              qint64(clock.elapsed()), sent, probesMs.size(), median, worst, rssBefore, rssPeak, grownKb);
        QVERIFY2(worst < 1000, qPrintable(QStringLiteral("a message between others took %1 ms").arg(worst)));
        // The budget is 8 MB; twice that is the hard cut. The rest is the database's cache.
        QVERIFY2(grownKb < 48 * 1024, qPrintable(QStringLiteral("the server grew by %1 KB").arg(grownKb)));

        // Nothing for the stuck client is lost: it all waits, stored, for its next login.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("toObj=%1").arg(id("carol"))), sent,
            30000);
        m_server->stop();
    }
};

QTEST_GUILESS_MAIN(TestFaultsSlowReader)
#include "tst_faults_slow_reader.moc"
