#pragma once

#include "server/core/config/ServerConfig.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <atomic>
#include <map>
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

// The database the server works on, one subclass per kind. Every thread gets its own
// connection (QtSql connections belong to the thread that opened them).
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
    // Opens this thread's connection if needed and runs a trivial statement.
    bool ping(QString* error = nullptr);
    void closeThreadConnection();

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

    // Dialect helpers.
    // "column LIKE :placeholder" made case-insensitive, with this backend's escape clause.
    virtual QString likeCI(const QString& column, const QString& placeholder) const;
    // Escapes the wildcard characters of text so it matches literally inside a pattern.
    virtual QString escapeLike(const QString& text) const;
    QString containsPattern(const QString& word) const; // %word% with word escaped
    // The bound form of a date-time (local time) for this backend, and the way back.
    virtual QVariant dateValue(const QDateTime& value) const;
    static QDateTime readDate(const QVariant& value);

    // A plan is active unless Quality>0 and its EndDate lies more than 3 days before now.
    static QDateTime activePlanCutoff(const QDateTime& now);
    // "NOT (<p>Quality>0 AND <p>EndDate IS NOT NULL AND <p>EndDate<placeholder>)"; bind
    // placeholder to dateValue(activePlanCutoff(now)).
    static QString activePlanCondition(const QString& placeholder = QStringLiteral(":activeCutoff"),
                                       const QString& tablePrefix = QString());
    // Start of the day n days before now (00:00 local time), for "the last n days" bounds.
    static QDateTime daysBack(const QDateTime& now, int days);
    // The same moment `days` days before now: the "created in the last three days" bound of the
    // diary sent at login is recentCutoff(now, 3), compared with CreateDate >= the bound.
    static QDateTime recentCutoff(const QDateTime& now, int days) { return now.addDays(-days); }

    // Schema.
    int schemaVersion(); // 0 when no schema is installed
    bool hasTable(const QString& name);
    // Whether initSchema has work to do: an older managed schema, tables set up by hand
    // (taken over), or - for the embedded database - none at all.
    bool schemaNeedsWork();
    static int latestSchemaVersion(const QString& dialect);
    // Creates the schema, or upgrades it script by script to the latest version.
    bool initSchema(QString* error = nullptr);

    // Passwords: Argon2id strings ("$argon2id$...").
    static QString hashPassword(const QString& plain);
    static bool isPasswordHash(const QString& stored);
    // Checks a password against a stored value. A stored plain value (set up by hand)
    // matches only byte for byte and then asks for a rehash.
    static bool checkPassword(const QString& stored, const QString& plain, bool* needsRehash = nullptr);
    // Checks TUser.Psw of the account and replaces a plain or outdated value by a fresh hash.
    bool verifyPassword(int userId, const QString& plain);
    void setPassword(int userId, const QString& plain); // throws DbError

protected:
    Database(DbKind kind, const TServerConfig& config, ConnectionSettings settings);
    // Per-connection set-up right after opening (pragmas, isolation, time zone).
    virtual void onOpened(QSqlDatabase& db);
    virtual QString beginStatement() const { return QString(); } // empty: the driver's transaction()

private:
    friend class Transaction;
    void runScript(const QString& path, int version);
    struct ThreadState;
    ThreadState& threadState();
    std::mutex& tableLock(const QString& table);

    DbKind m_kind;
    TServerConfig m_config;
    ConnectionSettings m_settings;
    quint64 m_instance;
    std::mutex m_namesMutex;
    std::vector<QString> m_connectionNames;
    std::mutex m_tableLocksMutex;
    std::map<QString, std::unique_ptr<std::mutex>> m_tableLocks;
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
