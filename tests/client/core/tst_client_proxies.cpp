/*
 * Tests the client's proxy connector against real proxy daemons (danted twice, once without and
 * once with username authentication, plus tinyproxy) and against scripted peers that check exact
 * requests and replay chosen answers. initTestCase finds the executables, writes each
 * configuration into the temporary directory and starts each daemon on a fresh local port. A test
 * skips when its daemon was never started, which it detects from an empty executable path or a
 * zero port. Every live connection goes through connectVia, which waits for the established or
 * failed signal and then proves the tunnel by echoing a fixed string.
 */
#include "ScriptedServer.h"

#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/core/session/Clock.h"
#include "client/core/session/ProxyConnector.h"
#include "common/CommandTable.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Binding to port 0 makes the OS pick an unused local port, which is read back; the probe closes
// when it leaves scope so a daemon can bind that port. If listen fails, serverPort() is 0.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Each try gets 200 ms to connect. qWaitFor keeps the event loop running between tries and gives
// up after ms (15 s by default), so a daemon that starts but never listens counts as not started.
bool waitForListening(quint16 port, int ms = 15000) {
    return QTest::qWaitFor(
        [&] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            return s.waitForConnected(200);
        },
        ms);
}

// A proxy daemon of the test, started from a generated configuration and stopped at the end.
struct Daemon {
    QProcess process;
    // Stays 0 unless a start was attempted; the tests read 0 as "not running here" and skip.
    quint16 port = 0;
    // On Unix, terminate() sends SIGTERM, and the process is killed if it is still alive after 5
    // s. The last wait reaps the child before the daemon's configuration and log directory are
    // removed.
    ~Daemon() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) process.kill();
            process.waitForFinished(2000);
        }
    }
};

// Credentials of the system account that the authenticating danted checks; the "right password"
// row sends exactly these.
const char* const SocksUser = "velmorasocks";
const char* const SocksPassword = "Pr0xy-pass";

// connectVia reduces every unsuccessful path (timeout, failed signal, short or wrong echo) to
// Failed.
enum class Outcome { Established, Failed };

} // namespace

class TstClientProxies : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Echo peer behind every proxy: whatever reaches it through a tunnel comes back unchanged.
    ScriptedServer m_echo;
    // These members are declared after m_dir, so they are destroyed first and each daemon is
    // stopped while its files still exist.
    Daemon m_dante;
    Daemon m_danteAuth;
    Daemon m_tinyproxy;
    QString m_danted, m_tinyproxyPath;
    // Set only when useradd ran in this run, so cleanupTestCase deletes only an account this run
    // made. An account that already existed is kept, but chpasswd still resets its password.
    bool m_createdUser = false;

    bool startDante(Daemon& d, const QString& name, bool userAuth) {
        d.port = freePort();
        const QString conf = m_dir.filePath(name + QStringLiteral(".conf"));
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(QStringLiteral("logoutput: %1\n"
                               "internal: 127.0.0.1 port = %2\n"
                               "external: 127.0.0.1\n"
                               "clientmethod: none\n"
                               "socksmethod: %3\n"
                               "user.privileged: root\n"
                               "user.unprivileged: nobody\n"
                               "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                               "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n")
                    .arg(m_dir.filePath(name + QStringLiteral(".log")))
                    .arg(d.port)
                    .arg(userAuth ? QStringLiteral("username") : QStringLiteral("none"))
                    .toUtf8());
        f.close();
        d.process.start(m_danted, {QStringLiteral("-f"), conf, QStringLiteral("-N"), QStringLiteral("1")});
        return d.process.waitForStarted(5000) && waitForListening(d.port);
    }

    bool startTinyproxy() {
        m_tinyproxy.port = freePort();
        const QString conf = m_dir.filePath(QStringLiteral("tinyproxy.conf"));
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly)) return false;
        QString text =
            QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 600\nAllow 127.0.0.1\nLogLevel Info\n")
                .arg(m_tinyproxy.port);
        // Only root can switch to another user and group, so these lines are written only when the
        // effective uid is 0.
        if (geteuid() == 0) text += QStringLiteral("User nobody\nGroup nogroup\n");
        f.write(text.toUtf8());
        f.close();
        m_tinyproxy.process.start(m_tinyproxyPath, {QStringLiteral("-d"), QStringLiteral("-c"), conf});
        return m_tinyproxy.process.waitForStarted(5000) && waitForListening(m_tinyproxy.port);
    }

    // The system account the SOCKS5 proxy checks user/password against.
    bool ensureSocksUser() {
        // id exits non-zero when the account does not exist. The account is then created without a
        // home directory and with a nologin shell. Any failure returns false, so initTestCase
        // leaves the authenticating daemon unstarted instead of failing.
        QProcess id;
        id.start(QStringLiteral("id"), {QString::fromLatin1(SocksUser)});
        id.waitForFinished(5000);
        if (id.exitCode() != 0) {
            QProcess add;
            add.start(QStringLiteral("useradd"),
                      {QStringLiteral("-M"), QStringLiteral("-s"), QStringLiteral("/usr/sbin/nologin"),
                       QString::fromLatin1(SocksUser)});
            add.waitForFinished(10000);
            if (add.exitCode() != 0) return false;
            m_createdUser = true;
        }
        QProcess pw;
        pw.start(QStringLiteral("chpasswd"));
        pw.waitForStarted(5000);
        // chpasswd reads "name:password" lines from standard input. Closing the write channel ends
        // that input so chpasswd can finish and report its exit code.
        pw.write(QByteArray(SocksUser) + ':' + SocksPassword + '\n');
        pw.closeWriteChannel();
        pw.waitForFinished(10000);
        return pw.exitCode() == 0;
    }

    // Runs one connection attempt series and, when established, checks the tunnel with an echo.
    Outcome connectVia(const ProxySettings& proxy, const QString& host, quint16 port) {
        ProxyConnector c(nullptr);
        QSignalSpy ok(&c, &ProxyConnector::established);
        QSignalSpy failed(&c, &ProxyConnector::failed);
        c.start(proxy, host, port);
        // One minute covers a full series of retries. A timeout with neither signal counts as
        // Failed.
        if (!QTest::qWaitFor([&] { return ok.count() + failed.count() > 0; }, 60000)) return Outcome::Failed;
        if (failed.count()) return Outcome::Failed;
        // The unique_ptr owns the socket from here and closes it on every return path.
        std::unique_ptr<QTcpSocket> s(c.takeSocket(nullptr));
        s->write("ping through the tunnel");
        // 23 is the length of "ping through the tunnel". Getting the same bytes back shows data
        // crossed the proxy in both directions.
        if (!QTest::qWaitFor([&] { return s->bytesAvailable() >= 23; }, 20000)) return Outcome::Failed;
        return s->readAll() == "ping through the tunnel" ? Outcome::Established : Outcome::Failed;
    }

    // Every daemon and scripted peer listens on 127.0.0.1. The empty default credentials are what
    // the "no user name" row relies on.
    ProxySettings proxyOf(TProxyCategory cat, quint16 port, const QString& user = {},
                          const QString& pass = {}) {
        ProxySettings p;
        p.ProxyCategory = cat;
        p.ProxyAddress = QStringLiteral("127.0.0.1");
        p.ProxyPort = port;
        p.ProxyUsername = user;
        p.ProxyPassword = pass;
        return p;
    }

private slots:
    // A failed start of a daemon that should run fails the whole case. A missing system account
    // only leaves m_danteAuth.port at 0, so its tests skip.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_echo.setEcho(true);
        QVERIFY(m_echo.listen());
        // danted is looked for first in the sbin directories, which are often missing from a
        // normal user's PATH, then on PATH. tinyproxy is looked up the other way round.
        m_danted = QStandardPaths::findExecutable(
            QStringLiteral("danted"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
        if (m_danted.isEmpty()) m_danted = QStandardPaths::findExecutable(QStringLiteral("danted"));
        m_tinyproxyPath = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
        if (m_tinyproxyPath.isEmpty())
            m_tinyproxyPath =
                QStandardPaths::findExecutable(QStringLiteral("tinyproxy"), {QStringLiteral("/usr/sbin")});
        // The danted configuration names root and nobody as its privileged and unprivileged users,
        // so danted is started only when running as root.
        if (!m_danted.isEmpty() && geteuid() == 0) {
            QVERIFY2(startDante(m_dante, QStringLiteral("dante"), false), "danted did not start");
            if (ensureSocksUser())
                QVERIFY2(startDante(m_danteAuth, QStringLiteral("dante-auth"), true),
                         "danted (user auth) did not start");
        }
        if (!m_tinyproxyPath.isEmpty()) QVERIFY2(startTinyproxy(), "tinyproxy did not start");
    }

    void cleanupTestCase() {
        if (m_createdUser) {
            QProcess del;
            del.start(QStringLiteral("userdel"), {QString::fromLatin1(SocksUser)});
            del.waitForFinished(10000);
        }
    }

    // With default-constructed settings the connector is expected to reach the echo server with no
    // proxy in between.
    void direct() {
        QCOMPARE(connectVia(ProxySettings{}, QStringLiteral("127.0.0.1"), m_echo.port()),
                 Outcome::Established);
    }

    // SOCKS4 requests carry only an IPv4 address, so the "localhost" row needs the connector to
    // resolve the name itself. The SOCKS4A and SOCKS5 rows reach the daemon with the form shown.
    void socksThroughDante_data() {
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("host");
        QTest::newRow("SOCKS4") << int(pcSocks4) << QStringLiteral("127.0.0.1");
        QTest::newRow("SOCKS4 resolves a name itself") << int(pcSocks4) << QStringLiteral("localhost");
        QTest::newRow("SOCKS4A with an address") << int(pcSocks4A) << QStringLiteral("127.0.0.1");
        QTest::newRow("SOCKS5") << int(pcSocks5) << QStringLiteral("127.0.0.1");
        QTest::newRow("SOCKS5 with a name") << int(pcSocks5) << QStringLiteral("localhost");
    }
    void socksThroughDante() {
        if (m_danted.isEmpty()) QSKIP("danted is not installed");
        // The two skip messages are kept apart so the log shows whether danted is missing or only
        // lacks root.
        if (!m_dante.port) QSKIP("danted needs root to start here");
        QFETCH(int, category);
        QFETCH(QString, host);
        QCOMPARE(connectVia(proxyOf(TProxyCategory(category), m_dante.port), host, m_echo.port()),
                 Outcome::Established);
    }

    void socks5UserPassword_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("established");
        QTest::newRow("right password")
            << QString::fromLatin1(SocksUser) << QString::fromLatin1(SocksPassword) << true;
        QTest::newRow("wrong password") << QString::fromLatin1(SocksUser) << QStringLiteral("nope") << false;
        // With an empty user name the connector offers no user/password method, and the daemon
        // that requires one refuses the connection.
        QTest::newRow("no user name: no authentication offered") << QString() << QString() << false;
    }
    void socks5UserPassword() {
        if (m_danted.isEmpty()) QSKIP("danted is not installed");
        if (!m_danteAuth.port) QSKIP("danted with user authentication needs root and a system account");
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, established);
        const Outcome o = connectVia(proxyOf(pcSocks5, m_danteAuth.port, user, password),
                                     QStringLiteral("127.0.0.1"), m_echo.port());
        // Comparing booleans checks both directions: a wrong password that gets through fails just
        // as a right one that is refused.
        QCOMPARE(o == Outcome::Established, established);
    }

    void httpTunnelThroughTinyproxy() {
        // Unlike danted, tinyproxy is started for any user, so only its absence is a reason to
        // skip.
        if (m_tinyproxyPath.isEmpty()) QSKIP("tinyproxy is not installed");
        QCOMPARE(connectVia(proxyOf(pcHTTP, m_tinyproxy.port), QStringLiteral("127.0.0.1"), m_echo.port()),
                 Outcome::Established);
    }

    void httpTunnelAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("established");
        QTest::newRow("1.0 200 with headers")
            << QByteArray("HTTP/1.0 200 Connection established\r\nProxy-agent: x\r\n\r\n") << true;
        QTest::newRow("1.1 200") << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << true;
        QTest::newRow("bare LF lines") << QByteArray("HTTP/1.0 200 OK\nVia: y\n\n") << true;
        QTest::newRow("403") << QByteArray("HTTP/1.0 403 Forbidden\r\n\r\n") << false;
        QTest::newRow("407") << QByteArray("HTTP/1.1 407 Proxy Authentication Required\r\n\r\n") << false;
        // "HTTP/1.0 2000" still counts as success, because its first 12 characters are "HTTP/1.0
        // 200".
        QTest::newRow("the first 12 characters decide") << QByteArray("HTTP/1.0 2000\r\n\r\n") << true;
    }
    void httpTunnelAnswers() {
        // A scripted proxy: checks the exact request and answers as told.
        QFETCH(QByteArray, answer);
        QFETCH(bool, established);
        ScriptedServer proxy;
        QVERIFY(proxy.listen());
        ProxyConnector c(nullptr);
        QSignalSpy ok(&c, &ProxyConnector::established);
        QSignalSpy failed(&c, &ProxyConnector::failed);
        // The name is never resolved here: the scripted proxy only reads the request, so the
        // connector must pass the name to the proxy as it is.
        c.start(proxyOf(pcHTTP, proxy.port()), QStringLiteral("srv.example"), 3627);
        // The connector must send exactly this: CONNECT with host:port, HTTP/1.0, a Host header
        // without the port, and a blank line.
        const QByteArray request("CONNECT srv.example:3627 HTTP/1.0\r\nHost: srv.example\r\n\r\n");
        QVERIFY(proxy.waitForBytes(int(request.size())));
        QCOMPARE(proxy.take(int(request.size())), request);
        // The extra bytes are sent in the same write as the answer, so they can arrive in the same
        // read. The connector has to stop at the blank line and leave them unread.
        proxy.send(answer + QByteArray("\x03server bytes"));
        QVERIFY(QTest::qWaitFor([&] { return ok.count() + failed.count() > 0; }, 20000));
        QCOMPARE(ok.count() == 1, established);
        // This holds for refusals too: an HTTP answer is never retried, unlike the SOCKS attempts
        // in attemptsAndTimeouts.
        QCOMPARE(proxy.connectionCount(), 1); // one attempt only
        if (established) {
            // What followed the answer stays for the session's reader.
            std::unique_ptr<QTcpSocket> s(c.takeSocket(nullptr));
            // 13 is one byte for \x03 plus the 12 of "server bytes".
            QVERIFY(QTest::qWaitFor([&] { return s->bytesAvailable() >= 13; }, 20000));
            QCOMPARE(s->readAll(), QByteArray("\x03server bytes"));
        }
    }

    void attemptsAndTimeouts_data() {
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("attempts");
        // Both SOCKS kinds get three attempts and the HTTP tunnel gets one; the loop below steps
        // through exactly that many.
        QTest::newRow("SOCKS4") << int(pcSocks4) << 3;
        QTest::newRow("SOCKS5") << int(pcSocks5) << 3;
        QTest::newRow("HTTP tunnel") << int(pcHTTP) << 1;
    }
    void attemptsAndTimeouts() {
        // A peer that accepts and never answers: each attempt ends after 8 s.
        QFETCH(int, category);
        QFETCH(int, attempts);
        ScriptedServer silent;
        QVERIFY(silent.listen());
        ManualClock clock;
        // The ManualClock moves time only when advance() is called, so each timeout is hit to the
        // millisecond without waiting.
        ProxyConnector c(&clock);
        QSignalSpy ok(&c, &ProxyConnector::established);
        QSignalSpy failed(&c, &ProxyConnector::failed);
        c.start(proxyOf(TProxyCategory(category), silent.port()), QStringLiteral("127.0.0.1"), 3627);
        for (int i = 1; i <= attempts; ++i) {
            QVERIFY(silent.waitForConnections(i));
            // Each attempt must have sent its opening bytes before time moves, so the timeout runs
            // against a request the peer leaves unanswered.
            QVERIFY(silent.waitForBytes(1, i - 1));
            // One millisecond before the limit no failure may be reported; the next millisecond
            // ends the attempt. With three attempts, failed fires only after the third step.
            clock.advance(ProxyConnector::AttemptTimeoutMs - 1);
            QCOMPARE(failed.count(), 0);
            clock.advance(1);
        }
        QVERIFY(QTest::qWaitFor([&] { return failed.count() == 1; }, 20000));
        // The 200 ms pause gives an unwanted extra attempt time to show up, so the connection
        // count below proves there was no retry beyond the limit.
        QTest::qWait(200);
        QCOMPARE(silent.connectionCount(), attempts);
        QCOMPARE(ok.count(), 0);
    }

    void socks4aSendsTheName() {
        ScriptedServer proxy;
        QVERIFY(proxy.listen());
        ProxyConnector c(nullptr);
        QSignalSpy ok(&c, &ProxyConnector::established);
        c.start(proxyOf(pcSocks4A, proxy.port(), QStringLiteral("bob")), QStringLiteral("srv.example"), 3627);
        const QByteArray request =
            QByteArray::fromHex("04010e2b00000001") + "bob" + '\0' + "srv.example" + '\0';
        QVERIFY(proxy.waitForBytes(int(request.size())));
        QCOMPARE(proxy.take(int(request.size())), request);
        // The scripted proxy replies with a fixed eight-byte answer, after which established is
        // expected.
        proxy.send(QByteArray::fromHex("005a000000000000"));
        QVERIFY(ok.wait(20000));
    }

    // Runs a whole session through danted to a scripted server that never answers the login.
    void sessionLogsInThroughSocks5() {
        if (m_danted.isEmpty()) QSKIP("danted is not installed");
        if (!m_dante.port) QSKIP("danted needs root to start here");
        ScriptedServer server;
        QVERIFY(server.listen());
        QTemporaryDir dir;
        ClientSettings settings(dir.filePath(QStringLiteral("c.ini")));
        settings.HostName = QStringLiteral("127.0.0.1");
        settings.ServerPort = server.port();
        settings.ProxyCategory = pcSocks5;
        settings.ProxyAddress = QStringLiteral("127.0.0.1");
        settings.ProxyPort = m_dante.port;
        settings.LoginName = QStringLiteral("me");
        settings.Password = QStringLiteral("pw");
        OrganisationModel org;
        ClientSession session(&settings, &org);
        session.sendIdentity();
        // The session's first message has to cross the proxy in full before its first byte is
        // checked against the login command code.
        QVERIFY(server.waitForBytes(121));
        QCOMPARE(quint8(server.received()[0]), skLogin);
        // The server stays silent, so the session is still connecting and its watchdog is running;
        // logout() ends both before the locals go away.
        QVERIFY(session.isConnecting());
        QVERIFY(session.watchdogActive());
        session.logout();
    }
};

// The tests need an event loop but no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(TstClientProxies)
#include "tst_client_proxies.moc"
