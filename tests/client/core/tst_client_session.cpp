/*
 * Tests ClientSession against ScriptedServer, a local TCP peer whose bytes each test writes and
 * reads by hand, with ManualClock driving every timer of the session. Timeouts and reconnection
 * ticks are stepped with advance, and the session's state is checked right after a step without
 * waiting. Socket traffic still needs the event loop, so arrivals are awaited with
 * QTest::qWaitFor. The helpers in the anonymous namespace encode the login answer, department
 * records and account records as the server would send them. Each test builds its own Fixture,
 * which wires settings, organisation model, clock and session together and records every balloon
 * the session raises.
 */
#include "ScriptedServer.h"

#include "client/core/ClientTexts.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/core/session/Clock.h"
#include "common/CommandTable.h"
#include "common/Values.h"
#include "common/Wire.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <set>

using namespace ClientTexts;

namespace {

// Builds a login answer. A single flag sets both IsLogin and isReg, and the default URL is the one
// loginExchangeAndHeartbeat expects webPageRequested to carry. A refusal passes its reason in
// result.
QByteArray loginResult(bool ok, const QString& result = {},
                       const QString& url = QStringLiteral("http://intranet/")) {
    TCBLoginResult r{};
    r.IsLogin = ok ? 1 : 0;
    r.isReg = ok ? 1 : 0;
    r.ClientFtp = 1;
    r.Result.assign(result);
    r.URL.assign(url);
    return encodeMessage(skLoginResult, r);
}

// Encodes department record number current of count. Tests use id 1 with parent 0 so that the
// account records below, all in branch 1, have a department to belong to.
QByteArray branchMsg(int current, int count, int id, int parent) {
    TCBSendBranch b{};
    b.Current = current;
    b.Count = count;
    b.BranchData.ID = id;
    b.BranchData.ParentID = parent;
    b.BranchData.Name.assign(QStringLiteral("部门%1").arg(id));
    return encodeMessage(skSendBranch, b);
}

// Encodes account record current of count, always in branch 1. The default state matches the state
// the identity record carries, so a freshly loaded own row reads as online. seq is the value the
// heartbeat is expected to send for the own row.
QByteArray employeeMsg(int current, int count, int id, const QString& login, const QString& name, int seq,
                       const QString& state = QStringLiteral("联机")) {
    TCBSendEmployee e{};
    e.Current = current;
    e.Count = count;
    e.EmployeeData.ID = id;
    e.EmployeeData.BranchID = 1;
    e.EmployeeData.seq = seq;
    e.EmployeeData.LoginName.assign(login);
    e.EmployeeData.Password.assign(QStringLiteral("server-side"));
    e.EmployeeData.Name.assign(name);
    e.EmployeeData.State.assign(state);
    e.EmployeeData.LevelID = 1;
    return encodeMessage(skSendEmployee, e);
}

// Holds the title, text and trailing int argument of one balloon signal; the icon argument is
// dropped.
struct BalloonRecord {
    QString title, text;
    int seconds;
};

} // namespace

class TstClientSession : public QObject {
    Q_OBJECT

    struct Fixture {
        // Member order is construction order and matters. dir must exist before settings takes a
        // file path inside it, and settings, org and clock must exist before session receives
        // their addresses.
        QTemporaryDir dir;
        ScriptedServer server;
        ManualClock clock;
        ClientSettings settings;
        OrganisationModel org;
        ClientSession session;
        QList<BalloonRecord> balloons;

        // The ini file lives in the temporary directory, so each Fixture starts from fresh
        // settings.
        Fixture() : settings(dir.filePath(QStringLiteral("c.ini"))), session(&settings, &org, &clock) {
            // listen must come before port() is read into ServerPort.
            server.listen();
            settings.HostName = QStringLiteral("127.0.0.1");
            settings.ServerPort = server.port();
            settings.LoginName = QStringLiteral("me");
            settings.Password = QStringLiteral("pw");
            // 60 seconds is the reconnection period: autoConnectInterval reads 60000 and
            // reconnection ticks fire after 60000 ms of the fake clock.
            settings.AutoConnectInterval = 60;
            settings.MACNO = QStringLiteral("ab290c00efcd");
            // Using the session as context ties the connection's lifetime to the session.
            QObject::connect(&session, &ClientSession::balloon, &session,
                             [this](const QString& t, const QString& x, BalloonIcon, int s) {
                                 balloons.append({t, x, s});
                             });
        }

        // Connects and checks the identity record; leaves the session Connecting.
        TCBLogin connectAndReadIdentity(int connection = -1) {
            // Keeps the session's first connection attempt inside this helper, so callers always
            // find the identity record first in the server's buffer.
            session.sendIdentity();
            // With the default, the helper waits for one more connection than the server has seen
            // so far. A fresh fixture (count 0) waits for 1, and a second goOnline in the same
            // test waits for 2.
            const int n = connection < 0 ? server.connectionCount() + 1 : connection + 1;
            // On a timeout or a wrong leading tag, an all-default record comes back. Callers then
            // fail their field checks, and goOnline fails on Version.
            if (!server.waitForConnections(n) || !server.waitForBytes(1 + int(sizeof(TCBLogin))))
                return TCBLogin{};
            // take removes the bytes, so later checks of received() count only what the session
            // sends after the identity.
            const QByteArray msg = server.take(1 + int(sizeof(TCBLogin)));
            if (quint8(msg[0]) != skLogin) return TCBLogin{};
            return decodeRecord<TCBLogin>(msg.mid(1));
        }

        // Drives a full login. The two account records make the list complete on the second, and
        // its login name "me" equals settings.LoginName, so the own row is ID 8 with seq 5.
        bool goOnline() {
            const TCBLogin id = connectAndReadIdentity();
            if (id.Version != Ver) return false;
            server.send(loginResult(true) + branchMsg(1, 1, 1, 0) +
                        employeeMsg(1, 2, 7, QStringLiteral("other"), QStringLiteral("别人"), 0) +
                        employeeMsg(2, 2, 8, QStringLiteral("me"), QStringLiteral("我"), 5));
            return QTest::qWaitFor([&] { return session.isOnline(); }, 20000);
        }
    };

private slots:
    // Follows one session from the identity record through loading, Online and heartbeat, up to
    // the loss of echo.
    void loginExchangeAndHeartbeat() {
        Fixture f;
        QSignalSpy web(&f.session, &ClientSession::webPageRequested);
        QSignalSpy accepted(&f.session, &ClientSession::loginAccepted);
        const TCBLogin id = f.connectAndReadIdentity();
        // Every identity field mirrors a Fixture setting, and LocalPort mirrors the session's own
        // listening port.
        QCOMPARE(id.LoginName.toString(), QStringLiteral("me"));
        QCOMPARE(id.Password.toString(), QStringLiteral("pw"));
        QCOMPARE(id.State.toString(), QStringLiteral("联机"));
        QCOMPARE(id.MACNO.toString(), QStringLiteral("ab290c00efcd"));
        QCOMPARE(id.Version, Ver);
        QCOMPARE(id.LocalPort, int(f.session.localPort()));
        // Before any answer the session is Connecting, its menu offers to cancel and the watchdog
        // is running.
        QVERIFY(f.session.isConnecting());
        QCOMPARE(f.session.connectMenuCaption(), MenuCancelLogin);
        QCOMPARE(f.session.myStateCaption(), LoggingIn);
        QVERIFY(f.session.watchdogActive());

        // One accepted answer plus one department record. Waiting on the department count ensures
        // both records were handled before the signal counts are checked.
        f.server.send(loginResult(true) + branchMsg(1, 1, 1, 0));
        QVERIFY(QTest::qWaitFor([&] { return f.org.branchs().size() == 1; }, 20000));
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(web.count(), 1);
        QCOMPARE(web.first().first().toUrl(), QUrl(QStringLiteral("http://intranet/")));
        QCOMPARE(f.session.loginPanelText(), LoadingDepartments);
        QVERIFY(f.session.isConnecting()); // an accepted result alone does not make it Online

        f.server.send(employeeMsg(1, 2, 7, QStringLiteral("other"), QStringLiteral("别人"), 0));
        QVERIFY(QTest::qWaitFor([&] { return f.org.employees().size() == 1; }, 20000));
        QCOMPARE(f.session.loginPanelText(), LoadingAccounts);
        // The second record of a count of 2 completes the account list, which is what turns the
        // session Online.
        f.server.send(employeeMsg(2, 2, 8, QStringLiteral("me"), QStringLiteral("我"), 5));
        QVERIFY(QTest::qWaitFor([&] { return f.session.isOnline(); }, 20000));
        // Once Online, the watchdog stops, the heartbeat starts and reconnection is disarmed.
        QVERIFY(!f.session.watchdogActive());
        QVERIFY(f.session.heartbeatActive());
        QVERIFY(!f.session.autoConnectActive());
        QCOMPARE(f.org.me()->ID, 8);
        QCOMPARE(f.balloons.last().title, LoginOkTitle);
        // The greeting uses the Name field of the matched own row.
        QCOMPARE(f.balloons.last().text, QStringLiteral("您好：我\n您已登录至 Velmora 服务器！"));

        // Heartbeat every 40 s with the own seq.
        f.clock.advance(40000);
        // The first heartbeat goes out after exactly 40000 ms of the fake clock and carries the
        // own row's seq.
        QVERIFY(f.server.waitForBytes(5));
        QCOMPARE(f.server.take(5), QByteArray::fromHex("0605000000"));
        f.server.send(encodeMessage(skOnlineCheck));
        // lastEchoMs records the fake clock reading at the echo, here 40000.
        QVERIFY(QTest::qWaitFor([&] { return f.session.lastEchoMs() == 40000; }, 20000));

        // Echo at 40 s: still online at the tick of 240 s (200 s since), gone at 280 s.
        f.clock.advance(200000);
        QVERIFY(f.session.isOnline());
        f.clock.advance(40000);
        QVERIFY(!f.session.isOnline());
        QCOMPARE(f.session.phase(), SessionPhase::Offline);
        // Ending the session empties the account list and the own row.
        QVERIFY(f.org.employees().isEmpty());
        QVERIFY(!f.org.me());
        QCOMPARE(f.session.myStateCaption(), NotLoggedIn);
        QVERIFY(f.session.autoConnectActive());
        // The reconnection timer is armed at the configured 60 s times 1000.
        QCOMPARE(f.session.autoConnectInterval(), 60000);
        QVERIFY(f.server.waitForClosed());
        // The one balloon is still the login greeting.
        QCOMPARE(f.balloons.size(), 1); // the missing echo ends the session silently
    }

    void onlineWithoutOwnRow() {
        // No account record carries the login name: Online on the last record all the same,
        // without a greeting, and the heartbeat has no own row to send.
        Fixture f;
        QSignalSpy loggedIn(&f.session, &ClientSession::loggedIn);
        // Only one account record (count 1) is sent, so the list is complete with it.
        f.connectAndReadIdentity();
        f.server.send(loginResult(true) + branchMsg(1, 1, 1, 0) +
                      employeeMsg(1, 1, 7, QStringLiteral("Me"), QStringLiteral("别人"), 3));
        QVERIFY(QTest::qWaitFor([&] { return f.session.isOnline(); }, 20000));
        QCOMPARE(loggedIn.count(), 1);
        QVERIFY(!f.org.me()); // "Me" is not "me": the comparison is exact
        QVERIFY(f.balloons.isEmpty());
        QVERIFY(f.session.heartbeatActive());
        // One full heartbeat period passes. Because the identity bytes were already taken, an
        // empty buffer proves that no heartbeat was sent.
        f.clock.advance(ClientSession::HeartbeatMs);
        QTest::qWait(100);
        QCOMPARE(f.server.received().size(), 0);
        QVERIFY(f.session.isOnline());
    }

    // The watchdog restarts on each login record. Started at 0 and restarted by the department
    // record at 10000, it expires at 25000: 24999 still Connecting, 25000 Offline.
    void watchdog() {
        Fixture f;
        f.connectAndReadIdentity();
        f.clock.advance(10000);
        f.server.send(loginResult(true) + branchMsg(1, 1, 1, 0));
        QVERIFY(QTest::qWaitFor([&] { return f.org.branchs().size() == 1; }, 20000));
        f.clock.advance(14999); // restarted by the department record
        QVERIFY(f.session.isConnecting());
        f.clock.advance(1);
        QCOMPARE(f.session.phase(), SessionPhase::Offline);
        QCOMPARE(f.balloons.size(), 1);
        QCOMPARE(f.balloons[0].title, ConnectFailedTitle);
        QCOMPARE(f.balloons[0].text, ConnectFailedText);
        // A connect failure shows its balloon with 10 as the trailing value; login refusals use
        // 15.
        QCOMPARE(f.balloons[0].seconds, 10);
        QVERIFY(f.session.autoConnectActive());
        QVERIFY(f.server.waitForClosed());
    }

    // armed is whether reconnection must be running after the refusal. Only ServerStopped, with
    // DontAutoConnect unset, arms it. The trailing-space row shows that the reason is matched
    // exactly.
    void refusals_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("dontAutoConnect");
        QTest::addColumn<bool>("armed");
        QTest::newRow("server stopped") << ServerStopped << false << true;
        QTest::newRow("server stopped, no reconnection") << ServerStopped << true << false;
        QTest::newRow("wrong password") << WrongPassword << false << false;
        QTest::newRow("version") << VersionMismatch << false << false;
        QTest::newRow("stopped with a trailing space") << ServerStopped + QLatin1Char(' ') << false << false;
    }
    void refusals() {
        QFETCH(QString, reason);
        QFETCH(bool, dontAutoConnect);
        QFETCH(bool, armed);
        Fixture f;
        // Set before the attempt, because the refusal handling reads it.
        f.settings.DontAutoConnect = dontAutoConnect;
        f.connectAndReadIdentity();
        f.server.send(loginResult(false, reason));
        QVERIFY(QTest::qWaitFor([&] { return f.session.phase() == SessionPhase::Offline; }, 20000));
        QCOMPARE(f.balloons.size(), 1);
        QCOMPARE(f.balloons[0].title, LoginFailedTitle);
        // The balloon text is the server's reason, unchanged.
        QCOMPARE(f.balloons[0].text, reason);
        QCOMPARE(f.balloons[0].seconds, 15);
        QCOMPARE(f.session.autoConnectActive(), armed);
        QVERIFY(f.server.waitForClosed());
        if (armed) {
            // The reconnection tick logs in again with the same account.
            f.clock.advance(60000);
            QVERIFY(f.server.waitForConnections(2));
            QVERIFY(f.server.waitForBytes(121));
            // 121 bytes are awaited before the Connecting check, so the second connection's first
            // bytes have arrived.
            QVERIFY(f.session.isConnecting());
        }
    }

    void displacementWhileOnline() {
        Fixture f;
        QVERIFY(f.goOnline());
        // A refusal arriving while Online also ends the session, and the Displaced reason leaves
        // reconnection off.
        f.server.send(loginResult(false, Displaced));
        QVERIFY(QTest::qWaitFor([&] { return !f.session.isOnline(); }, 20000));
        QCOMPARE(f.balloons.last().title, LoginFailedTitle);
        QCOMPARE(f.balloons.last().text, Displaced);
        QVERIFY(!f.session.autoConnectActive());
    }

    void serverClosesThenReconnection() {
        Fixture f;
        // A draw that returns the period unchanged makes the first attempt fall exactly on the
        // period.
        f.session.setFirstReconnectDraw([](int period) { return period; }); // no spread here
        QVERIFY(f.goOnline());
        const int before = int(f.balloons.size());
        // The server side closing the socket is a loss, not a refusal, so no balloon is raised.
        f.server.client()->disconnectFromHost();
        QVERIFY(QTest::qWaitFor([&] { return !f.session.isOnline(); }, 20000));
        QCOMPARE(int(f.balloons.size()), before); // silent
        QVERIFY(f.session.autoConnectActive());
        // At 59999 ms there is still one connection; the 60000th ms starts the second.
        f.clock.advance(59999);
        QCOMPARE(f.server.connectionCount(), 1);
        f.clock.advance(1);
        QVERIFY(f.server.waitForConnections(2));
        QVERIFY(f.server.waitForBytes(121));
        f.server.take(121);
        f.server.send(loginResult(true) + branchMsg(1, 1, 1, 0) +
                      employeeMsg(1, 1, 8, QStringLiteral("me"), QStringLiteral("我"), 0));
        QVERIFY(QTest::qWaitFor([&] { return f.session.isOnline(); }, 20000));
        // A successful reconnection disarms the timer again.
        QVERIFY(!f.session.autoConnectActive());
    }

    void lostConnectionCountsDown() {
        // The server goes away while Online: the session says so once, counts down to the next
        // attempt on its clock, keeps counting after a failed attempt, and comes back with the
        // state that was chosen before.
        Fixture f;
        f.session.setFirstReconnectDraw([](int period) { return period; }); // no spread here
        QVERIFY(f.goOnline());
        // The server relays a state change for ID 8, the own row. That relayed state is what the
        // session remembers to resume after a loss.
        f.server.send(encodeMessage(skStateChanged, [] {
            TCBStateChanged r{};
            r.ID = 8;
            r.State.assign(QStringLiteral("参加会议"));
            return r;
        }()));
        QVERIFY(QTest::qWaitFor(
            [&] { return f.org.me() && f.org.me()->State.toString() == QStringLiteral("参加会议"); }, 20000));
        QSignalSpy wentAway(&f.session, &ClientSession::connectionWentAway);
        QSignalSpy status(&f.session, &ClientSession::reconnectStatusChanged);
        QVERIFY(f.session.reconnectStatusText().isEmpty());

        f.server.client()->disconnectFromHost();
        QVERIFY(QTest::qWaitFor([&] { return !f.session.isOnline(); }, 20000));
        QCOMPARE(wentAway.size(), 1);
        QVERIFY(f.session.connectionLost());
        QCOMPARE(f.session.stateToResume(), QStringLiteral("参加会议"));
        // With the draw fixed to the period, the countdown starts at 60 s.
        QCOMPARE(f.session.secondsToReconnect(), 60);
        QCOMPARE(f.session.reconnectStatusText(), QStringLiteral("与服务器的连接已断开，60 秒后重新连接"));

        // One status change per second of the fake clock; part of a second counts as a whole one.
        status.clear();
        f.clock.advance(1000);
        QCOMPARE(status.size(), 1);
        QCOMPARE(f.session.reconnectStatusText(), QStringLiteral("与服务器的连接已断开，59 秒后重新连接"));
        // Total 59500 ms. The 500 ms left round up to 1 s, and 59 whole seconds have each emitted
        // once.
        f.clock.advance(58500);
        QCOMPARE(status.size(), 59);
        QCOMPARE(f.session.reconnectStatusText(), QStringLiteral("与服务器的连接已断开，1 秒后重新连接"));

        // The attempt: reconnecting, then the server drops it before any answer.
        f.clock.advance(500);
        QVERIFY(f.server.waitForConnections(2));
        QCOMPARE(f.session.reconnectStatusText(), QStringLiteral("正在重新连接..."));
        QVERIFY(f.server.waitForBytes(121));
        f.server.take(121);
        // The server drops the attempt before answering. The loss stays the same loss, and the
        // countdown restarts at a full period.
        f.server.client()->disconnectFromHost();
        QVERIFY(QTest::qWaitFor([&] { return f.session.phase() == SessionPhase::Offline; }, 20000));
        QVERIFY(f.session.connectionLost());
        QCOMPARE(wentAway.size(), 1); // said once per loss
        QCOMPARE(f.session.reconnectStatusText(), QStringLiteral("与服务器的连接已断开，60 秒后重新连接"));

        // "立即重连": no waiting for the countdown; the chosen state is asked for once Online.
        f.session.reconnectNow();
        QVERIFY(!f.session.autoConnectActive());
        QVERIFY(f.server.waitForConnections(3));
        QVERIFY(f.server.waitForBytes(121));
        f.server.take(121);
        f.server.send(loginResult(true) + branchMsg(1, 1, 1, 0) +
                      employeeMsg(1, 1, 8, QStringLiteral("me"), QStringLiteral("我"), 5));
        QVERIFY(QTest::qWaitFor([&] { return f.session.isOnline(); }, 20000));
        QVERIFY(!f.session.connectionLost());
        QVERIFY(f.session.reconnectStatusText().isEmpty());
        // The first bytes after a reconnection login are a state request for the own ID with the
        // remembered state. After it is sent, stateToResume is empty.
        QVERIFY(f.server.waitForBytes(1 + int(sizeof(TCBStateChanged))));
        const QByteArray sent = f.server.take(1 + int(sizeof(TCBStateChanged)));
        QCOMPARE(quint8(sent[0]), quint8(skStateChanged));
        const auto asked = decodeRecord<TCBStateChanged>(sent.mid(1));
        QCOMPARE(asked.ID, 8);
        QCOMPARE(asked.State.toString(), QStringLiteral("参加会议"));
        QVERIFY(f.session.stateToResume().isEmpty());
    }

    // Shows that logout never counts as a loss, whether the session is Online or already counting
    // down.
    void logoutByUserIsNoLostConnection() {
        Fixture f;
        QVERIFY(f.goOnline());
        QSignalSpy wentAway(&f.session, &ClientSession::connectionWentAway);
        // Logout from Online emits no connectionWentAway and shows no status text.
        f.session.logout();
        QVERIFY(!f.session.connectionLost());
        QVERIFY(f.session.reconnectStatusText().isEmpty());
        QCOMPARE(wentAway.size(), 0);
        // A lost connection that the user then ends by hand is no longer counted down.
        QVERIFY(f.goOnline());
        f.server.client()->disconnectFromHost();
        QVERIFY(QTest::qWaitFor([&] { return f.session.connectionLost(); }, 20000));
        // Logout during the countdown clears the loss, its text and the remembered state.
        f.session.logout();
        QVERIFY(!f.session.connectionLost());
        QVERIFY(f.session.reconnectStatusText().isEmpty());
        QVERIFY(f.session.stateToResume().isEmpty());
    }

    // After a lost connection the first attempt comes at a random moment within the configured
    // period, never before a second; later attempts keep the period.
    void firstReconnectionIsSpread_data() {
        // Each value is a configured period in milliseconds; rows at or below FirstReconnectMinMs
        // test the case with nothing to spread.
        QTest::addColumn<int>("period");
        QTest::newRow("60 s") << 60000;
        QTest::newRow("3 s") << 3000;
        QTest::newRow("1 s") << 1000;
        QTest::newRow("shorter than the minimum") << 400;
    }
    void firstReconnectionIsSpread() {
        QFETCH(int, period);
        std::set<int> seen;
        int low = period, high = 0;
        // 2000 draws per row; each must lie between the lower of the period and
        // FirstReconnectMinMs, and the period.
        for (int i = 0; i < 2000; ++i) {
            const int d = ClientSession::spreadFirstReconnect(period);
            QVERIFY2(d >= qMin(period, ClientSession::FirstReconnectMinMs) && d <= period,
                     qPrintable(QString::number(d)));
            seen.insert(d);
            low = qMin(low, d);
            high = qMax(high, d);
        }
        // When the period is not above the minimum, both bounds equal the period, so every draw is
        // the period itself.
        if (period <= ClientSession::FirstReconnectMinMs) {
            QCOMPARE(int(seen.size()), 1); // nothing to spread over
            return;
        }
        // Not one moment for everybody: the draws cover the period's both halves.
        QVERIFY(seen.size() > 100);
        // The midpoint of the allowed range. A draw on each side of it shows that the draws are
        // not packed at one end.
        const int middle = (ClientSession::FirstReconnectMinMs + period) / 2;
        QVERIFY(low < middle && high > middle);
    }

    void lostConnectionReconnectsAtTheDrawnMomentThenEveryPeriod() {
        Fixture f;
        int drawn = -1;
        // Wraps the real spread function so the test learns which moment was drawn.
        f.session.setFirstReconnectDraw([&](int period) {
            drawn = ClientSession::spreadFirstReconnect(period);
            return drawn;
        });
        QVERIFY(f.goOnline());
        f.server.client()->disconnectFromHost();
        QVERIFY(QTest::qWaitFor([&] { return !f.session.isOnline(); }, 20000));
        QVERIFY(drawn >= ClientSession::FirstReconnectMinMs && drawn <= 60000);
        QCOMPARE(f.session.autoConnectInterval(), 60000); // the period stays as configured
        // The countdown rounds the drawn milliseconds up to whole seconds, e.g. a draw of 1500
        // reads as 2.
        QCOMPARE(f.session.secondsToReconnect(), (drawn + 999) / 1000);
        // One millisecond short of the draw, no attempt has been made; the last millisecond starts
        // it.
        f.clock.advance(drawn - 1);
        QCOMPARE(f.server.connectionCount(), 1);
        f.clock.advance(1);
        QVERIFY(f.server.waitForConnections(2));
        QVERIFY(f.server.waitForBytes(121));
        f.server.take(121);
        // That attempt goes unanswered and is dropped: the next one a whole period later.
        f.server.client()->disconnectFromHost();
        QVERIFY(QTest::qWaitFor([&] { return f.session.phase() == SessionPhase::Offline; }, 20000));
        QCOMPARE(f.session.autoConnectInterval(), 60000);
        QCOMPARE(f.session.secondsToReconnect(), 60);
        f.clock.advance(59999);
        QCOMPARE(f.server.connectionCount(), 2);
        f.clock.advance(1);
        QVERIFY(f.server.waitForConnections(3));
        // A logout by the user is no lost connection: the plain period, no draw.
        drawn = -1;
        f.session.logout();
        QCOMPARE(drawn, -1);
        // Logout uses the plain period.
        QCOMPARE(f.session.secondsToReconnect(), 60);
    }

    // With DontAutoConnect set, a loss neither calls the draw hook nor schedules an attempt, even
    // over two periods.
    void noSpreadWithoutAutomaticReconnection() {
        Fixture f;
        f.settings.DontAutoConnect = true;
        bool drawn = false;
        f.session.setFirstReconnectDraw([&](int period) {
            drawn = true;
            return period;
        });
        QVERIFY(f.goOnline());
        f.server.client()->disconnectFromHost();
        QVERIFY(QTest::qWaitFor([&] { return !f.session.isOnline(); }, 20000));
        QVERIFY(!f.session.autoConnectActive());
        QVERIFY(!drawn);
        f.clock.advance(120000);
        QTest::qWait(100);
        QCOMPARE(f.server.connectionCount(), 1);
    }

    void lostWithoutAutomaticReconnection() {
        Fixture f;
        f.settings.DontAutoConnect = true;
        QVERIFY(f.goOnline());
        f.server.client()->disconnectFromHost();
        QVERIFY(QTest::qWaitFor([&] { return !f.session.isOnline(); }, 20000));
        // -1 marks that no countdown exists, and the status text says that no reconnection will
        // follow.
        QCOMPARE(f.session.secondsToReconnect(), -1);
        QCOMPARE(f.session.reconnectStatusText(), QStringLiteral("与服务器的连接已断开，不会自动重新连接"));
    }

    // Logout while Offline arms reconnection, but a tick finds no password and makes no
    // connection. With DontAutoConnect set, the next logout disarms it.
    void reconnectionNeedsAccountAndServer() {
        Fixture f;
        f.session.logout();
        QVERIFY(f.session.autoConnectActive());
        f.settings.Password.clear();
        f.clock.advance(60000);
        QTest::qWait(200);
        QCOMPARE(f.server.connectionCount(), 0);
        QCOMPARE(f.session.phase(), SessionPhase::Offline);
        f.settings.DontAutoConnect = true;
        f.session.logout();
        QVERIFY(!f.session.autoConnectActive());
    }

    void connectionRefused() {
        Fixture f;
        quint16 deadPort;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            deadPort = probe.serverPort();
        }
        f.settings.ServerPort = deadPort;
        f.session.sendIdentity();
        // The refusal leads to the connect-failure balloon and Offline, with no login answer
        // involved.
        QVERIFY(QTest::qWaitFor([&] { return !f.balloons.isEmpty(); }, 20000));
        QCOMPARE(f.balloons[0].title, ConnectFailedTitle);
        QCOMPARE(f.session.phase(), SessionPhase::Offline);
    }

    void cancelWhileConnecting() {
        Fixture f;
        f.connectAndReadIdentity();
        // While Connecting, toggleConnection cancels the attempt and returns false.
        QVERIFY(!f.session.toggleConnection());
        QCOMPARE(f.session.phase(), SessionPhase::Offline);
        QVERIFY(f.server.waitForClosed());
        // Offline, the menu asks for the dialog and stops reconnection.
        QVERIFY(f.session.autoConnectActive());
        QVERIFY(f.session.toggleConnection());
        QVERIFY(!f.session.autoConnectActive());
    }

    void recordsAfterLogin() {
        Fixture f;
        QVERIFY(f.goOnline());
        QSignalSpy msgs(&f.session, &ClientSession::messageReceived);
        QSignalSpy delPlan(&f.session, &ClientSession::planDeleted);
        TCBMsg m{};
        m.id = 31;
        m.Title.assign(QStringLiteral("标题"));
        TCBPlan p{};
        p.id = 4242;
        // One stream holds a stray byte, a message, an echo and a plan deletion. Records are
        // handled in order, so waiting for the last one, planDeleted, covers them all.
        QByteArray stream;
        stream += char(20); // unassigned: one byte skipped
        stream += encodeMessage(skMsg, m);
        stream += encodeMessage(skOnlineCheck);
        stream += encodeMessage(skDelPlan, p);
        // The clock reads 1000 when the echo arrives, which lastEchoMs must record.
        f.clock.advance(1000);
        f.server.send(stream);
        QVERIFY(QTest::qWaitFor([&] { return delPlan.count() == 1; }, 20000));
        QCOMPARE(msgs.count(), 1);
        const auto got = msgs.first().first().value<TCBMsg>();
        QCOMPARE(got.id, 31);
        QCOMPARE(got.Title.toString(), QStringLiteral("标题"));
        QCOMPARE(delPlan.first().first().toInt(), 4242);
        QCOMPARE(f.session.lastEchoMs(), 1000);

        // Presence: a request goes out, the own row changes only with the relay.
        QVERIFY(f.session.changeMyState(QStringLiteral("离开"), true));
        QVERIFY(f.server.waitForBytes(29));
        const QByteArray req = f.server.take(29);
        // The first byte is the record tag; the rest decodes as TCBStateChanged.
        QCOMPARE(quint8(req[0]), skStateChanged);
        const auto sc = decodeRecord<TCBStateChanged>(req.mid(1));
        QCOMPARE(sc.ID, 8);
        QCOMPARE(sc.State.toString(), QStringLiteral("离开"));
        QCOMPARE(int(sc.IsAutoState), 1);
        // Until the server relays the change back, the own row keeps its loaded state.
        QCOMPARE(OrganisationModel::employeeState(*f.org.me()), QStringLiteral("联机"));
        // The request is echoed back unchanged as the relay; it also sets the model's IsAutoState.
        f.server.send(encodeMessage(skStateChanged, sc));
        QVERIFY(QTest::qWaitFor(
            [&] { return OrganisationModel::employeeState(*f.org.me()) == QStringLiteral("离开"); }, 20000));
        QVERIFY(f.org.IsAutoState);
        // User input ends the automatic away state: one request back to online.
        f.session.userActivity();
        f.session.userActivity();
        QVERIFY(f.server.waitForBytes(29));
        QTest::qWait(100);
        QCOMPARE(f.server.received().size(), 29);
        QCOMPARE(decodeRecord<TCBStateChanged>(f.server.take(29).mid(1)).State.toString(),
                 QStringLiteral("联机"));
    }

    // An unmarked login answer gets nothing new back (recordsAfterLogin: the first bytes after the
    // login are the state change). A marked one gets the extensions this client knows, and then
    // the organisation changes it agreed on are applied while it stays online.
    void extensionsWithAMarkedServer() {
        Fixture f;
        QSignalSpy agreed(&f.session, &ClientSession::extensionsAgreed);
        QSignalSpy changed(&f.org, &OrganisationModel::organisationChanged);
        // The Version check shows that the identity record was read before the answer is sent.
        QCOMPARE(f.connectAndReadIdentity().Version, Ver);
        QByteArray answer = loginResult(true);
        // Decodes the plain login answer so it can be marked and re-encoded.
        TCBLoginResult marked = decodeRecord<TCBLoginResult>(answer.mid(1));
        setExtensionMark(marked);
        // A change made while the list is on its way waits for the list.
        TCBEmployeeChanged early{};
        early.EmployeeData.ID = 7;
        early.EmployeeData.BranchID = 1;
        early.EmployeeData.LoginName.assign(QStringLiteral("other"));
        early.EmployeeData.Name.assign(QStringLiteral("改名"));
        early.EmployeeData.State.assign(QStringLiteral("联机"));
        // The early change for ID 7 arrives before that account's list record. The final name "改名"
        // shows the change was held and applied after the list, not overwritten by "别人".
        f.server.send(encodeMessage(skLoginResult, marked) + branchMsg(1, 1, 1, 0) +
                      encodeMessage(skEmployeeChanged, early) +
                      employeeMsg(1, 2, 7, QStringLiteral("other"), QStringLiteral("别人"), 0) +
                      employeeMsg(2, 2, 8, QStringLiteral("me"), QStringLiteral("我"), 5));
        // After a marked answer the client sends its extension offer, which must equal
        // ClientExtensions.
        QVERIFY(f.server.waitForBytes(1 + int(sizeof(TCBExtensions))));
        const QByteArray offer = f.server.take(1 + int(sizeof(TCBExtensions)));
        QCOMPARE(quint8(offer[0]), skExtensions);
        QCOMPARE(extensionsOf(decodeRecord<TCBExtensions>(offer.mid(1))), ClientSession::ClientExtensions);
        QVERIFY(QTest::qWaitFor([&] { return f.session.isOnline(); }, 20000));
        QCOMPARE(OrganisationModel::employeeName(*f.org.accountById(7)), QStringLiteral("改名"));

        // The server shares one of them (and names one the client does not know).
        TCBExtensions shared = extensionsRecord(extensionSet({Extension::OrganisationChanges}));
        // Appends id 30 after the encoded ids. The agreed set below lacks it, so ids this client
        // does not know are dropped.
        shared.Ids[shared.Count++] = 30;
        f.server.send(encodeMessage(skExtensions, shared));
        QVERIFY(agreed.wait(20000));
        QCOMPARE(f.session.extensions(), extensionSet({Extension::OrganisationChanges}));

        // A department and an account added, the own rights changed, a colleague removed.
        TCBBranchChanged dept{};
        dept.BranchData.ID = 2;
        dept.BranchData.ParentID = 1;
        dept.BranchData.Name.assign(QStringLiteral("新部门"));
        TCBEmployeeChanged added{};
        added.EmployeeData.ID = 9;
        added.EmployeeData.BranchID = 2;
        added.EmployeeData.LoginName.assign(QStringLiteral("new"));
        added.EmployeeData.Name.assign(QStringLiteral("新人"));
        added.EmployeeData.State.assign(QStringLiteral("断开"));
        TCBEmployeeChanged mine{};
        // Copies the own row as loaded and changes only SendID, so the change keeps ID 8 and the
        // own row survives it.
        mine.EmployeeData = *f.org.me();
        mine.EmployeeData.SendID = 3;
        TCBEmployeeChanged gone{};
        // Removed set with ID 7 deletes that account; other fields are not needed.
        gone.Removed = 1;
        gone.EmployeeData.ID = 7;
        QSignalSpy meChanged(&f.org, &OrganisationModel::meChanged);
        changed.clear();
        f.server.send(encodeMessage(skBranchChanged, dept) + encodeMessage(skEmployeeChanged, added) +
                      encodeMessage(skEmployeeChanged, mine) + encodeMessage(skEmployeeChanged, gone));
        // Four change records, four organisationChanged signals; the session stays Online
        // throughout.
        QVERIFY(QTest::qWaitFor([&] { return changed.count() == 4; }, 20000));
        QVERIFY(f.session.isOnline());
        QCOMPARE(OrganisationModel::branchName(*f.org.departmentById(2)), QStringLiteral("新部门"));
        QVERIFY(f.org.accountById(9));
        QVERIFY(!f.org.accountById(7));
        QVERIFY(f.org.me());
        QCOMPARE(f.org.me()->ID, 8);
        QCOMPARE(f.org.me()->SendID, 3);
        QVERIFY(meChanged.count() >= 1);
    }

    void automaticAway() {
        Fixture f;
        QVERIFY(f.goOnline());
        // Before setAutoAwaySeconds, any idle time sends nothing.
        f.session.reportIdleSeconds(100000); // off unless a threshold is set
        f.session.setAutoAwaySeconds(300);
        f.session.reportIdleSeconds(299);
        QTest::qWait(100);
        QCOMPARE(f.server.received().size(), 0);
        // 299 s sends nothing, 300 s sends: the threshold is reached at equal values.
        f.session.reportIdleSeconds(300);
        QVERIFY(f.server.waitForBytes(29));
        const auto sc = decodeRecord<TCBStateChanged>(f.server.take(29).mid(1));
        QCOMPARE(sc.State.toString(), QStringLiteral("离开"));
        QCOMPARE(int(sc.IsAutoState), 1);
        // A state the user chose is not replaced automatically.
        TCBStateChanged busy{};
        busy.ID = 8;
        busy.State.assign(QStringLiteral("忙碌"));
        f.server.send(encodeMessage(skStateChanged, busy));
        QVERIFY(QTest::qWaitFor(
            [&] { return OrganisationModel::employeeState(*f.org.me()) == QStringLiteral("忙碌"); }, 20000));
        f.session.reportIdleSeconds(1000);
        f.session.userActivity();
        QTest::qWait(100);
        QCOMPARE(f.server.received().size(), 0);
    }

    void failedStateChangeLogsOut() {
        Fixture f;
        QVERIFY(f.goOnline());
        QSignalSpy errors(&f.session, &ClientSession::errorMessage);
        // abort drops the server side at once; the session must notice this before the state
        // change is tried.
        f.server.client()->abort();
        QVERIFY(QTest::qWaitFor([&] { return !f.session.isOnline(); }, 20000));
        // Once Offline, changeMyState returns false and emits one errorMessage whose second
        // argument is ChangeStateFailed.
        QVERIFY(!f.session.changeMyState(QStringLiteral("忙碌")));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(1).toString(), ChangeStateFailed);
    }
};

// Runs the tests under a core application with no GUI; the fake clock and sockets need only the
// event loop.
QTEST_GUILESS_MAIN(TstClientSession)
#include "tst_client_session.moc"
