#pragma once

#include "server/core/storage/Database.h"

#include <condition_variable>
#include <mutex>
#include <thread>

// One class per database kind; the differences between engines stay in here, in SqlDialect and
// in sql/<dialect>/.

// The lock every SQLite writer of this process queues on (see Database.cpp), and how many
// writes have passed it so far.
void takeSqliteWriteGate();
void releaseSqliteWriteGate();
quint64 sqliteWritesSoFar();

class SqliteDatabase : public Database {
public:
    SqliteDatabase(const TServerConfig& c, ConnectionSettings s)
        : Database(DbKind::SQLite, c, std::move(s), std::make_unique<SqliteDialect>()) {}
    ~SqliteDatabase() override;
    QString dialect() const override { return QStringLiteral("sqlite"); }

protected:
    void onOpened(QSqlDatabase& db) override;
    // Takes the write lock at once, so a transaction never fails half-way on a lock upgrade.
    QString beginStatement() const override { return QStringLiteral("BEGIN IMMEDIATE"); }

private:
    // Copies the write-ahead log back into the database file on a thread of its own, so no
    // request waits for it.
    void runCheckpoints();

    std::mutex m_checkpointMutex;
    std::condition_variable m_checkpointWake;
    std::thread m_checkpointer;
    bool m_checkpointerStarted = false;
    bool m_stopCheckpoints = false;
};

class PostgresDatabase : public Database {
public:
    PostgresDatabase(const TServerConfig& c, ConnectionSettings s)
        : Database(DbKind::PostgreSQL, c, std::move(s)) {}
    QString dialect() const override { return QStringLiteral("postgresql"); }

protected:
    void onOpened(QSqlDatabase& db) override;
};

class MySqlDatabase : public Database {
public:
    MySqlDatabase(const TServerConfig& c, ConnectionSettings s) : Database(DbKind::MySql, c, std::move(s)) {}
    QString dialect() const override { return QStringLiteral("mysql"); }

protected:
    void onOpened(QSqlDatabase& db) override;
};

class SqlServerDatabase : public Database {
public:
    SqlServerDatabase(const TServerConfig& c, ConnectionSettings s)
        : Database(DbKind::SqlServer, c, std::move(s), std::make_unique<SqlServerDialect>()) {}
    QString dialect() const override { return QStringLiteral("sqlserver"); }
};

class OracleDatabase : public Database {
public:
    OracleDatabase(const TServerConfig& c, ConnectionSettings s)
        : Database(DbKind::Oracle, c, std::move(s)) {}
    QString dialect() const override { return QString(); }
};

class AccessDatabase : public Database {
public:
    AccessDatabase(const TServerConfig& c, ConnectionSettings s)
        : Database(DbKind::Access, c, std::move(s)) {}
    QString dialect() const override { return QString(); }
};

std::unique_ptr<Database> createBackend(const TServerConfig& config, ConnectionSettings settings);

// A value inside an ODBC connection text: braced, with '}' doubled, so no value can add keys.
QString odbcValue(const QString& value);
