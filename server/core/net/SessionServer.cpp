#include "server/core/net/SessionServer.h"

#include "server/core/ServerContext.h"
#include "server/core/log/Logger.h"

#include <future>
#include <vector>

SessionServer::SessionServer(asio::io_context& io, ServerContext& server, std::unique_ptr<RequestSink> sink)
    : m_io(io), m_server(server), m_sink(std::move(sink)),
      m_env(std::make_unique<SessionEnv>(SessionEnv{io, server, *m_sink, m_pool, m_limits, &m_kicks, {}})) {
    m_env->onClosed = [this](quint64 id) {
        std::lock_guard lock(m_mutex);
        m_sessions.erase(id);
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
    {
        std::lock_guard lock(m_mutex);
        m_acceptor = std::move(acceptor);
        m_sweepTimer = std::make_unique<asio::steady_timer>(m_io);
        m_acceptRetry = std::make_unique<asio::steady_timer>(m_io);
        m_listening = true;
    }
    asio::post(m_io, [this] {
        accept();
        scheduleSweep();
    });
    return true;
}

void SessionServer::accept() {
    asio::ip::tcp::acceptor* acceptor = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!m_listening || !m_acceptor) return;
        acceptor = m_acceptor.get();
    }
    acceptor->async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (!ec) {
            std::shared_ptr<Session> session;
            {
                std::lock_guard lock(m_mutex);
                if (!m_listening) return;
                session = std::make_shared<Session>(*m_env, std::move(socket), m_nextId++);
                m_sessions[session->sessionId()] = session;
            }
            session->start();
            accept();
            return;
        }
        // Out of descriptors or a similar passing failure: try again shortly instead of spinning.
        std::lock_guard lock(m_mutex);
        if (!m_listening || !m_acceptRetry) return;
        m_acceptRetry->expires_after(std::chrono::milliseconds(200));
        m_acceptRetry->async_wait([this](const asio::error_code& e) {
            if (!e) accept();
        });
    });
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
    if (!wasListening && !m_pool.running()) return;
    runOnIo([this] {
        std::vector<std::shared_ptr<Session>> sessions;
        {
            std::lock_guard lock(m_mutex);
            asio::error_code ec;
            if (m_acceptor) m_acceptor->close(ec);
            if (m_sweepTimer) m_sweepTimer->cancel();
            if (m_acceptRetry) m_acceptRetry->cancel();
            for (auto& [id, weak] : m_sessions)
                if (auto s = weak.lock()) sessions.push_back(s);
        }
        for (auto& s : sessions)
            s->closeNow();
    });
    // Connection ends run on the pool; let them finish before the pool goes.
    m_pool.stop();
    // Whatever did not get to the pool any more (acknowledgements whose delete run was queued).
    m_sink->afterStop();
    std::lock_guard lock(m_mutex);
    m_acceptor.reset();
    m_sweepTimer.reset();
    m_acceptRetry.reset();
    m_sessions.clear();
}
