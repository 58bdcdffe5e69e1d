#pragma once

#include "server/core/net/RequestSink.h"
#include "server/core/net/Session.h"
#include "server/core/net/WorkerPool.h"

#include <asio.hpp>

#include <QHash>
#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

struct ServerContext;

// The TCP side of the server: accepts client connections on the I/O thread that runs `io`,
// hands their requests to a worker pool and on to `sink`, and runs the silence sweep.
class SessionServer {
public:
    SessionServer(asio::io_context& io, ServerContext& server, std::unique_ptr<RequestSink> sink);
    ~SessionServer();
    SessionServer(const SessionServer&) = delete;
    SessionServer& operator=(const SessionServer&) = delete;

    // Binds every local address on `port` (0: any free port) and starts accepting.
    bool start(quint16 port, QString* error);
    // Closes every connection (each runs its connection end) and stops accepting.
    void stop();
    bool listening() const;
    quint16 port() const { return m_port; }

    // Limits and timings; take effect at the next start.
    void setLimits(const SessionLimits& limits) { m_limits = limits; }
    const SessionLimits& limits() const { return m_limits; }

    // Runs the silence sweep now, on the I/O thread, and waits for it; returns the accounts marked
    // offline. With silenceMs given it replaces the configured silence for this run.
    int sweepNow(std::optional<quint32> silenceMs = std::nullopt);
    int sessionCount() const;
    // Connections not logged in yet, as last counted; the cap in force since start.
    int pendingCount() const;
    int pendingCap() const;
    // The cap on connections not logged in for a descriptor limit: half of what is left after
    // a reserve for the database, the log, the file service and the logged-in sessions' peak.
    static int pendingCapFor(int configured, qint64 descriptorLimit);
    static constexpr int kDescriptorReserve = 64;
    // Threads that check passwords (the slow hash), apart from the request workers.
    static int passwordCheckThreads();
    static constexpr int kMaxPasswordCheckThreads = 4;

private:
    struct Pending {
        std::weak_ptr<Session> session;
        QString address;
        std::chrono::steady_clock::time_point acceptedAt;
    };
    using PendingIt = std::map<quint64, Pending>::iterator;
    void accept();
    // Whether one more connection not logged in fits (under m_mutex): below the cap; or the
    // oldest idle one is old enough to make room (`victim`); or every one waits for its login
    // check and the descriptors allow more. Otherwise newcomers wait in the accept queue.
    bool findRoom(PendingIt* victim);
    // Decides on a new connection (I/O thread): false when it is refused; sessions to close to
    // make room go to `evict`.
    bool admit(const QString& address, std::vector<std::shared_ptr<Session>>* evict);
    void dropPending(std::map<quint64, Pending>::iterator it); // under m_mutex
    void purgePending();                                       // under m_mutex
    void scheduleSweep();
    // Every ten seconds while listening, the server's repeated lines whose minute is over.
    void scheduleFlush();
    // Runs fn on the I/O thread and waits for it (at once when already there).
    void runOnIo(const std::function<void()>& fn);

    asio::io_context& m_io;
    ServerContext& m_server;
    std::unique_ptr<RequestSink> m_sink;
    KickQueue m_kicks;
    WorkerPool m_pool;
    WorkerPool m_checks; // password checks: RequestContext::offload
    SessionLimits m_limits;
    std::unique_ptr<SessionEnv> m_env;
    std::unique_ptr<asio::ip::tcp::acceptor> m_acceptor;
    std::unique_ptr<asio::steady_timer> m_sweepTimer;
    std::unique_ptr<asio::steady_timer> m_acceptRetry;
    std::unique_ptr<asio::steady_timer> m_flushTimer;
    mutable std::mutex m_mutex;
    std::map<quint64, std::weak_ptr<Session>> m_sessions;
    // Connections not logged in, oldest first (session ids only grow), and their count per
    // address. Logged-in ones are dropped lazily, when a cap is reached.
    std::map<quint64, Pending> m_pending;
    QHash<QString, int> m_pendingOf;
    int m_pendingCap = 0;
    // Beyond m_pendingCap, connections whose login waits to be checked are still taken up to
    // this (what the descriptors allow); idle ones make room first.
    int m_pendingBusyCap = 0;
    quint64 m_nextId = 1;
    quint16 m_port = 0;
    bool m_listening = false;
    bool m_acceptWaiting = false; // accepting paused: no room for a connection not logged in
    // How long a paused accept waits before it looks for room again.
    static constexpr int kAcceptWaitMs = 50;
};
