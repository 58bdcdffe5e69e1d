#pragma once

#include "tests/support/TestServer.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

// A PostgreSQL or MariaDB server of one test's own, in a temporary folder on a free loopback
// port, so that the test may stop and start it without disturbing anything else that uses the
// shared test databases. Made with the installed initdb / mariadb-install-db; when the engine
// runs as root the server runs as the engine's system account (postgres, mysql).
class PrivateDatabaseServer {
public:
    enum class StopMode {
        Clean, // PostgreSQL "fast" shutdown, MariaDB SIGTERM: sessions ended, data written out
        Crash, // PostgreSQL "immediate" shutdown, MariaDB SIGKILL: recovery at the next start
    };

    explicit PrivateDatabaseServer(TestServer::Backend backend);
    ~PrivateDatabaseServer();
    PrivateDatabaseServer(const PrivateDatabaseServer&) = delete;
    PrivateDatabaseServer& operator=(const PrivateDatabaseServer&) = delete;

    // Whether the engine's programs are installed; `why` says what is missing.
    static bool available(TestServer::Backend backend, QString* why);

    // Creates the data folder, starts the server, makes an account that may create databases
    // and a database for it.
    bool create(QString* error);
    bool start(QString* error);
    // Stops the server and waits until it has ended.
    bool stop(StopMode mode, QString* error);
    // The stop's signal alone: safe from any thread, for a stop at a random moment. The thread
    // that started the server then waits with waitStopped().
    void signalStop(StopMode mode);
    bool waitStopped(QString* error);
    bool running() const { return m_running; }

    // "host=127.0.0.1;port=N;db=velmora_test;user=velmora;password=..." for VELMORA_TEST_PG /
    // VELMORA_TEST_MYSQL, which TestServer reads.
    QString target() const;
    // The name of that variable for this engine.
    const char* targetVariable() const;
    // The end of the server's own log, for a failure message.
    QString logTail() const;

private:
    // Runs a program to its end, as the engine's account unless `asSelf` (MariaDB's root account
    // answers to the operating system's root only).
    bool run(const QString& program, const QStringList& args, QString* error, bool asSelf = false);
    bool waitForMariaDb(QString* error);

    TestServer::Backend m_backend;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process; // the database server while it runs
    std::atomic<qint64> m_pid{0};
    QString m_bin;   // PostgreSQL's program folder
    QString m_runAs; // the system account the server runs as (root only)
    QString m_password;
    int m_port = 0;
    bool m_running = false;
};
