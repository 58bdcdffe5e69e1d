#include "server/core/storage/Database.h"

#include "server/core/platform/Platform.h"

#include "server/core/storage/Backends.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>
#include <set>
#include <unordered_map>

namespace {

std::atomic<quint64> g_nextInstance{1};
std::atomic<quint64> g_nextThreadTag{1};

// Connection names that still belong to a live Database; a thread that ends removes its own.
std::mutex g_liveMutex;
std::set<QString> g_liveNames;

void dropConnection(const QString& name) {
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid()) db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

using StatementCache = std::unordered_map<QString, QSqlQuery>;

struct ThreadConnections {
    std::map<quint64, QString> names;   // Database instance -> connection name
    std::map<quint64, Transaction*> tx; // Database instance -> active transaction
    // Database instance -> statements kept prepared on this thread's connection. Emptied
    // whenever that connection is (re)opened or closed; a statement outliving its connection
    // is only ever destroyed, never run.
    std::map<quint64, StatementCache> statements;
    // Database instance -> the reopening generation this thread's connection was opened in.
    std::map<quint64, quint64> generation;
    quint64 tag = g_nextThreadTag++;
    ~ThreadConnections();
};

// Set once this thread's table is gone: a Database destroyed later on the same thread (one with
// static storage, destroyed at exit after the thread-locals) must not touch it.
thread_local bool t_connectionsGone = false;

ThreadConnections::~ThreadConnections() {
    t_connectionsGone = true;
    statements.clear();
    std::lock_guard<std::mutex> lock(g_liveMutex);
    for (const auto& [instance, name] : names) {
        if (g_liveNames.erase(name)) dropConnection(name);
    }
}

thread_local ThreadConnections t_connections;

bool validIdentifier(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// SQLite lets one connection write at a time; the others get "busy", sleep and retry, and
// those sleeps (a millisecond and more each) stall requests that could have gone on at once.
// Inside this process the writers therefore queue on one lock instead: the next writer wakes
// the moment the previous one has committed. Other processes on the same file still meet the
// busy timeout. A thread that holds the lock (inside a transaction) takes it again freely.
std::mutex g_sqliteWriteGate;
thread_local int t_sqliteGateDepth = 0;
std::atomic<quint64> g_sqliteWrites{0};
thread_local quint64 t_writesDone = 0;
thread_local int t_openTransactions = 0;

// A writing statement that went through outside a transaction is a write done.
void countWrite(bool writes) {
    if (writes && t_openTransactions == 0) ++t_writesDone;
}

void takeSqliteGate() {
    if (t_sqliteGateDepth++ == 0) g_sqliteWriteGate.lock();
}

void releaseSqliteGate() {
    if (--t_sqliteGateDepth == 0) {
        g_sqliteWrites.fetch_add(1, std::memory_order_relaxed);
        g_sqliteWriteGate.unlock();
    }
}

// Held for the run of one statement that may write.
class SqliteWriteHold {
public:
    explicit SqliteWriteHold(bool take) : m_held(take) {
        if (m_held) takeSqliteGate();
    }
    ~SqliteWriteHold() {
        if (m_held) releaseSqliteGate();
    }
    SqliteWriteHold(const SqliteWriteHold&) = delete;
    SqliteWriteHold& operator=(const SqliteWriteHold&) = delete;

private:
    bool m_held;
};

bool onSqlite(const QSqlQuery& q) {
    const QSqlDriver* driver = q.driver();
    return driver && driver->dbmsType() == QSqlDriver::SQLite;
}

// Whether a statement may write: anything but a query or a pragma read.
bool mayWrite(const QString& sql) {
    qsizetype i = 0;
    while (i < sql.size() && (sql.at(i).isSpace() || sql.at(i) == QLatin1Char('(')))
        ++i;
    const QStringView rest = QStringView(sql).mid(i);
    return !rest.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) &&
           !rest.startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive);
}

} // namespace

void takeSqliteWriteGate() {
    takeSqliteGate();
}
void releaseSqliteWriteGate() {
    releaseSqliteGate();
}
quint64 writesDoneOnThisThread() {
    return t_writesDone;
}
quint64 sqliteWritesSoFar() {
    return g_sqliteWrites.load(std::memory_order_relaxed);
}

QString sqlErrorText(const QSqlError& e) {
    QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("unknown database error") : t;
}

struct Database::ThreadState {
    QString* name;
    Transaction** tx;
};

QString ConnectionSettings::describe() const {
    QStringList parts;
    parts << driver;
    if (!hostName.isEmpty()) parts << QStringLiteral("host=") + hostName;
    if (port > 0) parts << QStringLiteral("port=") + QString::number(port);
    if (driver != QLatin1String("QODBC") && !databaseName.isEmpty())
        parts << QStringLiteral("database=") + databaseName;
    if (!userName.isEmpty()) parts << QStringLiteral("user=") + userName;
    return parts.join(QLatin1Char(' '));
}

Database::Database(DbKind kind, const TServerConfig& config, ConnectionSettings settings,
                   std::unique_ptr<SqlDialect> sql)
    : m_kind(kind), m_config(config), m_settings(std::move(settings)), m_sql(std::move(sql)),
      m_instance(g_nextInstance++) {}

Database::~Database() {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    std::lock_guard<std::mutex> names(m_namesMutex);
    for (const QString& name : m_connectionNames)
        if (g_liveNames.erase(name)) dropConnection(name);
    if (t_connectionsGone) return;
    t_connections.statements.erase(m_instance);
    t_connections.names.erase(m_instance);
    t_connections.tx.erase(m_instance);
}

std::unique_ptr<Database> Database::create(const TServerConfig& config, QString* error) {
    ConnectionSettings settings;
    if (!buildConnectionSettings(config, &settings, error)) return nullptr;
    if (!QSqlDatabase::isDriverAvailable(settings.driver)) {
        if (error) *error = QStringLiteral("数据库驱动 %1 不可用").arg(settings.driver);
        return nullptr;
    }
    // The embedded database is this user's only; its journal files take its mode. A missing
    // folder stays missing: the database is unreachable until someone makes it.
    if (settings.driver == QLatin1String("QSQLITE") && !settings.databaseName.startsWith(QLatin1Char(':')) &&
        !QFileInfo::exists(settings.databaseName) && QFileInfo(settings.databaseName).absoluteDir().exists())
        platform::makePrivateFile(settings.databaseName);
    return createBackend(config, std::move(settings));
}

QString Database::kindName(DbKind kind) {
    switch (kind) {
    case DbKind::SqlServer:
        return QStringLiteral("Sql Server");
    case DbKind::Oracle:
        return QStringLiteral("ORACLE");
    case DbKind::MySql:
        return QStringLiteral("MYSQL");
    case DbKind::Access:
        return QStringLiteral("Access");
    case DbKind::SQLite:
        return QStringLiteral("SQLite");
    case DbKind::PostgreSQL:
        return QStringLiteral("PostgreSQL");
    }
    return QString();
}

QString Database::databaseLabel(const TServerConfig& config) {
    switch (config.kind()) {
    case DbKind::SqlServer:
        return config.SQLServer.DataBase;
    case DbKind::Oracle:
        return config.Oracle.UserId;
    case DbKind::MySql:
        return QFileInfo(config.MySql.FileName).fileName();
    case DbKind::Access:
        return QFileInfo(config.Access.FileName).fileName();
    case DbKind::SQLite:
        return QFileInfo(config.SQLite.FileName).fileName();
    case DbKind::PostgreSQL:
        return config.PostgreSQL.DataBase;
    }
    return QString();
}

Database::ThreadState& Database::threadState() {
    thread_local ThreadState state;
    state.name = &t_connections.names[m_instance];
    state.tx = &t_connections.tx[m_instance];
    return state;
}

QSqlDatabase Database::connection() {
    ThreadState& st = threadState();
    if (st.name->isEmpty()) {
        const QString name = QStringLiteral("velmora-%1-%2").arg(m_instance).arg(t_connections.tag);
        QSqlDatabase db = QSqlDatabase::addDatabase(m_settings.driver, name);
        db.setDatabaseName(m_settings.databaseName);
        if (m_settings.driver != QLatin1String("QODBC")) {
            // ODBC takes every value inside its connection text, each one quoted.
            if (!m_settings.hostName.isEmpty()) db.setHostName(m_settings.hostName);
            if (m_settings.port > 0) db.setPort(m_settings.port);
            db.setUserName(m_settings.userName);
            db.setPassword(m_settings.password);
        }
        db.setConnectOptions(m_settings.connectOptions);
        *st.name = name;
        std::lock_guard<std::mutex> live(g_liveMutex);
        std::lock_guard<std::mutex> names(m_namesMutex);
        g_liveNames.insert(name);
        m_connectionNames.push_back(name);
    }
    QSqlDatabase db = QSqlDatabase::database(*st.name, false);
    const quint64 generation = m_generation.load();
    quint64& opened = t_connections.generation[m_instance];
    // A connection from before the database server came back is replaced, between transactions.
    if (db.isOpen() && opened != generation && !*st.tx) {
        t_connections.statements.erase(m_instance);
        db.close();
    }
    if (!db.isOpen()) {
        t_connections.statements.erase(m_instance);
        if (!db.open()) throw DbError(sqlErrorText(db.lastError()));
        opened = generation;
        onOpened(db);
    }
    return db;
}

void Database::reopenConnections() {
    ++m_generation;
}

void Database::onOpened(QSqlDatabase&) {}

bool Database::ping(QString* error) {
    QString text;
    // A connection opened before the database server went away and came back fails its first
    // statement although the server answers again: it is closed and the ping tried once more on
    // a new one. A connection that cannot even be opened is an answer at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ThreadState& st = threadState();
        const bool wasOpen = !st.name->isEmpty() && QSqlDatabase::database(*st.name, false).isOpen();
        try {
            QSqlDatabase db = connection();
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT 1")) || m_kind == DbKind::Oracle || m_kind == DbKind::Access) {
                // The server answers a new connection only: the other threads' are as old.
                if (attempt > 0) reopenConnections();
                return true;
            }
            text = sqlErrorText(q.lastError());
        } catch (const DbError& e) {
            text = e.text();
        }
        closeThreadConnection();
        if (!wasOpen) break;
    }
    if (error) *error = text;
    return false;
}

void Database::closeThreadConnection() {
    ThreadState& st = threadState();
    t_connections.statements.erase(m_instance);
    if (st.name->isEmpty()) return;
    QSqlDatabase db = QSqlDatabase::database(*st.name, false);
    if (db.isValid()) db.close();
}

QSqlQuery Database::prepare(const QString& sql) {
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw DbError(sqlErrorText(q.lastError()));
    return q;
}

QSqlQuery& Database::cached(const QString& sql) {
    QSqlDatabase db = connection(); // first: a reopened connection empties the cache
    StatementCache& cache = t_connections.statements[m_instance];
    auto it = cache.find(sql);
    if (it != cache.end()) return it->second;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw DbError(sqlErrorText(q.lastError()));
    return cache.emplace(sql, std::move(q)).first->second;
}

void Database::exec(QSqlQuery& query) {
    const bool writes = mayWrite(query.lastQuery());
    SqliteWriteHold hold(onSqlite(query) && writes);
    if (!query.exec()) throw DbError(sqlErrorText(query.lastError()));
    countWrite(writes);
}

QSqlQuery Database::exec(const QString& sql, const QVariantMap& binds) {
    if (binds.isEmpty()) {
        // Run directly: some engines cannot prepare every statement (PostgreSQL and DDL).
        QSqlQuery q(connection());
        q.setForwardOnly(true);
        const bool writes = mayWrite(sql);
        SqliteWriteHold hold(m_kind == DbKind::SQLite && writes);
        if (!q.exec(sql)) throw DbError(sqlErrorText(q.lastError()));
        countWrite(writes);
        return q;
    }
    QSqlQuery q = prepare(sql);
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        q.bindValue(it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key(),
                    it.value());
    exec(q);
    return q;
}

int Database::nextKey(const QString& table, const QString& column) {
    if (!validIdentifier(table) || !validIdentifier(column))
        throw DbError(QStringLiteral("invalid key column %1.%2").arg(table, column));
    ThreadState& st = threadState();
    Transaction* tx = *st.tx;
    if (!tx) throw DbError(QStringLiteral("key allocation outside a transaction"));
    m_keyLocks.take(table, tx->m_locks);
    QSqlQuery q = exec(QStringLiteral("SELECT MAX(%1) FROM %2").arg(column, table));
    int max = 0;
    if (q.next() && !q.value(0).isNull()) max = q.value(0).toInt();
    return max + 1;
}

// ---- transactions ----

Transaction::Transaction(Database& db) : m_db(db) {
    Database::ThreadState& st = m_db.threadState();
    if (*st.tx) {
        m_joined = true;
        m_active = true;
        return;
    }
    QSqlDatabase conn = m_db.connection();
    const QString begin = m_db.beginStatement();
    if (m_db.kind() == DbKind::SQLite) {
        takeSqliteGate();
        m_writeGate = true;
    }
    // A transaction that cannot be opened lets the writer lock go again on its way out.
    bool opened = false;
    const auto releaseGate = qScopeGuard([this, &opened] {
        if (opened || !m_writeGate) return;
        m_writeGate = false;
        releaseSqliteGate();
    });
    if (begin.isEmpty()) {
        if (!conn.transaction()) throw DbError(sqlErrorText(conn.lastError()));
    } else {
        QSqlQuery q(conn);
        if (!q.exec(begin)) throw DbError(sqlErrorText(q.lastError()));
    }
    opened = true;
    *st.tx = this;
    m_active = true;
    ++t_openTransactions;
}

Transaction::~Transaction() {
    if (m_active && !m_joined) rollback();
}

void Transaction::finish() {
    if (m_active && !m_joined) --t_openTransactions;
    m_active = false;
    m_locks.clear();
    if (m_writeGate) {
        m_writeGate = false;
        releaseSqliteGate();
    }
    Database::ThreadState& st = m_db.threadState();
    if (*st.tx == this) *st.tx = nullptr;
}

void Transaction::commit() {
    if (!m_active) return;
    if (m_joined) {
        m_active = false;
        return;
    }
    QSqlDatabase conn = m_db.connection();
    bool ok;
    QString text;
    if (m_db.beginStatement().isEmpty()) {
        ok = conn.commit();
        text = sqlErrorText(conn.lastError());
    } else {
        QSqlQuery q(conn);
        ok = q.exec(QStringLiteral("COMMIT"));
        text = sqlErrorText(q.lastError());
    }
    if (!ok) {
        rollback();
        throw DbError(text);
    }
    finish();
    ++t_writesDone;
}

void Transaction::rollback() {
    if (!m_active) return;
    if (m_joined) {
        m_active = false;
        return;
    }
    try {
        QSqlDatabase conn = m_db.connection();
        if (m_db.beginStatement().isEmpty()) {
            conn.rollback();
        } else {
            QSqlQuery q(conn);
            q.exec(QStringLiteral("ROLLBACK"));
        }
    } catch (const DbError& e) {
        // The connection is gone, and the transaction with it; the locks are let go below.
        qWarning().noquote() << QStringLiteral("rollback without a connection: %1").arg(e.text());
    }
    finish();
}
