// The file service and the UDP responder as the server sets them up: folders from the data
// folder and Server.ini, accounts from the session credentials, lines in the server log.

#include "common/CommandTable.h"
#include "common/QueryRecords.h"
#include "common/Wire.h"
#include "server/core/ServerContext.h"
#include "server/core/config/ServerConfig.h"
#include "server/core/ftp/FtpCredentials.h"
#include "server/core/ftp/FtpService.h"
#include "server/core/log/Logger.h"
#include "server/core/udp/UdpResponder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <asio.hpp>

#include <thread>

// Checks that the file service and the UDP responder, set up from a ServerContext whose dataDir is
// a temporary folder, behave as the settings say. Uploads land under FILES in the configured
// subfolder, and revoked credentials stop further transfers. Login and login-failure lines reach
// the log, but the password never does. The responder reports the size of update.exe, upload
// limits are read from Server.ini, and the owners record and quota are applied. One asio
// io_context runs on a background thread for the whole class, so every case's services do their
// work there. Cases drive the services from outside with curl processes and a Qt UDP socket.
class TestFileServicesWiring : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Shared by every service the cases create; m_thread runs it from initTestCase until
    // cleanupTestCase stops it.
    asio::io_context m_io;
    // Keeps run() from returning while no service has work queued; it is optional so
    // cleanupTestCase can drop it before stopping the context.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work;
    std::thread m_thread;

    // Runs curl with -sS and a 120-second transfer limit and waits up to 180 s. It returns curl's
    // exit code, or -1 if curl did not exit normally. Callers compare against 0 to tell an
    // accepted transfer from a refused one.
    int curl(const QStringList& args) {
        QProcess p;
        p.start(QStandardPaths::findExecutable("curl"), QStringList{"-sS", "--max-time", "120"} + args);
        p.waitForFinished(180000);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Joins the text of every file the Logger wrote under Logs, so the assertions need not know
    // how the log files are named; files that cannot be opened are skipped.
    QString logText() const {
        QString all;
        QDirIterator it(m_tmp.filePath("Logs"), QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
        }
        return all;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        // The guard is in place before the thread starts, so run() never finds the context idle
        // and returns at once.
        m_work.emplace(asio::make_work_guard(m_io));
        m_thread = std::thread([this] { m_io.run(); });
    }
    void cleanupTestCase() {
        // The guard is released, then stop() makes run() return even if a service left work
        // queued. The join must come last, so the thread has finished before m_io is destroyed.
        m_work.reset();
        m_io.stop();
        m_thread.join();
    }

    void ftpServesFilesBesideTheSettings() {
        if (QStandardPaths::findExecutable("curl").isEmpty()) QSKIP("curl is needed");
        ServerContext ctx;
        ctx.dataDir = m_tmp.path();
        // The configured path uses a backslash, yet the check below expects nested folders
        // FILES/attach/2024, so the service must split it into folders.
        ctx.config.UserInfo.ftpPath = QStringLiteral("attach\\2024");
        FtpCredentials credentials;
        Logger logger(m_tmp.filePath("Logs"));
        ctx.ftpCredentials = &credentials;
        ctx.log = &logger;

        FtpService service(m_io, ctx);
        QString error;
        // Port 0 lets the system pick a free port, which port() then reports.
        QVERIFY2(service.start(0, &error, "127.0.0.1"), qPrintable(error));
        QVERIFY(service.port() != 0);
        // The folder clients change to after logging in is there from the start.
        QVERIFY(QFileInfo(m_tmp.filePath("FILES/attach/2024")).isDir());

        // The first argument is the session that revoke(42) ends below, and the second is the
        // account.
        const FtpLogin login = credentials.issue(42, 7);
        const QString local = m_tmp.filePath("report.doc");
        QFile f(local);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("attachment body");
        f.close();
        const QString url =
            QStringLiteral("ftp://127.0.0.1:%1/attach/2024/p20240305140709042").arg(service.port());
        const QString auth = login.user + ':' + login.password;
        // An upload with -T must exit 0 and its bytes must appear under dataDir/FILES, showing how
        // the URL path maps onto the data folder.
        QCOMPARE(curl({"--user", auth, "-T", local, url}), 0);
        QFile stored(m_tmp.filePath("FILES/attach/2024/p20240305140709042"));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), QByteArray("attachment body"));

        credentials.revoke(42);
        // The same user and password are refused once the session is revoked, so the download
        // fails and no local copy is created.
        QVERIFY(curl({"--user", auth, "-o", m_tmp.filePath("back.doc"), url}) != 0);
        QVERIFY(!QFile::exists(m_tmp.filePath("back.doc")));

        service.stop();
        // stop() resets the reported port to 0.
        QCOMPARE(service.port(), quint16(0));
        const QString log = logText();
        QVERIFY2(log.contains(QStringLiteral("ftp登录（%1，来自 127.0.0.1）").arg(login.user)),
                 qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("ftp登录失败（%1").arg(login.user)), qPrintable(log));
        QVERIFY(!log.contains(login.password));
    }

    // The package is 3000 bytes. The answer to the message built from skBuildFile is 25 bytes
    // long: one leading byte is skipped, and the rest decodes as a TCBUpdateFile whose FileSize
    // must be 3000.
    void udpHandsOutTheUpdateBesideTheSettings() {
        ServerContext ctx;
        ctx.dataDir = m_tmp.path();
        QFile package(m_tmp.filePath("update.exe"));
        QVERIFY(package.open(QIODevice::WriteOnly));
        package.write(QByteArray(3000, 'u'));
        package.close();

        UdpResponder responder(m_io, ctx);
        QString error;
        QVERIFY2(responder.start(0, &error, "127.0.0.1"), qPrintable(error));
        QUdpSocket socket;
        QVERIFY(socket.bind(QHostAddress::LocalHost, 0));
        socket.writeDatagram(encodeMessage(skBuildFile), QHostAddress::LocalHost, responder.port());
        QVERIFY(socket.waitForReadyRead(20000));
        const QByteArray answer = socket.receiveDatagram().data();
        QCOMPARE(answer.size(), 25);
        QCOMPARE(decodeRecord<TCBUpdateFile>(answer.mid(1)).FileSize, qint64(3000));
        responder.stop();
    }

    void uploadLimitsComeFromServerIni_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("quota");
        QTest::addColumn<int>("reserve");
        // An ini without the keys yields 1024 and 512. The set row spells one key in lower case,
        // so keys match regardless of case. Negative values become 0.
        QTest::newRow("defaults") << QByteArray() << 1024 << 512;
        QTest::newRow("set") << QByteArray("FtpQuotaMB=1\nftpreservemb=0\n") << 1 << 0;
        QTest::newRow("negative is none") << QByteArray("FtpQuotaMB=-5\nFtpReserveMB=-1\n") << 0 << 0;
    }
    void uploadLimitsComeFromServerIni() {
        QFETCH(QByteArray, lines);
        QFETCH(int, quota);
        QFETCH(int, reserve);
        const QString ini = m_tmp.filePath("limits/Server.ini");
        QDir().mkpath(m_tmp.filePath("limits"));
        QFile f(ini);
        // Every data row reuses the same path, so Truncate drops the lines written by the previous
        // row.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[UserInfo]\nFtpPort=223\n" + lines);
        f.close();
        TServerConfig config;
        QVERIFY(loadServerConfig(ini, &config));
        QCOMPARE(config.UserInfo.FtpQuotaMB, quota);
        QCOMPARE(config.UserInfo.FtpReserveMB, reserve);
    }

    void ftpKeepsOwnersAndQuotaOfTheSettings() {
        if (QStandardPaths::findExecutable("curl").isEmpty()) QSKIP("curl is needed");
        // A separate data folder keeps this case's FILES and owners record apart from the first
        // case's.
        const QString data = m_tmp.filePath("quota");
        QDir().mkpath(data);
        ServerContext ctx;
        ctx.dataDir = data;
        ctx.config.UserInfo.FtpQuotaMB = 1;
        ctx.config.UserInfo.FtpReserveMB = 0;
        FtpCredentials credentials;
        ctx.ftpCredentials = &credentials;
        FtpService service(m_io, ctx);
        QString error;
        QVERIFY2(service.start(0, &error, "127.0.0.1"), qPrintable(error));
        const FtpLogin login = credentials.issue(1, 5);
        const QString auth = login.user + ':' + login.password;
        const QString local = m_tmp.filePath("two-megabytes.bin");
        QFile f(local);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2 * 1024 * 1024, 'q'));
        f.close();
        const QString base = QStringLiteral("ftp://127.0.0.1:%1/").arg(service.port());
        QVERIFY(curl({"--user", auth, "-T", local, base + "big.bin"}) != 0); // over the 1 MB quota
        QVERIFY(!QFile::exists(data + "/FILES/big.bin"));
        // This reuses report.doc written by ftpServesFilesBesideTheSettings, so it relies on that
        // case running first, as QtTest runs slots in declaration order.
        QCOMPARE(curl({"--user", auth, "-T", m_tmp.filePath("report.doc"), base + "small.doc"}), 0);
        service.stop();
        // The record of who stored what lies beside the served folder, out of the clients' reach.
        QFile owners(data + "/FILES.owners");
        QVERIFY(owners.open(QIODevice::ReadOnly));
        // One line per change: the refused upload came and went, the small one stays.
        QCOMPARE(owners.readAll(), QByteArray("+ 5 big.bin\n- big.bin\n+ 5 small.doc\n"));
    }
};

QTEST_GUILESS_MAIN(TestFileServicesWiring)
#include "tst_file_services_wiring.moc"
