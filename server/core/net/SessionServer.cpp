#include "server/core/net/SessionServer.h"

#include "server/core/ServerContext.h"
#include "server/core/log/Logger.h"
#include "server/core/platform/Platform.h"

#include <algorithm>
#include <future>
#include <thread>
#include <vector>

namespace {

// The peer's address as the sessions show it (an IPv4 peer on the dual-stack socket as IPv4).
QString peerAddressOf(const asio::ip::tcp::socket& socket) {
    asio::error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    if (ec) return QString();
    auto address = remote.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return QString::fromStdString(address.to_string());
}

} // namespace

int SessionServer::passwordCheckThreads() {
    // Half the cores at most, and never all of them: the other requests keep the rest.
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores / 2, 1, kMaxPasswordCheckThreads);
}

SessionServer::SessionServer(asio::io_context& io, ServerContext& server, std::unique_ptr<RequestSink> sink)
    : m_io(io), m_server(server), m_sink(std::move(sink)),
      m_env(std::make_unique<SessionEnv>(
          SessionEnv{io, server, *m_sink, m_pool, m_limits, &m_kicks, {}, &m_checks})) {
    m_env->onClosed = [this](quint64 id) {
        std::lock_guard lock(m_mutex);
        m_sessions.erase(id);
        if (auto it = m_pending.find(id); it != m_pending.end()) dropPending(it);
    };
}

SessionServer::~SessionServer() {
    stop();
}

bool SessionServer::listening() const {
    std::lock_guard lock(m_mutex);
    return m_listening;
}

int SessionServer::sessionCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_sessions.size());
}

int SessionServer::pendingCount() const {
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto& [id, p] : m_pending)
        if (auto s = p.session.lock(); s && s->isOpen() && !s->everLoggedIn()) ++n;
    return n;
}

int SessionServer::pendingCap() const {
    std::lock_guard lock(m_mutex);
    return m_pendingCap;
}

int SessionServer::pendingCapFor(int configured, qint64 descriptorLimit) {
    configured = std::max(1, configured);
    if (descriptorLimit <= 0) return configured;
    const qint64 left = std::min<qint64>(descriptorLimit, 1 << 30) - kDescriptorReserve;
    return int(std::clamp<qint64>(left / 2, 1, configured));
}

void SessionServer::runOnIo(const std::function<void()>& fn) {
    if (m_io.get_executor().running_in_this_thread() || m_io.stopped()) {
        fn();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    asio::post(m_io, [&] {
        fn();
        done.set_value();
    });
    // The I/O thread may have gone away meanwhile; do not wait for ever then.
    while (finished.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
        if (m_io.stopped()) {
            fn();
            return;
        }
    }
}

bool SessionServer::start(quint16 port, QString* error) {
    stop();
    m_env->limits = m_limits;
    asio::error_code ec;
    auto acceptor = std::make_unique<asio::ip::tcp::acceptor>(m_io);
    asio::ip::tcp::endpoint endpoint(asio::ip::tcp::v6(), port);
    acceptor->open(endpoint.protocol(), ec);
    if (!ec) {
        acceptor->set_option(asio::ip::v6_only(false), ec);
        ec.clear();
    } else {
        endpoint = asio::ip::tcp::endpoint(asio::ip::tcp::v4(), port);
        ec.clear();
        acceptor->open(endpoint.protocol(), ec);
    }
    if (!ec) acceptor->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor->bind(endpoint, ec);
    if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        if (error) *error = QString::fromStdString(ec.message());
        return false;
    }
    m_port = acceptor->local_endpoint().port();
    m_pool.start(m_server.config.Workers, m_server.db);
    m_checks.start(passwordCheckThreads(), nullptr);
    const qint64 descriptors = platform::descriptorLimit().soft;
    const int cap = pendingCapFor(m_limits.maxPending, descriptors);
    {
        std::lock_guard lock(m_mutex);
        m_acceptor = std::move(acceptor);
        m_sweepTimer = std::make_unique<asio::steady_timer>(m_io);
        m_acceptRetry = std::make_unique<asio::steady_timer>(m_io);
        m_flushTimer = std::make_unique<asio::steady_timer>(m_io);
        m_pendingCap = cap;
        m_pendingBusyCap = descriptors > 0 ? std::max(cap, pendingCapFor(1 << 30, descriptors)) : cap;
        m_listening = true;
    }
    if (m_server.log)
        m_server.log->write(
            QStringLiteral("未登录的连接最多 %1 个（每个地址 %2 个，描述符上限 %3），须在 %4 秒内登录")
                .arg(cap)
                .arg(m_limits.maxPendingPerAddress)
                .arg(descriptors)
                .arg(m_limits.loginTimeoutMs / 1000.0));
    asio::post(m_io, [this] {
        accept();
        scheduleSweep();
        scheduleFlush();
    });
    return true;
}

void SessionServer::accept() {
    asio::ip::tcp::acceptor* acceptor = nullptr;
    bool startsWaiting = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_listening || !m_acceptor) return;
        PendingIt victim;
        if (!findRoom(&victim)) {
            // Every place is taken by a connection whose login is being checked or may be on its
            // way: the newcomers stay in the system's accept queue until one logs in, goes or
            // grows old enough to make room.
            startsWaiting = !m_acceptWaiting;
            m_acceptWaiting = true;
            m_acceptRetry->expires_after(std::chrono::milliseconds(kAcceptWaitMs));
            m_acceptRetry->async_wait([this](const asio::error_code& e) {
                if (!e) accept();
            });
        } else {
            m_acceptWaiting = false;
            acceptor = m_acceptor.get();
        }
    }
    if (startsWaiting)
        m_server.repeatedLines.note(QStringLiteral("新连接等待"),
                                    QStringLiteral("未登录的连接已满，新连接在队列中等待"));
    if (!acceptor) return;
    acceptor->async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (!ec) {
            const QString address = peerAddressOf(socket);
            std::shared_ptr<Session> session;
            std::vector<std::shared_ptr<Session>> evict;
            int ofAddress = 0;
            {
                std::lock_guard lock(m_mutex);
                if (!m_listening) return;
                if (admit(address, &evict)) {
                    session = std::make_shared<Session>(*m_env, std::move(socket), m_nextId++);
                    m_sessions[session->sessionId()] = session;
                    m_pending[session->sessionId()] =
                        Pending{session, address, std::chrono::steady_clock::now()};
                    ++m_pendingOf[address];
                } else {
                    ofAddress = m_pendingOf.value(address);
                }
            }
            if (!session) {
                asio::error_code ignored;
                socket.close(ignored);
                m_server.repeatedLines.note(QStringLiteral("拒绝连接"),
                                            QStringLiteral("拒绝来自 %1 的连接：该地址未登录的连接已有 %2 个")
                                                .arg(address)
                                                .arg(ofAddress));
            }
            for (auto& old : evict) {
                old->closeNow();
                m_server.repeatedLines.note(
                    QStringLiteral("腾出位置"),
                    QStringLiteral("关闭连接（%1:%2）：未登录的连接已满，最早的一个让出位置")
                        .arg(old->peerAddress())
                        .arg(old->peerPort()));
            }
            if (session) session->start();
            accept();
            return;
        }
        // Out of descriptors or a similar passing failure: try again shortly instead of spinning.
        m_server.repeatedLines.note(
            QStringLiteral("接受连接失败"),
            QStringLiteral("接受连接失败：%1").arg(QString::fromLocal8Bit(ec.message().c_str())));
        std::lock_guard lock(m_mutex);
        if (!m_listening || !m_acceptRetry) return;
        m_acceptRetry->expires_after(std::chrono::milliseconds(200));
        m_acceptRetry->async_wait([this](const asio::error_code& e) {
            if (!e) accept();
        });
    });
}

namespace {
// Not idle: a login was received and waits for its check, or its bytes have arrived but are not
// read yet (when many connect at once the accepts run before their logins are read).
bool loginOnItsWay(const Session& s) {
    return s.loginInProgress() || s.hasUnreadInput();
}
} // namespace

bool SessionServer::findRoom(PendingIt* victim) {
    *victim = m_pending.end();
    if (int(m_pending.size()) < m_pendingCap) return true;
    // Full: the oldest connection that has not sent a login yet makes room, unless it is young
    // (then every later one is younger still); one whose login is being checked is spared, else
    // a flood would cut real logins short. Entries of sessions that have logged in or gone are
    // dropped on the way; under a flood this looks at a few of the oldest entries only.
    const auto youngAfter = std::chrono::steady_clock::now() - std::chrono::milliseconds(m_limits.youngMs);
    bool idle = false;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        auto s = it->second.session.lock();
        if (!s || !s->isOpen() || s->everLoggedIn()) {
            auto next = std::next(it);
            dropPending(it);
            it = next;
            continue;
        }
        if (!loginOnItsWay(*s)) {
            idle = true;
            if (it->second.acceptedAt <= youngAfter) *victim = it;
            break;
        }
        ++it;
    }
    if (int(m_pending.size()) < m_pendingCap) {
        *victim = m_pending.end();
        return true;
    }
    if (*victim != m_pending.end()) return true;
    // Every one is a login waiting to be checked: a storm of real users, not a flood of idle
    // connections. They stay while the descriptors allow.
    return !idle && int(m_pending.size()) < m_pendingBusyCap;
}

bool SessionServer::admit(const QString& address, std::vector<std::shared_ptr<Session>>* evict) {
    // Too many idle ones from this address: refused. The count may still hold sessions that
    // have logged in since, and ones whose login is on its way do not count (a whole office
    // behind one address logging in at once is not held up); both are looked at before anything
    // is refused.
    if (m_pendingOf.value(address) >= m_limits.maxPendingPerAddress) {
        purgePending();
        int idle = 0;
        for (const auto& [id, p] : m_pending)
            if (p.address == address)
                if (auto s = p.session.lock(); s && !loginOnItsWay(*s)) ++idle;
        if (idle >= m_limits.maxPendingPerAddress) return false;
    }
    // accept() took it because there was room; a young connection is never closed for it, even
    // when the room went meanwhile.
    PendingIt victim;
    findRoom(&victim);
    if (victim != m_pending.end()) {
        if (auto s = victim->second.session.lock()) evict->push_back(std::move(s));
        dropPending(victim);
    }
    return true;
}

void SessionServer::dropPending(PendingIt it) {
    auto count = m_pendingOf.find(it->second.address);
    if (count != m_pendingOf.end() && --count.value() <= 0) m_pendingOf.erase(count);
    m_pending.erase(it);
}

void SessionServer::purgePending() {
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        auto s = it->second.session.lock();
        if (s && s->isOpen() && !s->everLoggedIn()) {
            ++it;
            continue;
        }
        auto next = std::next(it);
        dropPending(it);
        it = next;
    }
}

void SessionServer::scheduleSweep() {
    std::lock_guard lock(m_mutex);
    if (!m_listening || !m_sweepTimer) return;
    m_sweepTimer->expires_after(std::chrono::milliseconds(m_limits.sweepPeriodMs));
    m_sweepTimer->async_wait([this](const asio::error_code& ec) {
        if (ec) return;
        try {
            m_sink->silenceSweep(quint32(m_limits.silenceMs));
        } catch (const std::exception& e) {
            if (m_server.log)
                m_server.log->write(
                    QStringLiteral("掉线检查出错（%1）").arg(QString::fromLocal8Bit(e.what())));
        } catch (...) {
            if (m_server.log) m_server.log->write(QStringLiteral("掉线检查出错（未知异常）"));
        }
        scheduleSweep();
    });
}

void SessionServer::scheduleFlush() {
    std::lock_guard lock(m_mutex);
    if (!m_listening || !m_flushTimer) return;
    m_flushTimer->expires_after(std::chrono::seconds(10));
    m_flushTimer->async_wait([this](const asio::error_code& ec) {
        if (ec) return;
        // The rest of a burst is written within ten seconds of its minute ending, even when no
        // further line of its kind comes.
        m_server.repeatedLines.flush();
        scheduleFlush();
    });
}

int SessionServer::sweepNow(std::optional<quint32> silenceMs) {
    int marked = 0;
    runOnIo([&] { marked = m_sink->silenceSweep(silenceMs.value_or(quint32(m_limits.silenceMs))); });
    return marked;
}

void SessionServer::stop() {
    bool wasListening = false;
    {
        std::lock_guard lock(m_mutex);
        wasListening = m_listening || m_acceptor;
        m_listening = false;
    }
    if (!wasListening && !m_pool.running() && !m_checks.running()) return;
    runOnIo([this] {
        std::vector<std::shared_ptr<Session>> sessions;
        {
            std::lock_guard lock(m_mutex);
            asio::error_code ec;
            if (m_acceptor) m_acceptor->close(ec);
            if (m_sweepTimer) m_sweepTimer->cancel();
            if (m_acceptRetry) m_acceptRetry->cancel();
            if (m_flushTimer) m_flushTimer->cancel();
            for (auto& [id, weak] : m_sessions)
                if (auto s = weak.lock()) sessions.push_back(s);
        }
        for (auto& s : sessions)
            s->closeNow();
    });
    // Connection ends run on the pool; let them finish before the pool goes. Checks under way
    // hand their logins back to it first.
    m_checks.stop();
    m_pool.stop();
    // Whatever did not get to the pool any more (acknowledgements whose delete run was queued).
    m_sink->afterStop();
    {
        std::lock_guard lock(m_mutex);
        m_acceptor.reset();
        m_sweepTimer.reset();
        m_acceptRetry.reset();
        m_flushTimer.reset();
        m_sessions.clear();
        m_pending.clear();
        m_pendingOf.clear();
    }
    // What is still counted is written now: the timer that would have written it is gone.
    m_server.repeatedLines.flushAll();
}
