/*
 * Owns the server's UDP listener. start builds a fresh UdpServer from the server context (update
 * package path, log callback, shared repeated-line summary) and binds it, and stop or the
 * destructor tears it down.
 */
#include "server/core/udp/UdpResponder.h"
#include "server/core/BindAddress.h"

#include "server/core/ServerContext.h"
#include "server/core/log/Logger.h"
#include "server/core/udp/UdpServer.h"

#include <QDir>

UdpResponder::UdpResponder(asio::io_context& io, ServerContext& context) : m_io(io), m_context(context) {}

UdpResponder::~UdpResponder() {
    stop();
}

bool UdpResponder::start(quint16 port, QString* error, const QString& address) {
    stop();
    UdpOptions options;
    // The context's own data folder wins; the configured folder is used only when that one is
    // empty.
    const QString base = m_context.dataDir.isEmpty() ? m_context.config.dataDir : m_context.dataDir;
    options.updateFile = QDir(base).filePath(QStringLiteral("update.exe"));
    Logger* logger = m_context.log;
    // The logger pointer is captured by value, so with a null logger every log line is dropped.
    options.log = [logger](const QString& line) {
        if (logger) logger->write(line);
    };
    options.repeatedLines = &m_context.repeatedLines;
    m_server = std::make_unique<UdpServer>(m_io, std::move(options));
    const auto bind = bindAddress(address, error);
    if (!bind || !m_server->start(*bind, port, error)) {
        // A failed address or bind leaves no server behind, so port() reports 0 afterwards.
        m_server.reset();
        return false;
    }
    return true;
}

void UdpResponder::stop() {
    if (m_server) {
        m_server->stop();
        m_server.reset();
    }
}

quint16 UdpResponder::port() const {
    return m_server ? m_server->port() : 0;
}
