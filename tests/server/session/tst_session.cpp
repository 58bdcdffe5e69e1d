// Sessions against a real server: login, presence, messages, notices, online check.

#include "common/Global.h"
#include "server/core/ftp/FtpCredentials.h"
#include "server/core/handlers/AckQueue.h"
#include "server/core/handlers/LoginThrottle.h"
#include "server/core/handlers/MessageHandlers.h"
#include "server/core/log/Logger.h"
#include "server/core/net/SessionServer.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/stores/MessageStore.h"
#include "tests/support/ProtocolPeer.h"
#include "tests/support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QtTest>
#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kOffline = QStringLiteral("断开");

std::optional<TCBStateChanged> stateOf(const Frame& f) {
    if (f.code != skStateChanged) return std::nullopt;
    return decodeRecord<TCBStateChanged>(f.record);
}

// State records for one account among frames, in order.
QStringList statesFor(const QList<Frame>& frames, int id) {
    QStringList out;
    for (const Frame& f : frames)
        if (auto s = stateOf(f); s && s->ID == id) out << s->State.toString();
    return out;
}

TCBMsg message(int typeId, int toObj, const QString& title, const QString& content = QStringLiteral("正文")) {
    TCBMsg m{};
    m.TypeID = typeId;
    m.toObj = toObj;
    m.Title.assign(title);
    m.Content.assign(content);
    m.FromObj.assign(QStringLiteral("冒名者"));
    m.SendDateTime = 1.0; // the server dates messages itself
    return m;
}

TCBBoardMSG notice(const QString& title, const QDate& day, const QString& body = QStringLiteral("内容")) {
    TCBBoardMSG n{};
    n.FromID = 999;
    n.FromName.assign(QStringLiteral("冒名者"));
    n.WhoName.assign(QStringLiteral("全体"));
    n.HintDate = toDayCount(QDateTime(day, QTime(0, 0)));
    n.Title.assign(title);
    setLongText(n.Content, n.Length, body);
    return n;
}

// QSKIP returns from the calling test function, so these are macros.
#define SKIP_UNLESS_EMBEDDED()                                                                               \
    if (!embeddedRun()) QSKIP("needs the server's internals (embedded run)")
#define SKIP_UNLESS_SQLITE()                                                                                 \
    if (backendFromEnv() != TestServer::Backend::SQLite)                                                     \
    QSKIP("covered by the SQLite run; database runs cover the request paths")

bool embeddedRun() {
    return qEnvironmentVariable("VELMORA_SESSION_MODE") != QLatin1String("process");
}

// A raw connection that never reads (4 KB receive buffer), for floods.
class RawFlood {
public:
    explicit RawFlood(quint16 port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int small = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    }
    ~RawFlood() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    // Writes what the server takes within `ms`; false once the server has cut the connection.
    bool writeFor(const QByteArray& bytes, int ms) {
        // The stream goes on where the last call left it (in the middle of a frame perhaps).
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            const ssize_t n =
                ::send(m_fd, bytes.constData() + m_at, size_t(bytes.size() - m_at), MSG_NOSIGNAL);
            if (n > 0) {
                m_written += n;
                m_at = (m_at + n) % bytes.size();
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                m_error = errno;
                return false;
            } else {
                QThread::usleep(500);
            }
        }
        return true;
    }
    int error() const { return m_error; }
    bool writeAll(const QByteArray& bytes) {
        qsizetype at = 0;
        QElapsedTimer t;
        t.start();
        while (at < bytes.size() && t.elapsed() < 10000) {
            const ssize_t n = ::send(m_fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            if (n > 0)
                at += n;
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            else
                QThread::usleep(500);
        }
        return at == bytes.size();
    }
    // True once the server has closed: reads (and drops) what is there until the end or `ms`.
    bool closedWithin(int ms) {
        QElapsedTimer t;
        t.start();
        char buf[65536];
        while (t.elapsed() < ms) {
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n == 0) return true;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return true;
            if (n < 0) QThread::msleep(5);
        }
        return false;
    }
    qint64 written() const { return m_written; }

private:
    int m_fd = -1;
    qint64 m_written = 0;
    qsizetype m_at = 0;
    int m_error = 0;
};

QByteArray heartbeats(int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out.append(encodeMessage(skOnlineCheck, TCBOnLineCheck{}));
    return out;
}

// No sending limits in the way of a test that sends many messages.
void withoutMessageLimits(TestServer::Options& o) {
    o.extraIni[QStringLiteral("ServerInfo/RequestsPerSecond")] = QStringLiteral("0");
    o.extraIni[QStringLiteral("ServerInfo/MsgWaitingPerSender")] = QStringLiteral("0");
}

TestServer::Backend backendFromEnv() {
    const QString b = qEnvironmentVariable("VELMORA_SESSION_BACKEND");
    if (b == QLatin1String("postgresql")) return TestServer::Backend::PostgreSQL;
    if (b == QLatin1String("mysql")) return TestServer::Backend::MySQL;
    return TestServer::Backend::SQLite;
}

} // namespace

class TestSession : public QObject {
    Q_OBJECT

private:
    TestOrg m_org = TestOrg::standard();
    std::unique_ptr<TestServer> m_server;
    std::vector<std::unique_ptr<ProtocolPeer>> m_peers;

    bool startServer(TestServer::Options options = {}) {
        options.mode = embeddedRun() ? TestServer::Mode::Embedded : TestServer::Mode::Process;
        options.backend = backendFromEnv();
        m_server = std::make_unique<TestServer>();
        QString error;
        if (!m_server->start(m_org, options, &error)) {
            qWarning("server did not start: %s", qPrintable(error));
            return false;
        }
        return true;
    }
    // A connected peer, not logged in.
    ProtocolPeer* connectPeer(int receiveBuffer = 0) {
        auto peer = std::make_unique<ProtocolPeer>();
        if (!peer->connectTo(m_server->port(), 10000, receiveBuffer)) return nullptr;
        m_peers.push_back(std::move(peer));
        return m_peers.back().get();
    }
    // A peer logged in as `login`, with the organisation streams read.
    ProtocolPeer* loggedIn(const QString& login, const QString& state = QStringLiteral("联机")) {
        ProtocolPeer* p = connectPeer();
        if (!p) return nullptr;
        auto out = p->login(login, m_org.user(login).password, state);
        if (!out || !out->accepted()) return nullptr;
        // Its own announcement closes the login's fixed part.
        const int id = m_org.user(login).id;
        if (!p->waitForRecord<TCBStateChanged>(skStateChanged,
                                               [id](const TCBStateChanged& s) { return s.ID == id; }))
            return nullptr;
        return p;
    }
    int id(const QString& login) const { return m_org.user(login).id; }
    // Once the peer's earlier requests are through, its login's lists included (a session's next
    // request waits for them): it goes busy and back, and sees both.
    bool settled(ProtocolPeer* p, const QString& login) const {
        for (const QString& state : {QStringLiteral("忙碌"), QStringLiteral("联机")}) {
            TCBStateChanged s{};
            s.State.assign(state);
            if (!p->send(skStateChanged, s) || !seesState(p, id(login), state)) return false;
        }
        return true;
    }
    QString serverLog() const {
        QFile log(QDir(m_server->dataDir())
                      .filePath(QStringLiteral("Logs/%1.log")
                                    .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    // Acknowledgements are deleted by runs of their own on the worker pool: waits until none is
    // outstanding (in a separate server process, a while).
    void waitForAcknowledgedDeletes() {
        if (embeddedRun())
            QTRY_VERIFY(m_server->context().acks->empty());
        else
            QThread::msleep(500);
    }
    // Waits until `observer` sees `who` take `state`.
    static bool seesState(ProtocolPeer* observer, int who, const QString& state, int timeoutMs = 10000) {
        return observer
            ->waitForRecord<TCBStateChanged>(
                skStateChanged,
                [&](const TCBStateChanged& s) { return s.ID == who && s.State.toString() == state; },
                timeoutMs)
            .has_value();
    }

private slots:
    void initTestCase() {
        QString why;
        if (!TestServer::backendAvailable(backendFromEnv(), &why)) QSKIP(qPrintable(why));
        if (!embeddedRun() && !QFileInfo::exists(TestServer::serverProgram()))
            QSKIP("velmora-server has not been built");
    }

    // The waiting-message count of a sender for a recipient is read from the database whenever
    // the cap could be near: at the first message, once the bound (last count + stored since)
    // reaches half the cap, and once the last reading is old; in between nothing is read.
    void waitingCountIsReadWheneverTheCapCouldBeNear() {
        MessageLimiter limiter;
        const int cap = 10;
        const qint64 t = 1000;
        QVERIFY(limiter.needsWaitingCount(1, 2, cap, t)); // never read
        limiter.waitingCounted(1, 2, 0, t);
        for (int stored = 0; stored < cap / 2; ++stored) {
            QVERIFY2(!limiter.needsWaitingCount(1, 2, cap, t), qPrintable(QString::number(stored)));
            limiter.waitingStored(1, 2);
        }
        QVERIFY(limiter.needsWaitingCount(1, 2, cap, t)); // the bound is half the cap
        limiter.waitingCounted(1, 2, 1, t);               // acknowledgements brought it down
        QVERIFY(!limiter.needsWaitingCount(1, 2, cap, t));
        QVERIFY(limiter.needsWaitingCount(1, 3, cap, t)); // another recipient has a count of its own
        QVERIFY(limiter.needsWaitingCount(2, 2, cap, t)); // and so has another sender
        QVERIFY(limiter.needsWaitingCount(1, 2, cap, t + MessageLimiter::kWaitingFreshMs + 1)); // old
    }

    void cleanup() {
        m_peers.clear();
        m_server.reset();
    }

    void versionMismatchKeepsConnectionForAnotherLogin() {
        SKIP_UNLESS_SQLITE();
        QVERIFY(startServer());
        ProtocolPeer* p = connectPeer();
        QVERIFY(p);
        auto refused =
            p->login(QStringLiteral("alice"), QStringLiteral("alice-pw"), QStringLiteral("联机"), 15);
        QVERIFY(refused);
        QVERIFY(!refused->accepted());
        QCOMPARE(refused->result.Result.toString(), QString::fromUtf8(VersionMismatchText));
        auto accepted = p->login(QStringLiteral("alice"), QStringLiteral("alice-pw"));
        QVERIFY(accepted);
        QVERIFY(accepted->accepted());
    }

    void loginChecksNameAndPasswordExactly_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("expectedId"); // 0: refused
        QTest::newRow("upper name") << "ABC"
                                    << "upper-pw" << 2;
        QTest::newRow("lower name") << "abc"
                                    << "lower-pw" << 3;
        QTest::newRow("lower name, upper password") << "abc"
                                                    << "upper-pw" << 0;
        QTest::newRow("name with other case") << "Abc"
                                              << "upper-pw" << 0;
        QTest::newRow("password with other case") << "alice"
                                                  << "ALICE-PW" << 0;
        QTest::newRow("trailing blank") << "alice "
                                        << "alice-pw" << 0;
        QTest::newRow("unknown") << "nobody"
                                 << "x" << 0;
    }
    void loginChecksNameAndPasswordExactly() {
        SKIP_UNLESS_SQLITE();
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(int, expectedId);
        QVERIFY(startServer());
        ProtocolPeer* p = connectPeer();
        QVERIFY(p);
        auto out = p->login(login, password);
        QVERIFY(out);
        if (expectedId == 0) {
            QVERIFY(!out->accepted());
            QCOMPARE(out->result.Result.toString(), QStringLiteral("请检查用户名和密码！"));
            QVERIFY(p->waitForClosed());
            return;
        }
        QVERIFY(out->accepted());
        QCOMPARE(out->result.isReg, uint8_t(1));
        QCOMPARE(out->result.URL.toString(), QStringLiteral("http://127.0.0.1/notice"));
        const auto me = out->row(login);
        QVERIFY(me);
        QCOMPARE(me->ID, expectedId);
    }

    void fileServiceAccountComesWithTheLogin_data() {
        QTest::addColumn<bool>("serverFtp");
        QTest::newRow("file service on this server") << true;
        QTest::newRow("file service elsewhere") << false;
    }
    void fileServiceAccountComesWithTheLogin() {
        SKIP_UNLESS_SQLITE();
        QFETCH(bool, serverFtp);
        TestServer::Options o;
        o.serverFtp = serverFtp;
        QVERIFY(startServer(o));
        ProtocolPeer* a = connectPeer();
        ProtocolPeer* b = connectPeer();
        QVERIFY(a && b);
        auto first = a->login(QStringLiteral("alice"), QStringLiteral("alice-pw"));
        auto second = b->login(QStringLiteral("bob"), QStringLiteral("bob-pw"));
        QVERIFY(first && first->accepted() && second && second->accepted());
        QCOMPARE(first->result.ServerFtp, uint8_t(serverFtp ? 1 : 0));
        QCOMPARE(first->result.ClientFtp, uint8_t(1));
        const QString user = first->result.UserName.toString();
        const QString password = first->result.Password.toString();
        if (!serverFtp) {
            QCOMPARE(user, QStringLiteral("hint"));
            QCOMPARE(password, QStringLiteral("test-ftp-secret"));
            return;
        }
        // Every session its own account, none of them the configured one.
        QVERIFY(!user.isEmpty() && !password.isEmpty());
        QVERIFY(password != QStringLiteral("test-ftp-secret"));
        QVERIFY(user != second->result.UserName.toString());
        QVERIFY(password != second->result.Password.toString());
        if (embeddedRun()) {
            FtpCredentials* credentials = m_server->context().ftpCredentials;
            QVERIFY(credentials->check(user, password).has_value());
            a->disconnect();
            QVERIFY(seesState(b, id("alice"), kOffline));
            QVERIFY(!credentials->check(user, password).has_value());
        }
    }

    void organisationStreamsCarryNoSecrets() {
        SKIP_UNLESS_SQLITE();
        QVERIFY(startServer());
        ProtocolPeer* other = loggedIn(QStringLiteral("bob"));
        QVERIFY(other);
        ProtocolPeer* p = connectPeer();
        QVERIFY(p);
        auto out = p->login(QStringLiteral("alice"), QStringLiteral("alice-pw"), QStringLiteral("忙碌"));
        QVERIFY(out && out->accepted());
        QCOMPARE(int(out->branches.size()), int(m_org.depts.size()));
        QCOMPARE(int(out->employees.size()), int(m_org.users.size()));
        for (const Employee& e : out->employees) {
            QVERIFY2(e.Password.isEmpty(), qPrintable(e.LoginName.toString()));
            QCOMPARE(e.IsLock, uint8_t(0));
            QCOMPARE(e.LockLong, 0u);
            QCOMPARE(e.LastActive, 0u);
            QCOMPARE(e.getMsgCount, 0);
            QCOMPARE(e.AThread, 0u);
            QVERIFY(e.MACNO.isEmpty());
        }
        // Presence as held: bob online, alice already taken over with her chosen state.
        QCOMPARE(out->row(QStringLiteral("bob"))->State.toString(), QStringLiteral("联机"));
        QCOMPARE(out->row(QStringLiteral("carol"))->State.toString(), kOffline);
        QCOMPARE(out->row(QStringLiteral("alice"))->State.toString(), QStringLiteral("忙碌"));
        QCOMPARE(out->row(QStringLiteral("alice"))->IP.toString(), QStringLiteral("127.0.0.1"));
        QVERIFY(out->row(QStringLiteral("bob"))->seq >= 0);
        QVERIFY(seesState(other, id("alice"), QStringLiteral("忙碌")));
    }

    void secondLoginElsewhereDisplacesTheFirst() {
        QVERIFY(startServer());
        ProtocolPeer* observer = loggedIn(QStringLiteral("bob"));
        ProtocolPeer* first = loggedIn(QStringLiteral("alice"));
        QVERIFY(observer && first);
        QVERIFY(seesState(observer, id("alice"), QStringLiteral("联机")));
        ProtocolPeer* second = loggedIn(QStringLiteral("alice"), QStringLiteral("离开"));
        QVERIFY(second);

        auto kicked = first->waitForRecord<TCBLoginResult>(skLoginResult);
        QVERIFY(kicked);
        QCOMPARE(kicked->IsLogin, uint8_t(0));
        QCOMPARE(kicked->Result.toString(), QStringLiteral("相同的用户在其它位置刚刚登录！"));
        QVERIFY(first->waitForClosed());

        QVERIFY(seesState(observer, id("alice"), QStringLiteral("离开")));
        const QStringList seen = statesFor(observer->skipped(), id("alice"));
        QCOMPARE(seen.count(kOffline), 1);
        // The old connection's end tells nobody again.
        QVERIFY(statesFor(observer->collect(600), id("alice")).isEmpty());
    }

    void disconnectTellsEveryOtherOnceAndNobodyElse() {
        QVERIFY(startServer());
        ProtocolPeer* bob = loggedIn(QStringLiteral("bob"));
        ProtocolPeer* carol = loggedIn(QStringLiteral("carol"));
        ProtocolPeer* alice = loggedIn(QStringLiteral("alice"));
        QVERIFY(bob && carol && alice);
        QVERIFY(seesState(bob, id("alice"), QStringLiteral("联机")));
        QVERIFY(seesState(carol, id("alice"), QStringLiteral("联机")));
        alice->disconnect();
        for (ProtocolPeer* p : {bob, carol}) {
            p->clearSkipped();
            QVERIFY(seesState(p, id("alice"), kOffline));
            QCOMPARE(statesFor(p->collect(600), id("alice")).size(), 0);
        }
    }

    void secondLoginOnOneConnectionReleasesTheFirstAccount() {
        QVERIFY(startServer());
        ProtocolPeer* observer = loggedIn(QStringLiteral("carol"));
        ProtocolPeer* p = loggedIn(QStringLiteral("alice"));
        QVERIFY(observer && p);
        QVERIFY(seesState(observer, id("alice"), QStringLiteral("联机")));
        auto again = p->login(QStringLiteral("bob"), QStringLiteral("bob-pw"));
        QVERIFY(again && again->accepted());
        QVERIFY(seesState(observer, id("alice"), kOffline));
        QVERIFY(seesState(observer, id("bob"), QStringLiteral("联机")));
        // Requests now act for bob only.
        TCBStateChanged s{};
        s.State.assign(QStringLiteral("忙碌"));
        QVERIFY(p->send(skStateChanged, s));
        QVERIFY(seesState(observer, id("bob"), QStringLiteral("忙碌")));
    }

    void nothingButLoginCountsBeforeLogin() {
        QVERIFY(startServer());
        ProtocolPeer* bob = loggedIn(QStringLiteral("bob"));
        ProtocolPeer* p = connectPeer();
        QVERIFY(bob && p);
        TCBStateChanged s{};
        s.ID = id("bob");
        s.State.assign(QStringLiteral("伪造"));
        QVERIFY(p->send(skStateChanged, s));
        QVERIFY(p->send(skSendMsg, message(1, id("bob"), QStringLiteral("未登录"))));
        TCBOnLineCheck check{};
        check.Seq = 4; // bob's position: must not bind or refresh bob
        QVERIFY(p->send(skOnlineCheck, check));
        QVERIFY(p->waitFor(skOnlineCheck)); // the echo comes anyway
        // The login runs after the dropped requests: once it is answered they are gone.
        auto out = p->login(QStringLiteral("alice"), QStringLiteral("alice-pw"));
        QVERIFY(out && out->accepted());
        QVERIFY(seesState(bob, id("alice"), QStringLiteral("联机")));
        QCOMPARE(statesFor(bob->skipped(), id("bob")).size(), 0);
        QCOMPARE(m_server->countRows(QStringLiteral("TMsg")), 0);
    }

    void unknownCommandByteClosesTheConnection() {
        QVERIFY(startServer());
        ProtocolPeer* p = loggedIn(QStringLiteral("alice"));
        ProtocolPeer* bob = loggedIn(QStringLiteral("bob"));
        QVERIFY(p && bob);
        QVERIFY(p->sendRaw(QByteArray(1, char(7))));
        QVERIFY(p->waitForClosed());
        QVERIFY(seesState(bob, id("alice"), kOffline));
        QFile log(QDir(m_server->dataDir())
                      .filePath(QStringLiteral("Logs/%1.log")
                                    .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
        if (embeddedRun()) {
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("未知命令字节 7")));
        }
    }

    void silentConnectionIsClosedAfterTheLoginTimeout() {
        SKIP_UNLESS_EMBEDDED();
        SKIP_UNLESS_SQLITE();
        TestServer::Options o;
        o.limits.loginTimeoutMs = 2000;
        QVERIFY(startServer(o));
        ProtocolPeer* idle = connectPeer();
        ProtocolPeer* quick = connectPeer();
        QVERIFY(idle && quick);
        auto out = quick->login(QStringLiteral("alice"), QStringLiteral("alice-pw"));
        QVERIFY(out && out->accepted());
        QVERIFY(idle->waitForClosed(10000));
        QThread::msleep(500);
        QVERIFY(quick->isConnected());
    }

    void failedLoginsAreSlowedDown() {
        SKIP_UNLESS_SQLITE();
        QVERIFY(startServer());
        for (int i = 0; i < 3; ++i) {
            ProtocolPeer* p = connectPeer();
            QVERIFY(p);
            auto out = p->login(QStringLiteral("bob"), QStringLiteral("guess%1").arg(i));
            QVERIFY(out && !out->accepted());
        }
        // Right away even the right password is turned away unchecked.
        ProtocolPeer* early = connectPeer();
        QVERIFY(early);
        auto refused = early->login(QStringLiteral("bob"), QStringLiteral("bob-pw"));
        QVERIFY(refused && !refused->accepted());
        QVERIFY(early->waitForClosed());
        // Another account from the same address is not held up.
        QVERIFY(loggedIn(QStringLiteral("carol")));
        QThread::msleep(LoginThrottle::kFirstWaitMs + 300);
        QVERIFY(loggedIn(QStringLiteral("bob")));
    }

    void requesterIsTheBoundAccount() {
        QVERIFY(startServer());
        ProtocolPeer* bob = loggedIn(QStringLiteral("bob"));
        ProtocolPeer* alice = loggedIn(QStringLiteral("alice"));
        QVERIFY(bob && alice);
        TCBStateChanged s{};
        s.ID = id("bob");
        s.State.assign(QStringLiteral("外出就餐"));
        QVERIFY(alice->send(skStateChanged, s));
        auto seen = bob->waitForRecord<TCBStateChanged>(skStateChanged, [](const TCBStateChanged& r) {
            return r.State.toString() == QStringLiteral("外出就餐");
        });
        QVERIFY(seen);
        QCOMPARE(seen->ID, id("alice"));

        TCBChangeNameAndPassword change{};
        change.ID = id("bob");
        change.Name.assign(QStringLiteral("新名字"));
        change.Password.assign(QStringLiteral("   "));
        QVERIFY(alice->send(skChangeNameAndPassword, change));
        auto renamed = bob->waitForRecord<TCBNameAndPasswordChanged>(skNameAndPasswordChanged);
        QVERIFY(renamed);
        QCOMPARE(renamed->ID, id("alice"));
        QCOMPARE(renamed->Name.toString(), QStringLiteral("新名字"));
        QCOMPARE(m_server->countRows(QStringLiteral("TUser"), QStringLiteral("UserID=5 AND UserName='鲍勃'")),
                 1);
        QCOMPARE(
            m_server->countRows(QStringLiteral("TUser"), QStringLiteral("UserID=4 AND UserName='新名字'")),
            1);
        // A blank password keeps the old one.
        ProtocolPeer* again = connectPeer();
        QVERIFY(again);
        auto out = again->login(QStringLiteral("alice"), QStringLiteral("alice-pw"));
        QVERIFY(out && out->accepted());
        QCOMPARE(out->row(QStringLiteral("alice"))->Name.toString(), QStringLiteral("新名字"));
    }

    // A display name another account shows, or one with control characters, is refused: nothing
    // is stored and nobody is told (a failed change is never answered), and the log says why.
    void renameToATakenOrUnprintableNameIsRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("another account's name") << QStringLiteral("鲍勃");
        QTest::newRow("the boss's name") << QStringLiteral("老板");
        QTest::newRow("tab inside") << QStringLiteral("鲍\t勃");
        QTest::newRow("control byte") << QStringLiteral("老板\x01");
        QTest::newRow("line break") << QStringLiteral("新\n名字");
        QTest::newRow("blank") << QStringLiteral("   ");
        QTest::newRow("another account's name and a blank") << QStringLiteral("鲍勃 ");
    }
    void renameToATakenOrUnprintableNameIsRefused() {
        SKIP_UNLESS_SQLITE();
        SKIP_UNLESS_EMBEDDED();
        QFETCH(QString, name);
        QVERIFY(startServer());
        ProtocolPeer* bob = loggedIn(QStringLiteral("bob"));
        ProtocolPeer* alice = loggedIn(QStringLiteral("alice"));
        QVERIFY(bob && alice);
        bob->collect(100);
        bob->clearSkipped();
        TCBChangeNameAndPassword change{};
        change.Name.assign(name);
        change.Password.assign(QStringLiteral("stolen"));
        QVERIFY(alice->send(skChangeNameAndPassword, change));
        // Requests of one connection run in order: once bob sees alice's next state, the rename ran.
        TCBStateChanged s{};
        s.State.assign(QStringLiteral("改名之后"));
        QVERIFY(alice->send(skStateChanged, s));
        QVERIFY(seesState(bob, id("alice"), QStringLiteral("改名之后")));
        for (const Frame& f : bob->skipped())
            QVERIFY(f.code != skNameAndPasswordChanged);
        QCOMPARE(
            m_server->countRows(QStringLiteral("TUser"), QStringLiteral("UserID=4 AND UserName='爱丽丝'")),
            1);
        ProtocolPeer* again = connectPeer();
        QVERIFY(again);
        auto out = again->login(QStringLiteral("alice"), QStringLiteral("alice-pw"));
        QVERIFY(out && out->accepted()); // the password did not change either
        QCOMPARE(out->row(QStringLiteral("alice"))->Name.toString(), QStringLiteral("爱丽丝"));
        QFile log(m_server->context().log->fileNameFor(QDate::currentDate()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("修改名称")));
    }

    // A state change goes out rebuilt: a length byte past the string's capacity, a flag byte
    // other than 0/1 and gap bytes never reach the other clients.
    void stateChangeGoesOutClean() {
        SKIP_UNLESS_SQLITE();
        QVERIFY(startServer());
        ProtocolPeer* bob = loggedIn(QStringLiteral("bob"));
        ProtocolPeer* alice = loggedIn(QStringLiteral("alice"));
        QVERIFY(bob && alice);
        TCBStateChanged s{};
        s.ID = id("bob");
        s.State.Len = 255;
        std::memset(s.State.Data, 'Z', sizeof s.State.Data);
        s.IsAutoState = 0xA5;
        s.gap26[0] = 0xEE;
        s.gap26[1] = 0x11;
        QVERIFY(alice->send(skStateChanged, s));
        std::optional<Frame> seen;
        QElapsedTimer clock;
        clock.start();
        while (!seen && clock.elapsed() < 10000) {
            auto f = bob->next(int(10000 - clock.elapsed()));
            if (!f) break;
            if (auto r = stateOf(*f); r && r->ID == id("alice") && r->State.toString().startsWith('Z'))
                seen = f;
        }
        QVERIFY(seen);
        const QByteArray bytes = seen->record;
        QCOMPARE(bytes.size(), int(sizeof(TCBStateChanged)));
        QCOMPARE(uint8_t(bytes.at(4)), uint8_t(20)); // the length byte, clamped to the capacity
        QCOMPARE(bytes.mid(5, 20), QByteArray(20, 'Z'));
        QCOMPARE(uint8_t(bytes.at(25)), uint8_t(1)); // IsAutoState
        QCOMPARE(bytes.mid(26, 2), QByteArray(2, '\0'));
        // A client logging in later gets the account's row clean too.
        ProtocolPeer* carol = connectPeer();
        QVERIFY(carol);
        auto out = carol->login(QStringLiteral("carol"), QStringLiteral("carol-pw"));
        QVERIFY(out && out->accepted());
        const auto row = out->row(QStringLiteral("alice"));
        QVERIFY(row);
        QCOMPARE(int(row->State.Len), 20);
    }

    void passwordChangeTakesEffect() {
        QVERIFY(startServer());
        ProtocolPeer* alice = loggedIn(QStringLiteral("alice"));
        QVERIFY(alice);
        TCBChangeNameAndPassword change{};
        change.Name.assign(QStringLiteral("爱丽丝"));
        change.Password.assign(QStringLiteral("new-secret"));
        QVERIFY(alice->send(skChangeNameAndPassword, change));
        QVERIFY(alice->waitForRecord<TCBNameAndPasswordChanged>(skNameAndPasswordChanged));
        ProtocolPeer* old = connectPeer();
        auto refused = old->login(QStringLiteral("alice"), QStringLiteral("alice-pw"));
        QVERIFY(refused && !refused->accepted());
        ProtocolPeer* fresh = connectPeer();
        auto accepted = fresh->login(QStringLiteral("alice"), QStringLiteral("new-secret"));
        QVERIFY(accepted && accepted->accepted());
    }

    // ----- messages -----

    void messageToOnlineColleagueArrivesAtOnceAndStaysUntilAcknowledged() {
        QVERIFY(startServer());
        ProtocolPeer* bob = loggedIn(QStringLiteral("bob"));
        ProtocolPeer* alice = loggedIn(QStringLiteral("alice"));
        ProtocolPeer* carol = loggedIn(QStringLiteral("carol"));
        QVERIFY(bob && alice && carol);
        QVERIFY(alice->send(skSendMsg, message(1, id("bob"), QStringLiteral("你好"))));
        auto got = bob->waitForRecord<TCBMsg>(skMsg);
        QVERIFY(got);
        QCOMPARE(got->Title.toString(), QStringLiteral("你好"));
        QCOMPARE(got->FromObj.toString(), QStringLiteral("爱丽丝")); // not what the record claimed
        QCOMPARE(got->toObj, id("bob"));
        QCOMPARE(got->SendTicket, 1u);
        QVERIFY(qAbs(fromDayCount(got->SendDateTime).secsTo(QDateTime::currentDateTime())) < 120);
        QCOMPARE(m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("toObj=5")), 1);

        // Someone else's acknowledgement removes nothing, not even with TypeID 0.
        TCBDelMsg ack{};
        ack.id = got->id;
        ack.TypeID = 1;
        QVERIFY(carol->send(skDelMsg, ack));
        TCBDelMsg all{};
        QVERIFY(carol->send(skDelMsg, all));
        TCBStateChanged barrier{};
        barrier.State.assign(QStringLiteral("忙碌"));
        QVERIFY(carol->send(skStateChanged, barrier));
        QVERIFY(seesState(carol, id("carol"), QStringLiteral("忙碌")));
        waitForAcknowledgedDeletes();
        QCOMPARE(m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("toObj=5")), 1);

        // Unacknowledged, it comes again with the eleventh online check.
        TCBOnLineCheck check{};
        for (int i = 0; i < 11; ++i)
            QVERIFY(bob->send(skOnlineCheck, check));
        auto again = bob->waitForRecord<TCBMsg>(skMsg);
        QVERIFY(again);
        QCOMPARE(again->id, got->id);

        // Acknowledged, it never comes again, whether or not its row is gone yet.
        QVERIFY(bob->send(skDelMsg, ack));
        for (int i = 0; i < 11; ++i)
            QVERIFY(bob->send(skOnlineCheck, check));
        QVERIFY(!bob->waitFor(skMsg, 500));
        QTRY_COMPARE(m_server->countRows(QStringLiteral("TMsg")), 0);
    }

    // An answer after an acknowledgement comes once its row is gone: a client that hears back
    // knows the message will not come again, even if the server dies the next moment.
    void acknowledgedRowsAreGoneBeforeTheNextAnswer() {
        QVERIFY(startServer());
        ProtocolPeer* bob = loggedIn(QStringLiteral("bob"));
        ProtocolPeer* alice = loggedIn(QStringLiteral("alice"));
        QVERIFY(bob && alice);
        for (int round = 0; round < 40; ++round) {
            QVERIFY(alice->send(skSendMsg, message(1, id("bob"), QStringLiteral("第%1条").arg(round))));
            auto got = bob->waitForRecord<TCBMsg>(skMsg);
            QVERIFY(got);
            TCBDelMsg ack{};
            ack.id = got->id;
            ack.TypeID = 1;
            QVERIFY(bob->send(skDelMsg, ack));
            TCBStateChanged state{};
            state.State.assign(round % 2 ? QStringLiteral("联机") : QStringLiteral("忙碌"));
            QVERIFY(bob->send(skStateChanged, state));
            QVERIFY(seesState(bob, id("bob"), state.State.toString()));
            QCOMPARE(m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("toObj=%1").arg(id("bob"))),
                     0);
        }
    }

    // The bookkeeping behind it: a delete run under way is waited for, a failed one is not.
    void acknowledgementRunsAreWaitedFor() {
        using namespace std::chrono_literals;
        AckQueue q;
        QVERIFY(!q.unsettled(5));
        QVERIFY(q.add({1, 5}));
        QVERIFY(q.unsettled(5) && !q.unsettled(6));
        const std::vector<AckQueue::Ack> run = q.take(); // a run under way
        QVERIFY(q.unsettled(5));
        QVERIFY(!q.waitForRuns(5, 50ms));
        QVERIFY(q.waitForRuns(6, 0ms));
        std::thread done([&] {
            QThread::msleep(100);
            q.forget(run);
        });
        QVERIFY(q.waitForRuns(5, 10s));
        done.join();
        QVERIFY(!q.unsettled(5) && q.empty());
        QVERIFY(q.add({2, 5}));
        q.requeue(q.take()); // its delete failed
        QVERIFY(q.waitForRuns(5, 0ms));
        QVERIFY(q.unsettled(5) && q.pending(5, 2));
    }

    // One row per member; the members online get their own row at once, the others at login.
    void messageToDepartmentIsStoredForEachMemberAndReachesThoseOnline() {
        QVERIFY(startServer());
        ProtocolPeer* alice = loggedIn(QStringLiteral("alice"));
        ProtocolPeer* boss = loggedIn(QStringLiteral("boss"));
        QVERIFY(alice && boss);
        QVERIFY(boss->send(skSendMsg, message(3, 2, QStringLiteral("部门通知"))));
        auto now = alice->waitForRecord<TCBMsg>(skMsg);
        QVERIFY(now);
        QCOMPARE(now->Title.toString(), QStringLiteral("部门通知"));
        QCOMPARE(now->toObj, id("alice"));
        QCOMPARE(now->FromObj.toString(), QStringLiteral("老板"));
        QCOMPARE(m_server->countRows(QStringLiteral("TMsg")), 4); // alice, bob, carol, mute
        QCOMPARE(m_server->countRows(QStringLiteral("TMsg"),
                                     QStringLiteral("id=%1 AND toObj=%2").arg(now->id).arg(id("alice"))),
                 1);
        // The sender is no member: nothing for it.
        TCBStateChanged barrier{};
        barrier.State.assign(QStringLiteral("忙碌"));
        QVERIFY(boss->send(skStateChanged, barrier));
        QVERIFY(seesState(boss, id("boss"), QStringLiteral("忙碌")));
        for (const Frame& f : boss->skipped())
            QVERIFY(f.code != skMsg);
        // Offline, bob finds his own row at login.
        ProtocolPeer* bob = connectPeer();
        auto out = bob->login(QStringLiteral("bob"), QStringLiteral("bob-pw"));
        QVERIFY(out && out->accepted());
        auto got = bob->waitForRecord<TCBMsg>(skMsg);
        QVERIFY(got);
        QCOMPARE(got->Title.toString(), QStringLiteral("部门通知"));
        QCOMPARE(got->toObj, id("bob"));
        QVERIFY(got->id != now->id);
        // alice's acknowledgement deletes her row only.
        TCBDelMsg ack{};
        ack.id = now->id;
        ack.TypeID = 1;
        QVERIFY(alice->send(skDelMsg, ack));
        QTRY_COMPARE(m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("toObj=%1").arg(id("alice"))),
                     0);
        QCOMPARE(m_server->countRows(QStringLiteral("TMsg")), 3);
    }

    void sendingRightsAreChecked_data() {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("typeId");
        QTest::addColumn<int>("toObj");
        QTest::addColumn<int>("rows");
        QTest::newRow("no sending right") << "mute" << 1 << 5 << 0;
        QTest::newRow("everyone without right 3") << "alice" << 0 << 0 << 0;
        QTest::newRow("everyone with right 3, sender left out") << "boss" << 0 << 0 << 6;
        QTest::newRow("one colleague") << "alice" << 1 << 5 << 1;
        QTest::newRow("unknown colleague") << "alice" << 1 << 99 << 0;
        // Sending right 1 reaches the own department only, as the recipient choice offers it.
        QTest::newRow("another department with right 1") << "alice" << 3 << 1 << 0;
        QTest::newRow("a department with right 3") << "boss" << 3 << 2 << 4;
    }
    void sendingRightsAreChecked() {
        QFETCH(QString, sender);
        QFETCH(int, typeId);
        QFETCH(int, toObj);
        QFETCH(int, rows);
        QVERIFY(startServer());
        ProtocolPeer* p = loggedIn(sender);
        QVERIFY(p);
        QVERIFY(p->send(skSendMsg, message(typeId, toObj, QStringLiteral("权限"))));
        TCBStateChanged barrier{};
        barrier.State.assign(QStringLiteral("忙碌"));
        QVERIFY(p->send(skStateChanged, barrier));
        QVERIFY(seesState(p, id(sender), QStringLiteral("忙碌")));
        QCOMPARE(m_server->countRows(QStringLiteral("TMsg")), rows);
        if (rows > 0)
            QCOMPARE(m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("toObj=%1").arg(id(sender))),
                     0);
    }

    // ----- notices -----

    void noticeDatedTomorrowReachesOnlyItsPublisher() {
        QVERIFY(startServer());
        ProtocolPeer* bob = loggedIn(QStringLiteral("bob"));
        ProtocolPeer* alice = loggedIn(QStringLiteral("alice"));
        QVERIFY(bob && alice);
        const QDate today = QDate::currentDate();
        QVERIFY(alice->send(skSendBoardMsg, notice(QStringLiteral("明天"), today.addDays(1))));
        auto own = alice->waitForRecord<TCBBoardSub>(skBoardMSG);
        QVERIFY(own);
        QCOMPARE(own->Title.toString(), QStringLiteral("明天"));
        QCOMPARE(own->FromID, id("alice"));
        QCOMPARE(own->FromName.toString(), QStringLiteral("alice"));
        QCOMPARE(own->id, 1);

        QVERIFY(alice->send(skSendBoardMsg, notice(QStringLiteral("今天"), today)));
        auto first = bob->waitForRecord<TCBBoardSub>(skBoardMSG);
        QVERIFY(first);
        QCOMPARE(first->Title.toString(), QStringLiteral("今天"));
        QCOMPARE(first->id, 2);
        QVERIFY(alice->waitForRecord<TCBBoardSub>(
            skBoardMSG, [](const TCBBoardSub& s) { return s.Title.toString() == QStringLiteral("今天"); }));

        // At login only the notice whose day has come is sent.
        ProtocolPeer* carol = connectPeer();
        auto out = carol->login(QStringLiteral("carol"), QStringLiteral("carol-pw"));
        QVERIFY(out && out->accepted());
        auto atLogin = carol->waitForRecord<TCBBoardSub>(skBoardMSG);
        QVERIFY(atLogin);
        QCOMPARE(atLogin->Title.toString(), QStringLiteral("今天"));
        for (const Frame& f : carol->collect(600))
            QVERIFY(f.code != skBoardMSG);

        // The full record and the query follow the same rule: the publisher reads the notice dated
        // ahead, nobody else does until its day.
        const auto readFull = [](ProtocolPeer* p, int noticeId) {
            TCBBoardSub ask{};
            ask.id = noticeId;
            p->send(skBoardInfo, ask);
            return p->waitForRecord<TCBBoardMSG>(skBoardInfo, 1500);
        };
        const auto queried = [](ProtocolPeer* p) {
            TCBBoardCon all{};
            all.BeginDate1 = DateRangeOff;
            p->send(skBoardCon, all);
            QStringList titles;
            while (auto row = p->waitForRecord<TCBSendQuryBoard>(skQueryBoard, 3000)) {
                titles << row->CBBoardSub.Title.toString();
                if (row->Current == row->Count) break;
            }
            return titles;
        };
        QVERIFY(!readFull(carol, 1));
        QCOMPARE(readFull(carol, 2)->Title.toString(), QStringLiteral("今天"));
        QCOMPARE(readFull(alice, 1)->Title.toString(), QStringLiteral("明天"));
        QCOMPARE(queried(carol), QStringList{QStringLiteral("今天")});
        QCOMPARE(queried(alice), (QStringList{QStringLiteral("今天"), QStringLiteral("明天")}));
    }

    void noticeRightsEditsAndDeletion() {
        QVERIFY(startServer());
        ProtocolPeer* bob = loggedIn(QStringLiteral("bob"));
        ProtocolPeer* alice = loggedIn(QStringLiteral("alice"));
        QVERIFY(bob && alice);
        QVERIFY(settled(
            bob, QStringLiteral("bob"))); // its login's notice list is read before anything is published
        // bob has no notice right.
        QVERIFY(bob->send(skSendBoardMsg, notice(QStringLiteral("无权"), QDate::currentDate())));
        const QString body = QString(1048, QLatin1Char('x'));
        QVERIFY(alice->send(skSendBoardMsg, notice(QStringLiteral("原文"), QDate::currentDate(), body)));
        auto sub = bob->waitForRecord<TCBBoardSub>(skBoardMSG);
        QVERIFY(sub);
        QCOMPARE(sub->Title.toString(), QStringLiteral("原文"));
        QCOMPARE(m_server->countRows(QStringLiteral("TBoard")), 1);

        // Someone else's edit and deletion change nothing.
        TCBBoardMSG forged = notice(QStringLiteral("篡改"), QDate::currentDate());
        forged.id = sub->id;
        QVERIFY(bob->send(skSendBoardMsg, forged));
        QVERIFY(bob->send(skDelBoard, forged));
        TCBBoardSub ask{};
        ask.id = sub->id;
        QVERIFY(bob->send(skBoardInfo, ask));
        auto full = bob->waitForRecord<TCBBoardMSG>(skBoardInfo);
        QVERIFY(full);
        QCOMPARE(full->Title.toString(), QStringLiteral("原文"));
        QCOMPARE(full->Length, 1048);
        QCOMPARE(longText(full->Content, full->Length), body);

        // The publisher's edit keeps ID and creation time and tells nobody.
        TCBBoardMSG edit = notice(QStringLiteral("修改"), QDate::currentDate());
        edit.id = sub->id;
        edit.CreateDate = 2.0;
        QVERIFY(alice->send(skSendBoardMsg, edit));
        QVERIFY(alice->send(skBoardInfo, ask));
        auto edited = alice->waitForRecord<TCBBoardMSG>(skBoardInfo);
        QVERIFY(edited);
        QCOMPARE(edited->Title.toString(), QStringLiteral("修改"));
        QCOMPARE(edited->id, sub->id);
        QVERIFY(qAbs(edited->CreateDate - sub->CreateDate) < 1e-6);

        TCBBoardMSG del{};
        del.id = sub->id;
        QVERIFY(alice->send(skDelBoard, del));
        auto gone = bob->waitForRecord<TCBBoardMSG>(skDelBoard);
        QVERIFY(gone);
        QCOMPARE(gone->id, sub->id);
        for (const Frame& f : bob->skipped())
            QVERIFY2(f.code != skBoardMSG, "an edit is announced to nobody");
        QCOMPARE(m_server->countRows(QStringLiteral("TBoard")), 0);
        // Unknown notice: no answer.
        QVERIFY(alice->send(skBoardInfo, ask));
        QVERIFY(!alice->waitForRecord<TCBBoardMSG>(skBoardInfo, 800));
    }

    // ----- online check -----

    void sweepMarksSilentAccountsOfflineAndTheirNextCheckRevivesThemQuietly() {
        SKIP_UNLESS_EMBEDDED();
        SKIP_UNLESS_SQLITE();
        QVERIFY(startServer());
        ProtocolPeer* alice = loggedIn(QStringLiteral("alice"));
        ProtocolPeer* bob = loggedIn(QStringLiteral("bob"));
        QVERIFY(alice && bob);
        QThread::msleep(1200);
        TCBOnLineCheck check{};
        QVERIFY(bob->send(skOnlineCheck, check));
        QVERIFY(bob->waitFor(skOnlineCheck));
        QThread::msleep(200); // the refresh runs on a worker after the echo
        QCOMPARE(m_server->sessions().sweepNow(1000), 1);
        QVERIFY(seesState(bob, id("alice"), kOffline));
        QCOMPARE(m_server->context().stats.online.load(), 1);

        // alice's connection stayed; her check brings her back without telling anyone.
        check.Seq = 4; // bob's seq: ignored, the connection decides
        QVERIFY(alice->send(skOnlineCheck, check));
        QVERIFY(alice->waitFor(skOnlineCheck));
        TCBStateChanged s{};
        s.State.assign(QStringLiteral("离开"));
        QVERIFY(alice->send(skStateChanged, s));
        auto next = bob->waitForRecord<TCBStateChanged>(skStateChanged);
        QVERIFY(next);
        QCOMPARE(next->ID, id("alice"));
        QCOMPARE(next->State.toString(), QStringLiteral("离开"));
        QCOMPARE(m_server->context().stats.online.load(), 2);
    }

    // Records written at once by the worker that makes them and records going through the I/O
    // thread share each connection: readers that fall far behind (full socket buffers, writes
    // cut short) still get every record whole and in order, whichever way it took.
    void slowReadersGetEveryRecordWholeAndInOrder() {
        TestServer::Options o;
        withoutMessageLimits(o);
        QVERIFY(startServer(o));
        ProtocolPeer* alice = loggedIn(QStringLiteral("alice"));
        QVERIFY(alice);
        // Online in list order boss, alice, bob: alice's presence fan-out reaches boss through
        // the I/O thread and bob directly; messages to either are written directly when they can.
        std::vector<std::pair<QString, ProtocolPeer*>> readers;
        for (const QString& login : {QStringLiteral("boss"), QStringLiteral("bob")}) {
            ProtocolPeer* p = connectPeer(4096);
            QVERIFY(p);
            auto out = p->login(login, m_org.user(login).password);
            QVERIFY(out && out->accepted());
            // The login's last steps (stored messages among them) are over once a later request
            // of the same connection has run.
            TCBStateChanged ready{};
            ready.State.assign(QStringLiteral("就绪"));
            QVERIFY(p->send(skStateChanged, ready));
            QVERIFY(seesState(p, id(login), QStringLiteral("就绪")));
            readers.emplace_back(login, p);
        }
        // About 0.5 MB for each reader, far past what its socket buffers hold.
        constexpr int rounds = 1000;
        for (int i = 0; i < rounds; ++i) {
            for (const auto& [login, peer] : readers)
                QVERIFY(alice->send(skSendMsg, message(1, id(login), QStringLiteral("m%1").arg(i))));
            TCBStateChanged s{};
            s.State.assign(QStringLiteral("s%1").arg(i));
            QVERIFY(alice->send(skStateChanged, s));
        }
        // Everything is written or queued before anybody reads.
        QVERIFY(seesState(alice, id("alice"), QStringLiteral("s%1").arg(rounds - 1)));
        // Presence changes close together are coalesced: those that arrive come in order, after
        // the message of their round, and the last one always comes.
        for (const auto& [login, reader] : readers) {
            int messages = 0;
            int lastState = -1;
            while (messages < rounds || lastState < rounds - 1) {
                auto frame = reader->next(20000);
                QVERIFY2(frame, qPrintable(QStringLiteral("%1: %2 messages, state s%3 last")
                                               .arg(login)
                                               .arg(messages)
                                               .arg(lastState)));
                if (frame->code == skMsg) {
                    QCOMPARE(decodeRecord<TCBMsg>(frame->record).Title.toString(),
                             QStringLiteral("m%1").arg(messages));
                    ++messages;
                } else if (frame->code == skStateChanged) {
                    const auto st = decodeRecord<TCBStateChanged>(frame->record);
                    if (st.ID != id("alice")) continue;
                    const int round = st.State.toString().mid(1).toInt();
                    QVERIFY(round > lastState && round < messages);
                    lastState = round;
                }
            }
        }
    }

    // ----- flow control -----

    // Heartbeats from a connection that never reads: before a login one echo waits at most, so
    // the flood costs the server no memory, and everyone else is served meanwhile.
    void heartbeatFloodBeforeLoginCostsNoMemory() {
        SKIP_UNLESS_SQLITE();
        QVERIFY(startServer());
        RawFlood flood(m_server->port());
        QVERIFY(flood.ok());
        const QByteArray burst = heartbeats(4096);
        QVERIFY(flood.writeFor(burst, 500));
        const long before = m_server->serverRssKb();
        const int descriptors = m_server->serverDescriptors();
        QVERIFY2(flood.writeFor(burst, 4000), qPrintable(QStringLiteral("error %1 after %2 bytes: %3")
                                                             .arg(flood.error())
                                                             .arg(flood.written())
                                                             .arg(serverLog())));
        const long grown = m_server->serverRssKb() - before;
        QVERIFY2(grown < 32 * 1024,
                 qPrintable(QStringLiteral("the server grew by %1 KB while taking %2 bytes of "
                                           "heartbeats")
                                .arg(grown)
                                .arg(flood.written())));
        QVERIFY(flood.written() > 1024 * 1024); // it was read (and its echoes dropped), not just buffered
        QVERIFY(loggedIn(QStringLiteral("alice")));
        QVERIFY(m_server->serverDescriptors() <= descriptors + 2);
    }

    // Logged in, echoes count against the send budget: over it the connection is not read from,
    // and when it stays over for the grace period it is closed.
    void heartbeatFloodAfterLoginIsHeldThenCut() {
        SKIP_UNLESS_SQLITE();
        TestServer::Options o;
        o.limits.writeQueueCap = 256 * 1024; // the program itself keeps 8 MB and 10 s
        o.limits.overBudgetGraceMs = 1000;
        QVERIFY(startServer(o));
        ProtocolPeer* bob = loggedIn(QStringLiteral("bob"));
        QVERIFY(bob);
        RawFlood flood(m_server->port());
        QVERIFY(flood.ok());
        QVERIFY(flood.writeAll(encodeMessage(
            skLogin, ProtocolPeer::loginRecord(QStringLiteral("carol"), QStringLiteral("carol-pw")))));
        QVERIFY(seesState(bob, id("carol"), QStringLiteral("联机")));
        const long before = m_server->serverRssKb();
        const QByteArray burst = heartbeats(4096);
        QElapsedTimer t;
        t.start();
        bool open = true;
        while (open && t.elapsed() < 60000)
            open = flood.writeFor(burst, 500) && !flood.closedWithin(0);
        QVERIFY2(!open,
                 qPrintable(QStringLiteral("still open after %1 bytes of heartbeats").arg(flood.written())));
        QVERIFY(seesState(bob, id("carol"), kOffline));
        const long grown = m_server->serverRssKb() - before;
        QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("the server grew by %1 KB").arg(grown)));
    }

    // Connections of one account that ask for long answers and never read (more of them than
    // workers): no worker waits for them, so other logins and requests are answered, and each
    // new login of the account cuts the connection before it at once.
    void nonReadingClientsDoNotStallOthers() {
        SKIP_UNLESS_SQLITE();
        TestServer::Options o;
        o.workers = 2;
        o.paceMs = 30; // as the program runs: the answers wait in their queues
        QVERIFY(startServer(o));
        {
            Database& db = m_server->database();
            Transaction tx(db);
            for (int i = 1; i <= 300; ++i)
                db.exec(
                    QStringLiteral(
                        "INSERT INTO TPlan (ID,FromID,ToID,ToName,Title,BeginDate,Quality,EndDate) "
                        "VALUES (:id,4,6,'carol',:t,:b,1,:e)"),
                    {{QStringLiteral("id"), i},
                     {QStringLiteral("t"), QStringLiteral("计划%1").arg(i)},
                     {QStringLiteral("b"),
                      db.sql().dateValue(QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i))},
                     {QStringLiteral("e"), db.sql().dateValue(QDateTime::currentDateTime().addDays(30))}});
            tx.commit();
        }
        TCBQueryPlan q{};
        q.Status = q.priority = q.Quality = -1;
        q.BeginDate1 = q.PlanDate1 = q.EndDate1 = DateRangeOff;
        QByteArray queries;
        for (int i = 0; i < 64; ++i)
            queries.append(encodeMessage(skQueryPlan, q));
        std::vector<std::unique_ptr<RawFlood>> stuck;
        for (int c = 0; c < 4; ++c) {
            stuck.push_back(std::make_unique<RawFlood>(m_server->port()));
            QVERIFY(stuck.back()->ok());
            QVERIFY(stuck.back()->writeAll(encodeMessage(
                skLogin, ProtocolPeer::loginRecord(QStringLiteral("carol"), QStringLiteral("carol-pw")))));
            QThread::msleep(200);
            QVERIFY(stuck.back()->writeAll(queries));
        }
        QThread::msleep(500);
        ProtocolPeer* bob = loggedIn(QStringLiteral("bob"));
        QVERIFY(bob);
        TCBStateChanged s{};
        s.State.assign(QStringLiteral("忙碌"));
        QVERIFY(bob->send(skStateChanged, s));
        QVERIFY(seesState(bob, id("bob"), QStringLiteral("忙碌")));
        for (int c = 0; c < 3; ++c)
            QVERIFY2(stuck[size_t(c)]->closedWithin(10000),
                     qPrintable(QStringLiteral("connection %1").arg(c)));
    }

    // A new message is delivered alone; the unacknowledged ones before it wait for the next
    // redelivery or login.
    void newMessageIsDeliveredAlone() {
        QVERIFY(startServer());
        ProtocolPeer* bob = loggedIn(QStringLiteral("bob"));
        ProtocolPeer* alice = loggedIn(QStringLiteral("alice"));
        QVERIFY(bob && alice);
        QVERIFY(settled(
            bob, QStringLiteral("bob"))); // its login's delivery is over before anything is stored for it
        constexpr int n = 30;
        for (int i = 0; i < n; ++i)
            QVERIFY(alice->send(skSendMsg, message(1, id("bob"), QStringLiteral("n%1").arg(i))));
        TCBStateChanged barrier{};
        barrier.State.assign(QStringLiteral("忙碌"));
        QVERIFY(alice->send(skStateChanged, barrier));
        QVERIFY(seesState(bob, id("alice"), QStringLiteral("忙碌")));
        QList<Frame> frames = bob->skipped();
        frames.append(bob->collect(300));
        QStringList titles;
        for (const Frame& f : frames)
            if (f.code == skMsg) titles << decodeRecord<TCBMsg>(f.record).Title.toString();
        QStringList expected;
        for (int i = 0; i < n; ++i)
            expected << QStringLiteral("n%1").arg(i);
        QCOMPARE(titles, expected);
    }

    // Stored messages far beyond the send budget reach a client at login: read from the
    // database as its queue drains, never queued whole.
    void storedMessagesAtLoginAreFedAsTheQueueDrains() {
        SKIP_UNLESS_EMBEDDED();
        SKIP_UNLESS_SQLITE();
        TestServer::Options o;
        o.limits.writeQueueCap = 64 * 1024;
        QVERIFY(startServer(o));
        constexpr int stored = 2000; // about 1 MB
        {
            Database& db = m_server->database();
            Transaction tx(db);
            MessageStore store(db);
            TCBMsg m = message(1, id("bob"), QString());
            m.SendDateTime = toDayCount(QDateTime::currentDateTime());
            for (int i = 0; i < stored; ++i) {
                m.Title.assign(QStringLiteral("s%1").arg(i));
                store.insert(id("bob"), m);
            }
            tx.commit();
        }
        ProtocolPeer* bob = connectPeer(4096);
        QVERIFY(bob);
        auto out = bob->login(QStringLiteral("bob"), QStringLiteral("bob-pw"));
        QVERIFY(out && out->accepted());
        int got = 0;
        while (got < stored) {
            auto m = bob->waitForRecord<TCBMsg>(skMsg, 10000);
            if (!m) break;
            QCOMPARE(m->Title.toString(), QStringLiteral("s%1").arg(got));
            ++got;
        }
        QCOMPARE(got, stored);
        QVERIFY(bob->isConnected());
    }

    void sendingRateAndWaitingMessagesAreLimited_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("burst");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("fewest");
        QTest::addColumn<int>("most");
        // 30 messages sent at once to bob, who is offline.
        QTest::newRow("burst of 10, then 1 a second") << 1 << 10 << 0 << 10 << 12;
        QTest::newRow("5 waiting from one sender") << 0 << 40 << 5 << 5 << 5;
        QTest::newRow("defaults") << 20 << 40 << 500 << 30 << 30;
    }
    void sendingRateAndWaitingMessagesAreLimited() {
        QFETCH(int, rate);
        QFETCH(int, burst);
        QFETCH(int, waiting);
        QFETCH(int, fewest);
        QFETCH(int, most);
        TestServer::Options o;
        o.extraIni[QStringLiteral("ServerInfo/RequestsPerSecond")] = QString::number(rate);
        o.extraIni[QStringLiteral("ServerInfo/RequestBurst")] = QString::number(burst);
        o.extraIni[QStringLiteral("ServerInfo/MsgWaitingPerSender")] = QString::number(waiting);
        QVERIFY(startServer(o));
        ProtocolPeer* alice = loggedIn(QStringLiteral("alice"));
        QVERIFY(alice);
        for (int i = 0; i < 30; ++i)
            QVERIFY(alice->send(skSendMsg, message(1, id("bob"), QStringLiteral("r%1").arg(i))));
        TCBStateChanged barrier{};
        barrier.State.assign(QStringLiteral("忙碌"));
        QVERIFY(alice->send(skStateChanged, barrier));
        QVERIFY(seesState(alice, id("alice"), QStringLiteral("忙碌")));
        const int rows = m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("toObj=5"));
        QVERIFY2(rows >= fewest && rows <= most, qPrintable(QString::number(rows)));
        if (embeddedRun() && rows < 30) {
            // The refusals make one summary line, not one line each.
            QFile log(QDir(m_server->dataDir())
                          .filePath(QStringLiteral("Logs/%1.log")
                                        .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(log.readAll());
            // Over the request budget, or too many waiting for bob: one line either way.
            QCOMPARE(text.count(rate > 0 ? QStringLiteral("已拒绝请求") : QStringLiteral("已拒绝消息")), 1);
        }
    }

    void clientThatStopsReadingIsCutOffWhileOthersAreServed() {
        SKIP_UNLESS_SQLITE();
        TestServer::Options o;
        o.limits.writeQueueCap = 128 * 1024; // the program itself keeps its default of 8 MB
        withoutMessageLimits(o);
        QVERIFY(startServer(o));
        ProtocolPeer* stuck = connectPeer(4096);
        QVERIFY(stuck);
        auto out = stuck->login(QStringLiteral("carol"), QStringLiteral("carol-pw"));
        QVERIFY(out && out->accepted());
        ProtocolPeer* alice = loggedIn(QStringLiteral("alice"));
        ProtocolPeer* bob = loggedIn(QStringLiteral("bob"));
        QVERIFY(alice && bob);
        // Messages to carol pile up in her queue until it passes the send budget.
        const QString content(200, QLatin1Char('m'));
        bool cut = false;
        for (int i = 0; i < 60000 && !cut; ++i) {
            QVERIFY(alice->send(skSendMsg, message(1, id("carol"), QStringLiteral("m%1").arg(i), content)));
            if (i % 500 == 499) {
                auto offline = bob->waitForRecord<TCBStateChanged>(
                    skStateChanged,
                    [&](const TCBStateChanged& r) {
                        return r.ID == id("carol") && r.State.toString() == kOffline;
                    },
                    50);
                cut = offline.has_value();
            }
        }
        if (!cut) QVERIFY(seesState(bob, id("carol"), kOffline, 30000));
        // Everyone else goes on.
        TCBStateChanged s{};
        s.State.assign(QStringLiteral("忙碌"));
        QVERIFY(alice->send(skStateChanged, s));
        QVERIFY(seesState(bob, id("alice"), QStringLiteral("忙碌")));
        QVERIFY(stuck->waitForClosed(20000));
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
