// The server program's command line: a missing Server.ini is written, --init-db and
// --import-org do their work and exit with the documented codes, --no-gui runs headless
// and stops cleanly on SIGTERM, and a second server on the same data folder says so and exits
// with status 3. What it writes at rest is its user's only.
#include "server/core/app/ServerStatus.h"
#include "server/core/config/ServerConfig.h"
#include "tests/support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>

class TestServerCli : public QObject {
    Q_OBJECT

    QString program() const {
        return QDir(qEnvironmentVariable("VELMORA_BINARY_DIR")).filePath("server/velmora-server");
    }
    static quint16 freePort() { return quint16(TestServer::freePort()); }
    // A Server.ini on the embedded database listening on `port`, the file service off.
    static QString writeIni(const QTemporaryDir& dir, quint16 port) {
        const QString ini = dir.filePath("Server.ini");
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly)) return QString();
        f.write(QStringLiteral(
                    "[DATABASE SERVER]\nDBType=4\n[ServerInfo]\nServerPort=%1\n[UserInfo]\nServerFtp=关\n")
                    .arg(port)
                    .toUtf8());
        return ini;
    }
    static QString readLog(const QString& dataDir) {
        QString all;
        for (const QFileInfo& fi :
             QDir(QDir(dataDir).filePath("Logs")).entryInfoList({"*.log"}, QDir::Files, QDir::Name)) {
            QFile f(fi.absoluteFilePath());
            if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
        }
        return all;
    }
    int run(const QStringList& args, QString* err = nullptr) {
        QProcess p;
        p.start(program(), args);
        if (!p.waitForFinished(120000)) return -1;
        if (err) *err = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }

private slots:
    void initTestCase() { QVERIFY2(QFile::exists(program()), qPrintable(program())); }

    void initDbAndImport() {
        QTemporaryDir dir;
        const QString ini = dir.filePath("conf/Server.ini");
        QString err;
        QCOMPARE(run({"--config", ini, "--init-db"}, &err), 0);
        QVERIFY(QFile::exists(ini)); // written because it was missing
        QVERIFY2(QFile::exists(dir.filePath("conf/velmora.db")), qPrintable(err));
        QCOMPARE(loadServerConfig(ini).kind(), DbKind::SQLite);

        const QString demo = qEnvironmentVariable("VELMORA_SOURCE_DIR") + "/demo/organisation.csv";
        QCOMPARE(run({"--config", ini, "--import-org", demo}, &err), 0);
        QVERIFY2(err.contains(QStringLiteral("已添加 12 个帐号")), qPrintable(err));
        // The same file again: every row is rejected (logins taken), each with its line.
        QCOMPARE(run({"--config", ini, "--import-org", demo}, &err), 1);
        QVERIFY2(err.contains(QStringLiteral("第 2 行")) && err.contains(QStringLiteral("第 13 行")),
                 qPrintable(err));
        QCOMPARE(run({"--config", ini, "--import-org", dir.filePath("none.csv")}, &err), 1);
    }

    void importCreatesTheEmbeddedDatabase() {
        QTemporaryDir dir;
        const QString ini = dir.filePath("Server.ini");
        QFile f(dir.filePath("org.csv"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("department,login,name,password,job,level,send,board\nHQ,a1,Ann,pw,,0,1,0\n");
        f.close();
        QString err;
        QCOMPARE(run({"--config", ini, "--import-org", f.fileName()}, &err), 0);
        QVERIFY2(QFile::exists(dir.filePath("velmora.db")), qPrintable(err));
    }

    // Under the usual mask of 022 the generated Server.ini (it holds the database and
    // file-service passwords) and its folder, the embedded database and its journal, the log
    // and the file service's folder are still readable by this user only; writing a setting
    // back keeps that.
    void filesAtRestAreOwnerOnly() {
        const mode_t before = ::umask(022);
        const auto restore = qScopeGuard([before] { ::umask(before); });
        QTemporaryDir dir;
        const QString conf = dir.filePath("conf");
        const QString ini = conf + "/Server.ini";
        QString err;
        QCOMPARE(run({"--config", ini, "--init-db"}, &err), 0);
        QVERIFY(writeServerConfigValue(ini, "ServerInfo", "ServerPort", QString::number(freePort())));
        QVERIFY(writeServerConfigValue(ini, "UserInfo", "FtpPort", QString::number(freePort())));
        QProcess server;
        server.start(program(), {"--no-gui", "--config", ini});
        QVERIFY(server.waitForStarted());
        QString out;
        QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromLocal8Bit(server.readAllStandardError()),
                                  out.contains(QStringLiteral("启动监听成功"))),
                                 60000);
        auto mode = [](const QString& path) {
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        };
        const QStringList logs = QDir(conf + "/Logs").entryList({"*.log"}, QDir::Files);
        QVERIFY(!logs.isEmpty());
        const struct {
            QString path;
            int mode;
        } expected[] = {{conf, 0700},
                        {ini, 0600},
                        {conf + "/velmora.db", 0600},
                        {conf + "/velmora.db-wal", 0600},
                        {conf + "/Logs", 0700},
                        {conf + "/Logs/" + logs.first(), 0600},
                        {conf + "/FILES", 0700}};
        for (const auto& e : expected)
            QVERIFY2(mode(e.path) == e.mode,
                     qPrintable(QStringLiteral("%1: %2").arg(e.path).arg(mode(e.path), 0, 8)));
        server.terminate();
        QVERIFY(server.waitForFinished(60000));
    }

    void headlessRunStopsOnSigterm() {
        QTemporaryDir dir;
        const QString ini = writeIni(dir, freePort());
        QProcess server;
        server.start(program(), {"--no-gui", "--config", ini});
        QVERIFY(server.waitForStarted());
        QString out;
        QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromLocal8Bit(server.readAllStandardError()),
                                  out.contains(QStringLiteral("启动监听成功"))),
                                 60000);

        QString err;
        QCOMPARE(run({"--no-gui", "--config", ini}, &err), 3); // the data folder is taken
        QVERIFY2(err.contains(QStringLiteral("另一个服务器")), qPrintable(err));

        server.terminate();
        QVERIFY(server.waitForFinished(60000));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
        out += QString::fromLocal8Bit(server.readAllStandardError());
        QVERIFY2(out.contains(QStringLiteral("已停止监听")), qPrintable(out));
    }

    // A second server, headless or with the window, says which server holds the data folder and
    // exits with status 3; the first one keeps serving.
    void secondServerOnTheSameFolderRefuses_data() {
        QTest::addColumn<bool>("window");
        QTest::newRow("headless") << false;
        QTest::newRow("with the window") << true;
    }
    void secondServerOnTheSameFolderRefuses() {
        QFETCH(bool, window);
        QTemporaryDir dir;
        const quint16 port = freePort();
        const QString ini = writeIni(dir, port);
        QProcess first;
        first.start(program(), {"--no-gui", "--config", ini});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(readLog(dir.path()).contains(QStringLiteral("启动监听成功")), 60000);

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VELMORA_NOTICE_TIMEOUT_MS", "0"); // nobody is there to close the box
        second.setProcessEnvironment(env);
        QStringList args{"--config", ini};
        if (!window) args << "--no-gui";
        second.start(program(), args);
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 3);
        const QString err = QString::fromLocal8Bit(second.readAllStandardError());
        const QString why =
            ServerStatus::alreadyRunningText(loadServerConfig(ini).dataDir, first.processId());
        QVERIFY2(err.contains(why), qPrintable(err));

        QTcpSocket still;
        still.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(still.waitForConnected(10000));
        still.abort();
        first.terminate();
        QVERIFY(first.waitForFinished(60000));
        QCOMPARE(first.exitCode(), 0);
    }

    // SIGTERM stops the server and "已停止监听" is written once, with or without the window, and
    // also when a second stop signal follows at once (Ctrl-C and a script's kill).
    void stopSignalWritesStoppedOnce_data() {
        QTest::addColumn<bool>("window");
        QTest::addColumn<bool>("twoSignals");
        QTest::newRow("headless") << false << false;
        QTest::newRow("with the window") << true << false;
        QTest::newRow("headless, two signals") << false << true;
        QTest::newRow("with the window, two signals") << true << true;
    }
    void stopSignalWritesStoppedOnce() {
        QFETCH(bool, window);
        QFETCH(bool, twoSignals);
        QTemporaryDir dir;
        const QString ini = writeIni(dir, freePort());
        QProcess server;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        server.setProcessEnvironment(env);
        QStringList args{"--config", ini};
        if (!window) args << "--no-gui";
        server.start(program(), args);
        QVERIFY(server.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(readLog(dir.path()).contains(QStringLiteral("启动监听成功")), 60000);
        ::kill(pid_t(server.processId()), SIGTERM);
        if (twoSignals) ::kill(pid_t(server.processId()), SIGINT);
        QVERIFY(server.waitForFinished(60000));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
        const QString log = readLog(dir.path());
        QCOMPARE(log.count(QStringLiteral("] 已停止监听\r\n")), 1);
    }
};

QTEST_GUILESS_MAIN(TestServerCli)
#include "tst_server_cli.moc"
