#pragma once

// The server's own file service beside an embedded TestServer (started with serverFtp), on
// loopback and on the port the server's settings hand out to clients at login. Header only:
// a suite that uses it links velmora_test_support.

#include "server/core/ftp/FtpService.h"
#include "tests/support/TestServer.h"

#include <QString>

#include <asio.hpp>

#include <optional>
#include <thread>

class TestFileService {
public:
    explicit TestFileService(TestServer& server) : m_server(server) {}
    ~TestFileService() { stop(); }

    bool start(QString* error) {
        m_work.emplace(asio::make_work_guard(m_io));
        m_thread = std::thread([this] { m_io.run(); });
        m_service.emplace(m_io, m_server.context());
        return m_service->start(quint16(m_server.context().config.UserInfo.FtpPort), error,
                                QStringLiteral("127.0.0.1"));
    }
    void stop() {
        if (m_service) m_service->stop();
        m_service.reset();
        m_work.reset();
        m_io.stop();
        if (m_thread.joinable()) m_thread.join();
    }
    // The folder the service serves (<data folder>/FILES).
    QString root() const { return m_service ? m_service->root() : QString(); }

private:
    TestServer& m_server;
    asio::io_context m_io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work;
    std::thread m_thread;
    std::optional<FtpService> m_service;
};
