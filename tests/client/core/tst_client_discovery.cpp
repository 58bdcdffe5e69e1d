// Finding the server: the sweep's addresses, a server found on loopback, and answers that must not
// count (from an address not probed, from another port, in the wrong form, after the sweep), also
// through a SOCKS5 proxy's UDP relay. Every datagram stays on 127.0.0.0/8.

#include "UdpPeers.h"

#include "client/core/ClientSettings.h"
#include "client/core/discovery/ServerDiscovery.h"
#include "client/core/discovery/UdpChannel.h"
#include "common/CommandTable.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Turns addresses into text, so QCOMPARE failures show readable lists.
QStringList texts(const QList<QHostAddress>& list) {
    QStringList out;
    for (const QHostAddress& a : list)
        out << a.toString();
    return out;
}

// A port free for UDP on every loopback address the tests use.
// A port free for UDP and for TCP too (the SOCKS5 relay listens on it over TCP; on a busy
// machine a port free for UDP can be held by a TCP connection).
quint16 freeUdpPort() {
    // Binds UDP on port 0 to get an OS-chosen port, then tries a TCP listen on the same number; if
    // TCP is taken it tries again, and 0 means 100 tries failed. Both sockets close at the end of
    // each pass, so the port is only likely to be free, not reserved.
    for (int tries = 0; tries < 100; ++tries) {
        QUdpSocket s;
        s.bind(QHostAddress::AnyIPv4, 0);
        QTcpServer tcp;
        if (tcp.listen(QHostAddress::AnyIPv4, s.localPort())) return s.localPort();
    }
    return 0;
}

// A socket that plays a server at a probed address: it gets the probe and answers as told.
struct FakeServer {
    QUdpSocket socket;
    bool listen(const QString& address, quint16 port) { return socket.bind(QHostAddress(address), port); }
    // Waits for the probe; returns its sender (the client) and checks its form.
    std::optional<QNetworkDatagram> probe(int ms = 5000) {
        // A datagram that is already queued is returned without waiting; otherwise it waits up to
        // ms and gives nullopt on timeout.
        if (!socket.hasPendingDatagrams() &&
            !QTest::qWaitFor([&] { return socket.hasPendingDatagrams(); }, ms))
            return std::nullopt;
        return socket.receiveDatagram();
    }
};

} // namespace

class TstClientDiscovery : public QObject {
    Q_OBJECT

private slots:
    void defaultSweep_data() {
        QTest::addColumn<QString>("local");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("last");
        QTest::newRow("10.1.2.3") << "10.1.2.3" << 256 << "10.1.2.1"
                                  << "10.1.2.255";
        QTest::newRow("192.168.1.23") << "192.168.1.23" << 256 << "192.168.1.1"
                                      << "192.168.1.255";
        QTest::newRow("no address") << "" << 1 << ""
                                    << "127.0.0.1";
        QTest::newRow("not an address") << "host.example" << 1 << ""
                                        << "127.0.0.1";
    }
    void defaultSweep() {
        QFETCH(QString, local);
        QFETCH(int, count);
        QFETCH(QString, second);
        QFETCH(QString, last);
        const QStringList t = texts(discovery::defaultTargets(local));
        QCOMPARE(t.size(), count);
        QCOMPARE(t.first(), QStringLiteral("127.0.0.1"));
        // A second entry exists only when the local /24 was added.
        if (count > 1) QCOMPARE(t.at(1), second);
        QCOMPARE(t.last(), last);
    }

    void configuredRange_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected"); // empty: refused
        QTest::newRow("one") << "127.0.0.5" << QStringList{"127.0.0.5"};
        QTest::newRow("span") << "127.0.0.5-127.0.0.7" << QStringList{"127.0.0.5", "127.0.0.6", "127.0.0.7"};
        QTest::newRow("prefix") << "127.0.0.9/30"
                                << QStringList{"127.0.0.8", "127.0.0.9", "127.0.0.10", "127.0.0.11"};
        // Spaces around entries are trimmed, and the entries' addresses are joined in the order
        // written.
        QTest::newRow("list") << " 127.0.0.1 , 127.0.0.3-127.0.0.4"
                              << QStringList{"127.0.0.1", "127.0.0.3", "127.0.0.4"};
        QTest::newRow("backwards") << "127.0.0.8-127.0.0.5" << QStringList{};
        QTest::newRow("too wide a prefix") << "10.0.0.0/8" << QStringList{};
        // Two /22 blocks together are refused, so acceptance depends on the list as a whole and
        // not only on each entry's form.
        QTest::newRow("too many") << "10.0.0.0/22,10.0.4.0/22" << QStringList{};
        QTest::newRow("a name") << "server.example" << QStringList{};
        QTest::newRow("empty") << " , " << QStringList{};
        QTest::newRow("octet over 255") << "127.0.0.256" << QStringList{};
    }
    void configuredRange() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QString error;
        const auto r = discovery::parseRange(text, &error);
        // An empty expected list marks a refusal, which must return an empty optional and also
        // fill in an error text.
        if (expected.isEmpty()) {
            QVERIFY(!r);
            QVERIFY(!error.isEmpty());
        } else {
            QVERIFY2(r, qPrintable(error));
            QCOMPARE(texts(*r), expected);
        }
    }

    // The test environment points every sweep at loopback; the settings' own value comes second.
    void rangeComesFromTheEnvironmentFirst() {
        QTemporaryDir dir;
        ClientSettings settings(dir.filePath(QStringLiteral("c.ini")));
        QCOMPARE(discovery::configuredRange(settings), qEnvironmentVariable("VELMORA_DISCOVERY_RANGE"));
        QVERIFY(!discovery::configuredRange(settings).isEmpty());
        // The variable is cleared so that sweepTargets falls back to the settings value. It is
        // restored before any QVERIFY, because a failed check returns at once and would leave it
        // unset for later tests.
        const QByteArray saved = qgetenv("VELMORA_DISCOVERY_RANGE");
        qunsetenv("VELMORA_DISCOVERY_RANGE");
        settings.openStore()->setValue(QStringLiteral("Discovery/Range"),
                                       QStringLiteral("127.0.0.2-127.0.0.3"));
        const auto targets = discovery::sweepTargets(settings);
        qputenv("VELMORA_DISCOVERY_RANGE", saved);
        QVERIFY(targets);
        QCOMPARE(texts(*targets), (QStringList{"127.0.0.2", "127.0.0.3"}));
        // No server port yet: the one a fresh server listens on.
        settings.ServerPort = 0;
        QCOMPARE(discovery::sweepPort(settings), discovery::DefaultServerPort);
        settings.ServerPort = 9123;
        QCOMPARE(discovery::sweepPort(settings), quint16(9123));
    }

    void findsTheServerOnLoopback() {
        const quint16 port = freeUdpPort();
        Responder server;
        QVERIFY(server.start(QStringLiteral("127.0.0.7"), port, QString()));
        ServerDiscovery d;
        // The answer window bounds how long the sweep listens before it emits finished.
        d.setAnswerWindowMs(800);
        QSignalSpy found(&d, &ServerDiscovery::serverFound);
        QSignalSpy finished(&d, &ServerDiscovery::finished);
        QVERIFY(d.start(*discovery::parseRange(QStringLiteral("127.0.0.5-127.0.0.8")), port));
        QCOMPARE(d.probesSent(), 4);
        QVERIFY(finished.wait(5000));
        QCOMPARE(d.servers(), QStringList{QStringLiteral("127.0.0.7")});
        QCOMPARE(found.count(), 1);
        QVERIFY(!d.isRunning());
        QCOMPARE(d.localPort(), quint16(0)); // the socket is closed with the sweep
    }

    // Beside a real server at 127.0.0.7, a fake one at the probed 127.0.0.6 gets the probe and
    // has an answer sent that must not count.
    void answersThatDoNotCount_data() {
        // Every row sends an answer that breaks one rule: a valid answer here is exactly the
        // one-byte probe, sent back from a probed address and the server port.
        QTest::addColumn<QString>("from");   // address the answer comes from
        QTest::addColumn<int>("portOffset"); // from the server port + this
        QTest::addColumn<QByteArray>("body");
        const QByteArray probe(1, char(skServer));
        QTest::newRow("address not probed") << "127.0.0.20" << 0 << probe;
        QTest::newRow("probed address, other port") << "127.0.0.6" << 1 << probe;
        QTest::newRow("probe byte and more") << "127.0.0.6" << 0 << (probe + QByteArray(1, '\0'));
        QTest::newRow("other kind") << "127.0.0.6" << 0 << QByteArray(1, char(skUpdateFile));
        QTest::newRow("empty datagram") << "127.0.0.6" << 0 << QByteArray();
        // A datagram of 3000 probe bytes is treated as oversized.
        QTest::newRow("oversized") << "127.0.0.6" << 0 << QByteArray(3000, char(skServer));
    }
    void answersThatDoNotCount() {
        QFETCH(QString, from);
        QFETCH(int, portOffset);
        QFETCH(QByteArray, body);
        const quint16 port = freeUdpPort();
        Responder server;
        QVERIFY(server.start(QStringLiteral("127.0.0.7"), port, QString()));
        FakeServer fake;
        QVERIFY(fake.listen(QStringLiteral("127.0.0.6"), port));
        QUdpSocket sender;
        // A second socket bound at the fake server's own address and port would clash with it, so
        // that case answers from the fake's socket.
        if (from == QLatin1String("127.0.0.6") && portOffset == 0) {
            // The answer leaves from the fake server's own socket.
        } else {
            QVERIFY(sender.bind(QHostAddress(from), quint16(port + portOffset)));
        }

        ServerDiscovery d;
        d.setAnswerWindowMs(1500);
        QSignalSpy finished(&d, &ServerDiscovery::finished);
        QVERIFY(d.start(*discovery::parseRange(QStringLiteral("127.0.0.6-127.0.0.7")), port));
        const auto probe = fake.probe();
        QVERIFY(probe);
        QCOMPARE(probe->data(), QByteArray(1, char(skServer)));
        // The sender is chosen by whether it was bound above.
        QUdpSocket& out = sender.state() == QAbstractSocket::BoundState ? sender : fake.socket;
        out.writeDatagram(body, probe->senderAddress(), quint16(probe->senderPort()));
        QVERIFY(finished.wait(5000));
        // Only the real server may be listed; the fake's answer, sent straight to the client's
        // probe port, must be ignored.
        QCOMPARE(d.servers(), QStringList{QStringLiteral("127.0.0.7")});
    }

    // An answer after the sweep, and one while no sweep ever ran, reach nothing.
    void lateAnswerIsNotTaken() {
        // No real server runs here, so a listed server could only come from the late answer.
        const quint16 port = freeUdpPort();
        FakeServer fake;
        QVERIFY(fake.listen(QStringLiteral("127.0.0.6"), port));
        ServerDiscovery d;
        d.setAnswerWindowMs(300);
        QSignalSpy found(&d, &ServerDiscovery::serverFound);
        QSignalSpy finished(&d, &ServerDiscovery::finished);
        QVERIFY(d.start({QHostAddress(QStringLiteral("127.0.0.6"))}, port));
        const auto probe = fake.probe();
        QVERIFY(probe);
        QVERIFY(finished.wait(5000));
        // The answer goes to the port the probe came from, after finished has already fired.
        fake.socket.writeDatagram(QByteArray(1, char(skServer)), probe->senderAddress(),
                                  quint16(probe->senderPort()));
        // The wait gives a stray delivery time to be processed before checking that nothing was
        // found.
        QTest::qWait(300);
        QCOMPARE(found.count(), 0);
        QVERIFY(d.servers().isEmpty());
    }

    void proxyCredentialsTooLongAreRefused() {
        ProxySettings p;
        p.ProxyCategory = pcSocks5;
        p.ProxyAddress = QStringLiteral("127.0.0.1");
        p.ProxyPort = 1;
        // 256 characters is more than the one length byte of SOCKS5 username authentication can
        // hold, so start must fail before connecting and emit failed once.
        p.ProxyUsername = QString(256, QLatin1Char('u'));
        p.ProxyPassword = QStringLiteral("x");
        ServerDiscovery d;
        QSignalSpy failed(&d, &ServerDiscovery::failed);
        QVERIFY(!d.start({QHostAddress(QStringLiteral("127.0.0.1"))}, 9, p));
        QCOMPARE(failed.count(), 1);
        // The error text is matched on a substring only.
        QVERIFY(failed.first().first().toString().contains(QStringLiteral("过长")));
    }

    void unreachableProxyIsSaid() {
        ProxySettings p;
        p.ProxyCategory = pcSocks5;
        p.ProxyAddress = QStringLiteral("127.0.0.1");
        // The port is picked as free for TCP too, so the proxy connection is refused.
        p.ProxyPort = freeUdpPort(); // nothing listens there over TCP
        ServerDiscovery d;
        QSignalSpy failed(&d, &ServerDiscovery::failed);
        QVERIFY(!d.start({QHostAddress(QStringLiteral("127.0.0.1"))}, 9, p));
        QCOMPARE(failed.count(), 1);
        QVERIFY(!d.isRunning());
    }

    // Through danted's UDP relay: the probe goes out from the relay, the answer comes back
    // with the server's address in the relay header.
    void findsTheServerThroughSocks5Relay() {
        const QString danted =
            QStandardPaths::findExecutable(QStringLiteral("danted"), {QStringLiteral("/usr/sbin")});
        if (danted.isEmpty()) QSKIP("danted is not installed");
        // The test is skipped rather than failed when danted is missing or the process is not
        // root.
        if (geteuid() != 0) QSKIP("danted needs root to start here");
        QTemporaryDir dir;
        const quint16 proxyPort = freeUdpPort();
        QFile conf(dir.filePath(QStringLiteral("dante.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // The proxy is set to listen on proxyPort with no authentication and to allow connects,
        // UDP associations and UDP replies only between loopback addresses.
        conf.write(
            QStringLiteral("logoutput: %1\n"
                           "udp.connectdst: no\n"
                           "internal: 127.0.0.1 port = %2\n"
                           "external: 127.0.0.1\n"
                           "clientmethod: none\nsocksmethod: none\n"
                           "user.privileged: root\nuser.unprivileged: nobody\n"
                           "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                           "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 command: connect udpassociate }\n"
                           "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 command: udpreply }\n")
                .arg(dir.filePath(QStringLiteral("dante.log")))
                .arg(proxyPort)
                .toUtf8());
        conf.close();
        QProcess daemon;
        daemon.start(danted,
                     {QStringLiteral("-f"), conf.fileName(), QStringLiteral("-N"), QStringLiteral("1")});
        QVERIFY(daemon.waitForStarted(5000));
        // The guard stops danted on any exit, failed checks included, and kills it if it has not
        // ended within 5 seconds.
        auto stopDaemon = qScopeGuard([&] {
            daemon.terminate();
            if (!daemon.waitForFinished(5000)) daemon.kill();
        });
        // Polls a TCP connect every 200 ms for up to 10 seconds until danted accepts connections.
        QVERIFY(QTest::qWaitFor(
            [&] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, proxyPort);
                return s.waitForConnected(200);
            },
            10000));

        const quint16 port = freeUdpPort();
        Responder server;
        QVERIFY(server.start(QStringLiteral("127.0.0.7"), port, QString()));
        ProxySettings p;
        p.ProxyCategory = pcSocks5;
        p.ProxyAddress = QStringLiteral("127.0.0.1");
        p.ProxyPort = proxyPort;
        ServerDiscovery d;
        d.setAnswerWindowMs(2000);
        QSignalSpy finished(&d, &ServerDiscovery::finished);
        QSignalSpy failed(&d, &ServerDiscovery::failed);
        // On failure the message shows the text of the first failed signal, if one was emitted.
        QVERIFY2(d.start(*discovery::parseRange(QStringLiteral("127.0.0.6-127.0.0.7")), port, p),
                 failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        QVERIFY(finished.wait(8000));
        // When nothing was found, danted's log is printed before the comparison fails, so the
        // cause can be seen.
        if (d.servers().isEmpty()) {
            QFile log(dir.filePath(QStringLiteral("dante.log")));
            log.open(QIODevice::ReadOnly);
            qWarning().noquote() << "probes sent" << d.probesSent() << "danted said:" << log.readAll();
        }
        QCOMPARE(d.servers(), QStringList{QStringLiteral("127.0.0.7")});
    }
};

QTEST_GUILESS_MAIN(TstClientDiscovery)
#include "tst_client_discovery.moc"
