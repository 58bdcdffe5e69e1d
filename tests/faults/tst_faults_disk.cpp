// A full disk under the database and the file service of the running server program. The
// disk is a small tmpfs (so this needs to be root, or it is skipped): the SQLite database lives
// on it and it is mounted over the file service's folder; the log stays on the ordinary disk.
// Filled up, then freed again:
//  - a message the full disk refuses is not stored, its sender gets a "保存失败" message saying
//    so, the log says "数据库写入失败" and the database stays intact;
//  - an upload is refused with 452 and the reason is in the log;
//  - once space returns, messages and uploads work again without a restart and the log says so.

#include "common/Global.h"
#include "server/core/storage/Database.h"
#include "tests/support/ProtocolPeer.h"
#include "tests/support/TestServer.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

TCBMsg message(int toObj, const QString& title) {
    TCBMsg m{};
    m.TypeID = 1;
    m.toObj = toObj;
    m.Title.assign(title);
    m.Content.assign(QStringLiteral("正文"));
    return m;
}

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Writes zeros into `path` until the disk refuses; the bytes written.
qint64 fill(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return -1;
    const QByteArray block(64 * 1024, '\0');
    qint64 total = 0;
    for (;;) {
        const qint64 n = f.write(block);
        if (n <= 0 || !f.flush()) break;
        total += n;
    }
    return total;
}

} // namespace

class TestFaultsDisk : public QObject {
    Q_OBJECT

    QTemporaryDir m_mount;
    bool m_mounted = false;
    QString m_filesMount;
    TestOrg m_org = TestOrg::standard();
    std::unique_ptr<TestServer> m_server;

    int id(const char* login) const { return m_org.user(QString::fromLatin1(login)).id; }

    std::unique_ptr<ProtocolPeer> logIn(const char* login, TCBLoginResult* result = nullptr) {
        auto peer = std::make_unique<ProtocolPeer>();
        if (!peer->connectTo(m_server->port())) return nullptr;
        const TestUser& u = m_org.user(QString::fromLatin1(login));
        auto out = peer->login(u.login, u.password);
        if (!out || !out->accepted()) return nullptr;
        if (result) *result = out->result;
        return peer;
    }

    QString logText() const {
        QString all;
        QDirIterator it(m_server->dataDir() + QStringLiteral("/Logs"), QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
        }
        return all;
    }

    // One upload through Python's ftplib; the service's final reply.
    QString upload(const TCBLoginResult& login, const QString& path, const QByteArray& data) {
        QJsonObject req{{"port", int(login.fptPort)},
                        {"ops", QJsonArray{QJsonObject{{"op", "login"},
                                                       {"user", login.UserName.toString()},
                                                       {"pass", login.Password.toString()}},
                                           QJsonObject{{"op", "stor"},
                                                       {"path", path},
                                                       {"data", QString::fromLatin1(data.toBase64())}}}}};
        QProcess p;
        p.start(QStringLiteral("python3"), {qEnvironmentVariable("VELMORA_SOURCE_DIR") +
                                            QStringLiteral("/tests/server/ftp/ftp_client.py")});
        p.write(QJsonDocument(req).toJson(QJsonDocument::Compact) + '\n');
        p.closeWriteChannel();
        p.waitForFinished(60000);
        const QByteArray out = p.readAllStandardOutput();
        const qsizetype at = out.indexOf("RESULT ");
        if (at < 0) return QString::fromUtf8(out + p.readAllStandardError());
        const QJsonArray results = QJsonDocument::fromJson(out.mid(at + 7)).array();
        return results.last().toObject().value("reply").toString();
    }

    int m_notSaved = 0;
    // Reads what came to the sender so far, counting the "保存失败" notices.
    void countNotSaved(ProtocolPeer& sender) {
        for (const Frame& f : sender.collect(1000) + sender.skipped()) {
            if (f.code != skMsg) continue;
            const TCBMsg m = decodeRecord<TCBMsg>(f.record);
            if (m.Title.toString() == QStringLiteral("保存失败") && m.id == 0) {
                QVERIFY(m.Content.toString().contains(QStringLiteral("消息")));
                ++m_notSaved;
            }
        }
        sender.clearSkipped();
    }

    // Sends a message from alice to bob and a barrier after it; whether bob received it.
    bool delivered(ProtocolPeer& alice, ProtocolPeer& bob, const QString& title) {
        if (!alice.send(skSendMsg, message(id("bob"), title))) return false;
        return bob
            .waitForRecord<TCBMsg>(
                skMsg, [&](const TCBMsg& m) { return m.Title.toString() == title; }, 3000)
            .has_value();
    }

private slots:
    void initTestCase() {
        if (!QFileInfo::exists(TestServer::serverProgram())) QSKIP("velmora-server has not been built");
        if (::geteuid() != 0) QSKIP("mounting a small tmpfs needs root");
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) QSKIP("python3 is needed");
        QVERIFY(m_mount.isValid());
        if (!run(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=4m", "tmpfs", m_mount.path()}))
            QSKIP("cannot mount a tmpfs here");
        m_mounted = true;
    }

    void cleanupTestCase() {
        if (m_server) m_server->stop();
        if (!m_filesMount.isEmpty()) run(QStringLiteral("umount"), {m_filesMount});
        if (m_mounted) run(QStringLiteral("umount"), {m_mount.path()});
    }

    void fullDiskIsReportedAndServiceComesBack() {
        QDir(m_mount.path()).mkpath(QStringLiteral("files"));
        m_server = std::make_unique<TestServer>();
        TestServer::Options o;
        o.mode = TestServer::Mode::Process;
        o.serverFtp = true;
        o.extraIni.insert(QStringLiteral("SQLite/FileName"), m_mount.filePath(QStringLiteral("velmora.db")));
        o.extraIni.insert(QStringLiteral("UserInfo/FtpReserveMB"), QStringLiteral("0"));
        QString error;
        QVERIFY2(m_server->start(m_org, o, &error), qPrintable(error));
        // The file service's folder now lies on the small disk too.
        m_filesMount = m_server->dataDir() + QStringLiteral("/FILES");
        QVERIFY(run(QStringLiteral("mount"),
                    {"--bind", m_mount.filePath(QStringLiteral("files")), m_filesMount}));

        TCBLoginResult login{};
        auto alice = logIn("alice", &login);
        auto bob = logIn("bob");
        QVERIFY(alice && bob);
        QVERIFY(delivered(*alice, *bob, QStringLiteral("before")));
        QVERIFY2(
            upload(login, QStringLiteral("/p20261213090000001"), "small").startsWith(QStringLiteral("226")),
            "an upload before the disk is full");

        const QString filler = m_mount.filePath(QStringLiteral("filler"));
        QVERIFY(fill(filler) > 0);

        // Full: nothing is stored, nothing half-delivered, the log says why.
        QStringList sentWhileFull;
        for (int i = 0; i < 20; ++i) {
            const QString t = QStringLiteral("full-%1").arg(i);
            sentWhileFull << t;
            QVERIFY(alice->send(skSendMsg, message(id("bob"), t + QString(200, u'长'))));
        }
        const QString refused =
            upload(login, QStringLiteral("/p20261213090000002"), QByteArray(512 * 1024, 'x'));
        QVERIFY2(refused.startsWith(QStringLiteral("452")), qPrintable(refused));
        QTRY_VERIFY2_WITH_TIMEOUT(logText().contains(QStringLiteral("数据库写入失败")), qPrintable(logText()),
                                  10000);
        QVERIFY2(logText().contains(QStringLiteral("p20261213090000002")), qPrintable(logText()));
        QVERIFY(!QFile::exists(m_mount.filePath(QStringLiteral("files/p20261213090000002"))));

        countNotSaved(*alice);

        // Space returns: the next message and upload go through without a restart.
        QVERIFY(QFile::remove(filler));
        QTRY_VERIFY_WITH_TIMEOUT(delivered(*alice, *bob, QStringLiteral("after")), 10000);
        QVERIFY2(
            upload(login, QStringLiteral("/p20261213090000003"), "back").startsWith(QStringLiteral("226")),
            "an upload once space returned");
        QTRY_VERIFY2_WITH_TIMEOUT(logText().contains(QStringLiteral("数据库写入已恢复正常")),
                                  qPrintable(logText()), 10000);

        // What was written while full is whole or absent, never half: the database is intact.
        Database& db = m_server->database();
        QSqlQuery check = db.exec(QStringLiteral("PRAGMA integrity_check"));
        QVERIFY(check.next());
        QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
        int stored = 0;
        for (const QString& t : sentWhileFull)
            stored +=
                m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("Title LIKE '%1长%'").arg(t)) > 0;
        // Every message the disk refused was answered with a notice to its sender: none is lost
        // without the sender knowing.
        qInfo("messages sent while the disk was full: %lld, stored: %d, notices to the sender: %d",
              qint64(sentWhileFull.size()), stored, m_notSaved);
        QVERIFY(stored < sentWhileFull.size());
        QCOMPARE(stored + m_notSaved, int(sentWhileFull.size()));
    }
};

QTEST_GUILESS_MAIN(TestFaultsDisk)
#include "tst_faults_disk.moc"
