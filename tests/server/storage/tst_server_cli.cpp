// The server program's command line: a missing Server.ini is written, --init-db and
// --import-org do their work and exit with the documented codes, --no-gui runs headless
// and stops cleanly on SIGTERM, and a second server on the same data folder steps aside.
#include "server/core/config/ServerConfig.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

class TestServerCli : public QObject {
    Q_OBJECT

    QString program() const {
        return QDir(qEnvironmentVariable("VELMORA_BINARY_DIR")).filePath("server/velmora-server");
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

    void headlessRunStopsOnSigterm() {
        QTemporaryDir dir;
        const QString ini = dir.filePath("Server.ini");
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(
                QStringLiteral(
                    "[DATABASE SERVER]\nDBType=4\n[ServerInfo]\nServerPort=%1\n[UserInfo]\nServerFtp=关\n")
                    .arg(port)
                    .toUtf8());
        }
        QProcess server;
        server.start(program(), {"--no-gui", "--config", ini});
        QVERIFY(server.waitForStarted());
        QString out;
        QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromLocal8Bit(server.readAllStandardError()),
                                  out.contains(QStringLiteral("启动监听成功"))),
                                 60000);

        QString err;
        QCOMPARE(run({"--no-gui", "--config", ini}, &err), 0); // the data folder is taken
        QVERIFY2(err.contains(QStringLiteral("另一个服务器")), qPrintable(err));

        server.terminate();
        QVERIFY(server.waitForFinished(60000));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
        out += QString::fromLocal8Bit(server.readAllStandardError());
        QVERIFY2(out.contains(QStringLiteral("已停止监听")), qPrintable(out));
    }
};

QTEST_GUILESS_MAIN(TestServerCli)
#include "tst_server_cli.moc"
