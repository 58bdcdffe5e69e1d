#pragma once

#include "server/core/config/ServerConfig.h"
#include "server/core/storage/KeyLocks.h"
#include "server/core/storage/SqlDialect.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

// A failed statement or an unreachable database. The text is safe to log: it never
// holds a password or a connection string.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

class QSqlError;
// A driver's error as DbError text: trimmed, never empty.
QString sqlErrorText(const QSqlError& error);

// How a backend opens its connections; filled with the driver's setters, never pasted.
struct ConnectionSettings {
    QString driver;       // QSQLITE, QPSQL, QMYSQL/QMARIADB, QODBC
    QString databaseName; // file or database; for ODBC the assembled connection text (holds secrets)
    QString hostName;
    int port = -1;
    QString userName;
    QString password;
    QString connectOptions;
    // A loggable description: driver, host, port, database, user; never the password.
    QString describe() const;
};

// Builds the settings of a configured database kind. Fails (false + reason) when the
// kind is unknown or its description is unusable (e.g. an unreadable data-link file).
bool buildConnectionSettings(const TServerConfig& config, ConnectionSettings* out, QString* error);

// Values of a data-link file's provider string that a MySQL connection needs.
struct DataLinkInfo {
    QString host, database, user, password;
    int port = 0;
};
bool parseDataLinkFile(const QString& path, DataLinkInfo* out, QString* error);
bool parseDataLinkText(const QString& initString, DataLinkInfo* out);

class Transaction;

// Writes this thread has seen go through: committed transactions and writing statements run
// outside a transaction. A caller compares the count before and after its work to learn
// whether something was written.
quint64 writesDoneOnThisThread();

// The database the server works on, one subclass per kind: its connections (every thread gets
// its own; QtSql connections belong to the thread that opened them), the statements kept
// prepared on them, transactions and key allocation. The schema scripts are run by Schema,
// the SQL text differences between engines live in SqlDialect, the tables are read and written
// by the stores (storage/stores/), each throwing DbError when a statement fails.
class Database {
public:
    static std::unique_ptr<Database> create(const TServerConfig& config, QString* error = nullptr);
    virtual ~Database();

    DbKind kind() const { return m_kind; }
    QString kindName() const { return kindName(m_kind); }
    // "Sql Server", "ORACLE", "MYSQL", "Access", "SQLite", "PostgreSQL"; empty for an unknown kind.
    static QString kindName(DbKind kind);
    QString databaseLabel() const { return databaseLabel(m_config); }
    // The database name shown in the window, from the settings alone.
    static QString databaseLabel(const TServerConfig& config);
    // Folder under sql/ holding this kind's schema scripts; empty when there are none.
    virtual QString dialect() const = 0;
    const ConnectionSettings& settings() const { return m_settings; }

    // This thread's connection, opened on first use. Throws DbError when it cannot be opened.
    QSqlDatabase connection();
    // Opens this thread's connection if needed and runs a trivial statement. A connection that
    // fails it is replaced once (it may be from before the database server restarted); when the
    // new one answers, every thread's connection is replaced as well (reopenConnections()).
    bool ping(QString* error = nullptr);
    void closeThreadConnection();
    // Every thread's connection is closed and opened again at its next use outside a transaction:
    // after the database server restarted, connections from before it fail their next statement.
    void reopenConnections();

    // Statements on this thread's connection; all throw DbError on failure.
    QSqlQuery prepare(const QString& sql);
    static void exec(QSqlQuery& query);
    QSqlQuery exec(const QString& sql, const QVariantMap& binds = {});
    // A statement of this thread's connection, prepared on first use and kept for the next one
    // (parsing and planning cost more than running the hot statements). The caller binds by
    // position, runs it with exec(query) and calls finish() when done with its rows, so the
    // connection holds no read snapshot. Throws DbError when it cannot be prepared.
    QSqlQuery& cached(const QString& sql);

    // MAX(column)+1 of table (1 for an empty table). Must run inside a Transaction on this
    // thread; the table's lock is held until that transaction ends, so two allocations for
    // the same table never read the same maximum.
    int nextKey(const QString& table, const QString& column);

    // How this engine wants LIKE patterns and bound dates.
    const SqlDialect& sql() const { return *m_sql; }

protected:
    Database(DbKind kind, const TServerConfig& config, ConnectionSettings settings,
             std::unique_ptr<SqlDialect> sql = std::make_unique<SqlDialect>());
    // Per-connection set-up right after opening (pragmas, isolation, time zone).
    virtual void onOpened(QSqlDatabase& db);
    virtual QString beginStatement() const { return QString(); } // empty: the driver's transaction()

private:
    friend class Transaction;
    struct ThreadState;
    ThreadState& threadState();

    DbKind m_kind;
    TServerConfig m_config;
    ConnectionSettings m_settings;
    std::unique_ptr<SqlDialect> m_sql;
    quint64 m_instance;
    std::mutex m_namesMutex;
    std::vector<QString> m_connectionNames;
    KeyLocks m_keyLocks;
    std::atomic<quint64> m_generation{0};
};

// One transaction on this thread's connection. Rolls back unless committed. A Transaction
// opened while another is active on the same thread and database joins the outer one.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit(); // throws DbError
    void rollback();
    bool active() const { return m_active; }

private:
    friend class Database;
    void finish();
    Database& m_db;
    bool m_active = false;
    bool m_joined = false;
    bool m_writeGate = false; // holds this process's SQLite writer lock
    std::vector<std::unique_lock<std::mutex>> m_locks;
};
