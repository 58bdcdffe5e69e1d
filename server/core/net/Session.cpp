#include "server/core/net/Session.h"

#include "common/Commands.h"
#include "server/core/ServerContext.h"
#include "server/core/log/Logger.h"
#include "server/core/net/RequestSink.h"
#include "server/core/net/WorkerPool.h"
#include "server/core/platform/Platform.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

namespace {
// Consecutive unpaced records are written together up to this size.
constexpr int kGatherBytes = 64 * 1024;
// Reading resumes once the waiting requests drop to this.
constexpr int kResumeBelow = 8;
// Heartbeat echoes written in one go at most.
constexpr size_t kEchoesPerWrite = 4096;
const QString kOverBudget = QStringLiteral("客户端不再接收，发送队列超出上限");
// The session whose request this thread is running, if any.
thread_local const Session* t_serving = nullptr;
} // namespace

Session::Session(SessionEnv& env, asio::ip::tcp::socket socket, quint64 id)
    : m_env(env), m_socket(std::move(socket)), m_paceTimer(env.io), m_loginTimer(env.io), m_id(id),
      m_graceTimer(env.io) {
    asio::error_code ec;
    const auto remote = m_socket.remote_endpoint(ec);
    if (!ec) {
        auto address = remote.address();
        if (address.is_v6() && address.to_v6().is_v4_mapped())
            address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
        m_peerAddress = QString::fromStdString(address.to_string());
        m_peerPort = remote.port();
    }
    m_socket.set_option(asio::ip::tcp::no_delay(true), ec);
    m_socket.non_blocking(true, ec);
}

Session::~Session() = default;

void Session::start() {
    m_env.server.stats.connections.fetch_add(1);
    armLoginTimer();
    readMore();
}

void Session::armLoginTimer() {
    auto self = shared_from_this();
    m_loginTimer.expires_after(std::chrono::milliseconds(m_env.limits.loginTimeoutMs));
    m_loginTimer.async_wait([self](const asio::error_code& ec) {
        if (ec || self->m_closed.load() || self->m_everLoggedIn.load()) return;
        // A login that arrived in time but waits behind others to be checked (everyone logging
        // in at once after a restart) is given another period: the client did its part.
        if (self->loginInProgress()) {
            self->armLoginTimer();
            return;
        }
        // Idle connections come in floods: their time-outs are counted, not logged one by one.
        const QString line =
            QStringLiteral("关闭连接（%1:%2）：登录超时").arg(self->m_peerAddress).arg(self->m_peerPort);
        self->closeNow();
        self->m_env.server.repeatedLines.note(QStringLiteral("登录超时"), line);
    });
}

bool Session::hasUnreadInput() const {
    asio::error_code ec;
    return m_socket.available(ec) > 0 && !ec;
}

void Session::bind(int accountId) {
    m_accountId.store(accountId);
    if (accountId != 0) m_everLoggedIn.store(true);
}

size_t Session::queuedBytes() const {
    std::lock_guard lock(m_outMutex);
    return m_outBytes + m_echoes;
}

// A long answer keeps the queue between these marks: it is fed when the queue drops below the
// low one, up to the high one (at most half the send budget).
static size_t streamHigh(const SessionLimits& l) {
    return std::max<size_t>(1, std::min<size_t>(256u * 1024u, l.writeQueueCap / 2));
}
static size_t streamLow(const SessionLimits& l) {
    return streamHigh(l) / 2;
}

bool Session::hasStreamRoom() const {
    std::lock_guard lock(m_outMutex);
    return !heldWaiting() && m_outBytes + m_echoes < streamHigh(m_env.limits);
}

// ----- reading -----

void Session::readMore() {
    if (m_closed.load()) return;
    // Wait for readability and read into the I/O thread's one buffer: an idle session holds no
    // read buffer of its own.
    auto self = shared_from_this();
    m_socket.async_wait(asio::ip::tcp::socket::wait_read,
                        [self](const asio::error_code& ec) { self->onReadable(ec); });
}

void Session::onReadable(const asio::error_code& ec) {
    if (m_closed.load()) return;
    if (ec) {
        closeNow(QString());
        return;
    }
    bool over = false;
    {
        std::lock_guard lock(m_outMutex);
        over = overBudgetLocked();
    }
    if (over) {
        holdReading();
        return;
    }
    static thread_local std::array<char, 16384> buffer;
    // A few reads per turn at most, so one busy client cannot hold the thread.
    for (int turn = 0; turn < 4; ++turn) {
        asio::error_code rec;
        const size_t n = m_socket.read_some(asio::buffer(buffer), rec);
        if (rec == asio::error::would_block || rec == asio::error::try_again) break;
        if (rec) {
            closeNow(QString());
            return;
        }
        m_framer.feed(buffer.data(), n);
        takeFrames();
        if (m_closed.load()) return;
        if (n < buffer.size()) break;
    }
    bool pauseReading = false;
    {
        std::lock_guard lock(m_reqMutex);
        pauseReading = int(m_requests.size()) >= m_env.limits.maxQueuedRequests;
        m_readPaused = pauseReading;
    }
    if (pauseReading) return;
    {
        std::lock_guard lock(m_outMutex);
        over = overBudgetLocked();
    }
    if (over)
        holdReading();
    else
        readMore();
}

void Session::holdReading() {
    // Backpressure: what the client sends stays in its socket until it reads what it was sent.
    m_budgetPaused = true;
    armGrace();
}

void Session::armGrace() {
    if (m_graceArmed || m_closed.load()) return;
    m_graceArmed = true;
    auto self = shared_from_this();
    m_graceTimer.expires_after(std::chrono::milliseconds(m_env.limits.overBudgetGraceMs));
    m_graceTimer.async_wait([self](const asio::error_code& ec) {
        if (ec) return; // drained meanwhile, or closed
        self->m_graceArmed = false;
        if (self->m_closed.load()) return;
        bool over = false;
        {
            std::lock_guard lock(self->m_outMutex);
            over = self->overBudgetLocked();
        }
        if (over) {
            self->closeNow(kOverBudget);
        } else if (self->m_budgetPaused) {
            self->m_budgetPaused = false;
            self->readMore();
        }
    });
}

void Session::takeFrames() {
    Frame frame;
    for (;;) {
        const auto result = m_framer.next(frame);
        if (result == Framer::Result::NeedMore) return;
        if (result == Framer::Result::UnknownCode) {
            // Records carry no length: after an unknown code the stream cannot be followed.
            closeNow(QStringLiteral("未知命令字节 %1").arg(int(frame.code)));
            return;
        }
        m_env.server.stats.received.fetch_add(1);
        if (frame.code == skOnlineCheck) {
            // The echo goes out at once, ahead of anything paced, logged in or not.
            queueEcho();
            if (m_accountId.load() == 0) continue;
            // Usually only the last sign of life changes: done here, without a worker. With
            // requests waiting it queues behind them, so everything stays in arrival order.
            if (requestsIdle() && m_env.sink.onlineCheckServedAtOnce(*this)) continue;
        } else if (frame.code != skLogin && m_accountId.load() == 0 && m_loginsQueued.load() == 0) {
            continue; // nothing but a login before a login
        } else if (frame.code == skExtensions) {
            // Agreed here, ahead of what is queued: the rest of the login's lists already benefit.
            // The request then answers with what both ends share.
            agreeExtensions(extensionsOf(decodeFromClient<skExtensions>(frame.record)));
        }
        queueRequest(std::move(frame));
    }
}

// ----- requests -----

bool Session::requestsIdle() {
    std::lock_guard lock(m_reqMutex);
    return !m_requestRunning && m_requests.empty();
}

void Session::queueRequest(Frame frame) {
    if (frame.code == skLogin) m_loginsQueued.fetch_add(1);
    bool post = false;
    {
        std::lock_guard lock(m_reqMutex);
        if (m_endQueued) return;
        // One online check waiting is as good as many.
        if (frame.code == skOnlineCheck && !m_requests.empty() && m_requests.back().code == skOnlineCheck)
            return;
        m_requests.push_back(std::move(frame));
        if (!m_requestRunning) {
            m_requestRunning = true;
            post = true;
        }
    }
    if (post) {
        auto self = shared_from_this();
        m_env.pool.post([self] { self->runNextRequest(); });
    }
}

void Session::runNextRequest() {
    // A long answer in progress goes first; the next request waits for its end.
    if (!feedStreams()) return;
    Frame frame;
    {
        std::lock_guard lock(m_reqMutex);
        if (m_requests.empty()) {
            m_requestRunning = false;
            return;
        }
        frame = std::move(m_requests.front());
        m_requests.pop_front();
    }
    t_serving = this;
    m_producerInsert = 0;
    m_turnHeld = false;
    if (frame.code == 0)
        m_env.sink.sessionEnded(*this);
    else
        m_env.sink.request(*this, frame);
    t_serving = nullptr;
    if (m_turnHeld) {
        parkTurn(frame.code);
        return;
    }
    endTurn(frame.code);
}

Session::Resume Session::holdTurn() {
    m_turnHeld = true;
    {
        std::lock_guard lock(m_reqMutex);
        m_turnParked = false;
        m_earlyRest = nullptr;
    }
    std::weak_ptr<Session> weak = weak_from_this();
    return [weak](std::function<void()> rest) {
        auto self = weak.lock();
        if (!self) return;
        {
            // Before the request that held the turn has returned, the rest waits for it.
            std::lock_guard lock(self->m_reqMutex);
            if (!self->m_turnParked) {
                self->m_earlyRest = std::move(rest);
                return;
            }
            self->m_turnParked = false;
        }
        self->m_env.pool.postContinuation([self, rest = std::move(rest)] { self->resumeTurn(rest); });
    };
}

void Session::parkTurn(uint8_t code) {
    m_heldCode = code;
    std::function<void()> rest;
    {
        std::lock_guard lock(m_reqMutex);
        if (m_earlyRest)
            rest = std::exchange(m_earlyRest, nullptr);
        else
            m_turnParked = true;
    }
    if (!rest) return; // the rest comes through the Resume
    auto self = shared_from_this();
    m_env.pool.postContinuation([self, rest = std::move(rest)] { self->resumeTurn(rest); });
}

void Session::resumeTurn(const std::function<void()>& rest) {
    t_serving = this;
    m_producerInsert = 0;
    m_turnHeld = false;
    try {
        rest();
    } catch (const std::exception& e) {
        if (m_env.server.log)
            m_env.server.log->write(
                QStringLiteral("请求失败（%1）：%2")
                    .arg(QString::fromLatin1(commandName(m_heldCode)), QString::fromLocal8Bit(e.what())));
    }
    t_serving = nullptr;
    if (m_turnHeld) {
        parkTurn(m_heldCode); // held again
        return;
    }
    endTurn(m_heldCode);
}

void Session::endTurn(uint8_t code) {
    if (code == skLogin) m_loginsQueued.fetch_sub(1);

    bool again = false;
    bool answering = false;
    bool resume = false;
    {
        std::lock_guard lock(m_reqMutex);
        answering = longAnswerPending();
        again = !m_requests.empty() || answering;
        if (!again) m_requestRunning = false;
        if (m_readPaused && int(m_requests.size()) <= kResumeBelow) {
            m_readPaused = false;
            resume = true;
        }
    }
    auto self = shared_from_this();
    if (resume) asio::post(m_env.io, [self] { self->readMore(); });
    // The request's own long answer goes on ahead of other sessions' new requests; the next
    // request waits its turn behind them.
    if (again && answering)
        m_env.pool.postContinuation([self] { self->runNextRequest(); });
    else if (again)
        m_env.pool.post([self] { self->runNextRequest(); });
}

bool Session::feedStreams() {
    const size_t high = streamHigh(m_env.limits);
    int slices = 0;
    while (longAnswerPending()) {
        if (m_closed.load()) break;
        LongAnswer& answer = *m_long;
        // Held records first, as far as the queue has room.
        bool post = false;
        bool room = false;
        {
            std::lock_guard lock(m_outMutex);
            bool moved = false;
            while (!answer.held.empty() && m_outBytes + m_echoes < high) {
                m_outBytes += size_t(answer.held.front().bytes.size());
                m_out.push_back(std::move(answer.held.front()));
                answer.held.pop_front();
                moved = true;
            }
            if (moved && !m_kickPosted) {
                m_kickPosted = true;
                post = true;
            }
            room = answer.held.empty() && m_outBytes + m_echoes < high;
            // No room: parked until the I/O thread has written the queue down to the low mark.
            if (!room) m_feedWaiting = true;
        }
        if (post) requestKick();
        if (!room) return false;
        if (answer.producers.empty()) break;
        if (++slices > 8) {
            // Other sessions get their turn too.
            auto self = shared_from_this();
            m_env.pool.postContinuation([self] { self->runNextRequest(); });
            return false;
        }
        // Taken out while it runs: the producers it adds go in front of the rest.
        Producer current = std::move(answer.producers.front());
        answer.producers.pop_front();
        t_serving = this;
        m_producerInsert = 0;
        bool more = false;
        try {
            more = current();
        } catch (const std::exception& e) {
            if (m_env.server.log)
                m_env.server.log->write(QStringLiteral("发送失败：%1").arg(QString::fromLocal8Bit(e.what())));
        } catch (...) {
            if (m_env.server.log) m_env.server.log->write(QStringLiteral("发送失败：未知异常"));
        }
        t_serving = nullptr;
        m_producerInsert = 0;
        if (more) m_long->producers.push_front(std::move(current)); // it goes on before them
    }
    m_long.reset(); // over (or dropped with the connection)
    return true;
}

bool Session::servedHere() const {
    return t_serving == this;
}

void Session::addProducer(Producer producer) {
    if (t_serving != this) {
        // Outside the session's own turn: produced whole, here.
        while (isOpen() && producer()) {
        }
        return;
    }
    auto& producers = longAnswer().producers;
    const size_t at = std::min(m_producerInsert, producers.size());
    producers.insert(producers.begin() + std::ptrdiff_t(at), std::move(producer));
    m_producerInsert = at + 1;
}

// ----- writing -----

void Session::send(uint8_t code, const QByteArray& record, int pauseAfterMs) {
    if (m_closed.load()) return;
    QByteArray bytes;
    bytes.reserve(record.size() + 1);
    bytes.append(char(code));
    bytes.append(record);
    sendMessage(bytes, pauseAfterMs);
}

void Session::sendMessage(const QByteArray& message, int pauseAfterMs, Route route) {
    if (m_closed.load()) return;
    QByteArray bytes = message;
    bool post = false;
    bool overflow = false;
    bool over = false;
    {
        std::lock_guard lock(m_outMutex);
        if (m_overflow || m_closed.load()) return;
        // The session's own long answer: what does not fit below the high mark waits its turn.
        if (t_serving == this && (heldWaiting() || m_outBytes + m_echoes >= streamHigh(m_env.limits))) {
            longAnswer().held.push_back(
                OutItem{std::move(bytes), pauseAfterMs < 0 ? 0 : pauseAfterMs, false});
            return;
        }
        // Nothing ahead of it and no pause after it: written here and now, without waking the
        // I/O thread. A session's own answers during its request go through the I/O thread,
        // which gathers a stream into few writes and lets a long one wait for room.
        if (route == Route::Direct && (pauseAfterMs <= 0 || !paced()) && t_serving != this &&
            nothingAheadLocked()) {
            const qint64 n =
                platform::sendNow(m_socket.native_handle(), bytes.constData(), size_t(bytes.size()));
            if (n == bytes.size()) {
                m_env.server.stats.sent.fetch_add(1);
                return;
            }
            if (n > 0) bytes.remove(0, n); // the rest goes the usual way
            // On an error the I/O thread's write meets it again and ends the connection.
        }
        m_outBytes += size_t(bytes.size());
        m_out.push_back(OutItem{std::move(bytes), pauseAfterMs < 0 ? 0 : pauseAfterMs, false});
        if (m_outBytes + m_echoes > 2 * m_env.limits.writeQueueCap) {
            m_overflow = true;
            overflow = true;
        } else {
            over = overBudgetLocked();
            if (!m_kickPosted) {
                m_kickPosted = true;
                post = true;
            }
        }
    }
    auto self = shared_from_this();
    if (overflow) {
        asio::post(m_env.io, [self] { self->closeNow(kOverBudget); });
        return;
    }
    if (post) requestKick();
    if (over) asio::post(m_env.io, [self] { self->armGrace(); });
}

void Session::pause(int ms) {
    if (ms <= 0 || m_closed.load()) return;
    bool post = false;
    {
        std::lock_guard lock(m_outMutex);
        if (t_serving == this && heldWaiting()) {
            longAnswer().held.push_back(OutItem{QByteArray(), ms, false});
            return;
        }
        m_out.push_back(OutItem{QByteArray(), ms, false});
        if (!m_kickPosted) {
            m_kickPosted = true;
            post = true;
        }
    }
    if (post) requestKick();
}

void Session::closeAfterFlush() {
    if (m_closed.load()) return;
    bool post = false;
    {
        std::lock_guard lock(m_outMutex);
        if (t_serving == this && heldWaiting()) {
            longAnswer().held.push_back(OutItem{QByteArray(), 0, true});
            return;
        }
        m_out.push_back(OutItem{QByteArray(), 0, true});
        if (!m_kickPosted) {
            m_kickPosted = true;
            post = true;
        }
    }
    if (post) requestKick();
}

void Session::closeWithMessage(const QByteArray& message) {
    if (m_closed.load()) return;
    {
        std::lock_guard lock(m_outMutex);
        if (m_closed.load()) return;
        if (nothingAheadLocked() && t_serving != this)
            platform::sendNow(m_socket.native_handle(), message.constData(), size_t(message.size()));
        m_overflow = true; // nothing more is queued
    }
    close();
}

void Session::closeAfter(const QByteArray& lastMessage, int afterMs) {
    if (m_closed.load()) return;
    auto self = shared_from_this();
    asio::post(m_env.io, [self, lastMessage, afterMs] {
        // Logged in, the login timer is free.
        self->m_loginTimer.expires_after(std::chrono::milliseconds(std::max(0, afterMs)));
        self->m_loginTimer.async_wait([self, lastMessage](const asio::error_code& ec) {
            if (ec || self->m_closed.load()) return;
            self->sendMessage(lastMessage, 0, Route::IoThread);
            self->closeAfterFlush();
        });
    });
}

void Session::close() {
    auto self = shared_from_this();
    asio::post(m_env.io, [self] { self->closeNow(QString()); });
}

void Session::queueEcho() {
    {
        std::lock_guard lock(m_outMutex);
        if (m_closed.load()) return;
        // Before a login one echo waits at most: a client that sends heartbeats without reading
        // gets no more.
        if (m_echoes > 0 && m_accountId.load() == 0) return;
        // With nothing ahead of it the echo is written here and now: no write operation, no
        // completion to run, and the I/O thread goes straight back to waiting.
        if (nothingAheadLocked()) {
            const char echo = char(skOnlineCheck);
            if (platform::sendNow(m_socket.native_handle(), &echo, 1) == 1) {
                m_env.server.stats.sent.fetch_add(1);
                return;
            }
            // Full or failed: the I/O thread's write waits for room, or meets the error and ends
            // the connection.
        }
        ++m_echoes;
    }
    pump();
}

void Session::requestKick() {
    KickQueue* q = m_env.kicks;
    auto self = shared_from_this();
    if (!q) {
        asio::post(m_env.io, [self] { self->kick(); });
        return;
    }
    bool post = false;
    {
        std::lock_guard lock(q->mutex);
        q->pending.push_back(std::move(self));
        if (!q->posted) {
            q->posted = true;
            post = true;
        }
    }
    if (post)
        asio::post(m_env.io, [q] {
            std::vector<std::shared_ptr<Session>> due;
            {
                std::lock_guard lock(q->mutex);
                due.swap(q->pending);
                q->posted = false;
            }
            for (auto& s : due)
                s->kick();
        });
}

void Session::kick() {
    {
        std::lock_guard lock(m_outMutex);
        m_kickPosted = false;
    }
    pump();
}

void Session::pump() {
    if (m_closed.load()) return;
    const bool unpaced = !paced();
    int pauseAfter = 0;
    int records = 1;
    bool closeAfter = false;
    bool wake = false;
    bool resume = false;
    {
        std::lock_guard lock(m_outMutex);
        if (m_writeBusy) return;
        if (m_echoes > 0) {
            const size_t n = std::min(m_echoes, kEchoesPerWrite);
            m_writing = QByteArray(qsizetype(n), char(skOnlineCheck));
            m_echoes -= n;
            records = int(n);
        } else if (m_pacing) {
            m_writing.clear();
            records = 0;
        } else {
            m_writing.clear();
            records = 0;
            while (!m_out.empty()) {
                OutItem& item = m_out.front();
                if (item.closeAfter) {
                    if (m_writing.isEmpty()) {
                        closeAfter = true;
                        m_out.pop_front();
                    }
                    break;
                }
                if (!m_writing.isEmpty() && m_writing.size() + item.bytes.size() > kGatherBytes) break;
                m_outBytes -= size_t(item.bytes.size());
                m_writing.append(item.bytes);
                if (!item.bytes.isEmpty()) ++records;
                pauseAfter = unpaced ? 0 : item.pauseAfterMs;
                m_out.pop_front();
                if (pauseAfter > 0) break;
            }
        }
        if (!m_writing.isEmpty())
            m_writeBusy = true;
        else if (!closeAfter && pauseAfter > 0)
            m_pacing = true;
        // A long answer waiting for room, and reading held over the budget, go on as it drains.
        if (m_feedWaiting && m_outBytes + m_echoes < streamLow(m_env.limits)) {
            m_feedWaiting = false;
            wake = true;
        }
        resume = m_budgetPaused && !overBudgetLocked();
    }
    auto self = shared_from_this();
    if (wake) m_env.pool.postContinuation([self] { self->runNextRequest(); });
    if (resume && !m_closed.load()) {
        m_budgetPaused = false;
        if (m_graceArmed) {
            m_graceArmed = false;
            m_graceTimer.cancel();
        }
        readMore();
    }
    if (closeAfter) {
        closeNow(QString());
        return;
    }
    if (m_writing.isEmpty()) {
        if (pauseAfter > 0) // a pause with nothing before it
            startPause(pauseAfter);
        return;
    }
    asio::async_write(m_socket, asio::buffer(m_writing.constData(), size_t(m_writing.size())),
                      [self, pauseAfter, records](const asio::error_code& ec, size_t) {
                          self->m_writing = QByteArray(); // an idle session keeps no buffer
                          {
                              std::lock_guard lock(self->m_outMutex);
                              self->m_writeBusy = false;
                              if (!ec && pauseAfter > 0) self->m_pacing = true;
                          }
                          if (ec) {
                              self->closeNow(QString());
                              return;
                          }
                          self->m_env.server.stats.sent.fetch_add(quint64(records));
                          if (pauseAfter > 0) self->startPause(pauseAfter);
                          self->pump();
                      });
}

void Session::startPause(int ms) {
    auto self = shared_from_this();
    m_paceTimer.expires_after(std::chrono::milliseconds(ms));
    m_paceTimer.async_wait([self](const asio::error_code& ec) {
        {
            std::lock_guard lock(self->m_outMutex);
            self->m_pacing = false;
        }
        if (!ec) self->pump();
    });
}

void Session::agreeExtensions(ExtensionSet offered) {
    const ExtensionSet shared = offered & ServerExtensions;
    m_extensions.store(shared);
    if (!hasExtension(shared, Extension::FullSpeed)) return;
    // A pause under way ends now; the queue goes on at once.
    bool wasPacing = false;
    {
        std::lock_guard lock(m_outMutex);
        wasPacing = m_pacing;
        m_pacing = false;
    }
    if (wasPacing) {
        m_paceTimer.cancel();
        pump();
    }
}

void Session::closeNow(const QString& reason) {
    bool wakeFeeder = false;
    {
        // Under the queue lock: a thread writing here and now never meets a closed (and maybe
        // already reused) descriptor.
        std::lock_guard lock(m_outMutex);
        if (m_closed.exchange(true)) return;
        asio::error_code ec;
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        m_socket.close(ec);
        m_out.clear();
        m_outBytes = 0;
        m_echoes = 0;
        wakeFeeder = m_feedWaiting;
        m_feedWaiting = false;
    }
    if (!reason.isEmpty() && m_env.server.log)
        m_env.server.log->write(
            QStringLiteral("关闭连接（%1:%2）：%3").arg(m_peerAddress).arg(m_peerPort).arg(reason));
    m_loginTimer.cancel();
    m_paceTimer.cancel();
    m_graceTimer.cancel();
    m_graceArmed = false;
    m_env.server.stats.connections.fetch_sub(1);
    // The connection end runs after the requests already received, on the worker pool.
    bool post = false;
    {
        std::lock_guard lock(m_reqMutex);
        m_endQueued = true;
        m_requests.push_back(Frame{0, QByteArray()});
        if (!m_requestRunning) {
            m_requestRunning = true;
            post = true;
        }
    }
    auto self = shared_from_this();
    // A long answer parked for room is dropped on its next turn, then the end runs.
    if (post || wakeFeeder) m_env.pool.post([self] { self->runNextRequest(); });
    if (m_env.onClosed) m_env.onClosed(m_id);
}
