#pragma once

#include "server/core/ftp/FtpOwners.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class RepeatedLines;

struct FtpOptions {
    QString root; // the folder served as "/"
    // Where ownership of stored files is kept across restarts; empty keeps it in memory only.
    QString ownersFile;
    // The session and account a user name and password belong to; nothing refuses the login.
    std::function<std::optional<FtpIdentity>(const QString& user, const QString& password)> checkLogin;
    // False once that session's credentials were withdrawn; such connections are turned away.
    std::function<bool(quint64 session)> sessionLive;
    std::function<void(const QString& line)> log;
    // Who reads what. A file is always read by the account that stored it; any other reading
    // (RETR, SIZE, MDTM, XCRC, and its line in LIST/NLST) is allowed only when `readable`
    // names it, asked on a helper thread with the files' names (their last path part) and who
    // stored each (0 when unknown). Only files directly in `attachmentFolder` (relative to
    // `root`, empty for the root itself) are asked about; elsewhere the uploader alone reads.
    // Null: every file may be read.
    std::function<QSet<QString>(int account, const QHash<QString, int>& uploaders)> readable;
    QString attachmentFolder;
    // Where lines that come in floods (refused connections and uploads) are summarised: the
    // server's own, which its timer flushes. Null: the service summarises into `log` itself and
    // writes what is still counted when it stops.
    RepeatedLines* repeatedLines = nullptr;
    int maxConnections = 512; // all connections together
    // Connections that have not logged in yet: all of them, and those of one address. When
    // all are taken the oldest one makes room; one address past its share is turned away.
    int maxUnauthenticated = 64;
    int maxUnauthenticatedPerAddress = 8;
    int loginTimeoutSec = 20; // from connecting to a successful login
    int idleTimeoutSec = 600; // a logged-in connection without commands (transfers excepted)
    int sessionCheckSec = 30; // how soon a quiet connection notices that its session ended
    int dataTimeoutSec = 60;
    int maxFailedLogins = 3;
    qint64 quotaBytes = 0;   // per account, over the files it stored; 0 = none
    qint64 reserveBytes = 0; // uploads stop while less than this is free on the disk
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
    std::shared_ptr<FtpOwners> m_owners; // shared by the cores of successive starts
    std::shared_ptr<Core> m_core;
};
