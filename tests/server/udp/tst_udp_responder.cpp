// The server's UDP port: discovery probe, version answer, update pieces, limits.

#include "common/CommandTable.h"
#include "common/QueryRecords.h"
#include "common/SessionRecords.h"
#include "common/Wire.h"
#include "server/core/udp/UdpRateLimiter.h"
#include "server/core/udp/UdpServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <QtTest>

#include <asio.hpp>

#include <mutex>
#include <thread>

namespace {

const QString kVersionText = QStringLiteral("你的客户端跟服务器版本不一样 下载安装最新版程序！");

QByteArray updateRequest(qint64 offset) {
    TCBUpdateFile request{};
    request.CurentSize = offset;
    return encodeMessage(skUpdateFile, request);
}

} // namespace

class TestUdpResponder : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    QByteArray m_package;
    asio::io_context m_io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work;
    std::thread m_thread;
    std::unique_ptr<UdpServer> m_server; // with update.exe
    std::unique_ptr<UdpServer> m_bare;   // without one
    std::unique_ptr<UdpServer> m_strict; // answers three datagrams per source, then no more
    QUdpSocket m_socket;

    std::unique_ptr<UdpServer> startServer(const QString& updateFile, double rate, double burst) {
        UdpOptions options;
        options.updateFile = updateFile;
        options.answersPerSecond = rate;
        options.answerBurst = burst;
        options.evenAnswersPerSecond = rate;
        options.evenAnswerBurst = burst;
        auto server = std::make_unique<UdpServer>(m_io, options);
        QString error;
        if (!server->start(asio::ip::make_address("127.0.0.1"), 0, &error)) {
            qWarning() << error;
            return nullptr;
        }
        return server;
    }

    std::unique_ptr<UdpServer> startServer(const QString& updateFile, UdpOptions options) {
        options.updateFile = updateFile;
        auto server = std::make_unique<UdpServer>(m_io, options);
        QString error;
        if (!server->start(asio::ip::make_address("127.0.0.1"), 0, &error)) {
            qWarning() << error;
            return nullptr;
        }
        return server;
    }

    struct Drained {
        int answers = 0;
        qint64 bytes = 0;
        Drained& operator+=(const Drained& o) {
            answers += o.answers;
            bytes += o.bytes;
            return *this;
        }
    };
    // Reads every answer until none came for `quietMs`.
    static Drained drain(const std::vector<QUdpSocket*>& sockets, int quietMs = 500) {
        Drained out;
        QElapsedTimer quiet;
        quiet.start();
        for (;;) {
            bool any = false;
            for (QUdpSocket* socket : sockets) {
                while (socket->hasPendingDatagrams()) {
                    out.bytes += socket->receiveDatagram().data().size();
                    ++out.answers;
                    any = true;
                }
            }
            if (any)
                quiet.restart();
            else if (quiet.elapsed() >= quietMs)
                break;
            else
                QThread::msleep(5);
        }
        return out;
    }

    // Sends and returns the first answer (empty when none came within the wait).
    QByteArray ask(const QByteArray& datagram, UdpServer* server = nullptr, QUdpSocket* socket = nullptr) {
        server = server ? server : m_server.get();
        socket = socket ? socket : &m_socket;
        socket->writeDatagram(datagram, QHostAddress::LocalHost, server->port());
        if (!socket->hasPendingDatagrams() && !socket->waitForReadyRead(20000)) return {};
        return socket->receiveDatagram().data();
    }

    // A datagram that gets no answer: a probe sent right after it is the first thing answered.
    void expectSilence(const QByteArray& datagram, UdpServer* server) {
        QVERIFY(!m_socket.hasPendingDatagrams());
        m_socket.writeDatagram(datagram, QHostAddress::LocalHost, server->port());
        QCOMPARE(ask(encodeMessage(skServer), server), QByteArray(1, char(skServer)));
        QVERIFY(!m_socket.hasPendingDatagrams());
    }

private slots:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        m_package.resize(5 * 1025 + 300);
        QRandomGenerator gen(5);
        for (char& c : m_package)
            c = char(gen.bounded(256));
        QFile f(m_tmp.filePath("update.exe"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m_package);
        f.close();
        m_server = startServer(m_tmp.filePath("update.exe"), 1e6, 1e6);
        m_bare = startServer(m_tmp.filePath("missing/update.exe"), 1e6, 1e6);
        m_strict = startServer(m_tmp.filePath("update.exe"), 0, 3);
        QVERIFY(m_server && m_bare && m_strict);
        m_work.emplace(asio::make_work_guard(m_io));
        m_thread = std::thread([this] { m_io.run(); });
        QVERIFY(m_socket.bind(QHostAddress::LocalHost, 0));
    }

    void cleanupTestCase() {
        m_server.reset();
        m_bare.reset();
        m_strict.reset();
        m_work.reset();
        m_io.stop();
        if (m_thread.joinable()) m_thread.join();
    }

    void probeIsEchoed() { QCOMPARE(ask(encodeMessage(skServer)), QByteArray(1, char(skServer))); }

    void olderClientsGetTheVersionAnswer_data() {
        QTest::addColumn<QByteArray>("datagram");
        TCBStateChanged state{};
        state.ID = 7;
        state.State.assign(QStringLiteral("联机"));
        QTest::newRow("code alone") << encodeMessage(skStateChanged);
        QTest::newRow("with a record") << encodeMessage(skStateChanged, state);
        QTest::newRow("with 2000 bytes") << (encodeMessage(skStateChanged) + QByteArray(2000, 'x'));
    }
    void olderClientsGetTheVersionAnswer() {
        QFETCH(QByteArray, datagram);
        const QByteArray answer = ask(datagram);
        QCOMPARE(answer.size(), 669);
        QCOMPARE(uint8_t(answer[0]), skLoginResult);
        const auto result = decodeRecord<TCBLoginResult>(answer.mid(1));
        QCOMPARE(result.IsLogin, uint8_t(0));
        QCOMPARE(result.Result.toString(), kVersionText);
    }

    void buildFileTellsThePackageSize() {
        const QByteArray answer = ask(encodeMessage(skBuildFile) + QByteArray(40, '\x7f'));
        QCOMPARE(answer.size(), 25);
        QCOMPARE(uint8_t(answer[0]), skBuildFile);
        const auto info = decodeRecord<TCBUpdateFile>(answer.mid(1));
        QCOMPARE(info.FileSize, qint64(m_package.size()));
        QCOMPARE(info.CurentSize, qint64(0));
        QCOMPARE(info.Length, 0);
    }

    void piecesCoverThePackage_data() {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("length");
        const qint64 size = 5 * 1025 + 300;
        QTest::newRow("start") << qint64(0) << 1025;
        QTest::newRow("middle, unaligned") << qint64(777) << 1025;
        QTest::newRow("last partial") << size - 10 << 10;
        QTest::newRow("exactly at the end") << size << 0;
        QTest::newRow("past the end") << size + 5000 << 0;
        QTest::newRow("negative") << qint64(-1) << 0;
    }
    void piecesCoverThePackage() {
        QFETCH(qint64, offset);
        QFETCH(int, length);
        const QByteArray answer = ask(updateRequest(offset));
        QCOMPARE(answer.size(), 1041);
        QCOMPARE(uint8_t(answer[0]), skUpdateFile);
        const auto piece = decodeRecord<TCBSendFile>(answer.mid(1));
        QCOMPARE(piece.CurentSize, offset);
        QCOMPARE(piece.Length, length);
        QCOMPARE(piece.IsAccepted, '1');
        QCOMPARE(QByteArray(piece.Buf, length), m_package.mid(offset, length));
    }

    void walkingThePiecesRebuildsThePackage() {
        QByteArray rebuilt;
        for (;;) {
            const auto piece = decodeRecord<TCBSendFile>(ask(updateRequest(rebuilt.size())).mid(1));
            QVERIFY(piece.Length >= 0 && piece.Length <= 1025);
            if (piece.Length == 0) break;
            rebuilt += QByteArray(piece.Buf, piece.Length);
        }
        QCOMPARE(rebuilt, m_package);
    }

    void packageIsReadAfreshForEachDatagram() {
        // An installer replaced while the server runs is handed out at once.
        const QString path = m_tmp.filePath("update.exe");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("new installer");
        f.close();
        QCOMPARE(decodeRecord<TCBUpdateFile>(ask(encodeMessage(skBuildFile)).mid(1)).FileSize, qint64(13));
        const auto piece = decodeRecord<TCBSendFile>(ask(updateRequest(4)).mid(1));
        QCOMPARE(QByteArray(piece.Buf, piece.Length), QByteArray("installer"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(m_package);
        f.close();
    }

    void datagramsWithoutAnswer() {
        expectSilence(QByteArray(1, char(skLogin)), m_server.get());
        expectSilence(QByteArray(1, char(0xFF)), m_server.get());
        expectSilence(QByteArray(1, char(skServer)) + QByteArray(2048, '\0'), m_server.get()); // 2049 bytes
        expectSilence(encodeMessage(skStateChanged) + QByteArray(4000, 'x'), m_server.get());
        expectSilence(QByteArray(5, char(skUpdateFile)), m_server.get()); // too short for an offset
        // Without update.exe the update requests go unanswered, the rest still works.
        expectSilence(encodeMessage(skBuildFile), m_bare.get());
        expectSilence(updateRequest(0), m_bare.get());
        QCOMPARE(ask(encodeMessage(skStateChanged), m_bare.get()).size(), 669);
        // The largest datagram still processed.
        QCOMPARE(ask(QByteArray(1, char(skServer)) + QByteArray(2047, '\0')), QByteArray(1, char(skServer)));
    }

    void answersAreLimitedPerSource() {
        for (int i = 0; i < 10; ++i)
            m_socket.writeDatagram(encodeMessage(skServer), QHostAddress::LocalHost, m_strict->port());
        // Another source is not affected; its answer also tells that the ten were handled.
        QUdpSocket other;
        if (!other.bind(QHostAddress("127.0.0.2"), 0)) QSKIP("no second loopback address");
        QCOMPARE(ask(updateRequest(0), m_strict.get(), &other).size(), 1041);
        int answered = 0;
        while (m_socket.hasPendingDatagrams() || m_socket.waitForReadyRead(500)) {
            m_socket.receiveDatagram();
            ++answered;
        }
        QCOMPARE(answered, 3);
    }

    // A download whose piece requests are padded to the answer's size reflects nothing, so with the
    // limits the server starts with it runs far faster than the handful of answers a short request
    // gets; short requests from the same address stay on the strict budget.
    void paddedPieceRequestsGoFaster() {
        auto server = startServer(m_tmp.filePath("update.exe"), UdpOptions{});
        QVERIFY(server);
        QUdpSocket client;
        QVERIFY(client.bind(QHostAddress("127.0.0.1"), 0));
        const int requests = 60;
        Drained padded;
        for (int i = 0; i < requests; ++i) {
            QByteArray request = updateRequest(0);
            request.append(QByteArray(1041 - request.size(), '\0'));
            client.writeDatagram(request, QHostAddress::LocalHost, server->port());
            if (i % 10 == 9) {
                QThread::msleep(5);
                padded += drain({&client}, 0);
            }
        }
        padded += drain({&client});
        QCOMPARE(padded.answers, requests);
        Drained shortOnes;
        for (int i = 0; i < requests; ++i)
            client.writeDatagram(updateRequest(0), QHostAddress::LocalHost, server->port());
        shortOnes += drain({&client});
        QVERIFY2(shortOnes.answers <= 12, qPrintable(QString::number(shortOnes.answers)));
    }

    // Reflection: requests of one byte from a forged source get answers hundreds of bytes long.
    // With the limits the server starts with, one address gets a handful of answers, and many
    // addresses together no more than a small global budget per second.
    void reflectionIsBoundedPerAddress() {
        auto lines = std::make_shared<std::vector<QString>>();
        auto linesMutex = std::make_shared<std::mutex>();
        UdpOptions options;
        options.log = [lines, linesMutex](const QString& line) {
            std::lock_guard lock(*linesMutex);
            lines->push_back(line);
        };
        auto server = startServer(m_tmp.filePath("update.exe"), options);
        QVERIFY(server);
        QUdpSocket victim;
        QVERIFY(victim.bind(QHostAddress("127.0.0.1"), 0));
        QElapsedTimer clock;
        clock.start();
        const int requests = 200;
        Drained got;
        for (int i = 0; i < requests; ++i) {
            victim.writeDatagram(encodeMessage(skStateChanged), QHostAddress::LocalHost, server->port());
            if (i % 20 == 19) { // read as it goes, so no answer is lost in a full socket buffer
                QThread::msleep(5);
                got += drain({&victim}, 0);
            }
        }
        got += drain({&victim});
        const double seconds = clock.elapsed() / 1000.0;
        qInfo("one address: %d requests (%d bytes) got %d answers (%lld bytes) in %.2f s", requests, requests,
              got.answers, got.bytes, seconds);
        QVERIFY2(got.answers >= 1, "the first request of an address is answered");
        // At most a burst of 10 and 5 per second after it.
        QVERIFY2(got.answers <= 10 + int(5 * seconds) + 1, qPrintable(QString::number(got.answers)));
        // The refusals are summed up in the log, not written one by one: the first, then the
        // number of the others, written when the responder stops.
        server.reset();
        std::lock_guard lock(*linesMutex);
        QCOMPARE(int(lines->size()), 2);
        QVERIFY2(lines->front().startsWith(QStringLiteral("UDP请求过多：来自 127.0.0.1 的请求未获应答")),
                 qPrintable(lines->front()));
        const QRegularExpression summary(QStringLiteral("^UDP请求过多：另有 (\\d+) 次（"));
        const QRegularExpressionMatch match = summary.match(lines->back());
        QVERIFY2(match.hasMatch(), qPrintable(lines->back()));
        const int others = match.captured(1).toInt();
        QVERIFY2(others > 0 && 1 + others + got.answers <= requests, qPrintable(lines->back()));
    }

    void reflectionIsBoundedOverall() {
        auto server = startServer(m_tmp.filePath("update.exe"), UdpOptions{});
        QVERIFY(server);
        // 100 forged sources, each staying within its own per-address burst.
        std::vector<std::unique_ptr<QUdpSocket>> sources;
        for (int i = 0; i < 100; ++i) {
            auto socket = std::make_unique<QUdpSocket>();
            if (!socket->bind(QHostAddress(QStringLiteral("127.0.1.%1").arg(i + 1)), 0))
                QSKIP("no further loopback addresses");
            sources.push_back(std::move(socket));
        }
        QElapsedTimer clock;
        clock.start();
        int requests = 0;
        for (auto& socket : sources) {
            for (int k = 0; k < 8; ++k, ++requests)
                socket->writeDatagram(encodeMessage(skStateChanged), QHostAddress::LocalHost, server->port());
            QThread::msleep(2);
        }
        std::vector<QUdpSocket*> all;
        for (auto& socket : sources)
            all.push_back(socket.get());
        const Drained got = drain(all);
        const double seconds = clock.elapsed() / 1000.0;
        qInfo("100 addresses: %d requests got %d answers (%lld bytes) in %.2f s", requests, got.answers,
              got.bytes, seconds);
        // At most 200 at once and 100 per second after that.
        QVERIFY2(got.answers <= 200 + int(100 * seconds) + 1, qPrintable(QString::number(got.answers)));
        QVERIFY2(got.answers >= 100, "answers up to the budget still go out");
        // A discovery probe is no amplifier (one byte for one byte): still answered from a fresh address.
        QUdpSocket fresh;
        QVERIFY(fresh.bind(QHostAddress("127.0.2.1"), 0));
        QCOMPARE(ask(encodeMessage(skServer), server.get(), &fresh), QByteArray(1, char(skServer)));
    }

    void limiterRefillsOverTime() {
        using namespace std::chrono_literals;
        UdpRateLimiter limiter(2.0, 3.0, 2);
        const auto t0 = UdpRateLimiter::Clock::time_point{} + 1h;
        QVERIFY(limiter.allow("a", t0));
        QVERIFY(limiter.allow("a", t0));
        QVERIFY(limiter.allow("a", t0));
        QVERIFY(!limiter.allow("a", t0));
        QVERIFY(!limiter.allow("a", t0 + 400ms));
        QVERIFY(limiter.allow("a", t0 + 500ms)); // one token after half a second at 2/s
        QVERIFY(limiter.allow("b", t0 + 500ms));
        // The table is full with a and b; c waits until one of them went quiet long enough.
        QVERIFY(!limiter.allow("c", t0 + 600ms));
        QVERIFY(limiter.allow("c", t0 + 10s));
        QVERIFY(limiter.sources() <= 2);

        // The global budget: a burst, then its rate.
        TokenBucket global(10.0, 4.0);
        for (int i = 0; i < 4; ++i)
            QVERIFY(global.take(t0));
        QVERIFY(!global.take(t0));
        QVERIFY(!global.take(t0 + 50ms));
        QVERIFY(global.take(t0 + 100ms));
        QVERIFY(!global.take(t0 + 100ms));
        QVERIFY(global.take(t0 + 10s));
    }
};

QTEST_GUILESS_MAIN(TestUdpResponder)
#include "tst_udp_responder.moc"
