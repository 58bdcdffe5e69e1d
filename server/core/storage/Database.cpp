#include "server/core/storage/Database.h"

#include "server/core/storage/Backends.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>
#include <set>
#include <sodium.h>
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
    quint64 tag = g_nextThreadTag++;
    ~ThreadConnections() {
        statements.clear();
        std::lock_guard<std::mutex> lock(g_liveMutex);
        for (const auto& [instance, name] : names) {
            if (g_liveNames.erase(name)) dropConnection(name);
        }
    }
};

thread_local ThreadConnections t_connections;

bool validIdentifier(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

QString errorText(const QSqlError& e) {
    QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("unknown database error") : t;
}

void ensureSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) qFatal("libsodium could not be initialised");
    });
}

// SQLite lets one connection write at a time; the others get "busy", sleep and retry, and
// those sleeps (a millisecond and more each) stall requests that could have gone on at once.
// Inside this process the writers therefore queue on one lock instead: the next writer wakes
// the moment the previous one has committed. Other processes on the same file still meet the
// busy timeout. A thread that holds the lock (inside a transaction) takes it again freely.
std::mutex g_sqliteWriteGate;
thread_local int t_sqliteGateDepth = 0;
std::atomic<quint64> g_sqliteWrites{0};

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

// Argon2id cost: 2 passes over 19 MiB, a common recommendation for interactive logins.
constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = 19u * 1024u * 1024u;

} // namespace

void takeSqliteWriteGate() {
    takeSqliteGate();
}
void releaseSqliteWriteGate() {
    releaseSqliteGate();
}
quint64 sqliteWritesSoFar() {
    return g_sqliteWrites.load(std::memory_order_relaxed);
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

Database::Database(DbKind kind, const TServerConfig& config, ConnectionSettings settings)
    : m_kind(kind), m_config(config), m_settings(std::move(settings)), m_instance(g_nextInstance++) {}

Database::~Database() {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    std::lock_guard<std::mutex> names(m_namesMutex);
    for (const QString& name : m_connectionNames)
        if (g_liveNames.erase(name)) dropConnection(name);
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
    if (!db.isOpen()) {
        t_connections.statements.erase(m_instance);
        if (!db.open()) throw DbError(errorText(db.lastError()));
        onOpened(db);
    }
    return db;
}

void Database::onOpened(QSqlDatabase&) {}

bool Database::ping(QString* error) {
    try {
        QSqlDatabase db = connection();
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT 1")) && m_kind != DbKind::Oracle && m_kind != DbKind::Access) {
            const QString text = errorText(q.lastError());
            closeThreadConnection();
            if (error) *error = text;
            return false;
        }
        return true;
    } catch (const DbError& e) {
        closeThreadConnection();
        if (error) *error = e.text();
        return false;
    }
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
    if (!q.prepare(sql)) throw DbError(errorText(q.lastError()));
    return q;
}

QSqlQuery& Database::cached(const QString& sql) {
    QSqlDatabase db = connection(); // first: a reopened connection empties the cache
    StatementCache& cache = t_connections.statements[m_instance];
    auto it = cache.find(sql);
    if (it != cache.end()) return it->second;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw DbError(errorText(q.lastError()));
    return cache.emplace(sql, std::move(q)).first->second;
}

void Database::exec(QSqlQuery& query) {
    SqliteWriteHold hold(onSqlite(query) && mayWrite(query.lastQuery()));
    if (!query.exec()) throw DbError(errorText(query.lastError()));
}

QSqlQuery Database::exec(const QString& sql, const QVariantMap& binds) {
    if (binds.isEmpty()) {
        // Run directly: some engines cannot prepare every statement (PostgreSQL and DDL).
        QSqlQuery q(connection());
        q.setForwardOnly(true);
        SqliteWriteHold hold(m_kind == DbKind::SQLite && mayWrite(sql));
        if (!q.exec(sql)) throw DbError(errorText(q.lastError()));
        return q;
    }
    QSqlQuery q = prepare(sql);
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        q.bindValue(it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key(),
                    it.value());
    exec(q);
    return q;
}

std::mutex& Database::tableLock(const QString& table) {
    std::lock_guard<std::mutex> lock(m_tableLocksMutex);
    auto& slot = m_tableLocks[table.toLower()];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

int Database::nextKey(const QString& table, const QString& column) {
    if (!validIdentifier(table) || !validIdentifier(column))
        throw DbError(QStringLiteral("invalid key column %1.%2").arg(table, column));
    ThreadState& st = threadState();
    Transaction* tx = *st.tx;
    if (!tx) throw DbError(QStringLiteral("key allocation outside a transaction"));
    std::mutex& m = tableLock(table);
    const bool held = std::any_of(tx->m_locks.begin(), tx->m_locks.end(),
                                  [&m](const std::unique_lock<std::mutex>& l) { return l.mutex() == &m; });
    if (!held) tx->m_locks.emplace_back(m);
    QSqlQuery q = exec(QStringLiteral("SELECT MAX(%1) FROM %2").arg(column, table));
    int max = 0;
    if (q.next() && !q.value(0).isNull()) max = q.value(0).toInt();
    return max + 1;
}

QString Database::likeCI(const QString& column, const QString& placeholder) const {
    return QStringLiteral("LOWER(%1) LIKE LOWER(%2) ESCAPE '!'").arg(column, placeholder);
}

QString Database::escapeLike(const QString& text) const {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_')) out += QLatin1Char('!');
        out += c;
    }
    return out;
}

QString Database::containsPattern(const QString& word) const {
    return QLatin1Char('%') + escapeLike(word) + QLatin1Char('%');
}

QVariant Database::dateValue(const QDateTime& value) const {
    if (!value.isValid()) return QVariant(QMetaType::fromType<QDateTime>());
    return QVariant(value.toLocalTime());
}

QDateTime Database::readDate(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return QDateTime();
    if (value.typeId() == QMetaType::QDateTime) return value.toDateTime().toLocalTime();
    if (value.typeId() == QMetaType::QDate) return QDateTime(value.toDate(), QTime(0, 0));
    QString text = value.toString().trimmed();
    if (text.isEmpty()) return QDateTime();
    if (text.size() > 10 && text.at(10) == QLatin1Char(' ')) text[10] = QLatin1Char('T');
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) return QDateTime();
    return dt.toLocalTime();
}

QDateTime Database::activePlanCutoff(const QDateTime& now) {
    return now.addDays(-3);
}

QString Database::activePlanCondition(const QString& placeholder, const QString& tablePrefix) {
    const QString p = tablePrefix.isEmpty() ? QString() : tablePrefix + QLatin1Char('.');
    return QStringLiteral("NOT (%1Quality>0 AND %1EndDate IS NOT NULL AND %1EndDate<%2)").arg(p, placeholder);
}

QDateTime Database::daysBack(const QDateTime& now, int days) {
    return QDateTime(now.date().addDays(-days), QTime(0, 0));
}

// ---- passwords ----

QString Database::hashPassword(const QString& plain) {
    ensureSodium();
    const QByteArray utf8 = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), size_t(utf8.size()), kOpsLimit, kMemLimit) != 0)
        throw DbError(QStringLiteral("password hashing ran out of memory"));
    return QString::fromLatin1(out);
}

bool Database::isPasswordHash(const QString& stored) {
    return stored.startsWith(QLatin1String("$argon2"));
}

bool Database::checkPassword(const QString& stored, const QString& plain, bool* needsRehash) {
    if (needsRehash) *needsRehash = false;
    if (isPasswordHash(stored)) {
        ensureSodium();
        const QByteArray hash = stored.toLatin1();
        const QByteArray utf8 = plain.toUtf8();
        if (crypto_pwhash_str_verify(hash.constData(), utf8.constData(), size_t(utf8.size())) != 0)
            return false;
        if (needsRehash)
            *needsRehash = crypto_pwhash_str_needs_rehash(hash.constData(), kOpsLimit, kMemLimit) != 0;
        return true;
    }
    // A value set up by hand: accepted only when it matches exactly, then replaced.
    const bool match = stored == plain;
    if (match && needsRehash) *needsRehash = true;
    return match;
}

bool Database::verifyPassword(int userId, const QString& plain) {
    QSqlQuery q = exec(QStringLiteral("SELECT Psw FROM TUser WHERE UserID=:id AND IsDel=0"),
                       {{QStringLiteral("id"), userId}});
    if (!q.next()) return false;
    const QString stored = q.value(0).toString();
    q.finish();
    bool rehash = false;
    if (!checkPassword(stored, plain, &rehash)) return false;
    if (rehash) {
        try {
            exec(QStringLiteral("UPDATE TUser SET Psw=:h WHERE UserID=:id AND Psw=:old"),
                 {{QStringLiteral("h"), hashPassword(plain)},
                  {QStringLiteral("id"), userId},
                  {QStringLiteral("old"), stored}});
        } catch (const DbError&) {
            // The login stands; the value is replaced at the next one.
        }
    }
    return true;
}

void Database::setPassword(int userId, const QString& plain) {
    exec(QStringLiteral("UPDATE TUser SET Psw=:h WHERE UserID=:id"),
         {{QStringLiteral("h"), hashPassword(plain)}, {QStringLiteral("id"), userId}});
}

// ---- schema ----

namespace {

struct Script {
    int number;
    QString path;
};

std::vector<Script> scriptsOf(const QString& dialect) {
    std::vector<Script> out;
    if (dialect.isEmpty()) return out;
    QDir dir(QStringLiteral(":/sql/") + dialect);
    const auto files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString& f : files) {
        bool ok = false;
        const int n = f.section(QLatin1Char('-'), 0, 0).toInt(&ok);
        if (ok && n > 0) out.push_back({n, dir.filePath(f)});
    }
    std::sort(out.begin(), out.end(), [](const Script& a, const Script& b) { return a.number < b.number; });
    return out;
}

// Statements end with ';' at the end of a line; lines starting with "--" are comments.
QStringList splitStatements(const QString& text) {
    QStringList out;
    QString current;
    const auto lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("--"))) continue;
        current += raw + QLatin1Char('\n');
        if (line.endsWith(QLatin1Char(';'))) {
            current = current.trimmed();
            current.chop(1);
            out << current;
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty()) out << current.trimmed();
    return out;
}

} // namespace

int Database::latestSchemaVersion(const QString& dialect) {
    const auto scripts = scriptsOf(dialect);
    return scripts.empty() ? 0 : scripts.back().number;
}

bool Database::hasTable(const QString& name) {
    const QStringList tables = connection().tables(QSql::Tables);
    return std::any_of(tables.begin(), tables.end(),
                       [&name](const QString& t) { return t.compare(name, Qt::CaseInsensitive) == 0; });
}

int Database::schemaVersion() {
    if (!hasTable(QStringLiteral("SchemaVersion"))) return 0;
    QSqlQuery q = exec(QStringLiteral("SELECT MAX(Version) FROM SchemaVersion"));
    return q.next() ? q.value(0).toInt() : 0;
}

void Database::runScript(const QString& path, int version) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw DbError(QStringLiteral("cannot read %1").arg(path));
    const QStringList statements = splitStatements(QString::fromUtf8(f.readAll()));
    Transaction tx(*this);
    for (const QString& st : statements) {
        QSqlQuery q(connection());
        if (!q.exec(st))
            throw DbError(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), errorText(q.lastError())));
    }
    exec(QStringLiteral("INSERT INTO SchemaVersion (Version) VALUES (:v)"), {{QStringLiteral("v"), version}});
    tx.commit();
}

bool Database::initSchema(QString* error) {
    try {
        const auto scripts = scriptsOf(dialect());
        if (scripts.empty())
            throw DbError(QStringLiteral("%1 数据库没有建库脚本，请手工建立数据库结构").arg(kindName()));
        int current = schemaVersion();
        if (current == 0 && hasTable(QStringLiteral("TUser"))) {
            // Tables set up by hand: take them over as the first version instead of creating them.
            runScript(QStringLiteral(":/sql/%1/adopt.sql").arg(dialect()), 1);
            current = 1;
        }
        for (const Script& s : scripts)
            if (s.number > current) runScript(s.path, s.number);
        return true;
    } catch (const DbError& e) {
        if (error) *error = e.text();
        return false;
    }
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
    try {
        if (begin.isEmpty()) {
            if (!conn.transaction()) throw DbError(errorText(conn.lastError()));
        } else {
            QSqlQuery q(conn);
            if (!q.exec(begin)) throw DbError(errorText(q.lastError()));
        }
    } catch (...) {
        if (m_writeGate) releaseSqliteGate();
        m_writeGate = false;
        throw;
    }
    *st.tx = this;
    m_active = true;
}

Transaction::~Transaction() {
    if (m_active && !m_joined) rollback();
}

void Transaction::finish() {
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
        text = errorText(conn.lastError());
    } else {
        QSqlQuery q(conn);
        ok = q.exec(QStringLiteral("COMMIT"));
        text = errorText(q.lastError());
    }
    if (!ok) {
        rollback();
        throw DbError(text);
    }
    finish();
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
    } catch (const DbError&) {
    }
    finish();
}

bool Database::schemaNeedsWork() {
    const int latest = latestSchemaVersion(dialect());
    if (latest == 0) return false;
    const int current = schemaVersion();
    if (current > 0) return current < latest;
    return m_kind == DbKind::SQLite || hasTable(QStringLiteral("TUser"));
}
