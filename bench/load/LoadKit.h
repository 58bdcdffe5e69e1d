// Pieces shared by the load generators: a simulated client speaking the wire format on an Asio
// thread, the generated organisation and its logins, /proc readings of the server, percentiles.
#pragma once

#include "bench/load/Connection.h"
#include "bench/load/Figures.h"
#include "common/Global.h"
#include "tests/support/TestServer.h"

#include <asio.hpp>

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace load {

using Clock = std::chrono::steady_clock;

// The moment ms milliseconds after t.
inline Clock::time_point after(Clock::time_point t, double ms) {
    return t + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
}
inline double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// One simulated client speaking the wire format. Everything runs on the load generator's I/O
// thread.
class Client : public Connection {
public:
    using Handler = std::function<void(Client&, const Frame&)>;
    using Connection::Connection;

    Handler onFrame;
    int accountId = 0;
    int lastMessageId = 0;

private:
    void received(const char* data, size_t n) override {
        m_framer.feed(data, n);
        Frame f;
        while (m_framer.next(f) == Framer::Result::Frame)
            if (onFrame) onFrame(*this, f);
    }

    Framer m_framer{Direction::ServerToClient};
};

inline QString login(int i) {
    return QStringLiteral("u%1").arg(i, 5, 10, QLatin1Char('0'));
}

inline TestOrg makeOrg(int accounts) {
    TestOrg org;
    const int depts = std::max(1, accounts / 100);
    for (int d = 1; d <= depts; ++d)
        org.depts.push_back({d, d == 1 ? 0 : 1, QStringLiteral("部门%1").arg(d)});
    for (int i = 1; i <= accounts; ++i)
        org.users.push_back({i, 1 + (i - 1) % depts, login(i), QStringLiteral("load-pw"),
                             QStringLiteral("用户%1").arg(i), 0, 1, 0});
    return org;
}

inline QByteArray loginMessage(int i) {
    TCBLogin r{};
    r.LoginName.assign(login(i));
    r.Password.assign(QStringLiteral("load-pw"));
    r.State.assign(QStringLiteral("联机"));
    r.LocalIP.assign(QStringLiteral("127.0.0.1"));
    r.Version = Ver;
    return encodeMessage(skLogin, r);
}

struct ProcStat {
    double cpuSeconds = 0;
    long rssKb = 0;
};
inline ProcStat procStat(qint64 pid) {
    ProcStat s;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 13)
            s.cpuSeconds = double(f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& l : status.readAll().split('\n'))
            if (l.startsWith("VmRSS:")) s.rssKb = l.mid(6).trimmed().split(' ').value(0).toLong();
    return s;
}

inline qint64 serverPid(quint16 port) {
    // The listening program: found through /proc by its socket is overkill; pgrep by command
    // line would match other runs. The launcher starts exactly one child, so take ours.
    Q_UNUSED(port);
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 1 && f[1] == self.toLatin1() && line.contains("(velmora-server)"))
            return entry.toLongLong();
    }
    return 0;
}

// Runs fn on the I/O thread and waits until `done` is set by it (or the timeout passes).
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto start = Clock::now();
    while (!done()) {
        if (msSince(start) > timeoutMs) return false;
        QThread::msleep(2);
    }
    return true;
}

struct Bench {
    asio::io_context io;
    std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> guard;
    std::thread thread;
    quint16 port = 0;

    Bench()
        : guard(std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
              asio::make_work_guard(io))) {
        thread = std::thread([this] { io.run(); });
    }
    ~Bench() {
        guard.reset();
        io.stop();
        thread.join();
    }
    template <class F> void onIo(F f) { asio::post(io, std::move(f)); }
    // Runs f on the I/O thread and waits until it has run.
    void onIoAndWait(const std::function<void()>& f) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        onIo([f, done] {
            f();
            *done = true;
        });
        waitUntil([&] { return done->load(); }, 600000);
    }
};

// Login stream: one client, from sending the login to the last account row.
inline double loginStreamMs(Bench& b, int account) {
    std::atomic<bool> done{false};
    std::atomic<double> ms{0};
    auto c = std::make_shared<Client>(b.io, account);
    Clock::time_point start;
    c->onFrame = [&](Client&, const Frame& f) {
        if (f.code == skSendEmployee) {
            const auto r = decodeRecord<TCBSendEmployee>(f.record);
            if (r.Current == r.Count && !done) {
                ms = msSince(start);
                done = true;
            }
        }
    };
    b.onIo([&, c] {
        c->connect(b.port, [&, c](bool ok) {
            if (!ok) return;
            start = Clock::now();
            c->send(loginMessage(account));
        });
    });
    waitUntil([&] { return done.load(); }, 600000);
    return ms;
}

// Nanoseconds on the steady clock: what a message carries to time its delivery.
inline qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Raises this process's descriptor limit (soft and, where allowed, hard) to at least `want`;
// children started afterwards inherit it. Returns the soft limit now in force.
inline rlim_t raiseDescriptorLimit(rlim_t want) {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return 0;
    if (r.rlim_cur >= want) return r.rlim_cur;
    rlimit raised{std::max(want, r.rlim_cur), std::max(want, r.rlim_max)};
    if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) { // not allowed above the hard limit: take that
        raised = {r.rlim_max, r.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &raised);
    }
    ::getrlimit(RLIMIT_NOFILE, &r);
    return r.rlim_cur;
}

// The machine's load average over the last minute, printed beside every figure.
inline double loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return f.readAll().split(' ').value(0).toDouble();
}

// What a harness found wrong with what it received. A run with failures exits non-zero.
struct Checks {
    std::vector<std::string> failures;
    void fail(const QString& what) { failures.push_back(what.toStdString()); }
    bool ok() const { return failures.empty(); }
    // Prints the verdict; returns the exit code.
    int report(const char* program) const {
        for (const std::string& f : failures)
            std::printf("FAIL: %s\n", f.c_str());
        std::printf("%s: %s\n", program, failures.empty() ? "all checks passed" : "checks FAILED");
        return failures.empty() ? 0 : 1;
    }
};

// Which numbered messages arrived: a number seen twice is a duplicate, one never seen is lost.
// The session server may send a stored message again while its acknowledgement is on the way
// (same message id): arrive(seq, id) takes that as a resend, the same number under another id
// as a duplicate. Used from the I/O thread only.
class Ledger {
public:
    enum class Arrival { New, Resend, Duplicate, Malformed };
    Arrival arrive(long seq, qint64 id) {
        if (seq < 0) {
            ++m_malformed;
            return Arrival::Malformed;
        }
        if (size_t(seq) >= m_seen.size()) m_seen.resize(size_t(seq) + 1024, kNone);
        qint64& seen = m_seen[size_t(seq)];
        if (seen == kNone) {
            seen = id;
            ++m_unique;
            return Arrival::New;
        }
        if (seen == id && id != kAny) return Arrival::Resend;
        ++m_duplicates;
        return Arrival::Duplicate;
    }
    // Every second arrival is a duplicate (no resends expected).
    bool arrive(long seq) { return arrive(seq, kAny) == Arrival::New; }
    long unique() const { return m_unique; }
    long duplicates() const { return m_duplicates; }
    long malformed() const { return m_malformed; }
    // Of the numbers [0, sent), how many never arrived.
    long lost(long sent) const {
        long n = 0;
        for (long i = 0; i < sent; ++i)
            if (size_t(i) >= m_seen.size() || m_seen[size_t(i)] == kNone) ++n;
        return n;
    }
    void checkInto(Checks& checks, const QString& what, long sent) const {
        if (const long l = lost(sent))
            checks.fail(QStringLiteral("%1: %2 of %3 messages lost").arg(what).arg(l).arg(sent));
        if (m_duplicates)
            checks.fail(QStringLiteral("%1: %2 messages delivered twice").arg(what).arg(m_duplicates));
        if (m_malformed) checks.fail(QStringLiteral("%1: %2 messages unreadable").arg(what).arg(m_malformed));
        if (long(m_unique) > sent)
            checks.fail(QStringLiteral("%1: more messages arrived than were sent").arg(what));
    }

private:
    static constexpr qint64 kNone = -1;
    static constexpr qint64 kAny = -2;
    std::vector<qint64> m_seen;
    long m_unique = 0;
    long m_duplicates = 0;
    long m_malformed = 0;
};

// "<seq> <sent ns>": the body of a timed message.
inline QByteArray stamp(long seq, qint64 ns) {
    return QByteArray::number(qlonglong(seq)) + ' ' + QByteArray::number(ns);
}
inline bool readStamp(const QByteArray& body, long* seq, qint64* ns) {
    const int space = body.indexOf(' ');
    if (space <= 0) return false;
    bool ok1 = false, ok2 = false;
    *seq = body.left(space).toLong(&ok1);
    *ns = body.mid(space + 1).toLongLong(&ok2);
    return ok1 && ok2;
}

// Clients let in a few at a time. The protocol's handlers call accepted() or refused() on the
// I/O thread when a client is in or turned away.
struct Admission {
    std::atomic<int> in{0};
    std::atomic<int> refusedCount{0};
    std::atomic<int> inFlight{0};
    void accepted() {
        ++in;
        --inFlight;
    }
    void refused() {
        ++refusedCount;
        --inFlight;
    }
};

// Starts the clients, at most `window` under way at a time: start(c) runs on the I/O thread.
// Returns (the seconds it took) once every client is in or refused, after `limitSeconds`, or
// when between(in) returns false; between runs on this thread while waiting.
template <class C, class Start, class Between>
double admitAll(Bench& b, const std::vector<std::shared_ptr<C>>& clients, Admission& a, int window,
                double limitSeconds, Start start, Between between) {
    const auto begin = Clock::now();
    size_t next = 0;
    while (a.in.load() + a.refusedCount.load() < int(clients.size())) {
        while (next < clients.size() && a.inFlight.load() < window) {
            ++a.inFlight;
            auto c = clients[next++];
            b.onIo([c, start] { start(c); });
        }
        if (!between(a.in.load()) || msSince(begin) > limitSeconds * 1000.0) break;
        QThread::msleep(2);
    }
    return msSince(begin) / 1000.0;
}

// start() for admitAll: the session client connects and sends its login; the stream's end
// (or a refusal) is the frame handler's to tell.
inline auto connectAndLogin(Bench& b, Admission& a) {
    return [&b, &a](const std::shared_ptr<Client>& c) {
        c->connect(b.port, [&a, c](bool ok) {
            if (ok)
                c->send(loginMessage(c->index()));
            else
                a.refused();
        });
    };
}

// Idle with heartbeats: beat(c) on the I/O thread once per client and heartbeat period, spread
// evenly, for plan.idleSeconds; the process's share of a core over that window, its resident
// size and the load average after it go into fig.
template <class C, class Beat>
void idleWithHeartbeats(Bench& b, const std::vector<std::shared_ptr<C>>& clients, qint64 pid,
                        const RunPlan& plan, Figures& fig, Beat beat) {
    std::atomic<bool> beating{true};
    std::thread heart([&] {
        const auto start = Clock::now();
        size_t k = 0;
        while (beating) {
            const auto due =
                after(start, double(k) * plan.heartbeatSeconds * 1000.0 / double(clients.size()));
            if (Clock::now() >= due) {
                auto c = clients[k % clients.size()];
                b.onIo([c, beat] { beat(*c); });
                ++k;
            } else {
                // Asleep until the next beat is due (looking at `beating` now and then): the
                // harness wakes no more often than the beats themselves.
                std::this_thread::sleep_until(std::min(due, Clock::now() + std::chrono::milliseconds(100)));
            }
        }
    });
    const ProcStat idle0 = procStat(pid);
    QThread::sleep(uint(plan.idleSeconds));
    const ProcStat idle1 = procStat(pid);
    beating = false;
    heart.join();
    fig.idleCpuPercent = 100.0 * (idle1.cpuSeconds - idle0.cpuSeconds) / plan.idleSeconds;
    fig.rssAfterKb = idle1.rssKb;
    fig.idleLoad = loadAverage();
}

// One fan-out round at a time: begin() on the I/O thread when it is sent, arrive() there for
// each session that has it.
struct FanoutRound {
    std::atomic<int> round{-1};
    std::atomic<int> seen{0};
    std::atomic<double> lastMs{0};
    Clock::time_point start;
    void begin(int r) {
        round = r;
        seen = 0;
        lastMs = 0;
        start = Clock::now();
    }
    void arrive() {
        lastMs = msSince(start);
        ++seen;
    }
};

// plan.fanouts rounds, each sent by send(r) on the I/O thread once the previous one has reached
// every connected session; the times until the last one had it go into fig (sorted).
template <class Send>
void fanoutRounds(Bench& b, FanoutRound& fr, const RunPlan& plan, Figures& fig, Checks& checks,
                  const char* side, Send send) {
    for (int r = 0; r < plan.fanouts; ++r) {
        b.onIo([&fr, send, r] {
            fr.begin(r);
            send(r);
        });
        if (!waitUntil([&] { return fr.round.load() == r && fr.seen.load() >= fig.connected; }, 120000)) {
            checks.fail(QStringLiteral("%1 fan-out round %2 reached %3 of %4 sessions")
                            .arg(QLatin1String(side))
                            .arg(r)
                            .arg(fr.seen.load())
                            .arg(fig.connected));
            break;
        }
        fig.fanoutMs.push_back(fr.lastMs.load());
        QThread::msleep(300);
    }
    std::sort(fig.fanoutMs.begin(), fig.fanoutMs.end());
    fig.fanoutLoad = loadAverage();
    if (!fig.fanoutMs.empty())
        std::printf(
            "%s fan-out to %d sessions, %zu rounds: min %.1f ms, median %.1f ms, max %.1f ms until the "
            "last one has it; load %.2f\n",
            side, fig.connected, fig.fanoutMs.size(), fig.fanoutMs.front(), fig.fanoutMedian(),
            fig.fanoutMs.back(), fig.fanoutLoad);
}

// send(k) for k = 0, 1, ... at `rate` per second for `seconds`; returns how many were sent.
template <class Send> long sendPaced(int rate, int seconds, Send send) {
    const auto start = Clock::now();
    const auto end = after(start, seconds * 1000.0);
    long k = 0;
    for (;;) {
        const auto due = after(start, double(k) * 1000.0 / rate);
        if (due >= end) break;
        // Asleep until the next one is due: the sender wakes once per message, so it takes no
        // more of the processors from the side being measured than the traffic needs.
        std::this_thread::sleep_until(due);
        send(k++);
    }
    return k;
}

// Sizes of the server's files in its data folder: database, write-ahead log, log files.
struct FileSizes {
    qint64 database = 0;
    qint64 wal = 0;
    qint64 logs = 0;
};
inline FileSizes fileSizes(const QString& dir) {
    FileSizes s;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (name.endsWith(QLatin1String(".db")))
            s.database += it.fileInfo().size();
        else if (name.endsWith(QLatin1String("-wal")))
            s.wal += it.fileInfo().size();
        else if (name.endsWith(QLatin1String(".log")))
            s.logs += it.fileInfo().size();
    }
    return s;
}

} // namespace load
