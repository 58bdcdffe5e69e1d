/*
 * Drives real client sessions against a test server that is started fresh for each test function,
 * with everything running in one process on Qt's event loop. Each Client owns a temporary settings
 * file, an organisation model and a ManualClock, so heartbeats and reconnection ticks happen only
 * when a test advances that clock. Every wait goes through QTest::qWaitFor, which keeps the event
 * loop turning so the server and the clients can exchange records. Receiver adds an inbox and a
 * log of every delivered message. VersionRelay rewrites the version in the login record on its way
 * to the server.
 */
#include "client/core/ClientTexts.h"
#include "client/core/inbox/Inbox.h"
#include "client/core/messages/OutgoingMessage.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/core/session/Clock.h"
#include "server/core/net/SessionServer.h"
#include "server/core/org/OrgAdmin.h"
#include "server/core/storage/stores/MessageStore.h"
#include "tests/support/TestServer.h"

#include "common/DateTime.h"
#include "common/Wire.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace ClientTexts;

namespace {

// One client: its own settings file, organisation and session on a hand-driven clock.
struct Client {
    // Declared first because members are built in declaration order and settings takes its file
    // path from this directory.
    QTemporaryDir dir;
    // Time stands still until a test calls advance, so no heartbeat or reconnection tick fires on
    // its own during a wait.
    ManualClock clock;
    ClientSettings settings;
    OrganisationModel org;
    // Built after settings, org and clock, because its constructor takes their addresses.
    ClientSession session;
    // Each balloon is kept as title + '/' + text, so tests can compare last() with a title
    // constant joined to a reason text.
    QStringList balloonTexts;

    Client(quint16 port, const QString& login, const QString& password)
        : settings(dir.filePath(QStringLiteral("client.ini"))), session(&settings, &org, &clock) {
        settings.HostName = QStringLiteral("127.0.0.1");
        settings.ServerPort = port;
        settings.LoginName = login;
        settings.Password = password;
        settings.AutoConnectInterval = 30;
        settings.MACNO = QStringLiteral("ab290c00efcd");
        // Using the session as the context object ties this connection to the session's lifetime.
        QObject::connect(&session, &ClientSession::balloon, &session,
                         [this](const QString& title, const QString& text, BalloonIcon, int) {
                             balloonTexts << title + QLatin1Char('/') + text;
                         });
    }
    bool logIn() {
        // Sends the identity and then gives the session up to 30 s to come online; on timeout it
        // returns false, so the calling QVERIFY fails instead of hanging.
        session.sendIdentity();
        return QTest::qWaitFor([&] { return session.isOnline(); }, 30000);
    }
    QString stateOf(int id) const {
        // An account not yet in the model gives an empty string, so a wait on stateOf keeps
        // polling instead of dereferencing null.
        const Employee* e = org.accountById(id);
        return e ? OrganisationModel::employeeState(*e) : QString();
    }
};

// A client that takes its messages as the program does: saved in the history, then acknowledged.
// Every delivery is counted as it comes off the wire, before the inbox drops a repeat.
struct Receiver : Client {
    // Built after the Client base, so the session, settings and organisation it is given already
    // exist.
    Inbox inbox;
    QList<TCBMsg> deliveries;

    Receiver(quint16 port, const QString& login, const QString& password)
        : Client(port, login, password), inbox(&session, &settings, &org) {
        // Keeps the message history inside this client's temporary directory, which is deleted
        // with the Receiver.
        settings.MsgPath = dir.path();
        QObject::connect(&session, &ClientSession::messageReceived, &session,
                         [this](const TCBMsg& m) { deliveries << m; });
    }
    // Tests count repeats by the size of this list, not only by whether it is empty.
    QList<TCBMsg> titled(const QString& title) const {
        QList<TCBMsg> out;
        for (const TCBMsg& m : deliveries)
            if (m.Title.toString() == title) out << m;
        return out;
    }
    bool receives(const QString& title) {
        return QTest::qWaitFor([&] { return !titled(title).isEmpty(); }, 20000);
    }
    // One heartbeat, answered.
    bool heartbeat() {
        // Advancing by exactly one heartbeat period makes the session send one heartbeat.
        clock.advance(ClientSession::HeartbeatMs);
        // The echo stamps lastEchoMs with the clock's current time, so equality shows that this
        // beat was answered and not an earlier one.
        return QTest::qWaitFor([&] { return session.lastEchoMs() == clock.nowMs(); }, 20000);
    }
    bool logOut() {
        // Waits for the phase to reach Offline, so a following logIn starts from a closed session.
        session.logout();
        return QTest::qWaitFor([&] { return session.phase() == SessionPhase::Offline; }, 20000);
    }
};

// Sits between one client and the real server and makes the client's identity record claim
// another protocol version; everything else passes unchanged.
class VersionRelay : public QObject {
public:
    explicit VersionRelay(quint16 serverPort) : m_serverPort(serverPort) {
        // Port 0 lets the system choose a free port; port() reports the one it chose.
        m_listener.listen(QHostAddress::LocalHost, 0);
        // Each new connection replaces m_client and m_server, so the relay serves one client at a
        // time.
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            m_client = m_listener.nextPendingConnection();
            m_server = new QTcpSocket(this);
            connect(m_client, &QTcpSocket::readyRead, this, &VersionRelay::forwardUp);
            // Also runs when the upstream connection completes, which flushes bytes the client
            // sent before the server socket was ready.
            connect(m_server, &QTcpSocket::connected, this, &VersionRelay::forwardUp);
            // The server's replies go back to the client unchanged.
            connect(m_server, &QTcpSocket::readyRead, this, [this] { m_client->write(m_server->readAll()); });
            // versionMismatch checks this flag to see that the client's logout closed the
            // connection.
            connect(m_client, &QTcpSocket::disconnected, this, [this] { clientClosed = true; });
            m_server->connectToHost(QHostAddress::LocalHost, m_serverPort);
        });
    }
    quint16 port() const { return m_listener.serverPort(); }
    bool clientClosed = false;

private:
    void forwardUp() {
        // Until the upstream socket is connected, bytes wait in the client socket and are read on
        // a later call.
        if (!m_client || !m_server || m_server->state() != QAbstractSocket::ConnectedState) return;
        m_pending += m_client->readAll();
        // The login record is one leading byte followed by a TCBLogin.
        constexpr int loginBytes = 1 + int(sizeof(TCBLogin));
        if (!m_patched) {
            // A partial record stays in m_pending until the rest of it arrives.
            if (m_pending.size() < loginBytes) return;
            TCBLogin login = decodeRecord<TCBLogin>(m_pending.mid(1, loginBytes - 1));
            // Ver + 1 is simply some version other than the client's own.
            login.Version = Ver + 1;
            // The record is re-encoded with the same leading byte and replaces only its own bytes;
            // anything read after it in m_pending goes out unchanged.
            m_pending.replace(0, loginBytes, encodeMessage(uint8_t(m_pending[0]), login));
            // Only the first record is patched; all later traffic passes through as is.
            m_patched = true;
        }
        m_server->write(m_pending);
        m_pending.clear();
    }

    quint16 m_serverPort;
    QTcpServer m_listener;
    QPointer<QTcpSocket> m_client;
    QPointer<QTcpSocket> m_server;
    QByteArray m_pending;
    bool m_patched = false;
};

} // namespace

class TstClientWithServer : public QObject {
    Q_OBJECT
    TestServer m_server;

private slots:
    void init() {
        QString error;
        // Every test function starts against a server loaded with the standard organisation; the
        // tests below rely on alice as account 4, bob as 5 and carol as 6.
        QVERIFY2(m_server.start(TestOrg::standard(), &error), qPrintable(error));
    }
    // Stopping the server after each function keeps sessions and stored rows from leaking into the
    // next test.
    void cleanup() { m_server.stop(); }

    // The administrator changes the organisation while the office works: the client agreed on
    // organisation changes at login, stays online and shows each change.
    void administrationWhileOnline() {
        Client alice(m_server.port(), QStringLiteral("alice"), QStringLiteral("alice-pw"));
        QSignalSpy agreed(&alice.session, &ClientSession::extensionsAgreed);
        QSignalSpy loggedOut(&alice.session, &ClientSession::loggedOut);
        QVERIFY(alice.logIn());
        // The count check covers the case where the signal was already emitted during logIn's
        // wait, before wait() could start listening.
        QVERIFY(agreed.count() == 1 || agreed.wait(20000));
        QCOMPARE(alice.session.extensions(), ClientSession::ClientExtensions);

        // Works directly on the server's database and organisation context, as an administrator
        // would, while alice's session stays open.
        OrgAdmin admin(m_server.database(), m_server.context().org);
        QElapsedTimer sinceFirstChange;
        sinceFirstChange.start();
        AccountInput dave;
        dave.login = QStringLiteral("dave");
        dave.name = QStringLiteral("戴夫");
        dave.password = QStringLiteral("dave-pw");
        dave.deptId = 2;
        dave.levelId = 1;
        dave.sendId = 1;
        const int daveId = admin.addAccount(dave).id;
        QVERIFY(daveId > 0);
        const int finance = admin.addDepartment(QStringLiteral("财务部"), 2).id;
        QVERIFY(finance > 0);
        // Moves carol, account 6, into the new department.
        QVERIFY(admin.moveAccount(6, finance).ok);
        AccountInput rights;
        rights.name = QStringLiteral("爱丽丝");
        rights.levelId = 2;
        rights.sendId = 3;
        rights.boardId = 1;
        // Account 4 is alice herself, so these changes alter her own record on her client.
        QVERIFY(admin.editAccount(4, rights).ok);
        QVERIFY(admin.resetPassword(4, QStringLiteral("alice-new")).ok);

        // Only the edit is waited for; the other changes are then checked without waits of their
        // own, so they must have been shown no later than the edit.
        QVERIFY(QTest::qWaitFor([&] { return alice.org.me() && alice.org.me()->SendID == 3; }, 20000));
        // The elapsed time is only logged, never asserted.
        qInfo("five changes shown %lld ms after the first was made", sinceFirstChange.elapsed());
        QVERIFY(alice.org.accountById(daveId));
        QCOMPARE(OrganisationModel::employeeName(*alice.org.accountById(daveId)), QStringLiteral("戴夫"));
        QCOMPARE(alice.org.departmentById(finance)->ParentID, 2);
        QCOMPARE(alice.org.accountById(6)->BranchID, finance);
        QCOMPARE(alice.org.me()->LevelID, 2);
        // Level 2 oversees its department and below: the new department is in the tree.
        QVERIFY(alice.org.accountIndex(6).isValid());
        // Neither the password reset nor the edits to her own account ended her session.
        QVERIFY(alice.session.isOnline());
        QCOMPARE(loggedOut.count(), 0);
    }

    void loginAndPresenceBothWays() {
        Client alice(m_server.port(), QStringLiteral("alice"), QStringLiteral("alice-pw"));
        QSignalSpy web(&alice.session, &ClientSession::webPageRequested);
        QVERIFY(alice.logIn());
        // The standard organisation streams two departments and seven accounts.
        QCOMPARE(alice.org.branchs().size(), 2);
        QCOMPARE(alice.org.employees().size(), 7);
        QVERIFY(alice.org.me());
        QCOMPARE(alice.org.me()->ID, 4);
        QCOMPARE(OrganisationModel::employeeName(*alice.org.me()), QStringLiteral("爱丽丝"));
        QCOMPARE(alice.balloonTexts.last(),
                 QStringLiteral("登录成功/您好：爱丽丝\n您已登录至 Velmora 服务器！"));
        // A successful login asks for exactly one web page.
        QCOMPARE(web.count(), 1);
        // Every password length is zero: the organisation reaches the client without passwords.
        for (const Employee& e : alice.org.employees())
            QCOMPARE(int(e.Password.Len), 0);
        // Own presence arrives by the server's relay.
        QVERIFY(QTest::qWaitFor([&] { return alice.stateOf(4) == QStringLiteral("联机"); }, 20000));

        Client bob(m_server.port(), QStringLiteral("bob"), QStringLiteral("bob-pw"));
        QVERIFY(bob.logIn());
        QVERIFY(QTest::qWaitFor([&] { return alice.stateOf(5) == QStringLiteral("联机"); }, 20000));
        QCOMPARE(bob.stateOf(4), QStringLiteral("联机")); // streamed with the organisation

        QVERIFY(bob.session.changeMyState(QStringLiteral("忙碌")));
        QVERIFY(QTest::qWaitFor([&] { return alice.stateOf(5) == QStringLiteral("忙碌"); }, 20000));
        QVERIFY(QTest::qWaitFor([&] { return bob.stateOf(5) == QStringLiteral("忙碌"); }, 20000));
        QVERIFY(alice.session.changeMyState(QStringLiteral("出差中")));
        QVERIFY(QTest::qWaitFor([&] { return bob.stateOf(4) == QStringLiteral("出差中"); }, 20000));

        // Heartbeat echoes from the real server keep the session.
        alice.clock.advance(ClientSession::HeartbeatMs);
        // The clock started at 0 and moved forward once, so the echo carries exactly HeartbeatMs.
        QVERIFY(
            QTest::qWaitFor([&] { return alice.session.lastEchoMs() == ClientSession::HeartbeatMs; }, 20000));

        bob.session.logout();
        // Bob's logout reaches alice as a change in his state; her own session is unaffected.
        QVERIFY(QTest::qWaitFor([&] { return alice.stateOf(5) == QStringLiteral("断开"); }, 20000));
        QVERIFY(alice.session.isOnline());
    }

    void displacement() {
        Client first(m_server.port(), QStringLiteral("alice"), QStringLiteral("alice-pw"));
        QVERIFY(first.logIn());
        Client second(m_server.port(), QStringLiteral("alice"), QStringLiteral("alice-pw"));
        // A second login to the same account pushes the first session off.
        QVERIFY(second.logIn());
        QVERIFY(QTest::qWaitFor([&] { return !first.session.isOnline(); }, 20000));
        QCOMPARE(first.balloonTexts.last(), LoginFailedTitle + QLatin1Char('/') + Displaced);
        // The displaced client's auto-connect is off, so it does not try to take the account back.
        QVERIFY(!first.session.autoConnectActive());
        QVERIFY(second.session.isOnline());
    }

    void wrongPassword() {
        Client c(m_server.port(), QStringLiteral("alice"), QStringLiteral("nope"));
        // Calls sendIdentity directly, because logIn would wait for an online state that never
        // comes.
        c.session.sendIdentity();
        QVERIFY(QTest::qWaitFor([&] { return !c.balloonTexts.isEmpty(); }, 30000));
        QCOMPARE(c.balloonTexts.last(), LoginFailedTitle + QLatin1Char('/') + WrongPassword);
        QCOMPARE(c.session.phase(), SessionPhase::Offline);
        // A refused password arms no reconnection, since the refusal would repeat.
        QVERIFY(!c.session.autoConnectActive());
    }

    void versionMismatch() {
        // The server refuses another version and leaves the connection to the client, whose
        // logout closes it; the refusal would repeat, so no reconnection is armed.
        VersionRelay relay(m_server.port());
        // The client talks to the relay, which forwards everything to the real server's port.
        Client c(relay.port(), QStringLiteral("alice"), QStringLiteral("alice-pw"));
        c.session.sendIdentity();
        QVERIFY(QTest::qWaitFor([&] { return !c.balloonTexts.isEmpty(); }, 30000));
        QCOMPARE(c.balloonTexts.last(), LoginFailedTitle + QLatin1Char('/') + VersionMismatch);
        QCOMPARE(c.session.phase(), SessionPhase::Offline);
        QVERIFY(!c.session.isConnected());
        QVERIFY(!c.session.autoConnectActive());
        QVERIFY(QTest::qWaitFor([&] { return relay.clientClosed; }, 20000));
        // The session was refused before any organisation was streamed.
        QVERIFY(c.org.employees().isEmpty());
    }

    // (personal, department, everyone) × (recipient online, offline): online, the message comes
    // at once, without a login or a heartbeat; offline, at the login. Either way it is the
    // recipient's own row (its acknowledgement deletes that row and no other), and it never comes
    // a second time: not by the next redelivery, nor at the next login.
    void messagesReachTheirRecipientsOnce_data() {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("toObj");
        QTest::addColumn<bool>("online");
        // The personal message goes to bob, account 5, alone, so no other rows remain.
        QTest::addColumn<int>("othersLeft"); // rows of the other recipients, still unread
        for (bool online : {true, false}) {
            const char* when = online ? "online" : "offline";
            QTest::addRow("personal, %s", when) << int(MsgToAccount) << 5 << online << 0;
            QTest::addRow("department, %s", when) << int(MsgToDept) << 2 << online << 3;
            QTest::addRow("everyone, %s", when) << int(MsgToEveryone) << 0 << online << 5;
        }
    }
    void messagesReachTheirRecipientsOnce() {
        QFETCH(int, target);
        QFETCH(int, toObj);
        QFETCH(bool, online);
        QFETCH(int, othersLeft);
        constexpr int bobId = 5;
        Client boss(m_server.port(), QStringLiteral("boss"), QStringLiteral("boss-pw"));
        QVERIFY(boss.logIn());
        Receiver bob(m_server.port(), QStringLiteral("bob"), QStringLiteral("bob-pw"));
        // In the offline case bob logs in only after the server has stored the rows.
        if (online) QVERIFY(bob.logIn());

        messages::Draft draft;
        draft.target = messages::Target(target);
        // Sending to everyone needs no recipient id, so the list stays empty when toObj is 0.
        if (toObj) draft.recipients << toObj;
        // The data tag makes each row's title unique, so titled() finds only this row's message.
        draft.title = QStringLiteral("通知 %1").arg(QTest::currentDataTag());
        draft.content = QStringLiteral("下午三点开会");
        const QList<TCBMsg> records =
            messages::buildRecords(draft, QStringLiteral("老板"), QDateTime::currentDateTime());
        QCOMPARE(records.size(), 1);
        QVERIFY(boss.session.send<skSendMsg>(records.front()));
        if (!online) {
            // Counts bob's row together with those of the other recipients; bob's client must
            // still have nothing at this point.
            QVERIFY(QTest::qWaitFor(
                [&] { return m_server.countRows(QStringLiteral("TMsg")) == othersLeft + 1; }, 20000));
            QVERIFY(bob.titled(draft.title).isEmpty());
            QVERIFY(bob.logIn());
        }
        QVERIFY(bob.receives(draft.title));
        // The clock never moved, so the delivery came without any heartbeat.
        QCOMPARE(bob.clock.nowMs(), 0); // no heartbeat went out
        const TCBMsg got = bob.titled(draft.title).front();
        // Even for a department or everyone, bob receives his own row, addressed to his id.
        QCOMPARE(got.toObj, bobId);
        QCOMPARE(got.FromObj.toString(), QStringLiteral("老板"));
        QCOMPARE(got.Content.toString(), draft.content);
        // The acknowledgement removes the row with the delivered id; the next line shows that
        // every other row survives.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return m_server.countRows(QStringLiteral("TMsg"), QStringLiteral("id=%1").arg(got.id)) == 0;
            },
            20000));
        QCOMPARE(m_server.countRows(QStringLiteral("TMsg")), othersLeft);
        // The inbox holds the message once.
        QCOMPARE(bob.inbox.queue()->count(), 1);

        // A message stored behind it marks where a delivery has gone past it.
        auto storeMarker = [&](const QString& title) {
            // The marker goes straight into bob's stored messages, bypassing any sender.
            TCBMsg marker{};
            marker.FromObj.assign(QStringLiteral("测试"));
            marker.Title.assign(title);
            marker.SendDateTime = toDayCount(QDateTime::currentDateTime());
            MessageStore(m_server.database()).insert(bobId, marker);
        };
        storeMarker(QStringLiteral("标记：重发"));
        // Up to 30 heartbeats, stopping as soon as the marker arrives; if the first message's row
        // had survived, the pass that delivers the marker would have sent it again.
        for (int beat = 0; beat < 30 && bob.titled(QStringLiteral("标记：重发")).isEmpty(); ++beat)
            QVERIFY(bob.heartbeat());
        QVERIFY(bob.receives(QStringLiteral("标记：重发")));
        QCOMPARE(bob.titled(draft.title).size(), 1);

        QVERIFY(bob.logOut());
        // Stored while bob is offline, so it can only arrive with the next login.
        storeMarker(QStringLiteral("标记：登录"));
        QVERIFY(bob.logIn());
        QVERIFY(bob.receives(QStringLiteral("标记：登录")));
        QCOMPARE(bob.titled(draft.title).size(), 1);
    }

    void reconnectionAfterRestart() {
        Client c(m_server.port(), QStringLiteral("carol"), QStringLiteral("carol-pw"));
        QVERIFY(c.logIn());
        const quint16 port = m_server.port();
        // Stops only the session server; the database and the remembered port stay, so the same
        // server can take connections again.
        m_server.sessions().stop();
        QVERIFY(QTest::qWaitFor([&] { return !c.session.isOnline(); }, 20000));
        // An unexpected loss leaves auto-connect armed, unlike a displacement or a refusal.
        QVERIFY(c.session.autoConnectActive());
        // While the server is down a tick fails to connect and the timer stays armed.
        c.clock.advance(30000);
        QVERIFY(QTest::qWaitFor([&] { return c.balloonTexts.last().startsWith(ConnectFailedTitle); }, 30000));
        QVERIFY(c.session.autoConnectActive());
        QString error;
        // Restarted on the same port, so the client's settings still point at it.
        QVERIFY2(m_server.sessions().start(port, &error), qPrintable(error));
        c.clock.advance(30000);
        QVERIFY(QTest::qWaitFor([&] { return c.session.isOnline(); }, 30000));
        // Carol is account 6 in the standard organisation.
        QCOMPARE(c.org.me()->ID, 6);
    }
};

QTEST_GUILESS_MAIN(TstClientWithServer)
#include "tst_client_with_server.moc"
