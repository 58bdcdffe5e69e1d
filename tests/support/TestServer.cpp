#include "tests/support/TestServer.h"

#include "server/core/ftp/FtpCredentials.h"
#include "server/core/handlers/AckQueue.h"
#include "server/core/handlers/AttachmentAccess.h"
#include "server/core/handlers/Dispatcher.h"
#include "server/core/handlers/OrganisationUpdates.h"
#include "server/core/log/Logger.h"
#include "server/core/net/SessionServer.h"
#include "server/core/org/Organisation.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/PasswordHasher.h"
#include "server/core/storage/RecentLogins.h"
#include "server/core/storage/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>
#include <QUrl>
#include <QUuid>
#include <asio.hpp>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

struct DbTarget {
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;
    QString user, password, database;
};

bool parseTarget(const QString& text, DbTarget* out) {
    if (text.contains(QStringLiteral("://"))) {
        const QUrl url(text);
        if (!url.isValid()) return false;
        out->host = url.host().isEmpty() ? out->host : url.host();
        out->port = url.port(0);
        out->user = url.userName();
        out->password = url.password();
        out->database = url.path().mid(1);
        return !out->database.isEmpty();
    }
    for (const QString& part :
         text.split(QRegularExpression(QStringLiteral("[\\s;]+")), Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = part.left(eq).toLower();
        const QString value = part.mid(eq + 1);
        if (key == QLatin1String("host") || key == QLatin1String("server"))
            out->host = value;
        else if (key == QLatin1String("port"))
            out->port = value.toInt();
        else if (key == QLatin1String("user") || key == QLatin1String("username") ||
                 key == QLatin1String("uid"))
            out->user = value;
        else if (key == QLatin1String("password") || key == QLatin1String("pwd"))
            out->password = value;
        else if (key == QLatin1String("dbname") || key == QLatin1String("database") ||
                 key == QLatin1String("db"))
            out->database = value;
    }
    return !out->database.isEmpty();
}

const char* envOf(TestServer::Backend b) {
    return b == TestServer::Backend::PostgreSQL ? "VELMORA_TEST_PG" : "VELMORA_TEST_MYSQL";
}

QString driverOf(TestServer::Backend b) {
    if (b == TestServer::Backend::PostgreSQL) return QStringLiteral("QPSQL");
    return QSqlDatabase::isDriverAvailable(QStringLiteral("QMARIADB")) ? QStringLiteral("QMARIADB")
                                                                       : QStringLiteral("QMYSQL");
}

// Runs one administrative statement on the target's own database.
bool adminExec(TestServer::Backend b, const DbTarget& t, const QString& sql, QString* error) {
    const QString name =
        QStringLiteral("velmora-test-admin-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driverOf(b), name);
        db.setHostName(t.host);
        if (t.port > 0) db.setPort(t.port);
        db.setUserName(t.user);
        db.setPassword(t.password);
        db.setDatabaseName(t.database);
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok && error) *error = q.lastError().text();
            db.close();
        } else if (error) {
            *error = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

namespace {

// Test programs running side by side each take ports from the same range, and a server that stops
// listening for a while (a fault test) frees its port for anyone. So every port handed out is
// claimed for the life of the process by a file named after it in a shared folder; another
// process skips a port whose claim belongs to a live process.
bool claimPort(int port) {
    static const QString folder = QDir::temp().filePath(QStringLiteral("velmora-test-ports"));
    static const bool made = QDir().mkpath(folder);
    if (!made) return true; // no folder to claim in: the bind check alone decides
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QString::number(port)));
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            const bool written = ::write(fd, self.constData(), size_t(self.size())) == self.size();
            ::close(fd);
            return written;
        }
        QFile existing(QString::fromLocal8Bit(path));
        if (!existing.open(QIODevice::ReadOnly)) return false;
        const QByteArray owner = existing.readAll().trimmed();
        existing.close();
        if (owner == self) return true;
        if (!owner.isEmpty() && QFile::exists(QStringLiteral("/proc/") + QString::fromLatin1(owner)))
            return false;           // a live process holds it
        ::unlink(path.constData()); // left by a process that is gone
    }
    return false;
}

} // namespace

int TestServer::freePort() {
    // Each process starts at its own place in 20000-31999 (below the usual 32768-60999).
    static std::atomic<int> next{int(QCoreApplication::applicationPid() % 600) * 20};
    for (int tries = 0; tries < 12000; ++tries) {
        const int port = 20000 + next.fetch_add(1) % 12000;
        QTcpServer tcp;
        QUdpSocket udp;
        if (tcp.listen(QHostAddress::Any, quint16(port)) && udp.bind(QHostAddress::Any, quint16(port)) &&
            claimPort(port))
            return port;
    }
    return 0;
}

const TestUser& TestOrg::user(const QString& login) const {
    for (const TestUser& u : users)
        if (u.login == login) return u;
    qFatal("no test user %s", qPrintable(login));
}

TestOrg TestOrg::standard() {
    TestOrg org;
    org.depts = {{1, 0, QStringLiteral("总部")}, {2, 1, QStringLiteral("技术部")}};
    org.users = {
        {1, 1, QStringLiteral("boss"), QStringLiteral("boss-pw"), QStringLiteral("老板"), 3, 3, 1},
        {2, 1, QStringLiteral("ABC"), QStringLiteral("upper-pw"), QStringLiteral("大写"), 0, 1, 0},
        {3, 1, QStringLiteral("abc"), QStringLiteral("lower-pw"), QStringLiteral("小写"), 0, 1, 0},
        {4, 2, QStringLiteral("alice"), QStringLiteral("alice-pw"), QStringLiteral("爱丽丝"), 1, 1, 1},
        {5, 2, QStringLiteral("bob"), QStringLiteral("bob-pw"), QStringLiteral("鲍勃"), 0, 1, 0},
        {6, 2, QStringLiteral("carol"), QStringLiteral("carol-pw"), QStringLiteral("卡罗尔"), 0, 1, 0},
        {7, 2, QStringLiteral("mute"), QStringLiteral("mute-pw"), QStringLiteral("无权"), 0, 0, 0},
    };
    return org;
}

TestServer::TestServer() = default;

TestServer::~TestServer() {
    stop();
}

QString TestServer::dataDir() const {
    return m_dir ? m_dir->path() : QString();
}

QString TestServer::iniPath() const {
    return QDir(dataDir()).filePath(QStringLiteral("Server.ini"));
}

qint64 TestServer::serverPid() const {
    return m_process ? m_process->processId() : QCoreApplication::applicationPid();
}

long TestServer::serverRssKb() const {
    QFile status(QStringLiteral("/proc/%1/status").arg(serverPid()));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& l : status.readAll().split('\n'))
        if (l.startsWith("VmRSS:")) return l.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

int TestServer::serverDescriptors() const {
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(serverPid()))
                   .entryList(QDir::NoDotAndDotDot | QDir::System)
                   .size());
}

QString TestServer::serverProgram() {
    const QString bin = qEnvironmentVariable("VELMORA_BINARY_DIR");
    return QDir(bin).filePath(QStringLiteral("server/velmora-server"));
}

bool TestServer::backendAvailable(Backend backend, QString* why) {
    if (backend == Backend::SQLite) return true;
    const QString text = qEnvironmentVariable(envOf(backend));
    DbTarget t;
    if (text.isEmpty() || !parseTarget(text, &t)) {
        if (why) *why = QStringLiteral("%1 is not set").arg(QString::fromLatin1(envOf(backend)));
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(driverOf(backend))) {
        if (why) *why = QStringLiteral("no Qt SQL driver %1").arg(driverOf(backend));
        return false;
    }
    return true;
}

bool TestServer::writeIni(const Options& o, QString* error) {
    QMap<QString, QString> keys;
    keys[QStringLiteral("ServerInfo/ServerPort")] =
        QString::number(o.mode == Mode::Process ? TestServer::freePort() : 0);
    keys[QStringLiteral("ServerInfo/PaceMs")] = QString::number(o.paceMs);
    keys[QStringLiteral("ServerInfo/Workers")] = QString::number(o.workers);
    keys[QStringLiteral("UserInfo/ServerFtp")] = o.serverFtp ? QStringLiteral("开") : QStringLiteral("关");
    keys[QStringLiteral("UserInfo/ClientFtp")] = QStringLiteral("开");
    keys[QStringLiteral("UserInfo/Username")] = QStringLiteral("hint");
    keys[QStringLiteral("UserInfo/Password")] = QStringLiteral("test-ftp-secret");
    keys[QStringLiteral("UserInfo/FtpPort")] = QString::number(o.serverFtp ? TestServer::freePort() : 223);
    keys[QStringLiteral("Url/UrlName")] = QStringLiteral("http://127.0.0.1/notice");
    if (o.backend == Backend::SQLite) {
        keys[QStringLiteral("DATABASE SERVER/DBType")] = QStringLiteral("4");
        keys[QStringLiteral("SQLite/FileName")] = QStringLiteral("velmora.db");
    } else {
        DbTarget t;
        parseTarget(qEnvironmentVariable(envOf(o.backend)), &t);
        // A database of its own keeps parallel suites apart; fall back to the given one.
        const QString name = QStringLiteral("velmora_t%1_%2")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
        QString why;
        if (adminExec(o.backend, t, QStringLiteral("CREATE DATABASE %1").arg(name), &why)) {
            m_privateDatabase = name;
            t.database = name;
        }
        if (o.backend == Backend::PostgreSQL) {
            keys[QStringLiteral("DATABASE SERVER/DBType")] = QStringLiteral("5");
            keys[QStringLiteral("PostgreSQL/Host")] = t.host;
            keys[QStringLiteral("PostgreSQL/Port")] = QString::number(t.port > 0 ? t.port : 5432);
            keys[QStringLiteral("PostgreSQL/DataBase")] = t.database;
            keys[QStringLiteral("PostgreSQL/UserName")] = t.user;
            keys[QStringLiteral("PostgreSQL/PassWord")] = t.password;
        } else {
            QFile link(QDir(dataDir()).filePath(QStringLiteral("mysql.udl")));
            if (!link.open(QIODevice::WriteOnly)) {
                *error = QStringLiteral("cannot write the data-link file");
                return false;
            }
            link.write(
                QStringLiteral(
                    "[oledb]\nProvider=MSDASQL.1;Server=%1;Port=%2;Database=%3;User ID=%4;Password=%5\n")
                    .arg(t.host)
                    .arg(t.port > 0 ? t.port : 3306)
                    .arg(t.database, t.user, t.password)
                    .toUtf8());
            keys[QStringLiteral("DATABASE SERVER/DBType")] = QStringLiteral("2");
            keys[QStringLiteral("MYSQL/FileName")] = QStringLiteral("mysql.udl");
        }
    }
    for (auto it = o.extraIni.cbegin(); it != o.extraIni.cend(); ++it)
        keys[it.key()] = it.value();

    QMap<QString, QStringList> sections;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        const int slash = it.key().indexOf(QLatin1Char('/'));
        sections[it.key().left(slash)].append(it.key().mid(slash + 1) + QLatin1Char('=') + it.value());
    }
    QByteArray text;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it)
        text += QStringLiteral("[%1]\n%2\n\n").arg(it.key(), it.value().join(QLatin1Char('\n'))).toUtf8();
    QFile f(iniPath());
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
        *error = QStringLiteral("cannot write Server.ini");
        return false;
    }
    f.close();
    return loadServerConfig(iniPath(), &m_config, error);
}

bool TestServer::seed(const TestOrg& org, QString* error) {
    try {
        if (!Schema(*m_db).init(error)) return false;
        Transaction tx(*m_db);
        for (const char* table :
             {"TMsg", "TBoard", "TPlan", "TLog", "TWork", "TUser", "TDept", "TJob", "TLevel", "TSend"})
            m_db->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        m_db->exec(QStringLiteral("INSERT INTO TJob(JOBID,JOBName) VALUES(1,:n)"),
                   {{QStringLiteral("n"), QStringLiteral("职员")}});
        const QStringList levels = {QStringLiteral("部门"), QStringLiteral("分管"), QStringLiteral("全局")};
        for (int i = 0; i < levels.size(); ++i)
            m_db->exec(QStringLiteral("INSERT INTO TLevel(LevelID,LevelName) VALUES(:i,:n)"),
                       {{QStringLiteral("i"), i + 1}, {QStringLiteral("n"), levels[i]}});
        m_db->exec(QStringLiteral("INSERT INTO TSend(SendID,SendName) VALUES(1,:n)"),
                   {{QStringLiteral("n"), QStringLiteral("可发送")}});
        m_db->exec(QStringLiteral("INSERT INTO TSend(SendID,SendName) VALUES(3,:n)"),
                   {{QStringLiteral("n"), QStringLiteral("全体")}});
        int order = 0;
        for (const TestDept& d : org.depts)
            m_db->exec(
                QStringLiteral(
                    "INSERT INTO TDept(DeptID,PID,DeptName,isDel,OrderNumber) VALUES(:id,:pid,:name,0,:o)"),
                {{QStringLiteral("id"), d.id},
                 {QStringLiteral("pid"), d.parentId},
                 {QStringLiteral("name"), d.name},
                 {QStringLiteral("o"), ++order}});
        QHash<QString, QString> hashes; // hashing is slow on purpose: one per distinct password
        int position = 0;
        for (const TestUser& u : org.users) {
            if (!hashes.contains(u.password)) hashes.insert(u.password, PasswordHasher::hash(u.password));
            m_db->exec(
                QStringLiteral(
                    "INSERT INTO TUser(UserID,UserName,UserCode,Psw,DeptID,JobID,LevelID,SendID,BoardID,"
                    "IsDel,ThePosition) VALUES(:id,:name,:code,:psw,:dept,1,:level,:send,:board,0,:pos)"),
                {{QStringLiteral("id"), u.id},
                 {QStringLiteral("name"), u.name},
                 {QStringLiteral("code"), u.login},
                 {QStringLiteral("psw"), hashes.value(u.password)},
                 {QStringLiteral("dept"), u.deptId},
                 {QStringLiteral("level"), u.level},
                 {QStringLiteral("send"), u.send},
                 {QStringLiteral("board"), u.board},
                 {QStringLiteral("pos"), ++position}});
        }
        tx.commit();
        return true;
    } catch (const DbError& e) {
        *error = e.text();
        return false;
    }
}

bool TestServer::start(const TestOrg& org, const Options& options, QString* error) {
    QString dummy;
    if (!error) error = &dummy;
    stop();
    m_backend = options.backend;
    if (!backendAvailable(options.backend, error)) return false;
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    if (!writeIni(options, error)) return false;
    m_db = Database::create(m_config, error);
    if (!m_db || !seed(org, error)) return false;
    return options.mode == Mode::Embedded ? startEmbedded(options, error) : startProcess(options, error);
}

bool TestServer::startEmbedded(const Options& options, QString* error) {
    m_ctx = std::make_unique<ServerContext>();
    m_ctx->config = m_config;
    m_ctx->dataDir = dataDir();
    m_acks = std::make_unique<AckQueue>();
    m_ctx->acks = m_acks.get();
    m_recentLogins = std::make_unique<RecentLogins>();
    m_ctx->recentLogins = m_recentLogins.get();
    m_log = std::make_unique<Logger>(QDir(dataDir()).filePath(QStringLiteral("Logs")));
    m_org = std::make_unique<Organisation>();
    if (!m_org->reload(*m_db, error)) return false;
    m_ctx->db = m_db.get();
    m_ctx->log = m_log.get();
    m_ctx->org = m_org.get();
    // As the server program does: changes made through OrgAdmin reach the online clients.
    m_org->setChangeListener(
        [ctx = m_ctx.get()](const OrgChanges& c) { publishOrganisationChanges(*ctx, c); });
    m_ftpCredentials = std::make_unique<FtpCredentials>();
    m_ctx->ftpCredentials = m_ftpCredentials.get();
    m_ctx->readableAttachments = [ctx = m_ctx.get()](int account, const QHash<QString, int>& uploaders) {
        return attachments::readableBy(*ctx, account, uploaders);
    };
    m_io = std::make_unique<asio::io_context>();
    m_ioGuard = std::make_shared<asio::executor_work_guard<asio::io_context::executor_type>>(
        asio::make_work_guard(*m_io));
    m_ioThread = std::make_unique<std::thread>([io = m_io.get()] { io->run(); });
    m_sessions = std::make_unique<SessionServer>(*m_io, *m_ctx, makeRequestDispatcher(*m_ctx));
    m_sessions->setLimits(options.limits);
    if (!m_sessions->start(0, error)) return false;
    m_port = m_sessions->port();
    return true;
}

qint64 TestServer::processId() const {
    return m_process ? m_process->processId() : 0;
}

bool TestServer::startProcess(const Options& options, QString* error) {
    const QString program = serverProgram();
    if (!QFileInfo::exists(program)) {
        *error = QStringLiteral("%1 has not been built").arg(program);
        return false;
    }
    m_port = quint16(m_config.ServerPort);
    m_softLimit = options.descriptorSoftLimit;
    m_hardLimit = options.descriptorHardLimit;
    return launchProcess(error);
}

void TestServer::killProcess() {
    if (!m_process) return;
    m_process->kill(); // SIGKILL: no clean-up of any kind
    m_process->waitForFinished(10000);
    m_process.reset();
}

bool TestServer::restartProcess(QString* error) {
    killProcess();
    return launchProcess(error);
}

bool TestServer::launchProcess(QString* error) {
    const QString program = serverProgram();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // A test that dies (a time-out, a crash) takes its server with it.
    const qint64 soft = m_softLimit;
    const qint64 hard = m_hardLimit;
    m_process->setChildProcessModifier([soft, hard] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (soft > 0 || hard > 0) {
            struct rlimit r {};
            ::getrlimit(RLIMIT_NOFILE, &r);
            if (hard > 0) r.rlim_max = rlim_t(hard);
            if (soft > 0) r.rlim_cur = rlim_t(soft);
            ::setrlimit(RLIMIT_NOFILE, &r);
        }
    });
    m_process->start(program, {QStringLiteral("--no-gui"), QStringLiteral("--config"), iniPath()});
    if (!m_process->waitForStarted(20000)) {
        *error = QStringLiteral("velmora-server did not start: %1").arg(m_process->errorString());
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return true;
        }
        if (m_process->state() == QProcess::NotRunning) {
            *error = QStringLiteral("velmora-server ended with code %1").arg(m_process->exitCode());
            return false;
        }
        QThread::msleep(100);
    }
    *error = QStringLiteral("velmora-server does not listen on %1").arg(m_port);
    return false;
}

void TestServer::stop() {
    if (m_process) {
        m_process->terminate();
        if (!m_process->waitForFinished(15000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        m_process.reset();
    }
    if (m_sessions) m_sessions->stop();
    m_ioGuard.reset();
    if (m_io) m_io->stop();
    if (m_ioThread && m_ioThread->joinable()) m_ioThread->join();
    m_ioThread.reset();
    m_sessions.reset();
    m_io.reset();
    m_ctx.reset();
    m_ftpCredentials.reset();
    m_org.reset();
    m_log.reset();
    if (m_db) m_db->closeThreadConnection();
    m_db.reset();
    if (!m_privateDatabase.isEmpty()) {
        DbTarget t;
        parseTarget(qEnvironmentVariable(envOf(m_backend)), &t);
        adminExec(m_backend, t, QStringLiteral("DROP DATABASE %1").arg(m_privateDatabase), nullptr);
        m_privateDatabase.clear();
    }
    m_dir.reset();
    m_port = 0;
}

int TestServer::countRows(const QString& table, const QString& where) {
    QSqlQuery q =
        m_db->exec(QStringLiteral("SELECT COUNT(*) FROM %1%2")
                       .arg(table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
    return q.next() ? q.value(0).toInt() : -1;
}
