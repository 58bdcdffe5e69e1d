#pragma once

#include "client/core/ClientSettings.h"
#include "client/core/Router.h"
#include "client/core/session/FrameReader.h"
#include "common/ExtensionRecords.h"
#include "common/QueryRecords.h"
#include "common/SessionRecords.h"
#include "common/WorkRecords.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class OrganisationModel;
class ProxyConnector;
class QTcpSocket;
class SessionClock;
class SessionTimer;

enum class SessionPhase { Offline, Connecting, Online };
enum class BalloonIcon { Info, Warning, Error };

// The client's session: connection, login exchange, organisation stream, heartbeat, watchdog,
// automatic reconnection, and the dispatch of every record the server sends. Runs on the GUI
// thread; records are read as they arrive. It never touches a widget: windows follow its signals.
class ClientSession : public QObject {
    Q_OBJECT
public:
    static constexpr int LoginWatchdogMs = 15000;
    static constexpr int HeartbeatMs = 40000;
    static constexpr int EchoMissingLimitMs = 5 * HeartbeatMs;
    static constexpr int FirstAutoConnectMs = 180000; // the reconnection period before any logout
    // The shortest wait before the first reconnection attempt after a lost connection.
    static constexpr int FirstReconnectMinMs = 1000;

    // When the first reconnection attempt after a lost connection comes, for a period of
    // `periodMs` (AutoConnectInterval): a moment drawn uniformly from [FirstReconnectMinMs,
    // periodMs] (the whole period when that is shorter), so that when a server restarts its
    // clients come back spread over one period instead of all in the same second. Every later
    // attempt comes one full period after the one before, as configured. Logging out, a failed
    // attempt or a refusal arm the timer with the plain period.
    static int spreadFirstReconnect(int periodMs);
    // Tests replace the draw (given the period, returns the first wait in ms).
    void setFirstReconnectDraw(std::function<int(int periodMs)> draw) {
        m_firstReconnectDraw = std::move(draw);
    }

    // clock: nullptr = the system clock. settings and org must outlive the session.
    ClientSession(ClientSettings* settings, OrganisationModel* org, SessionClock* clock = nullptr,
                  QObject* parent = nullptr);
    ~ClientSession() override;

    ClientSettings* settings() const { return m_settings; }
    OrganisationModel* organisation() const { return m_org; }
    void setApplicationTitle(const QString& title) { m_title = title; }
    QString applicationTitle() const { return m_title; }

    // --- commands ---
    // The "Login" operation after the dialog closed with OK: stores the choices, sets the
    // session's account and calls sendIdentity. Returns false when the password could not be
    // remembered (no secret store); the login goes ahead anyway.
    bool login(const QString& userName, const QString& password, bool savePassword = false,
               const QString& loginState = QString::fromUtf8(StateOnline));
    // Opens the connection if needed and sends the identity record.
    void sendIdentity();
    // logout: ends the session, back to Offline; arms reconnection unless DontAutoConnect.
    void logout();
    // Menu "登录(&I)" / "取消登录(&I)": while Connecting a logout; otherwise the caller runs the
    // login dialog (returns true then) after reconnection was stopped.
    bool toggleConnection();
    // "Settings changed while online", answered Yes: stop reconnection and log in again.
    void reconnectWithCurrentAccount();
    // "立即重连" after a lost connection: the next attempt now instead of at the timer's tick.
    void reconnectNow() { reconnectWithCurrentAccount(); }

    // Asks the server to change the own presence (the own row changes when the relay comes back).
    // A failed write: errorMessage("错误", "更改状态失败！") and logout. Returns the write's success.
    bool changeMyState(const QString& state, bool automatic = false);
    // User input seen by the application (key press, mouse move, right/middle press): ends an
    // automatic "离开".
    void userActivity();
    // Idle time of the user as the windows measure it. With an automatic-away threshold set
    // (0 = off, the default), an online user idle that long is set to "离开" automatically.
    void reportIdleSeconds(int seconds);
    void setAutoAwaySeconds(int seconds) { m_autoAwaySeconds = seconds; }
    int autoAwaySeconds() const { return m_autoAwaySeconds; }

    // Sends one message (code + record) in one write; false when not connected or the write failed.
    // The record must be the one the command list gives the code:
    //   session.send<skStateChanged>(rec);   // rec is a TCBStateChanged
    template <uint8_t Code, class R>
    requires RecordFor<R, Direction::ClientToServer, Code>
    bool send(const R& record) { return writeMessage(encodeToServer<Code>(record)); }
    template <uint8_t Code>
    requires carriesCodeAlone<Direction::ClientToServer, Code>
    bool send() { return writeMessage(encodeToServer<Code>()); }

    // --- state ---
    SessionPhase phase() const { return m_phase; }
    bool isOnline() const { return m_phase == SessionPhase::Online; }
    bool isConnected() const;
    bool isConnecting() const;
    QString myStateCaption() const { return m_myStateCaption; } // the own state's caption while not Online
    QString loginPanelText() const { return m_loginPanelText; } // the login panel while connecting
    QString connectMenuCaption() const;                         // the login menu entry's caption
    qint64 lastEchoMs() const { return m_lastEchoMs; }
    bool watchdogActive() const;
    bool heartbeatActive() const;
    bool autoConnectActive() const;
    int autoConnectInterval() const;
    const TCBLoginResult& loginResult() const { return m_loginResult; }
    // The extensions this client knows, and those agreed with the server for this session
    // (none with a server that speaks only the original records).
    static constexpr ExtensionSet ClientExtensions =
        extensionSet({Extension::FullSpeed, Extension::OrganisationChanges});
    ExtensionSet extensions() const { return m_extensions; }
    quint16 localPort() const;

    // The connection of an Online session went away (closed, heartbeat lost, write failed) and
    // the session has not come back yet. A logout by the user or a refused login ends this.
    bool connectionLost() const { return m_connectionLost; }
    // Whole seconds until the next automatic attempt (rounded up); -1 when none is armed.
    int secondsToReconnect() const;
    // What the window's status line says while the connection is lost; empty otherwise.
    QString reconnectStatusText() const;
    // The own state that comes back after reconnection (empty: plain "联机").
    QString stateToResume() const { return m_stateToResume; }

signals:
    void phaseChanged(SessionPhase phase);
    void myStateCaptionChanged(const QString& text); // the own state's caption while Connecting/Offline
    void loginPanelTextChanged(const QString& text); // the login panel's line
    void balloon(const QString& title, const QString& text, BalloonIcon icon, int seconds);
    void errorMessage(const QString& caption, const QString& text);
    void connectionEstablished();                     // the TCP connection is up
    void loginAccepted(const TCBLoginResult& result); // FTP set-up hooks in here
    void webPageRequested(const QUrl& url);           // http/https only; empty: the server names no page
    void loggedIn();                                  // the organisation is complete, the session Online
    void loggedOut(); // the session ended (lists of work items are emptied here)
    void identitySent();
    // The server answered which extensions both ends speak.
    void extensionsAgreed(ExtensionSet extensions);
    // A login attempt ended without going Online: the server's reason, or the connection failure.
    void loginFailed(const QString& reason);
    // An Online session lost its connection (once per loss; the session's own balloons stay silent
    // about it, the window says it in its status line and, where there is one, the tray).
    void connectionWentAway();
    // The lost-connection status changed, or its countdown moved on by a second.
    void reconnectStatusChanged();

    // Every record from the server, after the session's own handling.
    void recordReceived(uint8_t code, const QByteArray& record);
    // Handlers of records whose windows live elsewhere; each carries its record.
    void noticeListed(const TCBBoardSub& rec);
    void messageReceived(const TCBMsg& rec);
    void myPlanReceived(const TCBPlan& rec);
    void publishedPlanReceived(const TCBPlan& rec);
    void departmentPlanReceived(const TCBPlan& rec);
    void planDetailsReceived(const TCBPlan& rec);
    void planUpdated(const TCBPlan& rec);
    void noticeDetailsReceived(const TCBBoardMSG& rec);
    void reportDetailsReceived(const TCBLog& rec);
    void reportListed(const TCBLogSub& rec);
    void reportDeleted(int Logid);
    void noticeDeleted(const TCBBoardMSG& rec);
    void planDeleted(int id);
    void planQueryRow(const TCBSendQury& rec);
    void noticeQueryRow(const TCBSendQuryBoard& rec);
    void statusQueryRow(const TCBSendQuryStatus& rec);
    void qualityQueryRow(const TCBSendQuryQuality& rec);
    void reportQueryRow(const TCBSendQuryLog& rec);
    void diaryEntryDetailsReceived(const TCBWork& rec);
    void diaryEntryListed(const TCBWorkSub& rec);
    void diaryEntryDeleted(int Workid);
    void diaryQueryRow(const TCBSendQuryWork& rec);

private:
    void setPhase(SessionPhase p);
    void setMyStateCaption(const QString& t);
    void setLoginPanelText(const QString& t);
    void onTcpConnected();
    void onEstablished();
    void onConnectFailed();
    void onReadyRead();
    void onDisconnected();
    void sendLoginRecord();
    void routeRecords();
    // A whole message from the typed encoder.
    bool writeMessage(const QByteArray& message);
    void dispatch(uint8_t code, const QByteArray& record);
    void onLoginResult(const TCBLoginResult& rec);
    void onDepartmentRecord(const TCBSendBranch& rec);
    void onAccountRecord(const TCBSendEmployee& rec);
    // A department or an account changed on the server (organisation changes agreed).
    void onDepartmentChanged(const TCBBranchChanged& rec);
    void onAccountChanged(const TCBEmployeeChanged& rec);
    void enterOnline();
    void onLoginTimeout();
    void onHeartbeatDue();
    void onReconnectDue();
    void closeConnection();
    // How a session ends: by the user (logout, cancel), by losing its connection, or by an attempt
    // that failed (which leaves a lost connection lost).
    enum class SessionEnd { ByUser, Lost, Failed };
    void endSession(SessionEnd how);
    // The one-second tick of the reconnection countdown runs while there is something to count.
    void updateCountdown();

    ClientSettings* m_settings;
    OrganisationModel* m_org;
    SessionClock* m_clock;
    SessionTimer* m_loginWatchdog;
    SessionTimer* m_heartbeatTimer;
    SessionTimer* m_reconnectTimer;
    // The configured reconnection period; the timer runs a shorter first wait after a lost
    // connection (see spreadFirstReconnect).
    int m_autoConnectPeriodMs = FirstAutoConnectMs;
    std::function<int(int)> m_firstReconnectDraw = &ClientSession::spreadFirstReconnect;
    SessionTimer* m_countdown;
    ProxyConnector* m_connector;
    QPointer<QTcpSocket> m_socket;
    FrameReader m_reader;
    Router m_router;
    SessionPhase m_phase = SessionPhase::Offline;
    QString m_title;
    QString m_myStateCaption;
    QString m_loginPanelText;
    qint64 m_lastEchoMs = 0;
    TCBLoginResult m_loginResult{};
    ExtensionSet m_extensions = 0;
    // Changes that arrive while the organisation is still loading, applied once it is complete.
    QList<TCBBranchChanged> m_departmentChangesWaiting;
    QList<TCBEmployeeChanged> m_accountChangesWaiting;
    QString m_localIP;
    int m_autoAwaySeconds = 0;
    bool m_autoBackSent = false;
    bool m_connectionLost = false;
    QString m_stateToResume;
    bool m_resumeAutomatic = false;
};
