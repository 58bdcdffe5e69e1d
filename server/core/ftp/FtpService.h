#pragma once

#include <QString>

#include <asio/io_context.hpp>

#include <memory>

struct ServerContext;
class FtpServer;

// The server's own file service: FTP on FtpPort serving <data folder>/FILES, logging in with
// the per-session credentials of the server's FtpCredentials.
class FtpService {
public:
    FtpService(asio::io_context& io, ServerContext& context);
    ~FtpService();

    // All local addresses unless `address` names one (tests keep to loopback).
    bool start(quint16 port, QString* error, const QString& address = QString());
    void stop();
    quint16 port() const; // the bound port while running
    QString root() const;

private:
    asio::io_context& m_io;
    ServerContext& m_context;
    std::unique_ptr<FtpServer> m_server;
};
