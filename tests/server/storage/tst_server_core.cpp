// Start-up and the tray window on the embedded database: first start creates the database,
// start/stop/state texts, failures at start, the reconnection timer and the interval, the
// services and their addresses, the caption, the refusal of a second server, client exits, Qt's
// warnings in the server's log.
#include "common/CommandTable.h"
#include "server/core/ServerCore.h"
#include "server/core/app/ServerStatus.h"
#include "server/core/org/OrgImport.h"
#include "server/core/storage/Schema.h"
#include "server/gui/MessageBoxes.h"
#include "server/gui/ServerWindow.h"
#include "tests/support/ProtocolPeer.h"
#include "tests/support/TestServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <thread>

namespace {

// Narrows the helper's free port to the 16-bit type that the sockets and configuration fields here
// take.
quint16 freePort() {
    return quint16(TestServer::freePort());
}

// Joins the text of every *.log file under dataDir/Logs, with no sort order asked for; a missing
// Logs folder gives an empty string, and the tests only search or count within the result.
QString readLog(const QString& dataDir) {
    QString all;
    for (const QFileInfo& fi : QDir(QDir(dataDir).filePath("Logs")).entryInfoList({"*.log"}, QDir::Files)) {
        QFile f(fi.absoluteFilePath());
        f.open(QIODevice::ReadOnly);
        all += QString::fromUtf8(f.readAll());
    }
    return all;
}

} // namespace

class TestServerCore : public QObject {
    Q_OBJECT

    TServerConfig configIn(const QTemporaryDir& dir, int port) {
        // The generated default Server.ini is written into dir first, so both the ini path and the
        // data folder, and with them the database and the logs, point into the temporary folder.
        // Then the port is overridden and the file service is turned off so that no test binds the
        // default file-service port.
        QFile ini(dir.filePath("Server.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write(defaultServerIni());
        ini.close();
        TServerConfig c;
        loadServerConfig(ini.fileName(), &c);
        c.ServerPort = port;
        c.UserInfo.ServerFtp = false;
        return c;
    }

private slots:
    // With port 0 the start still succeeds and creates velmora.db at the newest schema version,
    // but nothing listens; the port shows as "未设定", and the version has four dotted numbers.
    void firstStartCreatesDatabaseWithoutListeningOnPortZero() {
        QTemporaryDir dir;
        TServerConfig c = configIn(dir, 0);
        ServerCore core(c);
        ServerStatus status(core);
        QVERIFY(core.start());
        QVERIFY(!core.isListening());
        QVERIFY(QFile::exists(dir.filePath("velmora.db")));
        QCOMPARE(Schema(*core.database()).version(), Schema::latestVersion("sqlite"));
        QCOMPARE(status.portLabel(), QStringLiteral("未设定"));
        QCOMPARE(status.kindLabel(), QStringLiteral("SQLite"));
        QCOMPARE(status.caption(), ServerStatus::title() + " " + ServerStatus::version());
        QCOMPARE(ServerStatus::version().count('.'), 3);
    }

    // Qt's warnings, from any thread (a worker's failed task, a rollback without a connection),
    // reach the server's log while the server lives, and no longer once it is gone.
    void qtWarningsReachTheServerLog() {
        // The inner block limits ServerCore's lifetime. A warning sent from another thread while
        // the core exists lands in its log prefixed with "Qt 警告："; the warning sent after the
        // block is gone from the log. ignoreMessage keeps QTest from reporting either warning as
        // unexpected.
        QTemporaryDir dir;
        {
            ServerCore core(configIn(dir, 0));
            QTest::ignoreMessage(QtWarningMsg, "worker task failed: disk I/O error");
            std::thread([] { qWarning("worker task failed: %s", "disk I/O error"); }).join();
        }
        QTest::ignoreMessage(QtWarningMsg, "rollback without a connection: gone");
        qWarning("rollback without a connection: gone");
        const QString log = readLog(dir.path());
        QVERIFY2(log.contains(QStringLiteral("] Qt 警告：worker task failed: disk I/O error\r\n")),
                 qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("rollback without a connection")), qPrintable(log));
    }

    void startListensAndStopClears() {
        QTemporaryDir dir;
        const quint16 port = freePort();
        ServerCore core(configIn(dir, port));
        ServerStatus status(core);
        {
            // The demo CSV is imported through a separate database handle, which is released at
            // the end of the block before start. The import is expected to add 12 accounts, and
            // after start the core holds 12 employees in 6 departments.
            QString error;
            auto db = Database::create(core.context().config, &error);
            QVERIFY(Schema(*db).init(&error));
            const auto r = importOrganisationCsv(*db, QString::fromUtf8(qgetenv("VELMORA_SOURCE_DIR")) +
                                                          "/demo/organisation.csv");
            QVERIFY2(r.ok(), qPrintable(r.rejected.join('\n') + r.error));
            QCOMPARE(r.added, 12);
        }
        QVERIFY(core.start());
        QVERIFY(core.isListening());
        QCOMPARE(status.stateText(), QStringLiteral("正在监听..."));
        QCOMPARE(status.caption(), ServerStatus::title() + "（正在监听） " + ServerStatus::version());
        QCOMPARE(core.organisation().employeeCount(), 12);
        QCOMPARE(core.organisation().branchCount(), 6);
        QTcpSocket sock;
        sock.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(sock.waitForConnected(10000));
        sock.abort();

        // Failing writes show in the state line while they last, and go when a write succeeds.
        QSignalSpy texts(&status, &ServerStatus::stateTextChanged);
        core.context().storage.writeFailed(QStringLiteral("disk full"));
        core.publishStorage();
        QCOMPARE(status.stateText(), QStringLiteral("数据库写入失败：disk full"));
        QVERIFY(!texts.isEmpty());
        QCOMPARE(texts.last().at(0).toString(), QStringLiteral("数据库写入失败：disk full"));
        core.context().storage.writeSucceeded();
        core.publishStorage();
        QCOMPARE(status.stateText(), QStringLiteral("正在监听..."));
        QCOMPARE(texts.last().at(0).toString(), QStringLiteral("正在监听..."));

        // Stopping empties the organisation in memory, and the caption drops the version. The log
        // must hold the start line with the port, the stop line, and both the write-failure and
        // the recovery line.
        core.stop();
        QVERIFY(!core.isListening());
        QCOMPARE(status.stateText(), QStringLiteral("已停止监听"));
        QCOMPARE(status.caption(), ServerStatus::title() + "（已停止监听）");
        QCOMPARE(core.organisation().employeeCount(), 0);
        const QString log = readLog(dir.path());
        QVERIFY2(log.contains(QStringLiteral("] 启动监听成功（开始监听TCP端口：%1）\r\n").arg(port)),
                 qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("] 已停止监听\r\n")));
        QVERIFY(log.contains(QStringLiteral("] 数据库写入失败：disk full\r\n")));
        QVERIFY(log.contains(QStringLiteral("] 数据库写入已恢复正常\r\n")));
    }

    // Two rounds of start and stop show that the services bind again after a stop. Each round
    // checks the services log line is written once more, the labels, the FTP-style "220" greeting
    // and the UDP echo. After each stop the labels read "未启动", the bound port is 0 and connecting
    // fails.
    void servicesFollowStartStopAndRestart() {
        QTemporaryDir dir;
        TServerConfig c = configIn(dir, freePort());
        c.UserInfo.ServerFtp = true;
        c.UserInfo.FtpPort = freePort();
        ServerCore core(c);
        ServerStatus status(core);
        // Returns an empty array when the connection fails; otherwise it waits until a whole line
        // has arrived or a 10-second wait passes with no data.
        auto greeting = [&] {
            QTcpSocket ftp;
            ftp.connectToHost(QHostAddress::LocalHost, quint16(c.UserInfo.FtpPort));
            if (!ftp.waitForConnected(10000)) return QByteArray();
            while (!ftp.canReadLine() && ftp.waitForReadyRead(10000)) {
            }
            return ftp.readLine();
        };
        // Binding to an ephemeral loopback port gives the reply somewhere to arrive. The probe is
        // the single byte skServer, and it must come back unchanged.
        auto probeAnswered = [&] {
            QUdpSocket udp;
            udp.bind(QHostAddress::LocalHost, 0);
            udp.writeDatagram(QByteArray(1, char(skServer)), QHostAddress::LocalHost, quint16(c.ServerPort));
            return udp.waitForReadyRead(10000) &&
                   udp.receiveDatagram().data() == QByteArray(1, char(skServer));
        };
        // TCP and UDP share ServerPort, which is why %1 appears twice, and %2 is the file-service
        // port.
        const QString servicesLine =
            QStringLiteral("] 服务地址：TCP 0.0.0.0:%1，UDP 0.0.0.0:%1，文件服务 0.0.0.0:%2\r\n")
                .arg(c.ServerPort)
                .arg(c.UserInfo.FtpPort);
        for (int round = 0; round < 2; ++round) {
            QVERIFY(core.start());
            QCOMPARE(status.stateText(), QStringLiteral("正在监听..."));
            QCOMPARE(readLog(dir.path()).count(servicesLine), round + 1); // once per start
            QCOMPARE(status.servicesLabel(),
                     QStringLiteral("TCP 0.0.0.0:%1\nUDP 0.0.0.0:%1\n文件服务 0.0.0.0:%2")
                         .arg(c.ServerPort)
                         .arg(c.UserInfo.FtpPort));
            QCOMPARE(core.boundFtpPort(), quint16(c.UserInfo.FtpPort));
            QVERIFY(greeting().startsWith("220"));
            QVERIFY(probeAnswered());
            core.stop();
            QCOMPARE(status.servicesLabel(), QStringLiteral("TCP 未启动\nUDP 未启动\n文件服务 未启动"));
            QCOMPARE(core.boundFtpPort(), quint16(0));
            QVERIFY(greeting().isEmpty());
        }
    }

    // databaseLost is called from a thread other than the one running the core, so the stop
    // arrives later and QTRY waits for it. After that the reconnection timer is armed, the log
    // says the database could not be reached, and a single reconnectTick starts listening again.
    void databaseLostInARequestStopsUntilTheTimerRestarts() {
        QTemporaryDir dir;
        ServerCore core(configIn(dir, freePort()));
        ServerStatus status(core);
        QVERIFY(core.start());
        QVERIFY(!core.reconnectTimerActive());
        // Requests run on worker threads; the report arrives from one of them.
        std::thread worker([&] { core.context().databaseLost(); });
        worker.join();
        QTRY_VERIFY(!core.isListening());
        QCOMPARE(status.stateText(), QStringLiteral("已停止监听"));
        QVERIFY(core.reconnectTimerActive());
        QVERIFY(readLog(dir.path()).contains(QStringLiteral("] 未能连接至数据库服务器\r\n")));
        core.reconnectTick(); // the database answers again
        QVERIFY(core.isListening());
    }

    // The squatter listens on port 0 to get a free port and holds it. start then returns false,
    // and the state text and the log both name the failure.
    void busyPortLeavesServerStopped() {
        QTemporaryDir dir;
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::Any, 0));
        ServerCore core(configIn(dir, squatter.serverPort()));
        ServerStatus status(core);
        QVERIFY(!core.start());
        QVERIFY(!core.isListening());
        QCOMPARE(status.stateText(), QStringLiteral("未能打开TCP端口：%1").arg(squatter.serverPort()));
        QVERIFY(status.caption().contains(QStringLiteral("（已停止监听）")));
        QVERIFY(readLog(dir.path()).contains(QStringLiteral("启动监听失败（ -- ")));
    }

    // For example, a free port of 40000 gives 105536. Cut to 16 bits, that would bind port 40000
    // and succeed, so the required failure and the full number in the state text show that no
    // truncation happens.
    void portOutOfRangeFailsInsteadOfWrapping() {
        QTemporaryDir dir;
        const int wrapped = 65536 + freePort(); // as a 16-bit number this is a free port
        ServerCore core(configIn(dir, wrapped));
        ServerStatus status(core);
        QVERIFY(!core.start());
        QVERIFY(!core.isListening());
        QCOMPARE(status.stateText(), QStringLiteral("未能打开TCP端口：%1").arg(wrapped));
        QVERIFY(readLog(dir.path()).contains(QStringLiteral("启动监听失败（ -- ")));
    }

    // A -1 row is replaced at 771 by the squatter's port, so that row tests a port that is really
    // taken.
    void fileServiceFailureKeepsListening_data() {
        QTest::addColumn<int>("ftpPort"); // -1: a port another program holds
        QTest::newRow("port taken") << -1;
        QTest::newRow("port zero") << 0;
        QTest::newRow("beyond the last port") << 70000;
    }
    // A file service that cannot start does not fail the start as a whole. TCP still accepts
    // connections, boundFtpPort is 0, the state line names the FTP port, and the services line
    // reads "文件服务 未能打开".
    void fileServiceFailureKeepsListening() {
        QFETCH(int, ftpPort);
        QTemporaryDir dir;
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::Any, 0));
        TServerConfig c = configIn(dir, freePort());
        c.UserInfo.ServerFtp = true;
        c.UserInfo.FtpPort = ftpPort < 0 ? squatter.serverPort() : ftpPort;
        ServerCore core(c);
        ServerStatus status(core);
        QVERIFY(core.start());
        QVERIFY(core.isListening());
        QCOMPARE(core.boundFtpPort(), quint16(0));
        QCOMPARE(status.stateText(), QStringLiteral("未能打开ftp端口：%1").arg(c.UserInfo.FtpPort));
        QVERIFY(readLog(dir.path()).contains(QStringLiteral("启动ftp失败（ -- ")));
        QVERIFY(
            readLog(dir.path())
                .contains(QStringLiteral("] 服务地址：TCP 0.0.0.0:%1，UDP 0.0.0.0:%1，文件服务 未能打开\r\n")
                              .arg(c.ServerPort)));
        QTcpSocket sock;
        sock.connectToHost(QHostAddress::LocalHost, quint16(c.ServerPort));
        QVERIFY(sock.waitForConnected(10000));
    }

    // 999999 minutes is 59,999,940,000 ms, well above the int limit of 2,147,483,647. The missing
    // folder makes the start fail, which arms the timer, and any Qt warning matching "timer" or
    // "Timer" fails the test.
    void hugeIntervalStillArmsTheTimer() {
        QTemporaryDir dir;
        TServerConfig c = configIn(dir, 0);
        c.SQLite.FileName = "missing/velmora.db";
        c.Interval = 999999; // minutes; in milliseconds more than the timer holds
        // An overflowed period only shows as a warning while the timer claims to be active.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("[Tt]imer")));
        ServerCore core(c);
        QVERIFY(!core.start());
        QVERIFY(core.reconnectTimerActive());
        QVERIFY(core.intervalMinutes() > 0);
    }

    // SQLite cannot create a file in a folder that does not exist, so the start fails with the
    // "连接数据库服务器失败（ -- …）" text and arms the timer. Creating the folder and running one tick then
    // brings the server up.
    void unreachableDatabaseArmsReconnectionTimer() {
        QTemporaryDir dir;
        TServerConfig c = configIn(dir, freePort());
        c.SQLite.FileName = "later/velmora.db"; // its folder does not exist yet
        ServerCore core(c);
        ServerStatus status(core);
        QVERIFY(!core.start());
        QVERIFY(!core.isListening());
        QVERIFY2(status.stateText().startsWith(QStringLiteral("连接数据库服务器失败（ -- ")),
                 qPrintable(status.stateText()));
        QVERIFY(status.stateText().endsWith(QStringLiteral("）")));
        QVERIFY(core.reconnectTimerActive());
        QVERIFY(readLog(dir.path()).contains(QStringLiteral("连接数据库服务器失败")));
        // The database appears; the timer's next run starts the server.
        QVERIFY(QDir(dir.path()).mkpath("later"));
        core.reconnectTick();
        QVERIFY(core.isListening());
        QVERIFY(core.reconnectTimerActive()); // once armed it stays armed
    }

    // The harnesses' period in seconds runs the timer by itself; the minutes stay as configured.
    void periodInSecondsRestartsOnItsOwn() {
        // With IntervalSeconds at 1 the timer fires by itself every second, and nothing calls
        // reconnectTick here. intervalMinutes still reports the configured 1.
        QTemporaryDir dir;
        TServerConfig c = configIn(dir, freePort());
        c.SQLite.FileName = "soon/velmora.db";
        c.IntervalSeconds = 1;
        ServerCore core(c);
        QVERIFY(!core.start());
        QCOMPARE(core.intervalMinutes(), 1);
        QVERIFY(QDir(dir.path()).mkpath("soon"));
        QTRY_VERIFY_WITH_TIMEOUT(core.isListening(), 10000);
    }

    // The rows give the kind number, the kind name the window shows, and its database label. For
    // Oracle the label is the user id, for MySQL the data-link file name, and an unknown kind 9
    // reads "未知" with an empty name. For PostgreSQL a free port is used, so nothing answers there.
    void unusableDatabaseNeverLogsItsPassword_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("database");
        QTest::newRow("sql server") << 0 << "Sql Server"
                                    << "office";
        QTest::newRow("oracle") << 1 << "ORACLE"
                                << "scott";
        QTest::newRow("mysql without its data-link file") << 2 << "MYSQL"
                                                          << "absent.udl";
        QTest::newRow("access") << 3 << "Access"
                                << "office.mdb";
        QTest::newRow("postgresql, nothing listening") << 5 << "PostgreSQL"
                                                       << "office";
        QTest::newRow("unknown kind") << 9 << "未知"
                                      << "";
    }
    // The same secret is set as the password of every kind. The log must be non-empty, proving the
    // failure was written, yet neither the log nor the state line may contain the secret.
    void unusableDatabaseNeverLogsItsPassword() {
        QFETCH(int, kind);
        QFETCH(QString, label);
        QFETCH(QString, database);
        QTemporaryDir dir;
        TServerConfig c = configIn(dir, 0);
        const QString secret = QStringLiteral("Tops3cret-pw");
        c.DBType = kind;
        c.SQLServer.ServerName = "127.0.0.1";
        c.SQLServer.UserName = "sa";
        c.SQLServer.DataBase = "office";
        c.SQLServer.PassWord = secret;
        c.Oracle.DataSource = "orcl";
        c.Oracle.UserId = "scott";
        c.Oracle.Password = secret;
        c.MySql.FileName = "absent.udl";
        c.Access.FileName = "office.mdb";
        c.PostgreSQL.Port = freePort();
        c.PostgreSQL.DataBase = "office";
        c.PostgreSQL.UserName = "velmora";
        c.PostgreSQL.PassWord = secret;
        ServerCore core(c);
        ServerStatus status(core);
        QVERIFY(!core.start());
        QVERIFY(!core.isListening());
        QVERIFY2(status.stateText().startsWith(QStringLiteral("连接数据库服务器失败（ -- ")),
                 qPrintable(status.stateText()));
        QVERIFY(core.reconnectTimerActive());
        QCOMPARE(status.kindLabel(), label); // the window still names what is configured
        QCOMPARE(status.databaseLabel(), database);
        QVERIFY(!status.stateText().contains(secret));
        const QString log = readLog(dir.path());
        QVERIFY(!log.isEmpty());
        QVERIFY2(!log.contains(secret), qPrintable(log));
    }

    // intervalError returns the message to show, with an empty string meaning valid, in which case
    // it stores the parsed minutes; zero and negative numbers share one message.
    void intervalChecks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "请输入自动连接数据库时间间隔！";
        QTest::newRow("text") << "abc"
                              << "自动连接数据库时间间隔必须为数字！";
        QTest::newRow("zero") << "0"
                              << "自动连接数据库时间间隔必须为大于零数字！";
        QTest::newRow("negative") << "-5"
                                  << "自动连接数据库时间间隔必须为大于零数字！";
        QTest::newRow("ok") << "15"
                            << "";
    }
    void intervalChecks() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        int minutes = -1;
        QCOMPARE(ServerStatus::intervalError(text, &minutes), message);
        if (message.isEmpty()) QCOMPARE(minutes, 15);
    }

    // The Interval line is first set to 1, then the file is rewritten by hand with spaces around
    // '='. applyInterval(1) returns false, arms no timer and leaves the bytes exactly as they
    // were. applyInterval(7) returns true, arms the timer and stores 7.
    void sameIntervalWritesNothing() {
        QTemporaryDir dir;
        TServerConfig c = configIn(dir, 0);
        ServerCore core(c);
        // A rewrite would normalise the spacing of this line, so unchanged bytes show nothing was written.
        QVERIFY(writeServerConfigValue(c.iniPath, "AutoConnect", "Interval", "1"));
        QFile f(c.iniPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll().replace("Interval=1", "Interval = 1");
        f.close();
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before);
        f.close();
        QVERIFY(!core.applyInterval(1));
        QVERIFY(!core.reconnectTimerActive());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        f.close();
        QVERIFY(core.applyInterval(7));
        QVERIFY(core.reconnectTimerActive());
        QCOMPARE(loadServerConfig(c.iniPath).Interval, 7);

        // A Server.ini that cannot be written is said so in the log; the new period still holds.
        TServerConfig lost = c;
        // The "gone" folder does not exist, so writing the ini fails. applyInterval still returns
        // true, the new period of 5 is in force, and the failure goes to the log in dir, because
        // dataDir is copied unchanged from c.
        lost.iniPath = dir.filePath("gone/Server.ini");
        ServerCore other(lost);
        QVERIFY(other.applyInterval(5));
        QCOMPARE(other.intervalMinutes(), 5);
        QVERIFY(readLog(dir.path()).contains(QStringLiteral("自动连接数据库时间间隔未能写入")));
    }

    // The rules: a started service with port 0 reads "未能打开"; a file service that is switched off
    // reads "未启用" whether started or not; when stopped, every enabled service reads "未启动".
    void serviceLines_data() {
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("udp");
        QTest::addColumn<bool>("filesEnabled");
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("lines");
        QTest::newRow("all running") << true << 8086 << true << 2121
                                     << "TCP 0.0.0.0:8086|UDP 0.0.0.0:8086|文件服务 0.0.0.0:2121";
        QTest::newRow("file service off")
            << true << 8086 << false << 0 << "TCP 0.0.0.0:8086|UDP 0.0.0.0:8086|文件服务 未启用";
        QTest::newRow("udp and file service failed")
            << true << 0 << true << 0 << "TCP 0.0.0.0:8086|UDP 未能打开|文件服务 未能打开";
        QTest::newRow("stopped") << false << 0 << true << 0 << "TCP 未启动|UDP 未启动|文件服务 未启动";
        QTest::newRow("stopped, file service off")
            << false << 0 << false << 0 << "TCP 未启动|UDP 未启动|文件服务 未启用";
    }
    void serviceLines() {
        QFETCH(bool, started);
        QFETCH(int, udp);
        QFETCH(bool, filesEnabled);
        QFETCH(int, files);
        QFETCH(QString, lines);
        // The TCP port is set only when started, mirroring a stopped server that holds no TCP
        // port.
        ServerServices s;
        s.started = started;
        s.tcp = started ? 8086 : 0;
        s.udp = quint16(udp);
        s.filesEnabled = filesEnabled;
        s.files = quint16(files);
        QCOMPARE(ServerStatus::serviceLines(s).join('|'), lines);
    }

    // The caption names the state in Chinese, apart from the version, with no English but the
    // product's name.
    void captionReadsCleanly_data() {
        // Ready, Listening and ListenFailed carry the version; Stopped does not. ListenFailed
        // reads the same as stopped, "（已停止监听）".
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("withVersion");
        QTest::newRow("ready") << int(ServerPhase::Ready) << "" << true;
        QTest::newRow("listening") << int(ServerPhase::Listening) << "（正在监听）" << true;
        QTest::newRow("listen failed") << int(ServerPhase::ListenFailed) << "（已停止监听）" << true;
        QTest::newRow("stopped") << int(ServerPhase::Stopped) << "（已停止监听）" << false;
    }
    void captionReadsCleanly() {
        QFETCH(int, phase);
        QFETCH(QString, state);
        QFETCH(bool, withVersion);
        const QString caption = ServerStatus::caption(ServerPhase(phase));
        const QString expected = QStringLiteral("Velmora 服务器") + state +
                                 (withVersion ? " " + ServerStatus::version() : QString());
        QCOMPARE(caption, expected);
        // Once "Velmora" is removed, no Latin letter may remain; the version's digits and dots are
        // allowed.
        QVERIFY2(!QString(caption).remove("Velmora").contains(QRegularExpression("[A-Za-z]")),
                 qPrintable(caption));
    }

    // The text gives the process id 4242 and the folder in native separators, while an id of 0
    // leaves the process part out. The box has exactly one button, reading "确定".
    void secondServerRefusalSaysWhoHoldsTheFolder() {
        const QString text = ServerStatus::alreadyRunningText("/srv/velmora", 4242);
        QCOMPARE(text,
                 QStringLiteral(
                     "另一个服务器（进程 4242）已在使用数据文件夹 %1。一个数据文件夹只能由一个服务器使用，"
                     "本服务器退出。")
                     .arg(QDir::toNativeSeparators("/srv/velmora")));
        // A lock whose owner cannot be read names no process.
        QVERIFY(ServerStatus::alreadyRunningText("/srv/velmora", 0)
                    .startsWith(QStringLiteral("另一个服务器已在使用数据文件夹")));

        // The box the window shows it in speaks Chinese, and closes itself where nobody can.
        std::unique_ptr<QMessageBox> box(
            makeMessageBox(nullptr, QMessageBox::Warning, ServerStatus::title(), text));
        QCOMPARE(box->text(), text);
        QCOMPARE(box->windowTitle(), ServerStatus::title());
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->buttons().first()->text(), QStringLiteral("确定"));
        // A timeout of 50 ms makes showMessageBox close the box by itself so the call returns, and
        // the variable is cleared right after so later tests are not affected.
        qputenv("VELMORA_NOTICE_TIMEOUT_MS", "50");
        showMessageBox(nullptr, QMessageBox::Warning, ServerStatus::title(), text); // returns: nothing blocks
        qunsetenv("VELMORA_NOTICE_TIMEOUT_MS");
    }

    // A logged-in client that goes away leaves one line in the log; a connection that never
    // logged in, and one displaced by a later login of the same account, leave none.
    void clientExitIsLogged() {
        // A connection that never logs in leaves no line. A second login to the same account makes
        // the server close the first connection, which logs "在其它位置登录" but no exit. Only the second
        // client's disconnect writes the single exit line, which comes after the displacement
        // line.
        QTemporaryDir dir;
        ServerCore core(configIn(dir, freePort()));
        {
            QString error;
            auto db = Database::create(core.context().config, &error);
            QVERIFY(Schema(*db).init(&error));
            QVERIFY(importOrganisationCsv(*db, QString::fromUtf8(qgetenv("VELMORA_SOURCE_DIR")) +
                                                   "/demo/organisation.csv")
                        .ok());
        }
        QVERIFY(core.start());
        const quint16 port = quint16(core.context().config.ServerPort);
        const QString exitOf = QStringLiteral("] 用户退出：zhangwei（127.0.0.1:");
        {
            ProtocolPeer stranger;
            QVERIFY(stranger.connectTo(port));
            stranger.disconnect();
        }
        ProtocolPeer first;
        QVERIFY(first.connectTo(port));
        auto in = first.login("zhangwei", "demo123");
        QVERIFY(in && in->accepted());
        ProtocolPeer second;
        QVERIFY(second.connectTo(port));
        in = second.login("zhangwei", "demo123");
        QVERIFY(in && in->accepted());
        QVERIFY(first.waitForClosed()); // displaced
        second.disconnect();
        // The disconnect is handled inside the server after the peer closes, so both the log line
        // and the online count of 0 are waited for.
        QTRY_VERIFY(readLog(dir.path()).contains(exitOf));
        QTRY_COMPARE(core.organisation().onlineCount(), 0);
        const QString log = readLog(dir.path());
        QCOMPARE(log.count(exitOf), 1);
        QCOMPARE(log.count(QStringLiteral("用户退出")), 1);
        QVERIFY2(log.indexOf(QStringLiteral("在其它位置登录")) < log.indexOf(exitOf), qPrintable(log));
    }

    void windowFollowsTheServer() {
        QTemporaryDir dir;
        TServerConfig c = configIn(dir, freePort());
        c.UserInfo.ServerFtp = true; // as a first start has it
        c.UserInfo.FtpPort = freePort();
        ServerCore core(c);
        ServerStatus status(core);
        {
            QString error;
            auto db = Database::create(core.context().config, &error);
            QVERIFY(Schema(*db).init(&error));
            QVERIFY(importOrganisationCsv(*db, QString::fromUtf8(qgetenv("VELMORA_SOURCE_DIR")) +
                                                   "/demo/organisation.csv")
                        .ok());
        }
        ServerWindow form(core);
        form.show();
        // Returns the first push button whose text is exactly the one given, or a null pointer
        // when none matches.
        auto button = [&](const QString& text) {
            for (auto* b : form.findChildren<QPushButton*>())
                if (b->text() == text) return b;
            return static_cast<QPushButton*>(nullptr);
        };
        for (const char* t : {"启动", "停止", "部门管理", "确定", "取消"})
            QVERIFY2(button(QString::fromUtf8(t)), t);
        // Every field is named by its caption for screen readers: a label with it as buddy.
        for (auto* field : form.findChildren<QLineEdit*>()) {
            bool named = !field->accessibleName().isEmpty();
            for (auto* label : form.findChildren<QLabel*>())
                named = named || (label->buddy() == field && !label->text().isEmpty());
            QVERIFY2(named, qPrintable(field->objectName()));
        }
        QVERIFY(core.start());
        QTRY_VERIFY(!button("启动")->isEnabled());
        QVERIFY(button("停止")->isEnabled());
        QCOMPARE(form.windowTitle(), status.caption());
        const auto labels = form.findChildren<QLabel*>();
        auto hasLabel = [&](const QString& t) {
            return std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == t; });
        };
        QVERIFY(hasLabel("正在监听..."));
        QVERIFY(hasLabel("SQLite"));
        QVERIFY(hasLabel(QString::number(core.context().config.ServerPort)));
        auto* services = form.findChild<QLabel*>("services");
        QVERIFY(services);
        QCOMPARE(services->text(), QStringLiteral("TCP 0.0.0.0:%1\nUDP 0.0.0.0:%1\n文件服务 0.0.0.0:%2")
                                       .arg(c.ServerPort)
                                       .arg(c.UserInfo.FtpPort));
        QVERIFY(hasLabel("12")); // accounts
        QVERIFY(hasLabel("6"));  // departments
        for (const char* t : {"数据库服务器类型：", "数据库名：", "部门数目：", "用户数目：", "当前在线：",
                              "自动连接数据库时间间隔（分钟）：", "绑定端口：", "服务地址："})
            QVERIFY2(hasLabel(QString::fromUtf8(t)), t);
        // The window's state line follows the storage state (the counters timer reports it).
        core.context().storage.writeFailed(QStringLiteral("磁盘已满"));
        QTRY_VERIFY(hasLabel(QStringLiteral("数据库写入失败：磁盘已满")));
        core.context().storage.writeSucceeded();
        QTRY_VERIFY(hasLabel("正在监听..."));
        QVERIFY(form.findChild<QGroupBox*>()->title() == QStringLiteral("服务器状态"));
        // The window's height is fixed at 350 and its width allowed within 250 to 263; the
        // interval field takes at most three characters, so up to 999 minutes.
        QCOMPARE(form.height(), 350);
        QVERIFY(form.width() >= 250 && form.width() <= 263);
        QCOMPARE(form.intervalEdit()->maxLength(), 3);
        // 确定 applies the typed 9 minutes to the core. 取消 then throws away the invalid "abc" and
        // shows the period in force again.
        form.intervalEdit()->setText("9");
        button("确定")->click();
        QCOMPARE(core.intervalMinutes(), 9);
        // Cancel puts the period in force back into the field.
        form.intervalEdit()->setText("abc");
        button("取消")->click();
        QCOMPARE(form.intervalEdit()->text(), QStringLiteral("9"));
        // A screenshot is saved only when VELMORA_SCREENSHOT names a file, after a short wait so
        // the window is painted.
        const QString shot = qEnvironmentVariable("VELMORA_SCREENSHOT");
        if (!shot.isEmpty()) {
            form.showNormal();
            QTest::qWait(300);
            QVERIFY(form.grab().save(shot));
        }
        button("停止")->click();
        QVERIFY(!core.isListening());
        QVERIFY(button("启动")->isEnabled());
        QVERIFY(hasLabel("已停止监听"));
        QCOMPARE(services->text(), QStringLiteral("TCP 未启动\nUDP 未启动\n文件服务 未启动"));
        button("启动")->click();
        QVERIFY(core.isListening());
    }
};

// QTEST_MAIN creates the QApplication that ServerWindow and the message boxes need, unlike the
// GUI-less main of the configuration tests.
QTEST_MAIN(TestServerCore)
#include "tst_server_core.moc"
