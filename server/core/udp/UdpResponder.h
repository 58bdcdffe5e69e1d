#pragma once

#include <QString>

#include <asio/io_context.hpp>

#include <memory>

struct ServerContext;
class UdpServer;

// The server's UDP port (same number as the TCP port): discovery probe, version answer
// and the update package "update.exe" from the data folder (beside Server.ini).
class UdpResponder {
public:
    UdpResponder(asio::io_context& io, ServerContext& context);
    ~UdpResponder();

    // All local addresses unless `address` names one (tests keep to loopback).
    bool start(quint16 port, QString* error, const QString& address = QString());
    void stop();
    quint16 port() const;

private:
    asio::io_context& m_io;
    ServerContext& m_context;
    std::unique_ptr<UdpServer> m_server;
};
