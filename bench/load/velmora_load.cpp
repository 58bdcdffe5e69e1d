// Load generator for the session server: many simulated clients on one Asio thread against the
// velmora-server program (or the in-process session server with --embedded). Prints figures;
// asserts nothing.
//
//   velmora-load [--accounts 2000] [--sessions 5000] [--pace-both] [--idle-seconds 20] [--fanouts 9]
//                [--rate 1000] [--latency-seconds 3] [--throughput-seconds 5] [--embedded]

#include "bench/load/LoadKit.h"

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
    p.addHelpOption();
    p.process(app);
    const int accounts = p.value(QStringLiteral("accounts")).toInt();
    const int sessions = std::max(1, p.value(QStringLiteral("sessions")).toInt());
    const bool embedded = p.isSet(QStringLiteral("embedded"));
    const TestOrg orgStream = makeOrg(accounts);
    const TestOrg org5 = makeOrg(std::max(accounts, sessions));

    std::printf("velmora-load: %d accounts, %d sessions, server %s\n", int(org5.users.size()), sessions,
                embedded ? "in process" : "velmora-server");

    auto startServer = [&](TestServer& server, int pace, const TestOrg& org) {
        TestServer::Options o;
        o.mode = embedded ? TestServer::Mode::Embedded : TestServer::Mode::Process;
        o.paceMs = pace;
        o.workers = p.value(QStringLiteral("workers")).toInt();
        o.limits.writeQueueCap = 64u * 1024u * 1024u;
        // The throughput run's pairs send as fast as they are answered, far above a person's pace.
        o.extraIni[QStringLiteral("ServerInfo/MsgRatePerSecond")] = QStringLiteral("0");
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
        std::printf("login stream, %d departments + %d accounts, Pacing %d: %.1f ms\n",
                    int(orgStream.depts.size()), int(orgStream.users.size()), pace, ms);
    }

    TestServer server;
    startServer(server, 0, org5);
    const qint64 pid = embedded ? QCoreApplication::applicationPid() : serverPid(server.port());
    Bench b;
    b.port = server.port();

    // 2. Many sessions: log in (a few at a time), then idle with heartbeats.
    const ProcStat before = procStat(pid);
    std::vector<std::shared_ptr<Client>> clients;
    std::atomic<int> loggedIn{0};
    std::atomic<int> inFlight{0};
    std::atomic<int> stateSeen{0};
    std::atomic<int> stateTarget{-1};
    QString stateExpected = QStringLiteral("忙碌");
    Clock::time_point fanStart;
    std::atomic<double> fanLastMs{0};
    for (int i = 0; i < sessions; ++i)
        clients.push_back(std::make_shared<Client>(b.io, i + 1));
    for (auto& c : clients) {
        c->accountId = c->index();
        c->onFrame = [&](Client& self, const Frame& f) {
            if (f.code == skSendEmployee) {
                const auto r = decodeRecord<TCBSendEmployee>(f.record);
                if (r.Current == r.Count) {
                    ++loggedIn;
                    --inFlight;
                }
            } else if (f.code == skStateChanged && stateTarget.load() >= 0) {
                const auto r = decodeRecord<TCBStateChanged>(f.record);
                if (r.ID == stateTarget.load() && r.State.toString() == stateExpected) {
                    fanLastMs = msSince(fanStart);
                    ++stateSeen;
                }
            }
            Q_UNUSED(self);
        };
    }
    const auto loginStart = Clock::now();
    size_t next = 0;
    while (loggedIn.load() < sessions) {
        while (next < clients.size() && inFlight.load() < 16) {
            ++inFlight;
            auto c = clients[next++];
            b.onIo([&b, c] {
                c->connect(b.port, [c](bool ok) {
                    if (ok) c->send(loginMessage(c->index()));
                });
            });
        }
        if (msSince(loginStart) > 1800000) break;
        QThread::msleep(5);
    }
    const double loginAllMs = msSince(loginStart);
    QThread::sleep(2);
    std::printf("%d sessions logged in in %.1f s\n", loggedIn.load(), loginAllMs / 1000.0);

    // Heartbeats every 40 s, spread evenly over the interval.
    std::atomic<bool> beating{true};
    std::thread heart([&] {
        const auto start = Clock::now();
        size_t k = 0;
        while (beating) {
            const double due = double(k) * 40000.0 / double(clients.size());
            if (msSince(start) >= due) {
                auto c = clients[k % clients.size()];
                TCBOnLineCheck check{};
                b.onIo([c, check] { c->send(encodeMessage(skOnlineCheck, check)); });
                ++k;
            } else {
                QThread::msleep(1);
            }
        }
    });
    const int idleSeconds = p.value(QStringLiteral("idle-seconds")).toInt();
    const ProcStat idle0 = procStat(pid);
    QThread::sleep(idleSeconds);
    const ProcStat idle1 = procStat(pid);
    std::printf(
        "idle with heartbeats: %.2f %% of a core over %d s; resident %ld KB -> %ld KB, %.1f KB per session\n",
        100.0 * (idle1.cpuSeconds - idle0.cpuSeconds) / idleSeconds, idleSeconds, before.rssKb, idle1.rssKb,
        double(idle1.rssKb - before.rssKb) / std::max(1, loggedIn.load()));
    beating = false;
    heart.join();

    // 3. Fan-out: one presence change until every online session has it; repeated, the state
    // going back and forth, each one started after the previous one has reached everybody.
    {
        const int rounds = std::max(1, p.value(QStringLiteral("fanouts")).toInt());
        std::vector<double> times;
        stateTarget = clients.front()->accountId;
        for (int round = 0; round < rounds; ++round) {
            const QString state = round % 2 == 0 ? QStringLiteral("忙碌") : QStringLiteral("联机");
            stateSeen = 0;
            fanLastMs = 0;
            b.onIo([&, state] { // the handler reads stateExpected on the I/O thread
                stateExpected = state;
                fanStart = Clock::now();
                TCBStateChanged s{};
                s.State.assign(state);
                clients.front()->send(encodeMessage(skStateChanged, s));
            });
            if (!waitUntil([&] { return stateSeen.load() >= loggedIn.load(); }, 120000)) break;
            times.push_back(fanLastMs.load());
            QThread::msleep(300);
        }
        std::sort(times.begin(), times.end());
        if (!times.empty())
            std::printf("presence fan-out to %d sessions, %zu rounds: min %.1f ms, median %.1f ms, max %.1f "
                        "ms until the last one has it\n",
                        stateSeen.load(), times.size(), times.front(), times[times.size() / 2], times.back());
    }

    // 4. Message latency at a fixed rate, one-to-one, each acknowledged at once.
    const int pairs = std::min(100, sessions / 2);
    std::vector<double> latencies;
    qint64 latencyStartNs = 0;
    std::mutex latMutex;
    std::atomic<long> delivered{0};
    std::atomic<bool> measureLatency{true};
    for (int i = 0; i < pairs * 2; ++i) {
        clients[size_t(i)]->onFrame = [&](Client& self, const Frame& f) {
            if (f.code != skMsg) return;
            const auto m = decodeRecord<TCBMsg>(f.record);
            TCBDelMsg ack{};
            ack.id = m.id;
            ack.TypeID = 1;
            self.send(encodeMessage(skDelMsg, ack));
            if (m.id <= self.lastMessageId) return; // a resend of one not yet acknowledged
            self.lastMessageId = m.id;
            bool ok = false;
            const qint64 sentNs = m.Content.toString().toLongLong(&ok);
            if (ok && measureLatency) {
                const double ms = double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             Clock::now().time_since_epoch())
                                             .count() -
                                         sentNs) /
                                  1e6;
                std::lock_guard lock(latMutex);
                latencies.push_back(ms);
                if (ms > 5.0 && qEnvironmentVariableIsSet("VELMORA_LOAD_DETAIL"))
                    std::printf("slow: sent at %.1f ms, %.2f ms\n", double(sentNs - latencyStartNs) / 1e6,
                                ms);
            }
            ++delivered;
        };
    }
    auto sendMsg = [&](int from, int to) {
        TCBMsg m{};
        m.TypeID = 1;
        m.toObj = clients[size_t(to)]->accountId;
        m.Title.assign(QStringLiteral("bench"));
        m.Content.assign(QString::number(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count()));
        auto c = clients[size_t(from)];
        b.onIo([c, bytes = encodeMessage(skSendMsg, m)] { c->send(bytes); });
    };
    const int rate = p.value(QStringLiteral("rate")).toInt();
    const int latencySeconds = p.value(QStringLiteral("latency-seconds")).toInt();
    {
        const ProcStat cpu0 = procStat(pid);
        const auto start = Clock::now();
        latencyStartNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
        long k = 0;
        while (msSince(start) < latencySeconds * 1000.0) {
            const double due = double(k) * 1000.0 / rate;
            if (msSince(start) >= due) {
                const int pair = int(k % pairs);
                sendMsg(2 * pair, 2 * pair + 1);
                ++k;
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        waitUntil([&] { return delivered.load() >= k; }, 30000);
        std::lock_guard lock(latMutex);
        const ProcStat cpu1 = procStat(pid);
        std::printf("message latency at %d/s (%ld sent, %zu timed): p50 %.2f ms, p90 %.2f ms, p99 %.2f ms, "
                    "max %.2f ms; "
                    "server CPU %.0f us per message\n",
                    rate, k, latencies.size(), percentile(latencies, 0.5), percentile(latencies, 0.9),
                    percentile(latencies, 0.99), percentile(latencies, 1.0),
                    1e6 * (cpu1.cpuSeconds - cpu0.cpuSeconds) / std::max(1L, k));
    }

    // 5. Sustained stored-and-acknowledged messages per second: every pair sends as soon as its
    // previous message was delivered and acknowledged.
    measureLatency = false;
    {
        const int seconds = p.value(QStringLiteral("throughput-seconds")).toInt();
        std::atomic<bool> running{true};
        delivered = 0;
        // A delivery resends every unacknowledged row of the receiver, so only a new id counts and
        // calls for the next message.
        auto lastIds = std::make_shared<std::vector<int>>(size_t(pairs * 2), 0);
        for (int i = 0; i < pairs * 2; i += 2) {
            clients[size_t(i + 1)]->onFrame = [&, i, lastIds](Client& self, const Frame& f) {
                if (f.code != skMsg) return;
                const auto m = decodeRecord<TCBMsg>(f.record);
                int& last = (*lastIds)[size_t(i)];
                if (m.id <= last) return;
                last = m.id;
                TCBDelMsg ack{};
                ack.id = m.id;
                ack.TypeID = 1;
                self.send(encodeMessage(skDelMsg, ack));
                ++delivered;
                if (running) {
                    TCBMsg out{};
                    out.TypeID = 1;
                    out.toObj = self.accountId;
                    out.Title.assign(QStringLiteral("flood"));
                    clients[size_t(i)]->send(encodeMessage(skSendMsg, out));
                }
            };
        }
        const ProcStat cpu0 = procStat(pid);
        const auto start = Clock::now();
        for (int i = 0; i < pairs * 2; i += 2)
            sendMsg(i, i + 1);
        QThread::sleep(seconds);
        const long n = delivered.load();
        const double secs = msSince(start) / 1000.0;
        const ProcStat cpu1 = procStat(pid);
        running = false;
        QThread::sleep(2);
        std::printf("stored, delivered and acknowledged: %.0f messages/s over %.1f s (%d pairs, SQLite), "
                    "server CPU %.0f us "
                    "per message; %d rows left\n",
                    double(n) / secs, secs, pairs,
                    1e6 * (cpu1.cpuSeconds - cpu0.cpuSeconds) / std::max(1L, n),
                    server.countRows(QStringLiteral("TMsg")));
    }
    std::fflush(stdout);
    clients.clear();
    return 0;
}
