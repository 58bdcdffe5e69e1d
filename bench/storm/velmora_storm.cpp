// Login storm: many clients log in to the velmora-server program at the same moment (the morning,
// or everyone at once after a restart) and each one checks what it received against the
// generated organisation. Prints figures; exits non-zero when a client was refused, did not
// finish in time, or received an organisation that is incomplete or wrong.
//
//   velmora-storm [--accounts 1000] [--clients 1000] [--pace 0] [--reconnect] [--restart] [--spread-ms 0]
//                 [--workers 4] [--timeout-s 300]

#include "bench/load/LoadKit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <vector>

using namespace load;

namespace {

// Generates a test organisation, starts velmora-server on it as a separate process, and runs one
// or more login storms. In each storm, every simulated client connects from its own loopback
// address, logs in and checks each frame it receives against the expected organisation. storm()
// builds a Round per storm with one Progress per client. onFrame advances that Progress on the I/O
// thread while the main thread polls the atomic counters, sweeps for connections the server
// closed, and finally prints timing, CPU and memory figures. The --reconnect and --restart rounds
// run only if every client of the round before them finished. kOnline is the state text that the
// employee rows and presence notices are matched against.
const QString kOnline = QStringLiteral("联机");

// A simulated client from a loopback address of its own (an office PC each), so that the server's
// limits per address see what they would see in an office.
class StormClient : public Connection {
public:
    using Handler = std::function<void(const Frame&)>;
    using Connection::Connection;

    // 127.1.x.y: up to 65,000 clients, none on the server's own 127.0.0.1.
    bool connectAndLogin(quint16 port, const QByteArray& login) {
        return connectFrom(asio::ip::address_v4(0x7F010000u + quint32(index())), port, login);
    }

    // Called for each complete frame the framer yields; frames are dropped while it is empty.
    Handler onFrame;

private:
    // Bytes can arrive split or merged, so they are buffered in the framer and every complete
    // frame is drained before returning; a partial frame waits for the next call.
    void received(const char* data, size_t n) override {
        m_framer.feed(data, n);
        Frame f;
        while (m_framer.next(f) == Framer::Result::Frame)
            if (onFrame) onFrame(f);
    }

    Framer m_framer{Direction::ServerToClient};
};

// What one client expects and what it has seen. Touched on the I/O thread only.
struct Expect {
    // Expected departments and accounts keyed by id; the pointers point into the TestOrg built in
    // main, which must outlive every storm.
    QHash<int, const TestDept*> depts;
    QHash<int, const TestUser*> users;
};

// branchNext and employeeNext are the 1-based sequence numbers expected next, the Seen vectors are
// indexed by id to catch repeats, and finishing needs both the full account stream and the
// client's own online notice.
struct Progress {
    bool accepted = false;
    bool refused = false;
    bool streamDone = false;
    bool ownPresence = false;
    bool finished = false;
    bool failed = false;
    int branchNext = 1;
    int employeeNext = 1;
    std::vector<char> branchSeen;
    std::vector<char> employeeSeen;
    QString problem;
    // Stamped when the connect starts; ms is the time from it to finishing.
    Clock::time_point sent;
    double ms = 0;
};

// One storm's state: progress is touched on the I/O thread, while the atomics are read by the main
// thread to decide when the storm has ended.
struct Round {
    std::vector<std::shared_ptr<StormClient>> clients;
    std::vector<Progress> progress;
    // failed counts every failure, including the refused, connect-failed and closed ones that are
    // also counted separately.
    std::atomic<int> finished{0};
    std::atomic<int> failed{0};
    std::atomic<int> refused{0};
    std::atomic<int> connectFailed{0};
    std::atomic<int> closed{0};
};

// Checks one frame of client `i` against the generated organisation. I/O thread.
void onFrame(Round& round, const Expect& want, const TestOrg& org, int i, const Frame& f) {
    Progress& p = round.progress[size_t(i)];
    // Later frames of a finished or failed client are ignored, so the counters move at most once
    // per client.
    if (p.finished || p.failed) return;
    const int self = i + 1; // client i logs in as account i + 1
    auto fail = [&](const QString& why) {
        p.failed = true;
        p.problem = why;
        ++round.failed;
    };
    switch (f.code) {
    case skLoginResult: {
        const auto r = decodeRecord<TCBLoginResult>(f.record);
        // Any IsLogin other than 1 is a refusal and counts both as refused and as failed.
        if (r.IsLogin != 1) {
            p.refused = true;
            ++round.refused;
            fail(QStringLiteral("login refused: %1").arg(r.Result.toString()));
            return;
        }
        p.accepted = true;
        break;
    }
    case skSendBranch: {
        const auto r = decodeRecord<TCBSendBranch>(f.record);
        // Looked up before the order checks; an unknown id gives null and is rejected below.
        const TestDept* d = want.depts.value(r.BranchData.ID);
        if (!p.accepted) return fail(QStringLiteral("department before the login result"));
        // Departments must arrive numbered 1..Count in order, with Count equal to the generated
        // total; with 40 departments, the third frame must carry Current 3 and Count 40.
        if (r.Count != int(org.depts.size()) || r.Current != p.branchNext)
            return fail(QStringLiteral("department %1 of %2, expected %3 of %4")
                            .arg(r.Current)
                            .arg(r.Count)
                            .arg(p.branchNext)
                            .arg(org.depts.size()));
        // !d is tested first so that an unknown id never indexes branchSeen; a known id is at most
        // maxDept, the vector's last index.
        if (!d || p.branchSeen[size_t(r.BranchData.ID)] || r.BranchData.ParentID != d->parentId ||
            r.BranchData.Name.toString() != d->name)
            return fail(QStringLiteral("department %1 wrong or repeated").arg(r.BranchData.ID));
        p.branchSeen[size_t(r.BranchData.ID)] = 1;
        ++p.branchNext;
        break;
    }
    case skSendEmployee: {
        const auto r = decodeRecord<TCBSendEmployee>(f.record);
        const Employee& e = r.EmployeeData;
        const TestUser* u = want.users.value(e.ID);
        // Accounts may start only after the last department, once branchNext has reached Count +
        // 1.
        if (p.branchNext != int(org.depts.size()) + 1)
            return fail(QStringLiteral("account before the last department"));
        if (r.Count != int(org.users.size()) || r.Current != p.employeeNext)
            return fail(QStringLiteral("account %1 of %2, expected %3 of %4")
                            .arg(r.Current)
                            .arg(r.Count)
                            .arg(p.employeeNext)
                            .arg(org.users.size()));
        // Each account must match its generated department, login and name, and must arrive with
        // an empty password field.
        if (!u || p.employeeSeen[size_t(e.ID)] || e.BranchID != u->deptId ||
            e.LoginName.toString() != u->login || e.Name.toString() != u->name || !e.Password.isEmpty())
            return fail(QStringLiteral("account %1 wrong or repeated").arg(e.ID));
        // The own row is online by the time the stream is taken.
        if (e.ID == self && e.State.toString() != kOnline)
            return fail(QStringLiteral("own row shows \"%1\"").arg(e.State.toString()));
        p.employeeSeen[size_t(e.ID)] = 1;
        // After the last account, for example Current 1000 of 1000, employeeNext becomes 1001 and
        // the stream counts as done.
        if (++p.employeeNext > r.Count) p.streamDone = true;
        break;
    }
    case skStateChanged: {
        const auto r = decodeRecord<TCBStateChanged>(f.record);
        // Only the client's own online notice matters, and it must follow the whole account
        // stream; other state changes pass through.
        if (r.ID == self && r.State.toString() == kOnline) {
            if (!p.streamDone) return fail(QStringLiteral("own presence before the organisation"));
            p.ownPresence = true;
        }
        break;
    }
    default:
        break;
    }
    // Whichever frame completes the second condition finishes the client, timed from when its
    // connect started.
    if (p.streamDone && p.ownPresence && !p.finished) {
        p.finished = true;
        p.ms = msSince(p.sent);
        ++round.finished;
    }
}

// Returns the VmHWM figure from the process's /proc status, so a line "VmHWM:   51234 kB" gives
// 51234; returns 0 when the file can't be opened or has no such line.
long peakRssKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& l : status.readAll().split('\n'))
            if (l.startsWith("VmHWM:")) return l.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Lifts the soft limit on open descriptors to the hard limit, since every client holds a socket;
// failures are ignored.
void raiseDescriptorLimit() {
    struct rlimit r {};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return;
    r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &r);
}

// One storm: every client connects and sends its login at once (or each at a random moment
// within spreadMs), until all have finished or failed. Returns whether all finished.
bool storm(Bench& b, const TestOrg& org, const Expect& want, int clients, int spreadMs, int timeoutS,
           qint64 pid, const char* title) {
    Round round;
    round.progress.resize(size_t(clients));
    // The Seen vectors are sized by the largest id rather than by the count, so ids need not be
    // dense.
    int maxDept = 0, maxUser = 0;
    for (const auto& d : org.depts)
        maxDept = std::max(maxDept, d.id);
    for (const auto& u : org.users)
        maxUser = std::max(maxUser, u.id);
    for (int i = 0; i < clients; ++i) {
        round.progress[size_t(i)].branchSeen.assign(size_t(maxDept + 1), 0);
        round.progress[size_t(i)].employeeSeen.assign(size_t(maxUser + 1), 0);
        auto c = std::make_shared<StormClient>(b.io, i + 1);
        // The handler holds round by reference, so the clients are closed and dropped inside storm
        // before round goes out of scope.
        c->onFrame = [&round, &want, &org, i](const Frame& f) { onFrame(round, want, org, i, f); };
        round.clients.push_back(std::move(c));
    }
    // With a fixed seed, a given spread gives the same delays on every run; with spreadMs 0 every
    // delay is 0 and rng is never drawn.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> delay(0, std::max(0, spreadMs));
    std::vector<int> delays;
    for (int i = 0; i < clients; ++i)
        delays.push_back(spreadMs > 0 ? delay(rng) : 0);

    const ProcStat cpu0 = procStat(pid);
    const auto start = Clock::now();
    // All connects start on the I/O thread. A zero delay connects at once inside this loop;
    // otherwise a steady timer keeps itself alive through the shared_ptr captured in its handler
    // until it fires, whatever the error code.
    b.onIo([&] {
        for (int i = 0; i < clients; ++i) {
            auto go = [&round, &b, i] {
                round.progress[size_t(i)].sent = Clock::now();
                // A connect that fails at once is counted as a failure here; this runs on the I/O
                // thread, like onFrame.
                if (!round.clients[size_t(i)]->connectAndLogin(b.port, loginMessage(i + 1))) {
                    ++round.connectFailed;
                    round.progress[size_t(i)].failed = true;
                    round.progress[size_t(i)].problem = QStringLiteral("connect failed");
                    ++round.failed;
                }
            };
            if (delays[size_t(i)] == 0) {
                go();
            } else {
                auto t =
                    std::make_shared<asio::steady_timer>(b.io, std::chrono::milliseconds(delays[size_t(i)]));
                t->async_wait([t, go](const asio::error_code&) { go(); });
            }
        }
    });
    // A connection the server closes before the client is done is a failure too.
    const bool ended = waitUntil(
        [&] {
            // The wait ends once every client has finished or failed. Otherwise it sweeps on the
            // I/O thread for closed connections and polls again after 50 ms, with timeoutS * 1000
            // passed as the limit.
            if (round.finished.load() + round.failed.load() >= clients) return true;
            b.onIoAndWait([&] {
                for (int i = 0; i < clients; ++i) {
                    Progress& p = round.progress[size_t(i)];
                    if (round.clients[size_t(i)]->closed && !p.finished && !p.failed) {
                        p.failed = true;
                        p.problem = QStringLiteral("connection closed by the server");
                        ++round.closed;
                        ++round.failed;
                    }
                }
            });
            QThread::msleep(50);
            return false;
        },
        timeoutS * 1000);
    const double totalMs = msSince(start);
    const ProcStat cpu1 = procStat(pid);

    std::vector<double> times;
    std::vector<QString> problems;
    // Results are gathered on the I/O thread so that no frame handler runs at the same time; only
    // the first five problems are kept as examples.
    b.onIoAndWait([&] {
        for (const Progress& p : round.progress) {
            if (p.finished)
                times.push_back(p.ms);
            else if (problems.size() < 5)
                problems.push_back(p.problem.isEmpty() ? QStringLiteral("did not finish") : p.problem);
        }
        // The sockets are closed here, on their own thread.
        for (auto& c : round.clients)
            c->close();
        round.clients.clear();
    });
    // Counts every client not finished, whether it failed or simply ran out of time.
    const int unfinished = clients - round.finished.load();
    std::printf(
        "%s: %d clients, %d departments + %d accounts%s: last done after %.2f s; per client p50 %.2f s, "
        "p90 %.2f s, max %.2f s\n",
        title, clients, int(org.depts.size()), int(org.users.size()),
        spreadMs > 0 ? qPrintable(QStringLiteral(", spread over %1 ms").arg(spreadMs)) : "", totalMs / 1000.0,
        percentile(times, 0.5) / 1000.0, percentile(times, 0.9) / 1000.0, percentile(times, 1.0) / 1000.0);
    // "wrong or incomplete" is what remains of failed after the refused, connect-failed and closed
    // counts are taken out.
    std::printf("  server CPU %.2f s, peak resident %ld KB; refused %d, connect failed %d, closed %d, "
                "wrong or incomplete %d, not done %d%s\n",
                cpu1.cpuSeconds - cpu0.cpuSeconds, peakRssKb(pid), round.refused.load(),
                round.connectFailed.load(), round.closed.load(),
                round.failed.load() - round.refused.load() - round.connectFailed.load() - round.closed.load(),
                unfinished, ended ? "" : " (timed out)");
    for (const QString& why : problems)
        std::printf("  e.g.: %s\n", qPrintable(why));
    return unfinished == 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Line buffering makes each figure appear as soon as it is printed, even when output is piped.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCommandLineParser p;
    p.addOption({QStringLiteral("accounts"), QStringLiteral("accounts in the organisation"),
                 QStringLiteral("n"), QStringLiteral("1000")});
    p.addOption({QStringLiteral("clients"),
                 QStringLiteral("clients logging in at once (at most the accounts)"), QStringLiteral("n"),
                 QStringLiteral("1000")});
    p.addOption({QStringLiteral("pace"), QStringLiteral("[ServerInfo] Pacing of the server"),
                 QStringLiteral("ms"), QStringLiteral("0")});
    p.addOption(
        {QStringLiteral("restart"),
         QStringLiteral("after the storm kill the server, start it again and let everyone back at once")});
    p.addOption({QStringLiteral("reconnect"),
                 QStringLiteral("after the storm every client drops its connection and all come back at once "
                                "(the server stays up)")});
    p.addOption({QStringLiteral("spread-ms"),
                 QStringLiteral("each client starts at a random moment within this window (0: all at once)"),
                 QStringLiteral("ms"), QStringLiteral("0")});
    p.addOption({QStringLiteral("workers"), QStringLiteral("request worker threads of the server"),
                 QStringLiteral("n"), QStringLiteral("4")});
    p.addOption({QStringLiteral("timeout-s"), QStringLiteral("give up on a storm after this"),
                 QStringLiteral("s"), QStringLiteral("300")});
    p.addHelpOption();
    p.process(app);
    const int accounts = std::max(1, p.value(QStringLiteral("accounts")).toInt());
    // Client i logs in as account i + 1, so clients are capped at the account count; --accounts
    // 500 --clients 1000 runs 500 clients.
    const int clients = std::clamp(p.value(QStringLiteral("clients")).toInt(), 1, accounts);
    const int pace = p.value(QStringLiteral("pace")).toInt();
    const int spreadMs = p.value(QStringLiteral("spread-ms")).toInt();
    const int timeoutS = p.value(QStringLiteral("timeout-s")).toInt();
    raiseDescriptorLimit(); // the server program inherits it

    // org lives for the whole run; want holds pointers into its vectors.
    const TestOrg org = makeOrg(accounts);
    Expect want;
    for (const auto& d : org.depts)
        want.depts.insert(d.id, &d);
    for (const auto& u : org.users)
        want.users.insert(u.id, &u);

    TestServer server;
    TestServer::Options o;
    o.mode = TestServer::Mode::Process;
    o.paceMs = pace;
    o.workers = p.value(QStringLiteral("workers")).toInt();
    o.limits.writeQueueCap = 64u * 1024u * 1024u;
    o.extraIni[QStringLiteral("ServerInfo/RequestsPerSecond")] = QStringLiteral("0");
    QString error;
    if (!server.start(org, o, &error)) {
        std::fprintf(stderr, "server did not start: %s\n", qPrintable(error));
        return 2;
    }
    double load1 = 0;
    // The first field of /proc/loadavg is the one-minute load average; it stays 0 if the file is
    // unreadable.
    if (QFile f(QStringLiteral("/proc/loadavg")); f.open(QIODevice::ReadOnly))
        load1 = f.readAll().split(' ').value(0).toDouble();
    std::printf("velmora-storm: velmora-server, %d workers, Pacing %d, SQLite; load average before %.2f\n",
                o.workers, pace, load1);

    Bench b;
    b.port = server.port();
    std::printf("server process %lld\n", server.processId());
    bool ok = storm(b, org, want, clients, spreadMs, timeoutS, server.processId(), "login storm");
    // A later round runs only if every client of the round before finished.
    if (ok && p.isSet(QStringLiteral("reconnect"))) {
        // The storm's connections were closed at its end; the server has seen them go.
        QThread::msleep(500);
        ok = storm(b, org, want, clients, spreadMs, timeoutS, server.processId(), "reconnect, server up");
    }
    if (ok && p.isSet(QStringLiteral("restart"))) {
        // Everyone is logged in (a second round that stays connected), then the program dies.
        std::vector<std::shared_ptr<StormClient>> held;
        // Counts clients that received their last account row; each handler's own done flag keeps
        // a client from counting twice.
        std::atomic<int> loggedIn{0};
        b.onIo([&] {
            for (int i = 0; i < clients; ++i) {
                auto c = std::make_shared<StormClient>(b.io, i + 1);
                c->onFrame = [&loggedIn, done = false](const Frame& f) mutable {
                    if (f.code != skSendEmployee || done) return;
                    const auto r = decodeRecord<TCBSendEmployee>(f.record);
                    // Current equal to Count marks the last account of the stream.
                    if (r.Current == r.Count) {
                        done = true;
                        ++loggedIn;
                    }
                };
                c->connectAndLogin(b.port, loginMessage(i + 1));
                held.push_back(std::move(c));
            }
        });
        // The kill goes ahead even if not everyone logged in before the timeout; the printed count
        // shows how many did.
        waitUntil([&] { return loggedIn.load() >= clients; }, timeoutS * 1000);
        std::printf("%d clients logged in; killing the server\n", loggedIn.load());
        server.killProcess();
        // The held clients are closed on the I/O thread before the restart, so the next storm
        // meets only its own connections.
        b.onIoAndWait([&] {
            for (auto& c : held)
                c->close();
            held.clear();
        });
        if (!server.restartProcess(&error)) {
            std::fprintf(stderr, "server did not restart: %s\n", qPrintable(error));
            return 2;
        }
        std::printf("server process %lld\n", server.processId());
        // The new process id makes CPU and peak memory come from the restarted server.
        ok = storm(b, org, want, clients, spreadMs, timeoutS, server.processId(), "after a restart");
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}
