/*
 * Runs a private PostgreSQL or MariaDB server for a test, in a temporary folder, on a free local
 * port, with a random password. create() first initialises the data folder with the engine's own
 * tool. It then launches the server through start() and adds the velmora account and the
 * velmora_test database with the engine's client. start(), stop(), signalStop() and waitStopped()
 * let a test take the same data folder down, cleanly or like a crash, and bring it back. When the
 * test runs as root, every engine process runs as the engine's system account. target() gives the
 * connection text that belongs in the variable named by targetVariable().
 */
#include "tests/faults/PrivateDatabaseServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Picks the highest numbered version folder that holds both initdb and postgres; empty when none
// does.
QString postgresBin() {
    QStringList dirs =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Folder names are compared as numbers, so "9" sorts below "16". A name that is not a number
    // counts as 0.
    std::sort(dirs.begin(), dirs.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    for (auto it = dirs.crbegin(); it != dirs.crend(); ++it) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*it);
        if (QFileInfo::exists(bin + QStringLiteral("/initdb")) &&
            QFileInfo::exists(bin + QStringLiteral("/postgres")))
            return bin;
    }
    return QString();
}

const QString kMariaDbServer = QStringLiteral("/usr/sbin/mariadbd");

// The system account an engine runs as when this test runs as root (neither engine runs as
// root); empty otherwise.
QString accountFor(TestServer::Backend backend) {
    if (::geteuid() != 0) return QString();
    return backend == TestServer::Backend::PostgreSQL ? QStringLiteral("postgres") : QStringLiteral("mysql");
}

// Makes a child process run as `account` (when set) and end with its parent: the server of a
// test that dies does not outlive it. The parent-death signal is set after the change of user,
// which would clear it.
void prepareChild(QProcess& p, const QString& account, int deathSignal) {
    // A uid of 0 means no change of user. That is also the result when the account is unknown, and
    // then the child runs as the test's own user.
    uid_t uid = 0;
    gid_t gid = 0;
    if (!account.isEmpty()) {
        const passwd* pw = ::getpwnam(account.toLocal8Bit().constData());
        if (pw) {
            uid = pw->pw_uid;
            gid = pw->pw_gid;
        }
    }
    // Only system calls here: the child may share the parent's memory until it runs the program.
    p.setChildProcessModifier([uid, gid, deathSignal] {
        if (uid != 0) {
            // Groups come first because after setuid the process may no longer change them. Exit
            // code 126 makes run() fail, or ends the server at start.
            if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(126);
        }
        ::prctl(PR_SET_PDEATHSIG, deathSignal);
    });
}

} // namespace

PrivateDatabaseServer::PrivateDatabaseServer(TestServer::Backend backend) : m_backend(backend) {}

// Stops the server like a crash, waits 20 s, then kills it. When the start was never confirmed,
// m_pid is 0 and signalStop() sends nothing, so only the kill ends it.
PrivateDatabaseServer::~PrivateDatabaseServer() {
    if (m_process && m_process->state() != QProcess::NotRunning) {
        signalStop(StopMode::Crash);
        if (!m_process->waitForFinished(20000)) m_process->kill();
        m_process->waitForFinished(10000);
    }
}

// `why` is written only when the answer is false. For MariaDB either Qt driver is enough.
bool PrivateDatabaseServer::available(TestServer::Backend backend, QString* why) {
    const QString account = accountFor(backend);
    if (!account.isEmpty() && !::getpwnam(account.toLocal8Bit().constData())) {
        *why = QStringLiteral("no system account %1 to run the database server as").arg(account);
        return false;
    }
    if (backend == TestServer::Backend::PostgreSQL) {
        if (postgresBin().isEmpty()) {
            *why = QStringLiteral("PostgreSQL is not installed (no initdb)");
            return false;
        }
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
            *why = QStringLiteral("the Qt PostgreSQL driver is not installed");
            return false;
        }
        return true;
    }
    if (!QFileInfo::exists(kMariaDbServer) ||
        QStandardPaths::findExecutable(QStringLiteral("mariadb-install-db")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("mariadb")).isEmpty()) {
        *why = QStringLiteral("MariaDB is not installed (no mariadbd, mariadb-install-db or mariadb)");
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QMARIADB")) &&
        !QSqlDatabase::isDriverAvailable(QStringLiteral("QMYSQL"))) {
        *why = QStringLiteral("the Qt MariaDB driver is not installed");
        return false;
    }
    return true;
}

const char* PrivateDatabaseServer::targetVariable() const {
    return m_backend == TestServer::Backend::PostgreSQL ? "VELMORA_TEST_PG" : "VELMORA_TEST_MYSQL";
}

QString PrivateDatabaseServer::target() const {
    return QStringLiteral("host=127.0.0.1;port=%1;db=velmora_test;user=velmora;password=%2")
        .arg(m_port)
        .arg(m_password);
}

// Both engines write to server.log, PostgreSQL through its output and MariaDB through --log-error.
// Only the last 2000 bytes are kept so error texts stay short. Empty before create() or when the
// file cannot be read.
QString PrivateDatabaseServer::logTail() const {
    if (!m_dir) return QString();
    QFile f(m_dir->filePath(QStringLiteral("server.log")));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    const QByteArray all = f.readAll();
    return QString::fromUtf8(all.right(2000));
}

// Runs a setup tool to its end. It fails when the tool does not start within 20 s, does not finish
// within 120 s, crashes or exits with a non-zero code. The error holds the last 1500 bytes of its
// merged output. `asSelf` keeps the test's own user instead of m_runAs.
bool PrivateDatabaseServer::run(const QString& program, const QStringList& args, QString* error,
                                bool asSelf) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(m_dir->path());
    prepareChild(p, asSelf ? QString() : m_runAs, SIGKILL);
    p.start(program, args);
    if (!p.waitForStarted(20000) || !p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        *error = QStringLiteral("%1 failed (%2): %3")
                     .arg(QFileInfo(program).fileName(), p.errorString(),
                          QString::fromLocal8Bit(p.readAll().right(1500)));
        return false;
    }
    return true;
}

// The steps run in order: folder, owner, port, password, initialisation, start, then account and
// database. Each step needs the one before it. The folder, and with it the data, goes away when
// m_dir is destroyed.
bool PrivateDatabaseServer::create(QString* error) {
    m_runAs = accountFor(m_backend);
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/velmora-dbdown-XXXXXX"));
    if (!m_dir->isValid()) {
        *error = QStringLiteral("cannot make a temporary folder");
        return false;
    }
    if (!m_runAs.isEmpty()) {
        const passwd* pw = ::getpwnam(m_runAs.toLocal8Bit().constData());
        // The engine's account must own the folder, or its server could not write the data or the
        // log there.
        if (!pw || ::chown(QFile::encodeName(m_dir->path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            *error = QStringLiteral("cannot hand the folder to %1").arg(m_runAs);
            return false;
        }
    }
    m_port = TestServer::freePort();
    // The password is "pw" followed by a random 32-bit number, for example pw3141592653.
    m_password = QStringLiteral("pw%1").arg(QRandomGenerator::global()->generate());
    const QString data = m_dir->filePath(QStringLiteral("data"));
    if (m_backend == TestServer::Backend::PostgreSQL) {
        m_bin = postgresBin();
        // Local connections need no password. psql below uses this through the Unix socket in the
        // folder, as postgres. TCP connections, which the server under test makes, need a
        // password.
        if (!run(m_bin + QStringLiteral("/initdb"),
                 {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("postgres"),
                  QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                  QStringLiteral("--auth-local=trust"), QStringLiteral("--auth-host=scram-sha-256")},
                 error))
            return false;
        if (!start(error)) return false;
        return run(m_bin + QStringLiteral("/psql"),
                   {QStringLiteral("-q"), QStringLiteral("-h"), m_dir->path(), QStringLiteral("-p"),
                    QString::number(m_port), QStringLiteral("-U"), QStringLiteral("postgres"),
                    QStringLiteral("-d"), QStringLiteral("postgres"), QStringLiteral("-v"),
                    QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"),
                    QStringLiteral("CREATE ROLE velmora LOGIN CREATEDB PASSWORD '%1'").arg(m_password),
                    QStringLiteral("-c"),
                    QStringLiteral("CREATE DATABASE velmora_test OWNER velmora ENCODING 'UTF8'")},
                   error);
    }
    QStringList install = {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                           QStringLiteral("--auth-root-authentication-method=socket"),
                           QStringLiteral("--skip-test-db")};
    // --user names the account whose files the data become: the engine's account when the test is
    // root, else the current user.
    install << QStringLiteral("--user=") + (m_runAs.isEmpty() ? qEnvironmentVariable("USER") : m_runAs);
    if (!run(QStandardPaths::findExecutable(QStringLiteral("mariadb-install-db")), install, error))
        return false;
    if (!start(error)) return false;
    // The escaped underscore makes the grant cover every database whose name starts with velmora_,
    // velmora_test among them.
    const QString sql = QStringLiteral("CREATE DATABASE velmora_test CHARACTER SET utf8mb4; "
                                       "CREATE USER 'velmora'@'127.0.0.1' IDENTIFIED BY '%1'; "
                                       "GRANT ALL PRIVILEGES ON `velmora\\_%`.* TO 'velmora'@'127.0.0.1';")
                            .arg(m_password);
    // This runs as the test's own user over the socket. Socket authentication lets root in when
    // the test is root, and otherwise the account named after USER that the install made.
    return run(QStandardPaths::findExecutable(QStringLiteral("mariadb")),
               {QStringLiteral("--no-defaults"), QStringLiteral("-S"),
                m_dir->filePath(QStringLiteral("mysql.sock")), QStringLiteral("-u"),
                m_runAs.isEmpty() ? qEnvironmentVariable("USER") : QStringLiteral("root"),
                QStringLiteral("-e"), sql},
               error, true);
}

bool PrivateDatabaseServer::start(QString* error) {
    // Each start makes a new process. Output is appended, so the log of a restarted server keeps
    // what the earlier run wrote.
    if (m_running) return true;
    m_process = std::make_unique<QProcess>();
    QProcess& p = *m_process;
    p.setWorkingDirectory(m_dir->path());
    p.setStandardOutputFile(m_dir->filePath(QStringLiteral("server.log")), QIODevice::Append);
    p.setStandardErrorFile(m_dir->filePath(QStringLiteral("server.log")), QIODevice::Append);
    const QString data = m_dir->filePath(QStringLiteral("data"));
    if (m_backend == TestServer::Backend::PostgreSQL) {
        // SIGQUIT: PostgreSQL's immediate shutdown, should the test die.
        prepareChild(p, m_runAs, SIGQUIT);
        // fsync=off speeds the tests up. A killed server still loses no commit the operating
        // system received.
        p.start(m_bin + QStringLiteral("/postgres"),
                {QStringLiteral("-D"), data, QStringLiteral("-p"), QString::number(m_port),
                 QStringLiteral("-k"), m_dir->path(), QStringLiteral("-c"),
                 QStringLiteral("listen_addresses=127.0.0.1"), QStringLiteral("-c"),
                 QStringLiteral("fsync=off")});
    } else {
        prepareChild(p, m_runAs, SIGKILL);
        // Each commit reaches the operating system at once (flush-log 2): a killed server loses
        // nothing it confirmed, as with PostgreSQL without fsync.
        p.start(kMariaDbServer,
                {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                 QStringLiteral("--socket=") + m_dir->filePath(QStringLiteral("mysql.sock")),
                 QStringLiteral("--pid-file=") + m_dir->filePath(QStringLiteral("mysqld.pid")),
                 QStringLiteral("--port=%1").arg(m_port), QStringLiteral("--bind-address=127.0.0.1"),
                 QStringLiteral("--skip-networking=0"), QStringLiteral("--character-set-server=utf8mb4"),
                 QStringLiteral("--collation-server=utf8mb4_unicode_ci"),
                 QStringLiteral("--innodb-flush-log-at-trx-commit=2"),
                 QStringLiteral("--log-error=") + m_dir->filePath(QStringLiteral("server.log"))});
    }
    if (!p.waitForStarted(20000)) {
        *error = QStringLiteral("the database server did not start: %1").arg(p.errorString());
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // Polls for up to 120 s: each probe may take up to 10 s, with 200 ms between probes. The loop
    // stops early when the server process has ended.
    while (clock.elapsed() < 120000) {
        if (p.state() == QProcess::NotRunning) {
            *error = QStringLiteral("the database server ended at start: %1").arg(logTail());
            return false;
        }
        QProcess probe;
        if (m_backend == TestServer::Backend::PostgreSQL)
            probe.start(m_bin + QStringLiteral("/pg_isready"),
                        {QStringLiteral("-q"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("-p"), QString::number(m_port)});
        else
            probe.start(QStandardPaths::findExecutable(QStringLiteral("mariadb-admin")),
                        {QStringLiteral("--no-defaults"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("-P"), QString::number(m_port), QStringLiteral("ping")});
        // mariadb-admin answers "alive" (exit 0) even for a refused account: the server is up.
        if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0) {
            // m_pid and m_running are set only here, once the server answers, so signalStop() and
            // stop() do nothing for a start that was never confirmed.
            m_pid = p.processId();
            m_running = true;
            return true;
        }
        QThread::msleep(200);
    }
    *error = QStringLiteral("the database server does not answer: %1").arg(logTail());
    return false;
}

// Only sends the signal and does not wait; waitStopped() waits. Clean uses the engine's orderly
// shutdown, and Crash ends the engine without its shutdown work.
void PrivateDatabaseServer::signalStop(StopMode mode) {
    const qint64 pid = m_pid.load();
    if (pid <= 0) return;
    int sig;
    if (m_backend == TestServer::Backend::PostgreSQL)
        sig = mode == StopMode::Clean ? SIGINT : SIGQUIT; // pg_ctl stop -m fast / -m immediate
    else
        sig = mode == StopMode::Clean ? SIGTERM : SIGKILL;
    ::kill(pid_t(pid), sig);
}

// Waits up to 60 s. On success it clears the process and its state, so start() can launch a new
// server on the same data. On a timeout everything is left as it was.
bool PrivateDatabaseServer::waitStopped(QString* error) {
    if (!m_process) return true;
    if (!m_process->waitForFinished(60000)) {
        *error = QStringLiteral("the database server did not stop: %1").arg(logTail());
        return false;
    }
    m_pid = 0;
    m_running = false;
    m_process.reset();
    return true;
}

// Does nothing when no confirmed server runs.
bool PrivateDatabaseServer::stop(StopMode mode, QString* error) {
    if (!m_running || !m_process) return true;
    signalStop(mode);
    return waitStopped(error);
}
