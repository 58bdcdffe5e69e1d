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
class RequestSink;
class WorkerPool;

struct SessionLimits {
    // The send budget: everything queued for the client (heartbeat echoes included). Over it the
    // session is not read from; still over it after overBudgetGraceMs, or over twice the budget
    // at any time, the client stopped reading and the connection is closed.
    size_t writeQueueCap = 8u * 1024u * 1024u;
    int overBudgetGraceMs = 10000;
    int loginTimeoutMs = 15000; // a connection must log in within this
    int sweepPeriodMs = 300000; // silence sweep period
    int silenceMs = 1500000;    // silent for longer than this: marked offline
    int maxQueuedRequests = 64; // reading pauses while this many requests wait
    // Connections not logged in yet: more idle ones (no login sent) from one address are
    // refused; beyond the overall number (lowered to what the descriptor limit leaves, see
    // SessionServer) the oldest idle one is closed to make room, so a newcomer always gets its
    // chance to log in. One younger than youngMs is never closed for that (its login may be on
    // its way): newcomers wait in the system's accept queue until there is room.
    int maxPendingPerAddress = 16;
    int maxPending = 512;
    int youngMs = 3000;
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
    // Password checks, on threads of their own so that nothing else waits behind them (see
    // RequestContext::offload); null: they run where they are asked for.
    WorkerPool* checks = nullptr;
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
    // Closes at once: `message` is written first only when it can go out without waiting
    // (nothing ahead of it, room in the socket); whatever was queued is dropped.
    void closeWithMessage(const QByteArray& message);
    void closeAfter(const QByteArray& lastMessage, int afterMs) override;

    // A long answer produced as the queue drains. Added by the session's own request (or by a
    // producer), it runs on the worker pool in the session's turn, after what the request queued
    // and before the session's next request: each call queues a slice (a page of rows) and
    // returns true while more remain. Dropped when the connection closes. Producers added while
    // a producer runs come right after it.
    using Producer = std::function<bool()>;
    void addProducer(Producer producer);
    // Whether the queue has room for more of a long answer now.
    bool hasStreamRoom() const;
    // The session's current request goes on elsewhere (a password check on its own pool): once
    // the request returns, the session's turn, and its next request with it, waits until the
    // function returned here is called (from any thread, once) with the rest, which then runs on
    // the worker pool in the session's turn, as the request's own code would.
    using Resume = std::function<void(std::function<void()>)>;
    Resume holdTurn();
    // Whether the calling thread is running this session's turn (a request or a producer).
    bool servedHere() const;
    bool isOpen() const { return !m_closed.load(); }

    // The extensions this server knows.
    static constexpr ExtensionSet ServerExtensions =
        extensionSet({Extension::FullSpeed, Extension::OrganisationChanges});
    // The extensions agreed with the client: set by the I/O thread as soon as it reads the
    // client's skExtensions, so a list already being sent goes on at full speed.
    ExtensionSet extensions() const override { return m_extensions.load(); }

    // The account bound by an accepted login; 0 when none.
    int accountId() const { return m_accountId.load(); }
    void bind(int accountId);
    void unbind() { m_accountId.store(0); }
    bool everLoggedIn() const { return m_everLoggedIn.load(); }
    // A login was received and is waiting or being checked.
    bool loginInProgress() const { return m_loginsQueued.load() > 0; }
    // Bytes have arrived that the I/O thread has not read yet (I/O thread).
    bool hasUnreadInput() const;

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

    void armLoginTimer(); // I/O thread
    void readMore();
    void onReadable(const asio::error_code& ec);
    void takeFrames();
    void queueRequest(Frame frame);
    bool requestsIdle();
    void runNextRequest();                              // worker thread
    void parkTurn(uint8_t code);                        // worker thread: the turn waits for its Resume
    void resumeTurn(const std::function<void()>& rest); // worker thread
    void endTurn(uint8_t code);                         // worker thread: after a request or its rest
    void queueEcho();
    bool overBudgetLocked() const { return m_outBytes + m_echoes > m_env.limits.writeQueueCap; }
    // Nothing is ahead of a new write: none under way, no pause running, no echo, an empty queue.
    // Only then may a thread write to the socket itself (under m_outMutex).
    bool nothingAheadLocked() const { return !m_writeBusy && !m_pacing && m_echoes == 0 && m_out.empty(); }
    void holdReading(); // I/O thread: over budget, stop reading and start the grace period
    void armGrace();    // I/O thread
    bool feedStreams(); // worker: true when the session's turn goes on, false when parked
    void kick();
    void requestKick();
    void pump();
    void startPause(int ms);                    // I/O thread
    void agreeExtensions(ExtensionSet offered); // I/O thread
    // Pauses between records are kept only for clients that did not ask for full speed.
    bool paced() const { return !hasExtension(m_extensions.load(), Extension::FullSpeed); }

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
    std::atomic<ExtensionSet> m_extensions{0};

    // Outgoing records and the state of the socket's sending side; guarded by m_outMutex.
    // Written by the I/O thread, or directly by the queueing thread when nothing is ahead.
    mutable std::mutex m_outMutex;
    std::deque<OutItem> m_out;
    size_t m_outBytes = 0;
    bool m_kickPosted = false;
    bool m_overflow = false;
    size_t m_echoes = 0; // heartbeat echoes waiting: one byte each, written ahead of the queue
    bool m_writeBusy = false;
    bool m_pacing = false;
    bool m_feedWaiting = false; // a long answer waits for the queue to drain below the low mark
    // I/O thread only.
    QByteArray m_writing;
    bool m_closeWhenWritten = false;
    bool m_budgetPaused = false; // reading stopped: over the send budget
    bool m_graceArmed = false;
    asio::steady_timer m_graceTimer;
    bool m_readPaused = false;

    // The session's turn on the worker pool only: a long answer's records beyond the queue's
    // high mark wait here, then the producers, in order. Made when a long answer starts and let
    // go when it ends: an idle session holds none.
    struct LongAnswer {
        std::deque<OutItem> held;
        std::deque<Producer> producers;
    };
    std::unique_ptr<LongAnswer> m_long;
    size_t m_producerInsert = 0;
    bool heldWaiting() const { return m_long && !m_long->held.empty(); }
    bool longAnswerPending() const { return m_long && (!m_long->held.empty() || !m_long->producers.empty()); }
    LongAnswer& longAnswer() {
        if (!m_long) m_long = std::make_unique<LongAnswer>();
        return *m_long;
    }

    // Requests waiting for the worker pool; guarded by m_reqMutex.
    std::mutex m_reqMutex;
    std::deque<Frame> m_requests;
    bool m_requestRunning = false;
    // The session's turn only: its request goes on elsewhere (holdTurn), and its code.
    bool m_turnHeld = false;
    uint8_t m_heldCode = 0;
    // Guarded by m_reqMutex: the held request has returned and its turn waits for the Resume;
    // or the rest, when the Resume came first.
    bool m_turnParked = false;
    std::function<void()> m_earlyRest;
    bool m_endQueued = false;
    std::atomic<int> m_loginsQueued{0};
};
