// A client that dies in the middle of a stream of messages for it: its connection reset (SO_LINGER
// 0 with data unread), or its process killed with SIGKILL. The client reads a first batch and
// acknowledges part of it (the acknowledgements confirmed by a later answered request), then
// stops reading while a second batch streams in through a 4 KB receive buffer, and dies half-way
// through it; the rest of the batch is sent after its death. Checks:
//  - the server keeps serving: two other accounts exchange a message, see the dead client go
//    offline, and a new log-in is accepted;
//  - the session count and the online count return to what they were before the client came
//    (with the server program: its open descriptors do);
//  - at its next log-in the client receives every message it had not acknowledged, each once,
//    and none it had; acknowledged in turn, nothing comes at the log-in after that.
// The server runs embedded (its counts readable) and as the velmora-server program. The same
// test program, started with --victim, is the client process that gets killed.

#include "server/core/net/SessionServer.h"
#include "server/core/org/Organisation.h"
#include "tests/faults/FaultTraffic.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kFirstBatch = 60;    // read by the client
constexpr int kAcknowledged = 20;  // of those, acknowledged and confirmed
constexpr int kSecondBatch = 1000; // 505 bytes each: far more than the 4 KB the client takes in
constexpr int kReceiveBuffer = 4096;

// A full record (505 bytes on the wire).
TCBMsg message(int toObj, const QString& title) {
    return faults::message(toObj, title, QString(120, u'流'));
}

// The barrier with a longer wait: thousands of messages may be ahead of its answer.
bool barrier(ProtocolPeer& peer, int ownId, int round, const std::function<void(const Frame&)>& other) {
    return faults::barrier(peer, ownId, round, other, 10000);
}

// The client's part before it dies: reads the first batch, acknowledges the first
// kAcknowledged of it and has that confirmed. Returns the acknowledged titles, or an error text.
std::optional<QStringList> readAndAcknowledge(ProtocolPeer& peer, int ownId, QString* error) {
    QHash<QString, int32_t> ids; // title -> message id
    QStringList order;
    auto take = [&](const Frame& f) {
        if (f.code != skMsg) return;
        const TCBMsg m = decodeRecord<TCBMsg>(f.record);
        if (!ids.contains(m.Title.toString())) order << m.Title.toString();
        ids.insert(m.Title.toString(), m.id);
    };
    while (order.size() < kFirstBatch) {
        auto f = peer.next(10000);
        if (!f) {
            *error = QStringLiteral("the first batch stopped after %1 messages").arg(order.size());
            return std::nullopt;
        }
        take(*f);
    }
    QStringList acked;
    for (int i = 0; i < kAcknowledged; ++i) {
        TCBDelMsg ack{};
        ack.id = ids.value(order[i]);
        ack.TypeID = 1;
        if (!peer.send(skDelMsg, ack)) {
            *error = QStringLiteral("cannot acknowledge");
            return std::nullopt;
        }
        acked << order[i];
    }
    if (!barrier(peer, ownId, 1, take)) {
        *error = QStringLiteral("the acknowledgements were not confirmed");
        return std::nullopt;
    }
    return acked;
}

// --victim PORT LOGIN PASSWORD ID: logs in, prints "logged-in", does readAndAcknowledge, prints
// "acked T1 T2 ..." and then waits, reading nothing more, to be killed.
int runVictim(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 6) return 2;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ProtocolPeer peer;
    if (!peer.connectTo(quint16(QByteArray(argv[2]).toUInt()), 10000, kReceiveBuffer)) return 3;
    auto out = peer.login(QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]));
    if (!out || !out->accepted()) return 4;
    std::printf("logged-in\n");
    std::fflush(stdout);
    QString error;
    const auto acked = readAndAcknowledge(peer, QByteArray(argv[5]).toInt(), &error);
    if (!acked) {
        std::fprintf(stderr, "victim: %s\n", qPrintable(error));
        return 5;
    }
    std::printf("acked %s\n", qPrintable(acked->join(u' ')));
    std::fflush(stdout);
    for (;;)
        ::pause();
}

} // namespace

class TestFaultsClientKilled : public faults::FaultTest {
    Q_OBJECT

    // Sends titles prefix0 .. prefix(count-1) from `sender` to `to`, confirmed by a barrier.
    bool sendBatch(ProtocolPeer& sender, int senderId, int to, const QString& prefix, int from, int count,
                   int round, QStringList* sent) {
        for (int i = from; i < from + count; ++i) {
            const QString t = prefix + QString::number(i);
            if (!sender.send(skSendMsg, message(to, t))) return false;
            *sent << t;
        }
        return barrier(sender, senderId, round, [](const Frame&) {});
    }

    // Reads the messages that arrive at a log-in until nothing has come for quietMs; counts each
    // title and acknowledges every message.
    static QHash<QString, int> drain(ProtocolPeer& peer, int quietMs) {
        QHash<QString, int> seen;
        for (;;) {
            auto f = peer.next(quietMs);
            if (!f) break;
            if (f->code != skMsg) continue;
            const TCBMsg m = decodeRecord<TCBMsg>(f->record);
            seen[m.Title.toString()] += 1;
            TCBDelMsg ack{};
            ack.id = m.id;
            ack.TypeID = 1;
            peer.send(skDelMsg, ack);
        }
        return seen;
    }

private slots:
    void killedMidStream_data() {
        QTest::addColumn<bool>("killProcess");
        QTest::addColumn<bool>("serverProgram");
        QTest::newRow("connection reset") << false << false;
        QTest::newRow("client process killed") << true << false;
        QTest::newRow("client process killed, server program") << true << true;
    }

    void killedMidStream() {
        QFETCH(bool, killProcess);
        QFETCH(bool, serverProgram);
        if (serverProgram && !QFileInfo::exists(TestServer::serverProgram()))
            QSKIP("velmora-server has not been built");
        m_server = std::make_unique<TestServer>();
        TestServer::Options o;
        if (serverProgram) o.mode = TestServer::Mode::Process;
        faults::unlimitedSending(o);
        QString error;
        QVERIFY2(m_server->start(m_org, o, &error), qPrintable(error));
        // Logged-in sessions: the server's own count, or the program's open descriptors.
        const auto sessionsNow = [&] {
            return serverProgram ? m_server->serverDescriptors() : m_server->sessions().sessionCount();
        };
        const auto onlineNow = [&] { return serverProgram ? 0 : m_server->context().org->onlineCount(); };

        auto sender = logIn("boss");
        auto alice = logIn("alice");
        auto bob = logIn("bob");
        QVERIFY(sender && alice && bob);
        if (!serverProgram) QTRY_COMPARE(sessionsNow(), 3);
        const int base = sessionsNow();
        const int online = onlineNow();

        // The client that will die, logged in with a small receive buffer.
        const TestUser& carol = m_org.user(QStringLiteral("carol"));
        std::unique_ptr<ProtocolPeer> inProcess;
        QProcess victim;
        if (killProcess) {
            victim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            victim.start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--victim"), QString::number(m_server->port()), carol.login,
                          carol.password, QString::number(carol.id)});
            QVERIFY(victim.waitForStarted(10000));
            QVERIFY(victim.waitForReadyRead(30000));
            QCOMPARE(victim.readLine().trimmed(), QByteArray("logged-in"));
        } else {
            inProcess = logIn("carol", kReceiveBuffer);
            QVERIFY(inProcess);
        }
        QTRY_COMPARE(sessionsNow(), base + 1);

        QStringList sent;
        QVERIFY(sendBatch(*sender, id("boss"), carol.id, QStringLiteral("a"), 0, kFirstBatch, 1, &sent));
        QStringList acked;
        if (killProcess) {
            QByteArray line;
            QElapsedTimer wait;
            wait.start();
            while (!line.endsWith('\n') && wait.elapsed() < 30000 && victim.state() == QProcess::Running)
                if (victim.waitForReadyRead(1000)) line += victim.readLine();
            QVERIFY2(line.startsWith("acked "), line.constData());
            acked = QString::fromUtf8(line.mid(6).trimmed()).split(u' ', Qt::SkipEmptyParts);
        } else {
            const auto got = readAndAcknowledge(*inProcess, carol.id, &error);
            QVERIFY2(got, qPrintable(error));
            acked = *got;
        }
        QCOMPARE(acked.size(), kAcknowledged);

        // Half of the second batch is stored and streaming to the client, which reads no more ...
        QVERIFY(sendBatch(*sender, id("boss"), carol.id, QStringLiteral("b"), 0, kSecondBatch / 2, 2, &sent));
        // ... and dies; the other half follows at once.
        if (killProcess) {
            ::kill(pid_t(victim.processId()), SIGKILL);
            QVERIFY(victim.waitForFinished(10000));
        } else {
            inProcess->reset();
        }
        QVERIFY(sendBatch(*sender, id("boss"), carol.id, QStringLiteral("b"), kSecondBatch / 2,
                          kSecondBatch - kSecondBatch / 2, 3, &sent));

        // The others are still served: a message between them arrives, and they see the client go.
        QVERIFY(bob->send(skSendMsg, message(id("alice"), QStringLiteral("probe"))));
        bool probe = false;
        bool gone = false;
        QElapsedTimer wait;
        wait.start();
        while (!(probe && gone) && wait.elapsed() < 15000) {
            auto f = alice->next(1000);
            if (!f) continue;
            if (f->code == skMsg)
                probe = probe || decodeRecord<TCBMsg>(f->record).Title.toString() == QLatin1String("probe");
            if (f->code == skStateChanged) {
                const auto s = decodeRecord<TCBStateChanged>(f->record);
                gone = gone || (s.ID == carol.id && s.State.toString() == QString::fromUtf8(StateOffline));
            }
        }
        QVERIFY2(probe, "a message between two other accounts did not arrive");
        QVERIFY2(gone, "the dead client was not reported offline");
        QTRY_COMPARE(sessionsNow(), base);
        QCOMPARE(onlineNow(), online);

        // The next log-in brings every message not acknowledged, once.
        auto again = logIn("carol");
        QVERIFY2(again, "the client cannot log in again");
        QTRY_COMPARE(sessionsNow(), base + 1);
        const QHash<QString, int> seen = drain(*again, 1500);
        QStringList lost, repeated, returned;
        for (const QString& t : sent)
            if (!acked.contains(t) && !seen.contains(t)) lost << t;
        for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
            if (it.value() > 1) repeated << it.key();
            if (acked.contains(it.key())) returned << it.key();
        }
        qInfo("%lld messages sent, %lld acknowledged before the death, %lld received at the next log-in",
              qint64(sent.size()), qint64(acked.size()), qint64(seen.size()));
        QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("not acknowledged and lost: ") + lost.join(u' ')));
        QVERIFY2(repeated.isEmpty(), qPrintable(QStringLiteral("delivered twice: ") + repeated.join(u' ')));
        QVERIFY2(returned.isEmpty(),
                 qPrintable(QStringLiteral("delivered again after acknowledgement: ") + returned.join(u' ')));
        QCOMPARE(seen.size(), sent.size() - acked.size());

        // Acknowledged now (confirmed), none of them comes again.
        QVERIFY(barrier(*again, carol.id, 4, [](const Frame&) {}));
        again->disconnect();
        QTRY_COMPARE(sessionsNow(), base);
        auto third = logIn("carol");
        QVERIFY(third);
        const QHash<QString, int> after = drain(*third, 1000);
        QVERIFY2(after.isEmpty(),
                 qPrintable(QStringLiteral("delivered again: ") + QStringList(after.keys()).join(u' ')));
        third->disconnect();
        m_server->stop();
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--victim") == 0) return runVictim(argc, argv);
    QCoreApplication app(argc, argv);
    TestFaultsClientKilled test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faults_client_killed.moc"
