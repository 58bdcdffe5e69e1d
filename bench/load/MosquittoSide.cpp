/*
 * Starts a private mosquitto broker on a loopback port and drives plan.sessions MQTT clients
 * against it, phase after phase: connect and subscribe, idle with pings, fan-out rounds, paced
 * one-to-one latency, then closed-loop throughput. The function fills a Figures and records each
 * failure in `checks`. Broker owns the temporary folder, the configuration and the child process,
 * and its destructor stops the broker when runMosquitto returns. Client callbacks run on the I/O
 * thread. They share state with the driving thread through atomics, and `phase` selects how a
 * delivery on a client's own topic is counted.
 */
#include "bench/load/MosquittoSide.h"

#include "bench/load/MqttClient.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <pwd.h>
#include <sys/prctl.h>

namespace load {

// A set VELMORA_MOSQUITTO decides alone: if it is not executable the result is empty, with no
// fallback to the search. Otherwise PATH is searched first, then the two sbin folders.
QString mosquittoProgram() {
    const QString configured = qEnvironmentVariable("VELMORA_MOSQUITTO");
    if (!configured.isEmpty()) return QFileInfo(configured).isExecutable() ? configured : QString();
    const QString inPath = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
    if (!inPath.isEmpty()) return inPath;
    return QStandardPaths::findExecutable(QStringLiteral("mosquitto"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
}

namespace {

// The broker, started with a configuration of its own in a temporary folder; stopped with the
// object (and with this process, should it die).
class Broker {
public:
    bool start(QString* error) {
        const QString program = mosquittoProgram();
        if (program.isEmpty()) {
            *error = QStringLiteral("the mosquitto program was not found");
            return false;
        }
        m_port = quint16(TestServer::freePort());
        const passwd* pw = ::getpwuid(::getuid());
        QByteArray conf;
        conf += "listener " + QByteArray::number(m_port) + " 127.0.0.1\n";
        conf += "allow_anonymous true\n";
        conf += "max_connections -1\n";
        conf += "max_keepalive 65535\n";
        conf += "max_queued_messages 100000\n";
        conf += "set_tcp_nodelay true\n"; // as the session server's sockets
        conf += "persistence true\n";
        // The persistence store lives in the temporary folder, so it disappears together with
        // m_dir.
        conf += "persistence_location " + QDir(m_dir.path()).absolutePath().toUtf8() + "/\n";
        conf += "connection_messages false\n";
        conf +=
            "log_dest file " + QDir(m_dir.path()).filePath(QStringLiteral("mosquitto.log")).toUtf8() + "\n";
        conf += "log_type error\nlog_type warning\n";
        if (pw) conf += QByteArray("user ") + pw->pw_name + "\n"; // stay who we are, even as root
        QFile f(QDir(m_dir.path()).filePath(QStringLiteral("mosquitto.conf")));
        // A short write counts as a failure as well as a failed open.
        if (!f.open(QIODevice::WriteOnly) || f.write(conf) != conf.size()) {
            *error = QStringLiteral("cannot write mosquitto.conf");
            return false;
        }
        f.close();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        // Runs in the child before exec: PR_SET_PDEATHSIG sends the broker SIGTERM when its parent
        // dies, so a crashed bench leaves no broker behind.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(program, {QStringLiteral("-c"), f.fileName()});
        if (!m_process.waitForStarted(5000)) {
            *error = QStringLiteral("mosquitto did not start: %1").arg(m_process.errorString());
            return false;
        }
        // Polls up to 250 times, each try up to 100 ms for the connect plus 20 ms of sleep, so
        // about 30 s at most. The loop stops early once the process has exited, for example on a
        // rejected configuration.
        for (int i = 0; i < 250; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), m_port);
            if (probe.waitForConnected(100)) return true;
            if (m_process.state() != QProcess::Running) break;
            QThread::msleep(20);
        }
        *error = QStringLiteral("mosquitto does not listen on port %1").arg(m_port);
        return false;
    }
    // Asks politely first (SIGTERM) and waits 10 s, then kills and waits up to 5 s more, so the
    // destructor does not return while the broker is still running.
    ~Broker() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) m_process.kill();
        m_process.waitForFinished(5000);
    }
    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// The per-client topic, e.g. index 7 gives "u/7". One-to-one traffic goes to the receiver's own
// topic.
QByteArray ownTopic(int index) {
    return "u/" + QByteArray::number(index);
}

} // namespace

Figures runMosquitto(Bench& b, const RunPlan& plan, Checks& checks) {
    Figures fig;
    Broker broker;
    QString error;
    // On a failed start the returned Figures keeps ran false.
    if (!broker.start(&error)) {
        checks.fail(QStringLiteral("mosquitto: ") + error);
        return fig;
    }
    // The broker's pid is what procStat samples for memory and CPU in every phase.
    const qint64 pid = broker.pid();
    const int sessions = plan.sessions;
    std::printf("mosquitto %s on port %d: %d clients\n", qPrintable(mosquittoProgram()), broker.port(),
                sessions);

    // Counters are touched on the I/O thread; the atomics are what this thread waits on.
    std::vector<std::shared_ptr<mqtt::Client>> clients;
    Admission admission;
    for (int i = 0; i < sessions; ++i)
        clients.push_back(std::make_shared<mqtt::Client>(b.io, i));

    // Fan-out round state (I/O thread).
    FanoutRound fan;
    long fanoutStray = 0;

    // One-to-one and throughput state (I/O thread).
    Ledger latencyLedger, floodLedger;
    std::vector<double> latencies;
    std::atomic<long> delivered{0};
    std::atomic<int> phase{0}; // 1 latency, 2 throughput
    std::atomic<bool> flooding{false};
    long floodSeq = 0;
    std::atomic<long> floodSent{0};
    std::atomic<long> pubAcks{0};

    for (auto& c : clients) {
        // A refused CONNACK counts against admission. An accepted one subscribes to both topics in
        // a single SUBSCRIBE, in a fixed order.
        c->onConnAck = [&](mqtt::Client& self, bool accepted) {
            if (!accepted) {
                admission.refused();
                return;
            }
            self.subscribe({{QByteArrayLiteral("presence"), 0}, {ownTopic(self.index()), 1}});
        };
        c->onSubAck = [&](mqtt::Client&, quint16, const QByteArray& codes) {
            // The return codes must be exactly QoS 0 then QoS 1, in filter order. A failure code
            // or a downgraded grant counts as a refusal.
            if (codes != QByteArray("\x00\x01", 2))
                admission.refused();
            else
                admission.accepted();
        };
        // Counts acknowledgements from all clients together. The latency phase waits for this to
        // reach the number sent.
        c->onPubAck = [&](mqtt::Client&, quint16) { ++pubAcks; };
        c->onPublish = [&](mqtt::Client& self, const mqtt::Message& m) {
            // The presence payload is a round number. A delivery for any other round, late or
            // repeated, counts as a stray.
            if (m.topic == "presence") {
                if (m.payload.toInt() == fan.round.load()) {
                    fan.arrive();
                } else {
                    ++fanoutStray;
                }
                return;
            }
            long seq = -1;
            qint64 ns = 0;
            // A payload without a readable stamp is passed to the ledger as sequence -1.
            if (!readStamp(m.payload, &seq, &ns)) seq = -1;
            if (phase.load() == 1) {
                // Latency is recorded only for deliveries the ledger accepts, but delivered counts
                // every arrival.
                if (latencyLedger.arrive(seq)) latencies.push_back(double(nowNs() - ns) / 1e6);
                ++delivered;
            } else if (phase.load() == 2) {
                // Rejected arrivals neither count nor trigger a follow-up, so a duplicate cannot
                // double a pair's traffic.
                if (!floodLedger.arrive(seq)) return;
                ++delivered;
                if (flooding) {
                    // The receiver is odd index 2p+1, so its publisher is at index - 1. It
                    // publishes the next message on the same topic, which keeps one message in
                    // flight per pair. floodSeq is a single sequence shared by all pairs.
                    const int from = self.index() - 1;
                    clients[size_t(from)]->publish(ownTopic(self.index()), stamp(floodSeq++, 0), 1);
                    ++floodSent;
                }
            }
        };
    }

    // Connect and subscribe, a few at a time as the session clients log in.
    const ProcStat before = procStat(pid);
    fig.rssBeforeKb = before.rssKb;
    // Each connect sends CONNECT with id "c<index>", the plan's keep-alive and clean session off.
    // A failed TCP connect counts as a refusal. The progress callback returns whether the broker
    // still runs.
    fig.connectSeconds = admitAll(
        b, clients, admission, 64, 600,
        [&](const std::shared_ptr<mqtt::Client>& c) {
            c->connect(broker.port(), [&, c](bool ok) {
                if (!ok) {
                    admission.refused();
                    return;
                }
                c->send(
                    mqtt::connectPacket("c" + QByteArray::number(c->index()), plan.heartbeatSeconds, false));
            });
        },
        [&](int in) {
            // Sampled once. With 10000 sessions, the sample is taken when at least 1000 are in,
            // giving a baseline for the marginal per-client figure.
            if (fig.rssTenthKb == 0 && in >= sessions / 10) fig.rssTenthKb = procStat(pid).rssKb;
            return broker.running();
        });
    fig.connected = admission.in.load();
    std::printf("mosquitto: %d clients connected and subscribed in %.1f s\n", fig.connected,
                fig.connectSeconds);
    // Any refusal fails the check, even when every client ended up connected.
    if (admission.refusedCount.load() > 0 || fig.connected < sessions)
        checks.fail(QStringLiteral("mosquitto: %1 of %2 clients refused or not connected")
                        .arg(sessions - fig.connected)
                        .arg(sessions));
    // With nobody connected the later phases have nothing to measure, so ran stays false.
    if (fig.connected == 0) return fig;
    QThread::sleep(2);

    // Idle: keep-alive pings once per heartbeat period, spread evenly.
    idleWithHeartbeats(b, clients, pid, plan, fig, [](mqtt::Client& c) { c.send(mqtt::pingPacket()); });
    std::printf("mosquitto idle with pings: %.2f %% of a core over %d s; resident %ld KB -> %ld KB, "
                "%.1f KB per client (%.1f KB from a tenth on); load %.2f\n",
                fig.idleCpuPercent, plan.idleSeconds, fig.rssBeforeKb, fig.rssAfterKb, fig.kbPerSession(),
                fig.kbPerSessionMarginal(), fig.idleLoad);

    // Fan-out: one QoS 0 publish to the topic everyone subscribed to, until the last one has it.
    fanoutRounds(b, fan, plan, fig, checks, "mosquitto", [&](int r) {
        // Sent by the first client, which also subscribes to presence and so receives its own
        // round.
        clients.front()->publish(QByteArrayLiteral("presence"), QByteArray::number(r), 0);
    });
    QThread::msleep(200);
    // fanoutStray is a plain counter written on the I/O thread, so it is read there too.
    b.onIo([&] {
        if (fanoutStray)
            checks.fail(QStringLiteral("mosquitto fan-out: %1 stray deliveries").arg(fanoutStray));
    });

    // One-to-one at a fixed rate: QoS 1 from client 2p to client 2p+1's own topic.
    const int pairs = std::min(plan.pairs, fig.connected / 2);
    if (pairs > 0) {
        phase = 1;
        const ProcStat cpu0 = procStat(pid);
        const long k = sendPaced(plan.rate, plan.latencySeconds, [&](long seq) {
            // Round-robin over pairs: with 3 pairs, seq 5 is pair 2, so client 4 publishes to
            // "u/5".
            const int pair = int(seq % pairs);
            auto from = clients[size_t(2 * pair)];
            // Publishing is posted to the I/O thread where the client lives. The stamp carries the
            // send time for the latency.
            b.onIo([from, pair, seq] { from->publish(ownTopic(2 * pair + 1), stamp(seq, nowNs()), 1); });
        });
        // Both k deliveries and k PUBACKs are awaited, with a limit of 30000.
        waitUntil([&] { return delivered.load() >= k && pubAcks.load() >= k; }, 30000);
        QThread::msleep(200); // late duplicates would land here
        const ProcStat cpu1 = procStat(pid);
        b.onIoAndWait([&] {
            fig.takeLatencies(latencies, k);
            latencyLedger.checkInto(checks, QStringLiteral("mosquitto one-to-one"), k);
            if (pubAcks.load() < k)
                checks.fail(QStringLiteral("mosquitto one-to-one: %1 of %2 publishes not acknowledged")
                                .arg(k - pubAcks.load())
                                .arg(k));
        });
        // Broker CPU per message: 0.5 s over 10000 messages gives 50 us. max(1, k) avoids dividing
        // by zero.
        fig.latencyCpuUs = 1e6 * (cpu1.cpuSeconds - cpu0.cpuSeconds) / std::max(1L, k);
        fig.latencyLoad = loadAverage();
        std::printf(
            "mosquitto QoS 1 latency at %d/s (%ld sent, %ld timed): p50 %.2f ms, p90 %.2f ms, p99 %.2f "
            "ms, max %.2f ms; broker CPU %.0f us per message; load %.2f\n",
            plan.rate, k, fig.latencyTimed, fig.p50, fig.p90, fig.p99, fig.pMax, fig.latencyCpuUs,
            fig.latencyLoad);

        // Throughput: each pair publishes its next message as soon as the previous one arrived.
        phase = 2;
        // Reset so that the throughput figure counts only flood deliveries.
        delivered = 0;
        flooding = true;
        const ProcStat t0 = procStat(pid);
        const auto tStart = Clock::now();
        // Seeds one message per pair. After this, onPublish chains each next message.
        b.onIo([&] {
            for (int p = 0; p < pairs; ++p) {
                clients[size_t(2 * p)]->publish(ownTopic(2 * p + 1), stamp(floodSeq++, 0), 1);
                ++floodSent;
            }
        });
        QThread::sleep(uint(plan.throughputSeconds));
        // n and secs are taken before the flood stops, so the rate covers only the measured
        // window.
        const long n = delivered.load();
        const double secs = msSince(tStart) / 1000.0;
        const ProcStat t1 = procStat(pid);
        // Cleared on the I/O thread so no callback publishes after this. The wait then lets the
        // in-flight messages drain before the ledger is checked against floodSent.
        b.onIo([&] { flooding = false; });
        waitUntil([&] { return delivered.load() >= floodSent.load(); }, 30000);
        QThread::msleep(200);
        // 300000 deliveries over 10.0 s gives 30000 messages per second.
        fig.perSecond = double(n) / secs;
        fig.throughputCpuUs = 1e6 * (t1.cpuSeconds - t0.cpuSeconds) / std::max(1L, n);
        fig.throughputLoad = loadAverage();
        b.onIoAndWait(
            [&] { floodLedger.checkInto(checks, QStringLiteral("mosquitto throughput"), floodSent.load()); });
        std::printf(
            "mosquitto QoS 1 delivered: %.0f messages/s over %.1f s (%d pairs), broker CPU %.0f us per "
            "message; load %.2f\n",
            fig.perSecond, secs, pairs, fig.throughputCpuUs, fig.throughputLoad);
    }

    // Everyone still connected, nobody broke the protocol.
    int closedCount = 0, errors = 0;
    // State is read on the I/O thread. Each client sends DISCONNECT here, and the 500 ms pause
    // lets the broker process them before the sockets close.
    b.onIoAndWait([&] {
        for (auto& c : clients) {
            closedCount += c->closed ? 1 : 0;
            errors += c->protocolErrors;
            c->send(mqtt::disconnectPacket());
        }
    });
    if (closedCount) checks.fail(QStringLiteral("mosquitto: %1 clients were disconnected").arg(closedCount));
    if (errors) checks.fail(QStringLiteral("mosquitto: %1 malformed or unexpected packets").arg(errors));
    QThread::msleep(500);
    b.onIoAndWait([&] {
        for (auto& c : clients)
            c->close();
        // The client list is dropped on the I/O thread, where the connections run.
        clients.clear();
    });
    // ran is set only when every phase has been reached.
    fig.ran = true;
    return fig;
}

} // namespace load
