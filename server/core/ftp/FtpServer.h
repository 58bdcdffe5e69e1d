#pragma once

#include <QString>

#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class FtpOwners;

struct FtpOptions {
    QString root; // the folder served as "/"
    // The session a user name and password belong to; nothing refuses the login.
    std::function<std::optional<quint64>(const QString& user, const QString& password)> checkLogin;
    // False once that session's credentials were withdrawn; such connections are turned away.
    std::function<bool(quint64 session)> sessionLive;
    std::function<void(const QString& line)> log;
    int maxConnections = 512;
    int idleTimeoutSec = 120; // a quiet connection not logged in (or of an ended session) closes
    int dataTimeoutSec = 60;
    int maxFailedLogins = 3;
    std::size_t chunkSize = 256 * 1024;
    int fileThreads = 2; // helpers that read and write files so the I/O thread never waits on disk
};

// An FTP service (RFC 959 with SIZE/REST/MDTM, EPSV/EPRT and XCRC) on an Asio io_context.
// All sockets live on the thread(s) running that io_context; disk reads and writes go to a
// small helper pool in chunks, so transfers never hold a whole file in memory and never
// stall other connections.
class FtpServer {
public:
    FtpServer(asio::io_context& io, FtpOptions options);
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    // Binds and starts accepting; port 0 picks a free port (see port()).
    bool start(const asio::ip::address& address, quint16 port, QString* error);
    // Closes the listener and every connection. Safe to call from any thread and more than once.
    void stop();
    quint16 port() const;
    FtpOwners& owners();

    struct Core;

private:
    asio::io_context& m_io;
    std::shared_ptr<Core> m_core;
};
