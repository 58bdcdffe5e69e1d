#pragma once

#include "server/core/ServerContext.h"
#include "server/core/net/Session.h"

#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

class Database;
class FtpCredentials;
class Logger;
class Organisation;
class RecentLogins;
class SessionServer;
namespace asio {
class io_context;
}

struct TestDept {
    int id = 0;
    int parentId = 0;
    QString name;
};

struct TestUser {
    int id = 0;
    int deptId = 0;
    QString login;
    QString password;
    QString name;
    int level = 0;
    int send = 1;
    int board = 0;
};

// The organisation a test server starts with.
struct TestOrg {
    std::vector<TestDept> depts;
    std::vector<TestUser> users;
    const TestUser& user(const QString& login) const;
    // Two departments and a handful of accounts:
    //   dept 1 "总部": boss (level 3, send 3, board 1), ABC, abc
    //   dept 2 "技术部": alice, bob, carol (send 1), mute (send 0)
    static TestOrg standard();
};

// A real server for tests on a fresh temporary database with a generated Server.ini.
//  - Embedded: the session server, organisation and database built in this process, on an I/O
//    thread of its own, listening on an ephemeral port; the test reaches its internals.
//  - Process: the velmora-server program started headless with that Server.ini, as a user would.
class TestServer {
public:
    enum class Mode { Embedded, Process };
    enum class Backend { SQLite, PostgreSQL, MySQL };
    struct Options {
        Mode mode = Mode::Embedded;
        Backend backend = Backend::SQLite;
        int paceMs = 0;
        int workers = 2;
        SessionLimits limits;
        bool serverFtp = false;
        QMap<QString, QString> extraIni; // "Section/Key" -> value
        // Process mode: descriptor limits the program starts with (0: inherited).
        qint64 descriptorSoftLimit = 0;
        qint64 descriptorHardLimit = 0;
    };

    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool start(const TestOrg& org, const Options& options, QString* error);
    bool start(const TestOrg& org, QString* error) { return start(org, Options{}, error); }
    void stop();

    quint16 port() const { return m_port; }
    // The process serving: velmora-server in process mode, this test otherwise.
    qint64 serverPid() const;
    // Resident memory (VmRSS) and open descriptors of that process, from /proc.
    long serverRssKb() const;
    int serverDescriptors() const;
    QString dataDir() const;
    QString iniPath() const;
    // The database as this (test) thread sees it, for checking rows.
    Database& database() { return *m_db; }
    int countRows(const QString& table, const QString& where = QString());

    // Process mode only: the program's process id (0 when none).
    qint64 processId() const;
    // Process mode only: ends the program with SIGKILL, then starts it again on the same
    // Server.ini, database and data folder and waits until it listens.
    void killProcess();
    bool restartProcess(QString* error);

    // Embedded mode only.
    ServerContext& context() { return *m_ctx; }
    SessionServer& sessions() { return *m_sessions; }

    // Whether a backend can be used here; PostgreSQL and MariaDB come from VELMORA_TEST_PG and
    // VELMORA_TEST_MYSQL ("postgresql://user:password@host:port/database" or "key=value ...").
    static bool backendAvailable(Backend backend, QString* why);
    static QString serverProgram();
    // A port free for TCP and UDP, taken from below the range the system hands out to outgoing
    // connections: tests that open thousands of client sockets at once cannot take it between
    // this check and the server's bind.
    static int freePort();

private:
    bool writeIni(const Options& options, QString* error);
    bool seed(const TestOrg& org, QString* error);
    bool startEmbedded(const Options& options, QString* error);
    bool startProcess(const Options& options, QString* error);
    bool launchProcess(QString* error);

    std::unique_ptr<QTemporaryDir> m_dir;
    TServerConfig m_config;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<ServerContext> m_ctx;
    std::unique_ptr<AckQueue> m_acks;
    std::unique_ptr<RecentLogins> m_recentLogins;
    std::unique_ptr<Logger> m_log;
    std::unique_ptr<Organisation> m_org;
    std::unique_ptr<FtpCredentials> m_ftpCredentials;
    std::unique_ptr<asio::io_context> m_io;
    std::shared_ptr<void> m_ioGuard;
    std::unique_ptr<std::thread> m_ioThread;
    std::unique_ptr<SessionServer> m_sessions;
    std::unique_ptr<QProcess> m_process;
    QString m_privateDatabase; // created for this server on PostgreSQL/MariaDB, dropped at stop
    Backend m_backend = Backend::SQLite;
    quint16 m_port = 0;
    qint64 m_softLimit = 0;
    qint64 m_hardLimit = 0;
};
