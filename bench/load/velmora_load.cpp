// Load generator for the session server: many simulated clients on one Asio thread against the
// velmora-server program (or the in-process session server with --embedded), then the same run
// against the mosquitto broker for comparison. Prints the figures of both sides and their
// ratios; checks what arrives (every session logged in, no message lost or delivered twice,
// every figure measured) and exits non-zero when something is wrong.
//
//   velmora-load [--accounts 2000] [--sessions 5000] [--pace-both] [--idle-seconds 20] [--fanouts 9]
//                [--rate 1000] [--latency-seconds 3] [--throughput-seconds 5] [--embedded]
//                [--no-mosquitto]

#include "bench/load/LoadKit.h"
#include "bench/load/MosquittoSide.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace load;

namespace {

// The session server's side of the run: log in plan.sessions sessions, then idle, fan-out,
// one-to-one latency and throughput.
Figures runSessions(Bench& b, TestServer& server, qint64 pid, const RunPlan& plan, Checks& checks) {
    // Returned unchanged by the early exits below, so `ran` stays false there and requireFigures
    // reports that the run did not finish.
    Figures fig;
    const int sessions = plan.sessions;

    // Many sessions: log in (a few at a time), then idle with heartbeats.
    const ProcStat before = procStat(pid);
    // Taken before any client exists; it is the baseline for the memory figures printed after the
    // idle window.
    fig.rssBeforeKb = before.rssKb;
    std::vector<std::shared_ptr<Client>> clients;
    Admission admission;
    FanoutRound fan;
    // A value of -1 makes the handler ignore presence records during login. It is set to the first
    // client's account only when fan-out begins.
    std::atomic<int> stateTarget{-1};
    // The handler captures this by reference and compares each arriving state with it. A record
    // still carrying the previous round's state is therefore not counted for the current round.
    QString stateExpected = QStringLiteral("忙碌");
    for (int i = 0; i < sessions; ++i)
        clients.push_back(std::make_shared<Client>(b.io, i + 1));
    for (auto& c : clients) {
        // Account ids run 1..sessions, the same as the client's index. sendFrom addresses
        // receivers by this id.
        c->accountId = c->index();
        c->onFrame = [&](Client&, const Frame& f) {
            if (f.code == skLoginResult) {
                // Only refusals are counted here. A session counts as in at the end of its
                // organisation stream, below, not at the login result.
                if (!decodeRecord<TCBLoginResult>(f.record).IsLogin) admission.refused();
            } else if (f.code == skSendEmployee) {
                // Only the last account row of the stream matters: its Current equals Count.
                const auto r = decodeRecord<TCBSendEmployee>(f.record);
                if (r.Current == r.Count) admission.accepted();
            } else if (f.code == skStateChanged && stateTarget.load() >= 0) {
                const auto r = decodeRecord<TCBStateChanged>(f.record);
                // Both tests are needed: other presence records, such as login announcements,
                // carry other account ids or the earlier state.
                if (r.ID == stateTarget.load() && r.State.toString() == stateExpected) fan.arrive();
            }
        };
    }
    // The callback takes one resident-memory sample when the in count first reaches a tenth of the
    // sessions. For example, with 5000 sessions it samples at 500. It returns true every time.
    fig.connectSeconds = admitAll(b, clients, admission, 16, plan.loginLimitSeconds,
                                  connectAndLogin(b, admission), [&](int in) {
                                      if (fig.rssTenthKb == 0 && in >= sessions / 10)
                                          fig.rssTenthKb = procStat(pid).rssKb;
                                      return true;
                                  });
    fig.connected = admission.in.load();
    QThread::sleep(2);
    std::printf("%d sessions logged in in %.1f s (%.1f ms each); load %.2f\n", fig.connected,
                fig.connectSeconds, 1000.0 * fig.connectSeconds / std::max(1, fig.connected), loadAverage());
    // A partial login fails the check, but the run goes on with the sessions that did get in. Only
    // zero sessions stops it, below.
    if (fig.connected < sessions)
        checks.fail(QStringLiteral("velmora: %1 of %2 sessions refused or not logged in")
                        .arg(sessions - fig.connected)
                        .arg(sessions));
    if (fig.connected == 0) return fig;

    // Heartbeats once a period, spread evenly over it.
    idleWithHeartbeats(b, clients, pid, plan, fig,
                       [](Client& c) { c.send(encodeMessage(skOnlineCheck, TCBOnLineCheck{})); });
    std::printf("idle with heartbeats: %.2f %% of a core over %d s; resident %ld KB -> %ld KB, %.1f KB per "
                "session (%.1f KB from a tenth on); load %.2f\n",
                fig.idleCpuPercent, plan.idleSeconds, fig.rssBeforeKb, fig.rssAfterKb, fig.kbPerSession(),
                fig.kbPerSessionMarginal(), fig.idleLoad);

    // Fan-out: one presence change until every online session has it; repeated, the state going
    // back and forth, each one started after the previous one has reached everybody.
    stateTarget = clients.front()->accountId;
    // Rounds alternate between two states (even rounds 忙碌, odd rounds 联机), so each round is a real
    // change from the one before.
    fanoutRounds(b, fan, plan, fig, checks, "velmora presence", [&](int round) {
        // The handler reads stateExpected on the I/O thread.
        stateExpected = round % 2 == 0 ? QStringLiteral("忙碌") : QStringLiteral("联机");
        TCBStateChanged s{};
        s.State.assign(stateExpected);
        clients.front()->send(encodeMessage(skStateChanged, s));
    });

    // Message latency at a fixed rate, one-to-one, each acknowledged at once. The body carries
    // the message's number and the moment it was sent.
    const int pairs = std::min(plan.pairs, fig.connected / 2);
    if (pairs == 0) return fig;
    Ledger latencyLedger, floodLedger;
    std::vector<double> latencies;
    qint64 latencyStartNs = 0;
    std::atomic<long> delivered{0};
    std::atomic<int> phase{1};
    std::atomic<bool> flooding{false};
    long floodSeq = 0;
    std::atomic<long> floodSent{0};
    // `from` is the sender's vector index, and the receiver is always the next client. The title
    // tells the handler which phase a message belongs to. The content carries the sequence number
    // and send time produced by stamp.
    auto sendFrom = [&](int from, long seq, qint64 ns) {
        TCBMsg m{};
        m.TypeID = 1;
        m.toObj = clients[size_t(from + 1)]->accountId;
        m.Title.assign(phase.load() == 1 ? QStringLiteral("bench") : QStringLiteral("flood"));
        m.Content.assign(QString::fromLatin1(stamp(seq, ns)));
        clients[size_t(from)]->send(encodeMessage(skSendMsg, m));
    };
    for (int i = 0; i < pairs * 2; ++i) {
        // Only the first pairs*2 clients get the message handler, and it replaces their presence
        // handler. Senders and receivers share it, but only receivers are sent messages.
        clients[size_t(i)]->onFrame = [&](Client& self, const Frame& f) {
            if (f.code != skMsg) return;
            const auto m = decodeRecord<TCBMsg>(f.record);
            TCBDelMsg ack{};
            ack.id = m.id;
            ack.TypeID = 1; // this one message (0 would clear the whole outbox)
            self.send(encodeMessage(skDelMsg, ack));
            long seq = -1;
            qint64 ns = 0;
            if (!readStamp(m.Content.toString().toLatin1(), &seq, &ns)) seq = -1;
            // A delivery resends every unacknowledged row of the receiver: only a new one counts.
            const bool timed = m.Title.toString() == QLatin1String("bench");
            Ledger& ledger = timed ? latencyLedger : floodLedger;
            // The ledger reports New only for the first arrival of a message. A redelivered row is
            // still acknowledged above but is not counted or timed a second time.
            if (ledger.arrive(seq, m.id) != Ledger::Arrival::New) return;
            ++delivered;
            if (timed) {
                const double ms = double(nowNs() - ns) / 1e6;
                latencies.push_back(ms);
                if (ms > 5.0 && qEnvironmentVariableIsSet("VELMORA_LOAD_DETAIL"))
                    std::printf("slow: sent at %.1f ms, %.2f ms\n", double(ns - latencyStartNs) / 1e6, ms);
            } else {
                if (flooding) {
                    // The receiver's account id is its vector index plus one, and its sender sits
                    // one place before it. For example, the receiver of pair 0 is clients[1] with
                    // id 2, and 2 − 2 = 0 is its sender. This keeps exactly one flood message in
                    // flight per pair. floodSeq is touched only on the I/O thread.
                    sendFrom(self.index() - 2, floodSeq++, 0);
                    ++floodSent;
                }
            }
        };
    }
    {
        const ProcStat cpu0 = procStat(pid);
        // Used only to place slow deliveries in time in the detail output.
        latencyStartNs = nowNs();
        // sendPaced returns the number sent, k. Pairs are used in turn by seq % pairs: with 100
        // pairs, seq 250 goes from clients[100]. The send time is read on the I/O thread at the
        // moment of sending.
        const long k = sendPaced(plan.rate, plan.latencySeconds, [&](long seq) {
            const int pair = int(seq % pairs);
            b.onIo([&sendFrom, pair, seq] { sendFrom(2 * pair, seq, nowNs()); });
        });
        // The result is not tested here. Missing or duplicated messages show up in the ledger
        // check below.
        waitUntil([&] { return delivered.load() >= k; }, 30000);
        QThread::msleep(300); // a late duplicate would land here
        const ProcStat cpu1 = procStat(pid);
        // The latencies and the ledger are written by handlers on the I/O thread, so they are read
        // there too.
        b.onIoAndWait([&] {
            fig.takeLatencies(latencies, k);
            latencyLedger.checkInto(checks, QStringLiteral("velmora one-to-one"), k);
        });
        // Server CPU time divided by the messages sent. max(1, k) keeps a zero count from dividing
        // by zero.
        fig.latencyCpuUs = 1e6 * (cpu1.cpuSeconds - cpu0.cpuSeconds) / std::max(1L, k);
        fig.latencyLoad = loadAverage();
        std::printf(
            "message latency at %d/s (%ld sent, %ld timed): p50 %.2f ms, p90 %.2f ms, p99 %.2f ms, max "
            "%.2f ms; server CPU %.0f us per message; load %.2f\n",
            plan.rate, k, fig.latencyTimed, fig.p50, fig.p90, fig.p99, fig.pMax, fig.latencyCpuUs,
            fig.latencyLoad);
    }

    // Sustained stored-and-acknowledged messages per second: every pair sends as soon as its
    // previous message was delivered and acknowledged.
    {
        // Phase 2 switches new titles to "flood", so deliveries go to floodLedger. The delivery
        // counter restarts so that it counts flood messages only.
        phase = 2;
        delivered = 0;
        flooding = true;
        const ProcStat cpu0 = procStat(pid);
        const auto start = Clock::now();
        // Seeds one message per pair. From then on, each new delivery makes the handler send that
        // pair's next message.
        b.onIoAndWait([&] {
            for (int i = 0; i < pairs * 2; i += 2) {
                sendFrom(i, floodSeq++, 0);
                ++floodSent;
            }
        });
        QThread::sleep(uint(plan.throughputSeconds));
        // Sampled at the end of the window, before sending stops, so it matches the measured time.
        const long n = delivered.load();
        const double secs = msSince(start) / 1000.0;
        const ProcStat cpu1 = procStat(pid);
        // Stopped on the I/O thread, so no handler sends after this. The wait then lets every
        // message already sent arrive before the ledger and the rows are checked.
        b.onIoAndWait([&] { flooding = false; });
        waitUntil([&] { return delivered.load() >= floodSent.load(); }, 30000);
        QThread::sleep(2);
        // Uses the measured elapsed time rather than the requested run length.
        fig.perSecond = double(n) / secs;
        fig.throughputCpuUs = 1e6 * (cpu1.cpuSeconds - cpu0.cpuSeconds) / std::max(1L, n);
        fig.throughputLoad = loadAverage();
        b.onIoAndWait(
            [&] { floodLedger.checkInto(checks, QStringLiteral("velmora throughput"), floodSent.load()); });
        // Every delivered flood message was acknowledged by its handler, so any stored TMsg row
        // that remains counts as a failure.
        const int left = server.countRows(QStringLiteral("TMsg"));
        std::printf(
            "stored, delivered and acknowledged: %.0f messages/s over %.1f s (%d pairs, SQLite), server "
            "CPU %.0f us per message; %d rows left; load %.2f\n",
            fig.perSecond, secs, pairs, fig.throughputCpuUs, left, fig.throughputLoad);
        if (left != 0)
            checks.fail(QStringLiteral("velmora: %1 acknowledged messages still stored").arg(left));
    }

    // Every session still connected.
    int closed = 0;
    b.onIoAndWait([&] {
        for (auto& c : clients)
            closed += c->closed ? 1 : 0;
    });
    if (closed) checks.fail(QStringLiteral("velmora: %1 sessions were closed by the server").arg(closed));
    // The clients are released on the I/O thread that runs their handlers, and before the server
    // goes out of scope in main.
    b.onIoAndWait([&] { clients.clear(); });
    fig.ran = true;
    return fig;
}

// Turns missing figures into failed checks. Negative values mean not measured, the same convention
// num uses below.
void requireFigures(const Figures& f, const QString& side, Checks& checks) {
    if (!f.ran) {
        checks.fail(side + QStringLiteral(": the run did not finish"));
        return;
    }
    if (f.idleCpuPercent < 0 || f.rssAfterKb <= 0) checks.fail(side + QStringLiteral(": no idle figures"));
    if (int(f.fanoutMs.size()) == 0) checks.fail(side + QStringLiteral(": no fan-out figure"));
    if (f.latencyTimed <= 0 || f.p99 < 0) checks.fail(side + QStringLiteral(": no latency figures"));
    if (f.perSecond <= 0) checks.fail(side + QStringLiteral(": no throughput figure"));
}

// Returns a/b to two places with ×, or a dash when a is negative or b is not positive. For
// example, 1.5 and 0.5 give "3.00×".
QString ratio(double a, double b) {
    return a >= 0 && b > 0 ? QString::number(a / b, 'f', 2) + QStringLiteral("×") : QStringLiteral("–");
}

void printComparison(const Figures& v, const Figures& m, const RunPlan& plan) {
    auto num = [](double x, int prec = 2) {
        return x < 0 ? QStringLiteral("–") : QString::number(x, 'f', prec);
    };
    std::printf("\n%d sessions | velmora | mosquitto | ratio | goal\n", plan.sessions);
    auto row = [&](const char* what, double a, double b, int prec, const QString& goal) {
        std::printf("%s | %s | %s | %s | %s\n", what, qPrintable(num(a, prec)), qPrintable(num(b, prec)),
                    qPrintable(ratio(a, b)), qPrintable(goal));
    };
    auto met = [](bool ok) { return ok ? QStringLiteral("met") : QStringLiteral("NOT met"); };
    // Each goal judges only the velmora figure; the mosquitto value is shown for comparison.
    row("idle CPU with heartbeats / pings, % of a core", v.idleCpuPercent, m.idleCpuPercent, 2,
        QStringLiteral("≤ 2 %: ") + met(v.idleCpuPercent >= 0 && v.idleCpuPercent <= 2.0));
    // -1 prints as a dash when the mosquitto run did not finish or did not run.
    row("resident memory per session, KB", v.kbPerSession(), m.ran ? m.kbPerSession() : -1, 1,
        QStringLiteral("≤ 15 KB: ") + met(v.kbPerSession() >= 0 && v.kbPerSession() <= 15.0));
    row("  same, from a tenth of the sessions on, KB", v.kbPerSessionMarginal(),
        m.ran ? m.kbPerSessionMarginal() : -1, 1, QString());
    // The fan-out goal is judged only when both sides have at least one fan-out figure.
    const bool haveBoth = !v.fanoutMs.empty() && !m.fanoutMs.empty();
    row("fan-out until the last one has it, median ms", v.fanoutMedian(), m.fanoutMedian(), 1,
        QStringLiteral("≤ 1.0× mosquitto: ") +
            (haveBoth ? met(v.fanoutMedian() <= m.fanoutMedian()) : QStringLiteral("not compared")));
    row("  same, max ms", v.fanoutMs.empty() ? -1 : v.fanoutMs.back(),
        m.fanoutMs.empty() ? -1 : m.fanoutMs.back(), 1, QString());
    row("one-to-one p50 ms", v.p50, m.p50, 2, QString());
    row("one-to-one p90 ms", v.p90, m.p90, 2, QString());
    // Met when velmora's p99 is at most three times the mosquitto p99. For example, 0.4 ms against
    // 0.15 ms gives a limit of 0.45 and is met.
    row("one-to-one p99 ms", v.p99, m.p99, 2,
        QStringLiteral("≤ 3× mosquitto QoS 1: ") +
            (v.p99 >= 0 && m.p99 > 0 ? met(v.p99 <= 3 * m.p99) : QStringLiteral("not compared")));
    row("stored + delivered + acknowledged / QoS 1 delivered, per s", v.perSecond, m.perSecond, 0, QString());
    row("server CPU per message (throughput run), us", v.throughputCpuUs, m.throughputCpuUs, 0, QString());
    std::printf(
        "load average at the figures: velmora %.2f / %.2f / %.2f / %.2f, mosquitto %.2f / %.2f / %.2f / "
        "%.2f (idle, fan-out, latency, throughput)\n",
        v.idleLoad, v.fanoutLoad, v.latencyLoad, v.throughputLoad, m.idleLoad, m.fanoutLoad, m.latencyLoad,
        m.throughputLoad);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCommandLineParser p;
    p.addOption({QStringLiteral("accounts"), QStringLiteral("accounts in the organisation"),
                 QStringLiteral("n"), QStringLiteral("2000")});
    p.addOption({QStringLiteral("sessions"), QStringLiteral("simultaneous sessions"), QStringLiteral("n"),
                 QStringLiteral("5000")});
    p.addOption(
        {QStringLiteral("pace-both"), QStringLiteral("also measure the login stream with Pacing 30")});
    p.addOption({QStringLiteral("idle-seconds"), QStringLiteral("idle window"), QStringLiteral("s"),
                 QStringLiteral("20")});
    p.addOption({QStringLiteral("rate"), QStringLiteral("messages per second for the latency run"),
                 QStringLiteral("n"), QStringLiteral("1000")});
    p.addOption({QStringLiteral("latency-seconds"), QStringLiteral("latency run length"), QStringLiteral("s"),
                 QStringLiteral("3")});
    p.addOption({QStringLiteral("throughput-seconds"), QStringLiteral("throughput run length"),
                 QStringLiteral("s"), QStringLiteral("5")});
    p.addOption({QStringLiteral("workers"), QStringLiteral("request worker threads of the server"),
                 QStringLiteral("n"), QStringLiteral("4")});
    p.addOption({QStringLiteral("fanouts"), QStringLiteral("presence changes in the fan-out run"),
                 QStringLiteral("n"), QStringLiteral("9")});
    p.addOption({QStringLiteral("embedded"), QStringLiteral("run the session server in this process")});
    p.addOption(
        {QStringLiteral("login-limit-seconds"),
         QStringLiteral("stop logging in after this long and go on with the sessions in (a failed check)"),
         QStringLiteral("s"), QStringLiteral("3600")});
    p.addOption({QStringLiteral("no-mosquitto"), QStringLiteral("leave out the comparison with mosquitto")});
    p.addHelpOption();
    p.process(app);
    const int accounts = p.value(QStringLiteral("accounts")).toInt();
    const int sessions = std::max(1, p.value(QStringLiteral("sessions")).toInt());
    const bool embedded = p.isSet(QStringLiteral("embedded"));
    const TestOrg orgStream = makeOrg(accounts);
    // Has at least one account per session, so every session can log in. For example, 2000
    // accounts and 5000 sessions gives 5000 accounts. orgStream keeps the requested size for the
    // login-stream timing.
    const TestOrg org5 = makeOrg(std::max(accounts, sessions));
    RunPlan plan;
    plan.sessions = sessions;
    plan.idleSeconds = p.value(QStringLiteral("idle-seconds")).toInt();
    plan.fanouts = std::max(1, p.value(QStringLiteral("fanouts")).toInt());
    plan.rate = std::max(1, p.value(QStringLiteral("rate")).toInt());
    plan.latencySeconds = p.value(QStringLiteral("latency-seconds")).toInt();
    plan.throughputSeconds = p.value(QStringLiteral("throughput-seconds")).toInt();
    // For example, 5000 sessions give 100 pairs and 150 sessions give 75.
    plan.pairs = std::min(100, sessions / 2);
    plan.loginLimitSeconds = p.value(QStringLiteral("login-limit-seconds")).toInt();
    // Each side's clients are closed before the next side starts: one descriptor per session
    // here, and as many in the server (it inherits the limit).
    const rlim_t limit = raiseDescriptorLimit(rlim_t(sessions) * 2 + 1024);
    // Only a warning: the run goes on, and sessions beyond the limit are expected to show up as
    // failed logins.
    if (limit < rlim_t(sessions) + 256)
        std::printf("warning: only %lu descriptors allowed; %d sessions need more\n", (unsigned long)limit,
                    sessions);
    Checks checks;
    // Empty both with --no-mosquitto and when no broker is found. The two cases are told apart
    // below and at the exit code.
    const QString broker = p.isSet(QStringLiteral("no-mosquitto")) ? QString() : mosquittoProgram();
    if (!p.isSet(QStringLiteral("no-mosquitto")) && broker.isEmpty())
        std::printf("mosquitto not found (install the mosquitto package or set VELMORA_MOSQUITTO): the "
                    "comparison is SKIPPED\n");

    std::printf("velmora-load: %d accounts, %d sessions, server %s\n", int(org5.users.size()), sessions,
                embedded ? "in process" : "velmora-server");

    // Exits the whole program if a server cannot start, so no figures are printed for a missing
    // side.
    auto startServer = [&](TestServer& server, int pace, const TestOrg& org) {
        TestServer::Options o;
        o.mode = embedded ? TestServer::Mode::Embedded : TestServer::Mode::Process;
        o.paceMs = pace;
        o.workers = p.value(QStringLiteral("workers")).toInt();
        o.limits.writeQueueCap = 64u * 1024u * 1024u;
        // The throughput run's pairs send as fast as they are answered, far above a person's pace.
        o.extraIni[QStringLiteral("ServerInfo/RequestsPerSecond")] = QStringLiteral("0");
        QString error;
        if (!server.start(org, o, &error)) {
            std::fprintf(stderr, "server did not start: %s\n", qPrintable(error));
            std::exit(1);
        }
    };

    // 1. Login stream time.
    for (int pace : p.isSet(QStringLiteral("pace-both")) ? std::vector<int>{0, 30} : std::vector<int>{0}) {
        TestServer server;
        startServer(server, pace, orgStream);
        Bench b;
        b.port = server.port();
        loginStreamMs(b, 1); // warm-up: first connection, first hash check
        const double ms = loginStreamMs(b, 2);
        std::printf("login stream, %d departments + %d accounts, Pacing %d: %.1f ms; load %.2f\n",
                    int(orgStream.depts.size()), int(orgStream.users.size()), pace, ms, loadAverage());
        // A non-positive time is taken to mean the stream never ended.
        if (ms <= 0) checks.fail(QStringLiteral("the login stream did not complete"));
    }

    Figures vel;
    {
        TestServer server;
        startServer(server, 0, org5);
        // When embedded, the server shares this process, so its CPU and memory figures include the
        // load generator's own clients.
        const qint64 pid = embedded ? QCoreApplication::applicationPid() : serverPid(server.port());
        Bench b;
        b.port = server.port();
        // The block closes the server before the mosquitto side starts, freeing its descriptors.
        vel = runSessions(b, server, pid, plan, checks);
    }

    Figures mos;
    if (!broker.isEmpty()) {
        Bench b;
        // The same number of clients as sessions got in.
        RunPlan same = plan;
        // If no session got in, the planned count is kept rather than zero.
        if (vel.connected > 0) same.sessions = std::min(plan.sessions, vel.connected);
        mos = runMosquitto(b, same, checks);
    }
    // Printed before the checks so the figures appear even when something failed.
    printComparison(vel, mos, plan);
    requireFigures(vel, QStringLiteral("velmora"), checks);
    if (!broker.isEmpty()) requireFigures(mos, QStringLiteral("mosquitto"), checks);
    std::fflush(stdout);
    const int code = checks.report("velmora-load");
    // Everything checked passed but the comparison could not run: a skip, not a pass.
    return code == 0 && broker.isEmpty() && !p.isSet(QStringLiteral("no-mosquitto")) ? 77 : code;
}
