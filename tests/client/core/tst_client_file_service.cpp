// Attachments through the server's real file service: a client logged in to the real server
// stores a file, a colleague is refused it until a message names it and then fetches it; an existing local
// file is replaced only when asked and continued only when it is the first part of the same attachment; a
// name from a record that is not a bare stored name is refused; a transfer can be cancelled; a new login
// brings new file service credentials and the next transfer uses them without any reconnection step.

#include "client/core/ClientSettings.h"
#include "client/core/SecretStore.h"
#include "client/core/attachments/FileService.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "common/Values.h"
#include "server/core/ServerContext.h"
#include "server/core/org/Organisation.h"
#include "tests/support/TestFileService.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using attachments::FileService;
using attachments::Result;
using attachments::SaveMode;

namespace {

using testfiles::readFile;
using testfiles::writeFile;

struct Client {
    QTemporaryDir dir;
    ClientSettings settings;
    OrganisationModel org;
    ClientSession session;
    FileService files;

    Client(quint16 port, const QString& login, const QString& password)
        : settings(dir.filePath(QStringLiteral("client.ini"))), session(&settings, &org) {
        settings.HostName = QStringLiteral("127.0.0.1");
        settings.ServerPort = port;
        settings.LoginName = login;
        settings.Password = password;
        settings.DontAutoConnect = true;
        files.attach(&session);
    }
    bool logIn() {
        session.sendIdentity();
        return QTest::qWaitFor([&] { return session.isOnline() && org.me(); }, 30000);
    }
    // Runs one transfer to its end.
    Result wait(int ticket) {
        Result got;
        bool done = false;
        auto c = QObject::connect(&files, &FileService::finished, &files, [&](const Result& r) {
            if (r.ticket != ticket) return;
            got = r;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 60000)) got.error = QStringLiteral("no end in 60 s");
        QObject::disconnect(c);
        return got;
    }
    QString path(const QString& name) const { return dir.filePath(name); }
};

QByteArray body(int size) {
    QByteArray b;
    b.reserve(size);
    for (int i = 0; i < size; ++i)
        b.append(char('a' + (i * 7) % 26));
    return b;
}

} // namespace

class TestFileServiceWithServer : public QObject {
    Q_OBJECT
    TestServer m_server;
    std::unique_ptr<TestFileService> m_ftp;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void storeAndFetchBetweenTwoClients();
    void existingLocalFile();
    void refusals();
    void cancelLeavesNothingBehind();
    void newLoginNewCredentials();
};

void TestFileServiceWithServer::initTestCase() {
    TestServer::Options options;
    options.serverFtp = true;
    QString error;
    QVERIFY2(m_server.start(TestOrg::standard(), options, &error), qPrintable(error));
    m_ftp = std::make_unique<TestFileService>(m_server);
    QVERIFY2(m_ftp->start(&error), qPrintable(error));
}

void TestFileServiceWithServer::cleanupTestCase() {
    m_ftp.reset();
    m_server.stop();
}

void TestFileServiceWithServer::storeAndFetchBetweenTwoClients() {
    Client boss(m_server.port(), QStringLiteral("boss"), QStringLiteral("boss-pw"));
    Client bob(m_server.port(), QStringLiteral("bob"), QStringLiteral("bob-pw"));
    QVERIFY(boss.logIn());
    QVERIFY(bob.logIn());
    QVERIFY(boss.files.enabled());
    QCOMPARE(boss.files.endpoint().host, QStringLiteral("127.0.0.1"));

    const QByteArray data = body(300 * 1024);
    QVERIFY(writeFile(boss.path(QStringLiteral("季度报告.pdf")), data));
    QSignalSpy progress(&boss.files, &FileService::progress);
    const int up =
        boss.files.startUpload(boss.path(QStringLiteral("季度报告.pdf")), FileService::MessagePrefix);
    QVERIFY(up);
    QVERIFY(boss.files.busy());
    // A second transfer waits for the first.
    QString why;
    QCOMPARE(
        boss.files.startUpload(boss.path(QStringLiteral("季度报告.pdf")), FileService::MessagePrefix, &why),
        0);
    QCOMPARE(why, attachments::texts::Busy);
    const Result stored = boss.wait(up);
    QVERIFY2(stored.ok, qPrintable(stored.error));
    QVERIFY(!boss.files.busy());
    QVERIFY(stored.storedName.startsWith(QLatin1Char('m')));
    QCOMPARE(stored.trueFileName, QStringLiteral("季度报告.pdf"));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(1).toLongLong(), qint64(data.size()));
    // On the service, under the generated name.
    QCOMPARE(readFile(QDir(m_ftp->root()).filePath(stored.storedName)), data);

    // Before any item names it, only its uploader may read it: a colleague is told so in the
    // program's words, and nothing is written.
    const QString target = bob.path(FileService::localSaveName(stored.trueFileName));
    const Result refused = bob.wait(bob.files.startDownload(stored.storedName, target, SaveMode::Fresh));
    QVERIFY(!refused.ok);
    QCOMPARE(refused.error, attachments::texts::NoPermission);
    QVERIFY(!QFile::exists(target));

    // The message that carries it lets its recipient fetch it with the names the record carried.
    QSignalSpy received(&bob.session, &ClientSession::messageReceived);
    TCBMsg m{};
    m.TypeID = MsgToAccount;
    m.toObj = m_server.context().org->findByLoginName(QStringLiteral("bob"))->rec.ID;
    m.Title.assign(QStringLiteral("季度报告"));
    m.FileName.assign(stored.storedName);
    m.TrueFileName.assign(stored.trueFileName);
    QVERIFY(boss.session.send<skSendMsg>(m));
    QVERIFY(received.wait(30000));
    const Result fetched = bob.wait(bob.files.startDownload(stored.storedName, target, SaveMode::Fresh));
    QVERIFY2(fetched.ok, qPrintable(fetched.error));
    QCOMPARE(readFile(target), data);
    QCOMPARE(fetched.bytes, qint64(data.size()));
}

void TestFileServiceWithServer::existingLocalFile() {
    Client boss(m_server.port(), QStringLiteral("boss"), QStringLiteral("boss-pw"));
    QVERIFY(boss.logIn());
    const QByteArray data = body(200 * 1024);
    QVERIFY(writeFile(boss.path(QStringLiteral("a.bin")), data));
    const Result stored =
        boss.wait(boss.files.startUpload(boss.path(QStringLiteral("a.bin")), FileService::WorkPrefix));
    QVERIFY2(stored.ok, qPrintable(stored.error));
    QVERIFY(stored.storedName.startsWith(QLatin1Char('p')));
    const QString target = boss.path(QStringLiteral("saved.bin"));

    // Fresh never replaces a file that is there.
    QVERIFY(writeFile(target, "mine"));
    Result r = boss.wait(boss.files.startDownload(stored.storedName, target, SaveMode::Fresh));
    QVERIFY(!r.ok);
    QVERIFY2(r.error.startsWith(QStringLiteral("本地已有同名文件")), qPrintable(r.error));
    QCOMPARE(readFile(target), QByteArray("mine"));

    // Resume continues a shorter copy of the same attachment.
    QVERIFY(writeFile(target, data.left(70000)));
    r = boss.wait(boss.files.startDownload(stored.storedName, target, SaveMode::Resume));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(readFile(target), data);

    // Resume of an unrelated file of the same length is refused and leaves it untouched.
    const QByteArray other(70000, 'z');
    QVERIFY(writeFile(target, other));
    r = boss.wait(boss.files.startDownload(stored.storedName, target, SaveMode::Resume));
    QVERIFY(!r.ok);
    QCOMPARE(r.error, QStringLiteral("本地文件不是这个附件的前一部分，没有续传"));
    QCOMPARE(readFile(target), other);

    // ... and so is one that is not shorter.
    QVERIFY(writeFile(target, data + "tail"));
    r = boss.wait(boss.files.startDownload(stored.storedName, target, SaveMode::Resume));
    QVERIFY(!r.ok);
    QCOMPARE(r.error, QStringLiteral("本地文件不比附件短，不能续传"));
    QCOMPARE(readFile(target), data + "tail");

    // Overwrite replaces it.
    r = boss.wait(boss.files.startDownload(stored.storedName, target, SaveMode::Overwrite));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(readFile(target), data);
}

void TestFileServiceWithServer::refusals() {
    Client bob(m_server.port(), QStringLiteral("bob"), QStringLiteral("bob-pw"));
    // Before any login there is no file service to use.
    QString why;
    QVERIFY(writeFile(bob.path(QStringLiteral("x.txt")), "x"));
    QCOMPARE(bob.files.startUpload(bob.path(QStringLiteral("x.txt")), FileService::MessagePrefix, &why), 0);
    QCOMPARE(why, attachments::texts::NotAvailable);
    QVERIFY(bob.logIn());

    // A name from a record that would reach outside the attachments is refused before any
    // connection, whatever lies on the service.
    QVERIFY(writeFile(QDir(m_ftp->root()).filePath(QStringLiteral("../secret.txt")), "secret"));
    for (const QString& hostile :
         {QStringLiteral("../secret.txt"), QStringLiteral("/etc/passwd"), QStringLiteral("p1\r\nDELE p2")}) {
        QCOMPARE(bob.files.startDownload(hostile, bob.path(QStringLiteral("got")), SaveMode::Fresh, &why), 0);
        QVERIFY2(why.startsWith(QStringLiteral("附件名称不合规")), qPrintable(why));
        QVERIFY(!bob.files.busy());
    }
    QVERIFY(!QFile::exists(bob.path(QStringLiteral("got"))));

    // A stored name the service does not have: the failure says so, nothing is written.
    const Result r = bob.wait(bob.files.startDownload(QStringLiteral("m20000101000000000zzzzzz"),
                                                      bob.path(QStringLiteral("got")), SaveMode::Fresh));
    QVERIFY(!r.ok);
    QCOMPARE(r.error, QStringLiteral("附件服务器上没有这个文件"));
    QVERIFY(!QFile::exists(bob.path(QStringLiteral("got"))));

    // A local file that cannot be read is not started.
    QCOMPARE(bob.files.startUpload(bob.path(QStringLiteral("missing.txt")), FileService::MessagePrefix, &why),
             0);
    QVERIFY(why.startsWith(QStringLiteral("无法读取本地文件")));
}

void TestFileServiceWithServer::cancelLeavesNothingBehind() {
    Client boss(m_server.port(), QStringLiteral("boss"), QStringLiteral("boss-pw"));
    QVERIFY(boss.logIn());
    const QByteArray data = body(8 * 1024 * 1024);
    QVERIFY(writeFile(boss.path(QStringLiteral("big.bin")), data));
    const Result stored =
        boss.wait(boss.files.startUpload(boss.path(QStringLiteral("big.bin")), FileService::WorkPrefix));
    QVERIFY2(stored.ok, qPrintable(stored.error));
    const QString target = boss.path(QStringLiteral("big-copy.bin"));
    QVERIFY(writeFile(target, "keep me"));
    const int ticket = boss.files.startDownload(stored.storedName, target, SaveMode::Overwrite);
    QVERIFY(ticket);
    // Cancelled at once: the transfer stops at its first step of progress.
    boss.files.cancel();
    const Result r = boss.wait(ticket);
    QVERIFY(!r.ok);
    QVERIFY(r.cancelled);
    QCOMPARE(r.error, attachments::texts::Cancelled);
    // The file that was there stays as it was; no part file is left beside it.
    QCOMPARE(readFile(target), QByteArray("keep me"));
    QCOMPARE(QDir(boss.dir.path()).entryList({QStringLiteral("*big-copy*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("big-copy.bin")});
}

void TestFileServiceWithServer::newLoginNewCredentials() {
    Client boss(m_server.port(), QStringLiteral("boss"), QStringLiteral("boss-pw"));
    QVERIFY(boss.logIn());
    const attachments::Endpoint first = boss.files.endpoint();
    QVERIFY(writeFile(boss.path(QStringLiteral("n.txt")), "note"));
    const Result stored =
        boss.wait(boss.files.startUpload(boss.path(QStringLiteral("n.txt")), FileService::MessagePrefix));
    QVERIFY2(stored.ok, qPrintable(stored.error));

    // Logged out: nothing may start; the old credentials are gone on the server too.
    boss.session.logout();
    QVERIFY(!boss.files.enabled());
    QString why;
    QCOMPARE(boss.files.startDownload(stored.storedName, boss.path(QStringLiteral("n2.txt")), SaveMode::Fresh,
                                      &why),
             0);
    QCOMPARE(why, attachments::texts::NotAvailable);

    // Logged in again: new credentials, and the next transfer simply works.
    QVERIFY(boss.logIn());
    QVERIFY(boss.files.endpoint().password != first.password || boss.files.endpoint().user != first.user);
    const Result r = boss.wait(
        boss.files.startDownload(stored.storedName, boss.path(QStringLiteral("n2.txt")), SaveMode::Fresh));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(readFile(boss.path(QStringLiteral("n2.txt"))), QByteArray("note"));
}

QTEST_GUILESS_MAIN(TestFileServiceWithServer)
#include "tst_client_file_service.moc"
