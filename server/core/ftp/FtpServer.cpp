#include "server/core/ftp/FtpServer.h"

#include "server/core/ftp/FtpPath.h"
#include "server/core/ftp/FtpSession.h"

#include <QDir>

#include <future>

FtpServer::FtpServer(asio::io_context& io, FtpOptions options)
    : m_io(io), m_core(std::make_shared<Core>(io, std::move(options))) {}

FtpServer::~FtpServer() {
    stop();
    if (m_core->pool) m_core->pool->join();
}

bool FtpServer::start(const asio::ip::address& address, quint16 port, QString* error) {
    stop();
    if (m_core->pool) {
        m_core->pool->join();
        m_core->pool.reset();
    }
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    QDir().mkpath(m_core->options.root);
    m_core->realRoot = ftppath::realFolder(m_core->options.root);
    if (m_core->realRoot.empty())
        return fail(QStringLiteral("folder %1 cannot be used").arg(m_core->options.root));

    // A fresh core per start: connections of an earlier run keep their own.
    auto core = std::make_shared<Core>(m_io, m_core->options);
    core->realRoot = m_core->realRoot;
    std::error_code ec;
    const asio::ip::tcp::endpoint endpoint(address, port);
    core->acceptor.open(endpoint.protocol(), ec);
    if (!ec) core->acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec) core->acceptor.bind(endpoint, ec);
    if (!ec) core->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return fail(QString::fromStdString(ec.message()));
    core->port = core->acceptor.local_endpoint(ec).port();
    core->pool = std::make_unique<asio::thread_pool>(std::max(1, core->options.fileThreads));
    core->stopped = false;
    m_core = core;
    asio::post(m_io, [core] { core->accept(core); });
    return true;
}

void FtpServer::stop() {
    auto core = m_core;
    if (core->stopped) return;
    if (m_io.stopped() || m_io.get_executor().running_in_this_thread()) {
        core->closeAll();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    asio::post(m_io, [core, done] {
        core->closeAll();
        done->set_value();
    });
    // Bounded: at shutdown nobody may be running the io_context any more.
    finished.wait_for(std::chrono::seconds(5));
}

quint16 FtpServer::port() const {
    return m_core->port;
}

FtpOwners& FtpServer::owners() {
    return m_core->owners;
}

// ---------------------------------------------------------------------------------------------
// Shared core and the listener

FtpServer::Core::Core(asio::io_context& io_, FtpOptions options_)
    : io(io_), options(std::move(options_)), acceptor(io_) {}

void FtpServer::Core::log(const QString& line) const {
    if (options.log) options.log(line);
}

void FtpServer::Core::accept(std::shared_ptr<Core> self) {
    if (stopped) return;
    acceptor.async_accept([self](const std::error_code& ec, asio::ip::tcp::socket socket) {
        if (self->stopped) return;
        if (ec) {
            if (ec == asio::error::operation_aborted) return;
            // Out of descriptors and the like: try again shortly rather than spin.
            auto timer = std::make_shared<asio::steady_timer>(self->io, std::chrono::milliseconds(100));
            timer->async_wait([self, timer](const std::error_code&) { self->accept(self); });
            return;
        }
        for (auto it = self->sessions.begin(); it != self->sessions.end();)
            it = it->second.expired() ? self->sessions.erase(it) : std::next(it);
        if (int(self->sessions.size()) >= self->options.maxConnections) {
            static const char kBusy[] = "421 Too many connections.\r\n";
            std::error_code ignored;
            asio::write(socket, asio::buffer(kBusy, sizeof(kBusy) - 1), ignored);
            socket.close(ignored);
        } else {
            auto session = std::make_shared<FtpSession>(self, std::move(socket));
            self->sessions[session.get()] = session;
            session->start();
        }
        self->accept(self);
    });
}

void FtpServer::Core::forget(FtpSession* session) {
    sessions.erase(session);
}

void FtpServer::Core::closeAll() {
    stopped = true;
    std::error_code ec;
    acceptor.close(ec);
    auto all = std::move(sessions);
    sessions.clear();
    for (auto& [raw, weak] : all)
        if (auto session = weak.lock()) session->close();
}
