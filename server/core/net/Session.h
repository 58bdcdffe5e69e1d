#pragma once

#include "common/Framer.h"
#include "server/core/org/SessionLink.h"

#include <asio.hpp>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct ServerContext;
class LogSummary;
class RequestSink;
class WorkerPool;

struct SessionLimits {
    size_t writeQueueCap = 8u * 1024u * 1024u; // queued bytes beyond this: the client stopped reading
    int loginTimeoutMs = 15000;                // a connection must log in within this
    int sweepPeriodMs = 300000;                // silence sweep period
    int silenceMs = 1500000;                   // silent for longer than this: marked offline
    int maxQueuedRequests = 64;                // reading pauses while this many requests wait
    // Connections not logged in yet: more idle ones (no login sent) from one address are
    // refused; beyond the overall number (lowered to what the descriptor limit leaves, see
    // SessionServer) the oldest idle one is closed to make room, so a newcomer always gets its
    // chance to log in.
    int maxPendingPerAddress = 16;
    int maxPending = 512;
};

// Sessions with newly queued records, handed to the I/O thread in one go: a fan-out to
// thousands of sessions wakes the I/O thread once, not once per session.
struct KickQueue {
    std::mutex mutex;
    std::vector<std::shared_ptr<class Session>> pending;
    bool posted = false;
};

// What every session of one listening server shares.
struct SessionEnv {
    asio::io_context& io;
    ServerContext& server;
    RequestSink& sink;
    WorkerPool& pool;
    SessionLimits limits;
    KickQueue* kicks = nullptr;
    std::function<void(quint64 sessionId)> onClosed; // called on the I/O thread
    LogSummary* summary = nullptr;                   // repeated lines (time-outs) counted
};

// One client connection. Reads and writes happen on the I/O thread; requests run on the worker
// pool one at a time in arrival order; any thread may queue records to it.
class Session : public SessionLink, public std::enable_shared_from_this<Session> {
public:
    Session(SessionEnv& env, asio::ip::tcp::socket socket, quint64 id);
    ~Session() override;

    void start(); // I/O thread

    // SessionLink
    quint64 sessionId() const override { return m_id; }
    void send(uint8_t code, const QByteArray& record, int pauseAfterMs = 0) override;
    // How a record may reach the socket: written at once by the calling thread when nothing
    // is ahead of it, or always through the I/O thread (fan-outs send part of their
    // recipients that way, so both threads write at once).
    enum class Route { Direct, IoThread };
    // A whole message (code byte included); fan-outs build it once and share it.
    void sendMessage(const QByteArray& message, int pauseAfterMs = 0, Route route = Route::Direct);
    void close() override;
    QString peerAddress() const override { return m_peerAddress; }
    int peerPort() const override { return m_peerPort; }

    // Holds the queue for a while after what is queued so far.
    void pause(int ms);
    // Closes the connection once everything queued so far is written.
    void closeAfterFlush();
    bool isOpen() const { return !m_closed.load(); }

    // The account bound by an accepted login; 0 when none.
    int accountId() const { return m_accountId.load(); }
    void bind(int accountId);
    void unbind() { m_accountId.store(0); }
    bool everLoggedIn() const { return m_everLoggedIn.load(); }
    // A login was received and is waiting or being checked.
    bool loginInProgress() const { return m_loginsQueued.load() > 0; }

    // Closes at once, on the I/O thread; the reason, when given, is logged.
    void closeNow(const QString& reason = QString());

    SessionEnv& env() const { return m_env; }
    size_t queuedBytes() const;

private:
    struct OutItem {
        QByteArray bytes;
        int pauseAfterMs = 0;
        bool closeAfter = false;
    };

    void readMore();
    void onReadable(const asio::error_code& ec);
    void takeFrames();
    void queueRequest(Frame frame);
    bool requestsIdle();
    void runNextRequest(); // worker thread
    void queueUrgent(QByteArray bytes);
    void kick();
    void requestKick();
    void pump();
    void startPause(int ms); // I/O thread

    SessionEnv& m_env;
    asio::ip::tcp::socket m_socket;
    asio::steady_timer m_paceTimer;
    asio::steady_timer m_loginTimer;
    const quint64 m_id;
    QString m_peerAddress;
    int m_peerPort = 0;
    Framer m_framer{Direction::ClientToServer};

    std::atomic<bool> m_closed{false};
    std::atomic<int> m_accountId{0};
    std::atomic<bool> m_everLoggedIn{false};

    // Outgoing records and the state of the socket's sending side; guarded by m_outMutex.
    // Written by the I/O thread, or directly by the queueing thread when nothing is ahead.
    mutable std::mutex m_outMutex;
    std::deque<OutItem> m_out;
    size_t m_outBytes = 0;
    bool m_kickPosted = false;
    bool m_overflow = false;
    std::deque<QByteArray> m_urgent;
    bool m_urgentWaiting = false;
    bool m_writeBusy = false;
    bool m_pacing = false;
    // I/O thread only.
    QByteArray m_writing;
    bool m_closeWhenWritten = false;
    bool m_readPaused = false;

    // Requests waiting for the worker pool; guarded by m_reqMutex.
    std::mutex m_reqMutex;
    std::deque<Frame> m_requests;
    bool m_requestRunning = false;
    bool m_endQueued = false;
    std::atomic<int> m_loginsQueued{0};
};
