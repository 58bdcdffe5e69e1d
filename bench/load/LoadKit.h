// Pieces shared by the load generators: a simulated client speaking the wire format on an Asio
// thread, the generated organisation and its logins, /proc readings of the server, percentiles.
#pragma once

#include "common/Global.h"
#include "tests/support/TestServer.h"

#include <asio.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace load {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// One simulated client. Everything runs on the load generator's I/O thread.
class Client : public std::enable_shared_from_this<Client> {
public:
    using Handler = std::function<void(Client&, const Frame&)>;

    Client(asio::io_context& io, int index) : m_socket(io), m_index(index) {}

    void connect(quint16 port, std::function<void(bool)> done) {
        auto self = shared_from_this();
        m_socket.async_connect(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), port),
                               [self, done](const asio::error_code& ec) {
                                   if (!ec) {
                                       asio::error_code e2;
                                       self->m_socket.set_option(asio::ip::tcp::no_delay(true), e2);
                                       self->read();
                                   }
                                   done(!ec);
                               });
    }

    void send(QByteArray bytes) {
        const bool idle = m_out.empty();
        m_out.push_back(std::move(bytes));
        if (idle) write();
    }

    Handler onFrame;
    int index() const { return m_index; }
    int accountId = 0;
    int lastMessageId = 0;
    bool closed = false;

private:
    void read() {
        auto self = shared_from_this();
        m_socket.async_read_some(asio::buffer(m_buf), [self](const asio::error_code& ec, size_t n) {
            if (ec) {
                self->closed = true;
                return;
            }
            self->m_framer.feed(self->m_buf.data(), n);
            Frame f;
            while (self->m_framer.next(f) == Framer::Result::Frame)
                if (self->onFrame) self->onFrame(*self, f);
            self->read();
        });
    }
    void write() {
        auto self = shared_from_this();
        asio::async_write(m_socket, asio::buffer(m_out.front().constData(), size_t(m_out.front().size())),
                          [self](const asio::error_code& ec, size_t) {
                              self->m_out.pop_front();
                              if (!ec && !self->m_out.empty()) self->write();
                          });
    }

    asio::ip::tcp::socket m_socket;
    int m_index;
    std::array<char, 65536> m_buf{};
    Framer m_framer{Direction::ServerToClient};
    std::deque<QByteArray> m_out;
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

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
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

} // namespace load
