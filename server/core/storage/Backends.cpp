#include "server/core/storage/Backends.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTimeZone>
#include <algorithm>

std::unique_ptr<Database> createBackend(const TServerConfig& config, ConnectionSettings settings) {
    switch (config.kind()) {
    case DbKind::SqlServer:
        return std::make_unique<SqlServerDatabase>(config, std::move(settings));
    case DbKind::Oracle:
        return std::make_unique<OracleDatabase>(config, std::move(settings));
    case DbKind::MySql:
        return std::make_unique<MySqlDatabase>(config, std::move(settings));
    case DbKind::Access:
        return std::make_unique<AccessDatabase>(config, std::move(settings));
    case DbKind::SQLite:
        return std::make_unique<SqliteDatabase>(config, std::move(settings));
    case DbKind::PostgreSQL:
        return std::make_unique<PostgresDatabase>(config, std::move(settings));
    }
    return nullptr;
}

QString odbcValue(const QString& value) {
    QString v = value;
    v.replace(QLatin1String("}"), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

namespace {

QString resolveInDataDir(const TServerConfig& config, const QString& file) {
    if (file.isEmpty() || QFileInfo(file).isAbsolute()) return file;
    return QDir(config.dataDir.isEmpty() ? QDir::currentPath() : config.dataDir).filePath(file);
}

QString odbcPair(const char* key, const QString& value) {
    return QString::fromLatin1(key) + QLatin1Char('=') + odbcValue(value) + QLatin1Char(';');
}

// Splits "k=v;k2="quoted;v";k3={braced}" into pairs, keys lower-cased.
QList<QPair<QString, QString>> splitInitString(const QString& text) {
    QList<QPair<QString, QString>> out;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        while (i < n && (text[i] == QLatin1Char(';') || text[i].isSpace()))
            ++i;
        const int eq = text.indexOf(QLatin1Char('='), i);
        if (eq < 0) break;
        const int semi = text.indexOf(QLatin1Char(';'), i);
        if (semi >= 0 && semi < eq) { // a piece without '=' is not a pair
            i = semi + 1;
            continue;
        }
        const QString key = text.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        while (i < n && text[i] == QLatin1Char(' '))
            ++i;
        QString value;
        if (i < n && (text[i] == QLatin1Char('"') || text[i] == QLatin1Char('\''))) {
            const QChar q = text[i++];
            while (i < n) {
                if (text[i] == q) {
                    if (i + 1 < n && text[i + 1] == q) { // doubled quote inside a quoted value
                        value += q;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
        } else if (i < n && text[i] == QLatin1Char('{')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('}')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
        } else {
            const int end = text.indexOf(QLatin1Char(';'), i);
            value = text.mid(i, end < 0 ? n - i : end - i).trimmed();
            i = end < 0 ? n : end;
        }
        out.append({key, value});
    }
    return out;
}

} // namespace

bool parseDataLinkText(const QString& initString, DataLinkInfo* out) {
    *out = DataLinkInfo{};
    QString dataSource, location;
    bool any = false;
    auto apply = [&](const QList<QPair<QString, QString>>& pairs, auto& self) -> void {
        for (const auto& [key, value] : pairs) {
            if (key == QLatin1String("extended properties")) {
                self(splitInitString(value), self);
            } else if (key == QLatin1String("server") || key == QLatin1String("host") ||
                       key == QLatin1String("location")) {
                location = value;
                any = true;
            } else if (key == QLatin1String("data source")) {
                dataSource = value;
                any = true;
            } else if (key == QLatin1String("port")) {
                out->port = value.toInt();
            } else if (key == QLatin1String("database") || key == QLatin1String("initial catalog") ||
                       key == QLatin1String("db")) {
                out->database = value;
                any = true;
            } else if (key == QLatin1String("uid") || key == QLatin1String("user id") ||
                       key == QLatin1String("user") || key == QLatin1String("user name")) {
                out->user = value;
            } else if (key == QLatin1String("pwd") || key == QLatin1String("password")) {
                out->password = value;
            }
        }
    };
    apply(splitInitString(initString), apply);
    // With a separate location (MySQL's own provider) "Data Source" names the database;
    // otherwise it names the server.
    if (!location.isEmpty()) {
        out->host = location;
        if (out->database.isEmpty()) out->database = dataSource;
    } else {
        out->host = dataSource;
    }
    return any;
}

bool parseDataLinkFile(const QString& path, DataLinkInfo* out, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("无法读取数据连接文件 %1").arg(QFileInfo(path).fileName());
        return false;
    }
    const QByteArray raw = f.readAll();
    QString text;
    // Data-link files are normally UTF-16 with a byte-order mark.
    if (raw.startsWith("\xFF\xFE") || raw.startsWith("\xFE\xFF")) {
        auto enc = QStringConverter::encodingForData(raw);
        QStringDecoder dec(enc.value_or(QStringConverter::Utf16LE));
        text = dec.decode(raw);
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8.decode(raw.startsWith("\xEF\xBB\xBF") ? raw.mid(3) : raw);
        if (utf8.hasError()) text = QStringDecoder("GBK").decode(raw);
    }
    if (!text.isEmpty() && text.at(0) == QChar(0xFEFF)) text.remove(0, 1);
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('[')))
            continue;
        if (parseDataLinkText(line, out)) return true;
    }
    if (error) *error = QStringLiteral("数据连接文件 %1 中没有连接信息").arg(QFileInfo(path).fileName());
    return false;
}

bool buildConnectionSettings(const TServerConfig& config, ConnectionSettings* out, QString* error) {
    ConnectionSettings s;
    switch (config.kind()) {
    case DbKind::SqlServer: {
        const auto& c = config.SQLServer;
        s.driver = QStringLiteral("QODBC");
        s.hostName = c.ServerName; // for the log line only; ODBC reads the text below
        QString text = odbcPair("DRIVER", c.Driver) + odbcPair("SERVER", c.ServerName) +
                       odbcPair("DATABASE", c.DataBase);
        if (c.UserName.isEmpty())
            text += QStringLiteral("Trusted_Connection=yes;");
        else
            text += odbcPair("UID", c.UserName) + odbcPair("PWD", c.PassWord);
        s.databaseName = text;
        break;
    }
    case DbKind::Oracle: {
        const auto& c = config.Oracle;
        s.driver = QStringLiteral("QODBC");
        s.hostName = c.DataSource;
        s.databaseName = odbcPair("DRIVER", c.Driver) + odbcPair("DBQ", c.DataSource) +
                         odbcPair("UID", c.UserId) + odbcPair("PWD", c.Password);
        break;
    }
    case DbKind::MySql: {
        if (config.MySql.FileName.isEmpty()) {
            if (error) *error = QStringLiteral("[MYSQL] FileName 未设定");
            return false;
        }
        DataLinkInfo link;
        if (!parseDataLinkFile(resolveInDataDir(config, config.MySql.FileName), &link, error)) return false;
        s.driver = QSqlDatabase::isDriverAvailable(QStringLiteral("QMARIADB")) ? QStringLiteral("QMARIADB")
                                                                               : QStringLiteral("QMYSQL");
        s.hostName = link.host.isEmpty() ? QStringLiteral("localhost") : link.host;
        s.port = link.port > 0 ? link.port : 3306;
        s.databaseName = link.database;
        s.userName = link.user;
        s.password = link.password;
        s.connectOptions = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10");
        break;
    }
    case DbKind::Access: {
        s.driver = QStringLiteral("QODBC");
        const QString file = resolveInDataDir(config, config.Access.FileName);
        s.hostName = QFileInfo(file).fileName();
        s.databaseName =
            odbcPair("DRIVER", config.Access.Driver) + odbcPair("DBQ", QDir::toNativeSeparators(file));
        break;
    }
    case DbKind::SQLite: {
        s.driver = QStringLiteral("QSQLITE");
        s.databaseName = resolveInDataDir(
            config, config.SQLite.FileName.isEmpty() ? QStringLiteral("velmora.db") : config.SQLite.FileName);
        s.connectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000");
        break;
    }
    case DbKind::PostgreSQL: {
        const auto& c = config.PostgreSQL;
        s.driver = QStringLiteral("QPSQL");
        s.hostName = c.Host;
        s.port = c.Port;
        s.databaseName = c.DataBase;
        s.userName = c.UserName;
        s.password = c.PassWord;
        s.connectOptions = QStringLiteral("connect_timeout=10");
        break;
    }
    default:
        if (error) *error = QStringLiteral("未知的数据库类型 %1").arg(config.DBType);
        return false;
    }
    *out = s;
    return true;
}

// ---- SQLite ----

namespace {
// Checkpoint cadence: every this many milliseconds when something was written meanwhile. The
// checkpoints run beside the writers and cost them nothing.
constexpr int kCheckpointEveryMs = 50;
// With nothing written the looks grow further apart, up to this: an idle server wakes for its
// log a few times a second, not twenty, and a burst after a quiet spell is checkpointed soon.
constexpr int kIdleLookEveryMs = 200;
// Under steady load the log is never free of readers and writers long enough to start afresh:
// once it is this long, a checkpoint holds the writers for a moment and waits for the readers
// still in it, so the next writer starts the log from the beginning.
constexpr int kCatchUpFrames = 4000;
} // namespace

SqliteDatabase::~SqliteDatabase() {
    {
        std::lock_guard lock(m_checkpointMutex);
        m_stopCheckpoints = true;
    }
    m_checkpointWake.notify_all();
    if (m_checkpointer.joinable()) m_checkpointer.join();
}

void SqliteDatabase::onOpened(QSqlDatabase& db) {
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    q.exec(QStringLiteral("PRAGMA busy_timeout=15000"));
    // No connection checkpoints after its own commits (that would stall the request whose
    // commit filled the log, and every writer queued behind it); the checkpoint thread does.
    q.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    q.exec(QStringLiteral("PRAGMA journal_size_limit=67108864"));
    q.finish();
    std::lock_guard lock(m_checkpointMutex);
    if (!m_checkpointerStarted && !m_stopCheckpoints) {
        m_checkpointerStarted = true;
        m_checkpointer = std::thread([this] { runCheckpoints(); });
    }
}

void SqliteDatabase::runCheckpoints() {
    quint64 seen = sqliteWritesSoFar();
    bool away = false;
    int waitMs = kCheckpointEveryMs;
    for (;;) {
        {
            std::unique_lock lock(m_checkpointMutex);
            m_checkpointWake.wait_for(lock, std::chrono::milliseconds(waitMs),
                                      [this] { return m_stopCheckpoints; });
            if (m_stopCheckpoints) break;
        }
        const quint64 writes = sqliteWritesSoFar();
        if (writes == seen) {
            waitMs = std::min(2 * waitMs, kIdleLookEveryMs);
            continue;
        }
        waitMs = kCheckpointEveryMs;
        seen = writes;
        try {
            QSqlQuery q(connection());
            if (!q.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")) || !q.next()) continue;
            const int logFrames = q.value(1).toInt();
            q.finish();
            if (logFrames >= kCatchUpFrames) {
                // The writers wait meanwhile: give up on a reader that stays in the log long
                // (the next round tries again) rather than hold them for the full busy timeout.
                q.exec(QStringLiteral("PRAGMA busy_timeout=200"));
                q.finish();
                takeSqliteWriteGate();
                q.exec(QStringLiteral("PRAGMA wal_checkpoint(RESTART)"));
                q.finish();
                releaseSqliteWriteGate();
            }
            away = false;
        } catch (const DbError& e) {
            // The database is away; the next round tries again. Said once per absence.
            if (!away) qWarning().noquote() << QStringLiteral("SQLite checkpoint skipped: %1").arg(e.text());
            away = true;
        }
    }
    closeThreadConnection();
}

// ---- PostgreSQL ----

void PostgresDatabase::onOpened(QSqlDatabase& db) {
    // Dates are stored without a zone and mean the server machine's local time.
    QSqlQuery q(db);
    const QString zone = QString::fromLatin1(QTimeZone::systemTimeZoneId());
    if (!zone.isEmpty()) {
        q.prepare(QStringLiteral("SELECT set_config('TimeZone', :z, false)"));
        q.bindValue(QStringLiteral(":z"), zone);
        q.exec();
    }
    q.exec(QStringLiteral("SET client_encoding TO 'UTF8'"));
}

// ---- MySQL / MariaDB ----

void MySqlDatabase::onOpened(QSqlDatabase& db) {
    // Key allocation reads the newest committed maximum inside its transaction.
    QSqlQuery q(db);
    q.exec(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"));
    q.exec(QStringLiteral("SET NAMES utf8mb4"));
}
