// The session server under attack: idle connections from many addresses, password guessing
// that rotates addresses, login names probed by how long the answer takes. Other computers are
// played by loopback addresses 127.0.0.N.

#include "server/core/handlers/LoginThrottle.h"
#include "server/core/net/SessionServer.h"
#include "server/core/org/Organisation.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/PasswordHasher.h"
#include "server/core/storage/RecentLogins.h"
#include "server/core/storage/stores/AccountStore.h"
#include "tests/support/ProtocolPeer.h"
#include "tests/support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kBadLogin = QStringLiteral("请检查用户名和密码！");
const QString kThrottled = QStringLiteral("登录尝试过于频繁，请稍后再试。");

QString source(int n) {
    return QStringLiteral("127.0.0.%1").arg(n);
}

// Raw connections that never send a byte, each from a chosen loopback address.
class IdleConnections {
public:
    ~IdleConnections() {
        for (int fd : m_fds)
            ::close(fd);
    }
    bool open(const QString& from, quint16 port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.toLatin1().constData(), &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
            ::close(fd);
            return false;
        }
        m_fds.push_back(fd);
        return true;
    }
    // True once the server has closed it (end of stream or reset).
    bool closedByServer(size_t i) const {
        pollfd p{m_fds[i], POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        char c;
        const ssize_t n = ::recv(m_fds[i], &c, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    int stillOpen(size_t from = 0, size_t to = size_t(-1)) const {
        int n = 0;
        for (size_t i = from; i < std::min(to, m_fds.size()); ++i)
            n += closedByServer(i) ? 0 : 1;
        return n;
    }
    size_t size() const { return m_fds.size(); }

private:
    std::vector<int> m_fds;
};

int descriptorsOf(qint64 pid) {
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                   .size());
}

// "Max open files" of a process: {soft, hard}.
std::pair<qint64, qint64> descriptorLimitsOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return {-1, -1};
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.startsWith("Max open files")) continue;
        const QList<QByteArray> parts = line.mid(14).simplified().split(' ');
        if (parts.size() >= 2) return {parts[0].toLongLong(), parts[1].toLongLong()};
    }
    return {-1, -1};
}

} // namespace

class TestSessionHardening : public QObject {
    Q_OBJECT

private:
    TestOrg m_org = TestOrg::standard();
    std::unique_ptr<TestServer> m_server;
    std::vector<std::unique_ptr<ProtocolPeer>> m_peers;

    bool startServer(TestServer::Options options = {}) {
        m_server = std::make_unique<TestServer>();
        QString error;
        if (!m_server->start(m_org, options, &error)) {
            qWarning("server did not start: %s", qPrintable(error));
            return false;
        }
        return true;
    }
    // The answer to one login from `from` on a connection of its own.
    std::optional<ProtocolPeer::LoginOutcome> loginFrom(const QString& from, const QString& name,
                                                        const QString& password) {
        auto peer = std::make_unique<ProtocolPeer>();
        peer->setSourceAddress(from);
        if (!peer->connectTo(m_server->port())) return std::nullopt;
        auto out = peer->login(name, password);
        m_peers.push_back(std::move(peer));
        return out;
    }

private slots:
    void cleanup() {
        m_peers.clear();
        if (m_server) m_server->stop();
        m_server.reset();
    }

    // ----- password guessing -----

    void throttle_data() {
        QTest::addColumn<QStringList>("failures"); // "address name", in order, a second apart
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("held");
        auto times = [](int n, const QString& entry) {
            QStringList out;
            for (int i = 0; i < n; ++i)
                out << entry;
            return out;
        };
        auto rotating = [](int addresses, const QString& name) {
            QStringList out;
            for (int i = 0; i < addresses; ++i)
                out << QStringLiteral("10.0.%1.%2 %3").arg(i / 200).arg(i % 200 + 1).arg(name);
            return out;
        };
        QStringList manyNames;
        for (int i = 0; i < LoginThrottle::kFreeFailuresPerAddress; ++i)
            manyNames << QStringLiteral("10.9.9.9 user%1").arg(i);
        const int pairFree = LoginThrottle::kFreeFailuresPerPair;
        const int alarm = LoginThrottle::kAccountAlarm;

        QTest::newRow("nothing failed") << QStringList() << "10.0.0.1"
                                        << "bob" << false;
        QTest::newRow("a few failures are free")
            << times(pairFree - 1, QStringLiteral("10.0.0.1 bob")) << "10.0.0.1"
            << "bob" << false;
        QTest::newRow("repeated failures hold that address for that name")
            << times(pairFree, QStringLiteral("10.0.0.1 bob")) << "10.0.0.1"
            << "bob" << true;
        QTest::newRow("not another address") << times(pairFree, QStringLiteral("10.0.0.1 bob")) << "10.0.0.2"
                                             << "bob" << false;
        QTest::newRow("not another name from that address")
            << times(pairFree, QStringLiteral("10.0.0.1 bob")) << "10.0.0.1"
            << "carol" << false;
        QTest::newRow("an address guessing many names is held for all") << manyNames << "10.9.9.9"
                                                                        << "carol" << true;
        QTest::newRow("below the alarm one failure per address is free")
            << rotating(alarm - 1, QStringLiteral("bob")) << "10.0.0.1"
            << "bob" << false;
        QTest::newRow("rotating addresses: one that failed waits")
            << rotating(alarm * 3, QStringLiteral("bob")) << "10.0.0.1"
            << "bob" << true;
        QTest::newRow("rotating addresses: a clean one is checked")
            << rotating(alarm * 3, QStringLiteral("bob")) << "192.168.1.7"
            << "bob" << false;
        QTest::newRow("rotating addresses: other names untouched")
            << rotating(alarm * 3, QStringLiteral("bob")) << "10.0.0.1"
            << "carol" << false;
    }

    void throttle() {
        QFETCH(QStringList, failures);
        QFETCH(QString, address);
        QFETCH(QString, name);
        QFETCH(bool, held);
        LoginThrottle t;
        qint64 now = 1000000;
        for (const QString& f : failures) {
            const QStringList parts = f.split(QLatin1Char(' '));
            t.failed(parts[0], parts[1], now);
            now += 1000;
        }
        QCOMPARE(t.waitMs(address, name, now) > 0, held);
    }

    void throttleForgetsAndForgives() {
        LoginThrottle t;
        const qint64 start = 1000000;
        for (int i = 0; i < LoginThrottle::kFreeFailuresPerPair; ++i)
            t.failed(QStringLiteral("10.0.0.1"), QStringLiteral("bob"), start);
        QVERIFY(t.waitMs(QStringLiteral("10.0.0.1"), QStringLiteral("bob"), start) > 0);
        // The hold is short at first ...
        QCOMPARE(
            t.waitMs(QStringLiteral("10.0.0.1"), QStringLiteral("bob"), start + LoginThrottle::kFirstWaitMs),
            0);
        // ... and a correct password starts that address afresh for that name.
        t.failed(QStringLiteral("10.0.0.1"), QStringLiteral("bob"), start + 5000);
        QVERIFY(t.waitMs(QStringLiteral("10.0.0.1"), QStringLiteral("bob"), start + 5000) > 0);
        t.succeeded(QStringLiteral("10.0.0.1"), QStringLiteral("bob"));
        QCOMPARE(t.waitMs(QStringLiteral("10.0.0.1"), QStringLiteral("bob"), start + 5000), 0);
        // Under the alarm the wait grows with the name's failures, up to its ceiling.
        LoginThrottle alarm;
        for (int i = 0; i < 200; ++i)
            alarm.failed(QStringLiteral("10.1.0.%1").arg(i), QStringLiteral("bob"), start);
        const qint64 wait = alarm.waitMs(QStringLiteral("10.1.0.1"), QStringLiteral("bob"), start);
        QCOMPARE(wait, LoginThrottle::kAlarmLongestWaitMs);
        // Everything fades once the guessing stops; old entries are dropped.
        const qint64 later = start + LoginThrottle::kForgetAfterMs + 61000;
        QCOMPARE(alarm.waitMs(QStringLiteral("10.1.0.1"), QStringLiteral("bob"), later), 0);
        alarm.failed(QStringLiteral("10.2.0.1"), QStringLiteral("carol"), later);
        QCOMPARE(alarm.entries(), 3);
    }

    void guesserRotatingAddressesDoesNotLockTheUserOut() {
        QVERIFY(startServer());
        // One address guesses bob's password until it is held, and is told so in its own words,
        // whatever the password.
        for (int i = 0; i < LoginThrottle::kFreeFailuresPerPair; ++i) {
            auto out = loginFrom(source(20), QStringLiteral("bob"), QStringLiteral("guess-%1").arg(i));
            QVERIFY(out && !out->accepted());
            QCOMPARE(out->result.Result.toString(), kBadLogin);
        }
        auto held = loginFrom(source(20), QStringLiteral("bob"), QStringLiteral("bob-pw"));
        QVERIFY(held && !held->accepted());
        QCOMPARE(held->result.Result.toString(), kThrottled);
        // Then it rotates over more addresses, one guess each.
        for (int a = 21; a < 21 + LoginThrottle::kAccountAlarm; ++a) {
            auto out = loginFrom(source(a), QStringLiteral("bob"), QStringLiteral("guess-%1").arg(a));
            QVERIFY(out && !out->accepted());
            QCOMPARE(out->result.Result.toString(), kBadLogin);
        }
        // The real user, from a computer that has not failed, gets in.
        auto real = loginFrom(source(2), QStringLiteral("bob"), QStringLiteral("bob-pw"));
        QVERIFY(real);
        QVERIFY(real->accepted());
        // While the name is being guessed at, an address with a single failure waits ...
        auto again = loginFrom(source(21), QStringLiteral("bob"), QStringLiteral("another-guess"));
        QVERIFY(again && !again->accepted());
        QCOMPARE(again->result.Result.toString(), kThrottled);
        // ... and other accounts from a guessing address are not held up.
        auto carol = loginFrom(source(20), QStringLiteral("carol"), QStringLiteral("carol-pw"));
        QVERIFY(carol && carol->accepted());
    }

    // ----- login names by timing -----

    void everyLoginCostsOneHashCheck_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("unknown name") << "nobody-here"
                                      << "whatever" << false;
        QTest::newRow("unknown name, empty password") << "ghost"
                                                      << "" << false;
        QTest::newRow("wrong password") << "alice"
                                        << "wrong" << false;
        QTest::newRow("name in another case") << "BOB"
                                              << "bob-pw" << false;
        QTest::newRow("right password") << "carol"
                                        << "carol-pw" << true;
    }

    void everyLoginCostsOneHashCheck() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        QVERIFY(startServer()); // embedded: the checks run in this process
        const quint64 before = PasswordHasher::checksDone();
        auto out = loginFrom(source(3), name, password);
        QVERIFY(out);
        QCOMPARE(out->accepted(), accepted);
        if (!accepted) QCOMPARE(out->result.Result.toString(), kBadLogin);
        QCOMPARE(PasswordHasher::checksDone() - before, quint64(1));
    }

    // ----- coming back -----

    // A client back with the credentials of its own session a short while ago skips the slow
    // hash; anything else is checked in full, as before.
    void reconnectWithinTheWindowSkipsTheSlowHash() {
        QVERIFY(startServer()); // embedded: the checks run in this process
        const int alice = m_org.user(QStringLiteral("alice")).id;
        auto checks = [&](const QString& name, const QString& password, bool accepted) {
            const quint64 before = PasswordHasher::checksDone();
            auto out = loginFrom(source(4), name, password);
            if (!out || out->accepted() != accepted) return quint64(99);
            return PasswordHasher::checksDone() - before;
        };
        const QString pw = QStringLiteral("alice-pw");
        QCOMPARE(checks(QStringLiteral("alice"), pw, true), quint64(1));
        // While that session lives (the same person from another computer) and after it ended.
        QCOMPARE(checks(QStringLiteral("alice"), pw, true), quint64(0));
        m_peers.clear();
        QTRY_COMPARE(m_server->context().org->onlineCount(), 0);
        QCOMPARE(checks(QStringLiteral("alice"), pw, true), quint64(0));
        // A wrong password, and an account with nothing remembered: in full.
        QCOMPARE(checks(QStringLiteral("alice"), QStringLiteral("alice-pw "), false), quint64(1));
        QCOMPARE(checks(QStringLiteral("bob"), QStringLiteral("bob-pw"), true), quint64(1));
        // A new password: the old one is refused after the full check, the new one is checked
        // in full once and then remembered.
        AccountStore(m_server->database()).setPassword(alice, QStringLiteral("new-pw"));
        QCOMPARE(checks(QStringLiteral("alice"), pw, false), quint64(1));
        QCOMPARE(checks(QStringLiteral("alice"), QStringLiteral("new-pw"), true), quint64(1));
        QCOMPARE(checks(QStringLiteral("alice"), QStringLiteral("new-pw"), true), quint64(0));
        // A deleted account is refused, remembered or not.
        m_server->database().exec(QStringLiteral("UPDATE TUser SET IsDel=1 WHERE UserID=:id"),
                                  {{QStringLiteral("id"), alice}});
        QCOMPARE(checks(QStringLiteral("alice"), QStringLiteral("new-pw"), false), quint64(1));
    }

    void recentLoginsHoldWhileLiveAndForTheWindowAfter() {
        RecentLogins r;
        const QString stored = QStringLiteral("$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2g");
        const qint64 t0 = 1000;
        r.remember(7, stored, QStringLiteral("pw"), t0);
        QVERIFY(r.matches(7, stored, QStringLiteral("pw"), t0 + 24LL * 3600 * 1000)); // live: no end
        QVERIFY(!r.matches(7, stored, QStringLiteral("pw "), t0));
        QVERIFY(!r.matches(7, stored, QStringLiteral("PW"), t0));
        QVERIFY(!r.matches(8, stored, QStringLiteral("pw"), t0));
        QVERIFY(!r.matches(7, stored + QLatin1Char('A'), QStringLiteral("pw"), t0)); // a new value
        // Length-prefixed parts: the same bytes split differently are something else.
        r.remember(9, QStringLiteral("ab"), QStringLiteral("c"), t0);
        QVERIFY(!r.matches(9, QStringLiteral("a"), QStringLiteral("bc"), t0));
        r.forget(9);
        QVERIFY(!r.matches(9, QStringLiteral("ab"), QStringLiteral("c"), t0));
        const qint64 ended = 5000;
        r.sessionEnded(7, ended);
        QVERIFY(r.matches(7, stored, QStringLiteral("pw"), ended + RecentLogins::kWindowMs));
        QVERIFY(!r.matches(7, stored, QStringLiteral("pw"), ended + RecentLogins::kWindowMs + 1));
        QCOMPARE(r.size(), 0);
        // Another process (another key) knows nothing of this one's entries.
        RecentLogins other;
        r.remember(7, stored, QStringLiteral("pw"), t0);
        QVERIFY(!other.matches(7, stored, QStringLiteral("pw"), t0));
    }

    // Everybody at once (the morning, a restart): logins that wait behind the others' password
    // checks are neither timed out nor pushed out by the cap on connections not logged in.
    void loginsWaitingTheirTurnAreKept() {
        TestOrg org;
        org.depts.push_back({1, 0, QStringLiteral("总部")});
        const int n = 12;
        for (int i = 1; i <= n; ++i)
            org.users.push_back({i, 1, QStringLiteral("u%1").arg(i), QStringLiteral("pw%1").arg(i),
                                 QStringLiteral("用户%1").arg(i), 0, 1, 0});
        TestServer::Options o;
        o.workers = 1;                // one check at a time: tens of milliseconds each
        o.limits.loginTimeoutMs = 60; // shorter than the wait of most of them
        o.limits.maxPending = 4;
        TestServer server;
        QString error;
        QVERIFY2(server.start(org, o, &error), qPrintable(error));
        std::vector<std::unique_ptr<ProtocolPeer>> peers;
        for (int i = 1; i <= n; ++i) {
            auto peer = std::make_unique<ProtocolPeer>();
            peer->setSourceAddress(source(30 + i));
            QVERIFY(peer->connectTo(server.port()));
            QVERIFY(peer->sendLogin(QStringLiteral("u%1").arg(i), QStringLiteral("pw%1").arg(i)));
            peers.push_back(std::move(peer));
        }
        for (int i = 0; i < n; ++i) {
            auto result = peers[size_t(i)]->waitForRecord<TCBLoginResult>(skLoginResult, 30000);
            QVERIFY2(result && result->IsLogin == 1, qPrintable(QStringLiteral("login %1").arg(i + 1)));
        }
        QCOMPARE(server.context().org->onlineCount(), n);
    }

    // A storm: every place is taken by logins waiting for their check. A connection accepted
    // just now, whose login has not arrived yet, is not closed to make room for the next
    // newcomer; it logs in once its login comes.
    void youngConnectionIsNotClosedInAStorm() {
        TestOrg org;
        org.depts.push_back({1, 0, QStringLiteral("总部")});
        const int n = 12;
        for (int i = 1; i <= n + 1; ++i)
            org.users.push_back({i, 1, QStringLiteral("u%1").arg(i), QStringLiteral("pw%1").arg(i),
                                 QStringLiteral("用户%1").arg(i), 0, 1, 0});
        TestServer::Options o;
        o.workers = 1; // one check at a time: tens of milliseconds each
        o.limits.maxPending = 4;
        TestServer server;
        QString error;
        QVERIFY2(server.start(org, o, &error), qPrintable(error));
        std::vector<std::unique_ptr<ProtocolPeer>> storm;
        for (int i = 1; i <= n; ++i) {
            auto peer = std::make_unique<ProtocolPeer>();
            peer->setSourceAddress(source(30 + i));
            QVERIFY(peer->connectTo(server.port()));
            QVERIFY(peer->sendLogin(QStringLiteral("u%1").arg(i), QStringLiteral("pw%1").arg(i)));
            storm.push_back(std::move(peer));
        }
        // The young one, then newcomers behind it while the storm is still being checked.
        ProtocolPeer young;
        young.setSourceAddress(source(50));
        QVERIFY(young.connectTo(server.port()));
        IdleConnections newcomers;
        for (int i = 0; i < 4; ++i)
            QVERIFY(newcomers.open(source(51 + i), server.port()));
        auto out = young.login(QStringLiteral("u%1").arg(n + 1), QStringLiteral("pw%1").arg(n + 1));
        QVERIFY(out);
        QVERIFY(out->accepted());
        for (int i = 0; i < n; ++i) {
            auto result = storm[size_t(i)]->waitForRecord<TCBLoginResult>(skLoginResult, 30000);
            QVERIFY2(result && result->IsLogin == 1, qPrintable(QStringLiteral("login %1").arg(i + 1)));
        }
        QCOMPARE(server.context().org->onlineCount(), n + 1);
    }

    // ----- idle connections -----

    void idleConnectionsAreCappedPerAddressAndOverall() {
        TestServer::Options o;
        o.limits.maxPendingPerAddress = 3;
        o.limits.maxPending = 8;
        o.limits.youngMs = 200; // the newcomers wait this long for the oldest to make room
        QVERIFY(startServer(o));
        QCOMPARE(m_server->sessions().pendingCap(), 8);
        IdleConnections idle;
        // Five from one address: the two beyond its three are turned away.
        for (int i = 0; i < 5; ++i)
            QVERIFY(idle.open(source(60), m_server->port()));
        QTRY_COMPARE(idle.stillOpen(3, 5), 0);
        QCOMPARE(idle.stillOpen(0, 3), 3);
        // Ten more from ten addresses: the oldest make room (the last one made room for closes
        // the seventh), the newest eight stay.
        for (int i = 0; i < 10; ++i)
            QVERIFY(idle.open(source(61 + i), m_server->port()));
        QTRY_COMPARE(idle.stillOpen(0, 7), 0);
        QCOMPARE(idle.stillOpen(7, 15), 8);
        // A real user still gets in, and the pool stays within its cap.
        auto real = loginFrom(source(2), QStringLiteral("alice"), QStringLiteral("alice-pw"));
        QVERIFY(real && real->accepted());
        QTRY_COMPARE(idle.stillOpen(), 7);
        QVERIFY(m_server->sessions().pendingCount() <= 8);
    }

    void idleTimeoutsAreSummarisedInTheLog() {
        TestServer::Options o;
        o.limits.loginTimeoutMs = 300;
        QVERIFY(startServer(o));
        IdleConnections idle;
        const int n = 40;
        for (int i = 0; i < n; ++i)
            QVERIFY(idle.open(source(100 + i), m_server->port()));
        QTRY_COMPARE(idle.stillOpen(), 0);
        // Each time-out is noted on the I/O thread right after its close; once a turn of that
        // thread has passed, all of them are.
        m_server->sessions().sweepNow();
        m_server->context().repeatedLines.flushAll();
        QFile log(QDir(m_server->dataDir())
                      .filePath(QStringLiteral("Logs/%1.log")
                                    .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"));
        const QStringList timeouts = lines.filter(QStringLiteral("登录超时"));
        QCOMPARE(timeouts.size(), 2); // the first one, and the count of the others
        QVERIFY(timeouts[1].contains(QStringLiteral("另有 %1 次").arg(n - 1)));
    }

    void descriptorLimitIsRaisedAtStart() {
        TestServer::Options o;
        o.mode = TestServer::Mode::Process;
        o.descriptorSoftLimit = 256;
        o.descriptorHardLimit = 4096;
        QVERIFY(startServer(o));
        const auto [soft, hard] = descriptorLimitsOf(m_server->processId());
        QCOMPARE(hard, qint64(4096));
        QCOMPARE(soft, qint64(4096));
    }

    // The attack as it was seen: more idle connections than the server has descriptors, from
    // many addresses, with the program as a user starts it.
    void idleFloodLeavesRoomForLogins() {
        const qint64 limit = 1024;
        TestServer::Options o;
        o.mode = TestServer::Mode::Process;
        o.descriptorSoftLimit = limit;
        o.descriptorHardLimit = limit; // nothing to raise: the caps must do
        QVERIFY(startServer(o));
        const qint64 pid = m_server->processId();
        const int before = descriptorsOf(pid);
        const int cap = SessionServer::pendingCapFor(SessionLimits{}.maxPending, limit);
        const int perAddress = SessionLimits{}.maxPendingPerAddress;

        IdleConnections flood;
        for (int a = 0; a < 110; ++a)
            for (int i = 0; i < 10; ++i)
                QVERIFY(flood.open(QStringLiteral("127.0.%1.%2").arg(1 + a / 200).arg(a % 200 + 10),
                                   m_server->port()));
        // Until the server has taken in what it will take.
        QTRY_VERIFY_WITH_TIMEOUT(flood.stillOpen() <= cap || descriptorsOf(pid) >= limit - 8, 20000);

        // A real user gets in during the flood.
        auto real = loginFrom(source(2), QStringLiteral("alice"), QStringLiteral("alice-pw"));
        QVERIFY(real && real->accepted());
        QVERIFY(flood.stillOpen() <= cap);

        // More from one address than it may have are turned away.
        IdleConnections one;
        for (int i = 0; i < perAddress + 10; ++i)
            QVERIFY(one.open(source(3), m_server->port()));
        QTRY_COMPARE(one.stillOpen(), perAddress);

        // The server holds no more descriptors than the cap allows (plus the user's own).
        // (The slack: the database connections of the workers, opened at their first request.)
        QVERIFY2(descriptorsOf(pid) <= before + cap + 16,
                 qPrintable(QStringLiteral("%1 descriptors, %2 before, cap %3")
                                .arg(descriptorsOf(pid))
                                .arg(before)
                                .arg(cap)));

        // Idle connections go after the short login time-out; the user stays.
        QTRY_VERIFY_WITH_TIMEOUT(flood.stillOpen() + one.stillOpen() == 0, 25000);
        ProtocolPeer* user = m_peers.back().get();
        TCBOnLineCheck check{};
        QVERIFY(user->send(skOnlineCheck, check));
        QVERIFY(user->waitFor(skOnlineCheck));
    }
};

QTEST_GUILESS_MAIN(TestSessionHardening)
#include "tst_session_hardening.moc"
