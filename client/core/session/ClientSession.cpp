/*
 * Drives the client's connection to the server through the Offline, Connecting and Online phases
 * and turns records from the server into organisation updates or signals. sendIdentity hands the
 * target to ProxyConnector; its tcpConnected arms the login watchdog, and established hands over
 * the socket, whose bytes go through FrameReader into dispatch and the Router filled by
 * routeRecords. While Connecting, the department and account streams fill OrganisationModel and
 * re-arm the watchdog; the last account record calls enterOnline, which starts the heartbeat and
 * applies the changes queued meanwhile. endSession is the only way back to Offline: it drops the
 * socket, clears the organisation and per-session state, and arms the reconnection timer, whose
 * first wait is spread after an Online session was lost.
 */
#include "client/core/session/ClientSession.h"

#include "client/core/ClientHelpers.h"
#include "client/core/ClientTexts.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/Clock.h"
#include "client/core/session/ProxyConnector.h"
#include "common/CommandTable.h"
#include "common/Values.h"
#include "common/Wire.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <utility>

// Every log line of the session goes under this one category, so Qt's logging rules switch them on
// or off together.
Q_LOGGING_CATEGORY(lcSession, "velmora.client.session")

using namespace ClientTexts;

// The reader's first callback passes each whole record to dispatch; the second stamps
// m_lastEchoMs, which onHeartbeatDue compares against EchoMissingLimitMs (200 s with the 40 s
// heartbeat).
ClientSession::ClientSession(ClientSettings* settings, OrganisationModel* org, SessionClock* clock,
                             QObject* parent)
    : QObject(parent), m_settings(settings), m_org(org), m_clock(clock ? clock : SystemClock::instance()),
      m_reader([this](uint8_t code, const QByteArray& rec) { dispatch(code, rec); },
               [this] { m_lastEchoMs = m_clock->nowMs(); }),
      m_title(ProductTitle), m_myStateCaption(NotLoggedIn) {
    // Single-shot, and restarted by each organisation record, so it limits the silence between
    // records rather than the whole login.
    m_loginWatchdog = m_clock->createTimer(this);
    m_loginWatchdog->setInterval(LoginWatchdogMs);
    m_loginWatchdog->setSingleShot(true);
    connect(m_loginWatchdog, &SessionTimer::timeout, this, &ClientSession::onLoginTimeout);

    // Started only in enterOnline and stopped in endSession; each tick sends an online check.
    m_heartbeatTimer = m_clock->createTimer(this);
    m_heartbeatTimer->setInterval(HeartbeatMs);
    connect(m_heartbeatTimer, &SessionTimer::timeout, this, &ClientSession::onHeartbeatDue);

    // Not started here: endSession and onLoginResult arm it, and endSession replaces this interval
    // with the configured period.
    m_reconnectTimer = m_clock->createTimer(this);
    m_reconnectTimer->setInterval(FirstAutoConnectMs);
    connect(m_reconnectTimer, &SessionTimer::timeout, this, &ClientSession::onReconnectDue);

    // Its ticks change no state; they only make the window redraw the countdown text.
    // updateCountdown starts and stops it.
    m_countdown = m_clock->createTimer(this);
    m_countdown->setInterval(1000);
    connect(m_countdown, &SessionTimer::timeout, this, [this] { emit reconnectStatusChanged(); });

    m_connector = new ProxyConnector(m_clock, this);
    connect(m_connector, &ProxyConnector::tcpConnected, this, &ClientSession::onTcpConnected);
    connect(m_connector, &ProxyConnector::established, this, &ClientSession::onEstablished);
    connect(m_connector, &ProxyConnector::failed, this, &ClientSession::onConnectFailed);

    // Once the own row changes (the server's relay arrived), userActivity may send another
    // return-to-online request.
    connect(m_org, &OrganisationModel::meChanged, this, [this] { m_autoBackSent = false; });
    // The handlers are registered once, before any socket exists, so no record can arrive
    // unrouted.
    routeRecords();
}

ClientSession::~ClientSession() {
    // closeConnection detaches the socket's signals first, so no onDisconnected and endSession run
    // while the object is destroyed.
    closeConnection();
}

bool ClientSession::isConnected() const {
    // m_socket is a QPointer, so a socket deleted elsewhere reads as not connected instead of
    // dangling.
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool ClientSession::isConnecting() const {
    return m_phase == SessionPhase::Connecting;
}

QString ClientSession::connectMenuCaption() const {
    return m_phase == SessionPhase::Connecting ? MenuCancelLogin : MenuLogin;
}

bool ClientSession::watchdogActive() const {
    return m_loginWatchdog->isActive();
}
bool ClientSession::heartbeatActive() const {
    return m_heartbeatTimer->isActive();
}
bool ClientSession::autoConnectActive() const {
    return m_reconnectTimer->isActive();
}
int ClientSession::autoConnectInterval() const {
    return m_autoConnectPeriodMs;
}

int ClientSession::spreadFirstReconnect(int periodMs) {
    // Example: period 60000 gives bounded(59001), a value in 0..59000, plus 1000, so 1000..60000
    // ms; a period of 800 is returned as is.
    if (periodMs <= FirstReconnectMinMs) return periodMs;
    return FirstReconnectMinMs + int(QRandomGenerator::global()->bounded(periodMs - FirstReconnectMinMs + 1));
}

quint16 ClientSession::localPort() const {
    return m_socket ? m_socket->localPort() : 0;
}

int ClientSession::secondsToReconnect() const {
    // -1 signals that nothing is armed; reconnectStatusText then says that no automatic
    // reconnection is coming.
    if (!m_reconnectTimer->isActive()) return -1;
    // A coarse system timer may report a little more than its interval; never count above it.
    const int remaining = qBound(0, m_reconnectTimer->remainingMs(), m_reconnectTimer->interval());
    // Rounds up: 1500 ms left shows 2 s, 1 ms shows 1 s, and 0 shows 0 s.
    return (remaining + 999) / 1000;
}

QString ClientSession::reconnectStatusText() const {
    // Nothing to show unless an Online session was lost and has not come back.
    if (!m_connectionLost || m_phase == SessionPhase::Online) return {};
    if (m_phase == SessionPhase::Connecting) return ReconnectingNow;
    const int seconds = secondsToReconnect();
    return seconds >= 0 ? ReconnectIn.arg(seconds) : NoAutoReconnect;
}

void ClientSession::updateCountdown() {
    const bool counting =
        m_connectionLost && m_phase == SessionPhase::Offline && m_reconnectTimer->isActive();
    // The tick is started only when stopped, so repeated calls do not restart it mid-second.
    if (counting && !m_countdown->isActive())
        m_countdown->start();
    else if (!counting)
        m_countdown->stop();
    // Emitted even when nothing changed, so every caller gets the status line refreshed.
    emit reconnectStatusChanged();
}

void ClientSession::setPhase(SessionPhase p) {
    // The same phase again emits nothing and leaves the countdown alone.
    if (m_phase == p) return;
    m_phase = p;
    emit phaseChanged(p);
    updateCountdown();
}

void ClientSession::setMyStateCaption(const QString& t) {
    m_myStateCaption = t;
    emit myStateCaptionChanged(t);
}

void ClientSession::setLoginPanelText(const QString& t) {
    m_loginPanelText = t;
    emit loginPanelTextChanged(t);
}

// ---------------------------------------------------------------- commands

bool ClientSession::login(const QString& userName, const QString& password, bool savePassword,
                          const QString& loginState) {
    const bool remembered = m_settings->storeLoginChoice(userName, password, savePassword, loginState);
    sendIdentity();
    // False only when saving was asked for and could not be done; without saving there is nothing
    // to fail.
    return remembered || !savePassword;
}

void ClientSession::sendIdentity() {
    if (isConnected()) {
        sendLoginRecord();
        return;
    }
    // An attempt is under way: a reconnection tick or a menu command does not start another.
    if (m_connector->isRunning()) return;
    // Clears any leftover socket and reader bytes before the new attempt.
    closeConnection();
    m_org->setLoginName(m_settings->LoginName);
    setPhase(SessionPhase::Connecting);
    setLoginPanelText(Connecting);
    setMyStateCaption(Connecting);
    // The port is clamped before the cast so an out-of-range setting cannot wrap: 70000 becomes
    // 65535, -1 becomes 0.
    m_connector->start(m_settings->proxy(), m_settings->targetHost(),
                       quint16(qBound(0, m_settings->ServerPort, 65535)));
}

void ClientSession::onTcpConnected() {
    // ClientTCPConnected: the server (or the proxy) accepted the TCP connection.
    m_loginWatchdog->stop();
    // Stop then start restarts the full 15 s window from the moment the TCP connection came up.
    m_loginWatchdog->start();
    emit connectionEstablished();
}

void ClientSession::onEstablished() {
    m_socket = m_connector->takeSocket(this);
    // A connector that reports success but yields no socket is handled like a failed attempt.
    if (!m_socket) {
        onConnectFailed();
        return;
    }
    // Leftover bytes of an earlier connection must not join the first record of this one.
    m_reader.reset();
    connect(m_socket, &QTcpSocket::readyRead, this, &ClientSession::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &ClientSession::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        // Only an error that leaves the socket unconnected counts as a disconnection; other errors
        // are ignored here.
        if (m_socket && m_socket->state() != QAbstractSocket::ConnectedState) onDisconnected();
    });
    sendLoginRecord();
    // Data that arrived before readyRead was connected would not raise it again, so it is read
    // now.
    if (m_socket && m_socket->bytesAvailable() > 0) onReadyRead();
}

void ClientSession::onConnectFailed() {
    // Failed leaves m_connectionLost and the state to resume as they were, so a lost session stays
    // lost across failed attempts.
    endSession(SessionEnd::Failed);
    emit balloon(ConnectFailedTitle, ConnectFailedText, BalloonIcon::Error, 10);
    emit loginFailed(ConnectFailedText);
}

void ClientSession::sendLoginRecord() {
    // The local address is looked up once and kept for later logins.
    if (m_localIP.isEmpty()) m_localIP = hostIPv4();
    TCBLogin r{};
    r.LoginName.assign(m_settings->LoginName.trimmed());
    r.Password.assign(m_settings->Password.trimmed());
    // An empty stored state logs in as plain online.
    r.State.assign(m_settings->LoginState.isEmpty() ? StateOnline : m_settings->LoginState);
    r.LocalIP.assign(m_localIP);
    r.LocalPort = m_socket ? m_socket->localPort() : 0;
    r.MACNO.assign(m_settings->MACNO);
    r.Version = Ver;
    // On a failed write the captions stay as they were and identitySent is not emitted.
    if (!send<skLogin>(r)) {
        qCInfo(lcSession) << "identity could not be sent";
        return;
    }
    setMyStateCaption(LoggingIn);
    emit identitySent();
}

bool ClientSession::writeMessage(const QByteArray& msg) {
    if (!isConnected()) return false;
    // A partial write counts as a failure: only the whole message's size is success.
    return m_socket->write(msg) == msg.size();
}

void ClientSession::closeConnection() {
    // Aborting the connector first keeps a pending attempt from delivering a socket afterwards.
    m_connector->abort();
    if (m_socket) {
        // Detached first, so closing it is not taken for a disconnection by the server.
        QTcpSocket* s = m_socket;
        m_socket = nullptr;
        s->disconnect(this);
        s->abort();
        // Deleted later, as this can run inside the socket's own disconnected or error handler.
        s->deleteLater();
    }
    m_reader.reset();
}

void ClientSession::logout() {
    endSession(SessionEnd::ByUser);
}

void ClientSession::endSession(SessionEnd how) {
    // Read before anything is torn down: only an end from Online counts as a loss to recover from.
    const bool wasOnline = m_phase == SessionPhase::Online;
    if (how == SessionEnd::ByUser) {
        m_connectionLost = false;
        m_stateToResume.clear();
    } else if (how == SessionEnd::Lost && wasOnline) {
        // The chosen state comes back with the session; plain "联机" needs nothing.
        m_connectionLost = true;
        const Employee* me = m_org->me();
        const QString state = me ? OrganisationModel::employeeState(*me) : QString();
        // Only a state other than online or offline is kept; setting one of those two is left out
        // after reconnection.
        m_stateToResume = state == StateOnline || state == StateOffline ? QString() : state;
        m_resumeAutomatic = m_org->IsAutoState;
    }
    closeConnection();
    m_reconnectTimer->stop();
    m_loginWatchdog->stop();
    m_heartbeatTimer->stop();
    // The organisation is cleared so the next login fills it from a fresh stream.
    m_org->markAllDisconnectedAndClear();
    setLoginPanelText(QString());
    setMyStateCaption(NotLoggedIn);
    // Server answers of the ended session do not carry into the next.
    m_loginResult = TCBLoginResult{};
    m_extensions = 0;
    m_departmentChangesWaiting.clear();
    m_accountChangesWaiting.clear();
    setPhase(SessionPhase::Offline);
    emit loggedOut();
    if (!m_settings->DontAutoConnect) {
        // AutoConnectInterval is in seconds and at least 1: 0 gives 1000 ms, 30 gives 30000 ms.
        m_autoConnectPeriodMs = qMax(1, m_settings->AutoConnectInterval) * 1000;
        // A lost connection is what a server restart brings to every client at once: the first
        // attempt is spread over the period; the timer goes back to the period at that attempt.
        const bool spread = how == SessionEnd::Lost && wasOnline;
        // Clamped to [1, period] so a replaced draw cannot arm the timer outside the period.
        const int first = spread
                              ? qBound(1, m_firstReconnectDraw(m_autoConnectPeriodMs), m_autoConnectPeriodMs)
                              : m_autoConnectPeriodMs;
        m_reconnectTimer->setInterval(first);
        m_reconnectTimer->start();
    }
    updateCountdown();
    if (how == SessionEnd::Lost && wasOnline) {
        // Logged after the timer is armed, so the seconds shown are the armed wait.
        qCInfo(lcSession) << "connection lost; next attempt in" << secondsToReconnect() << "s";
        emit connectionWentAway();
    }
}

bool ClientSession::toggleConnection() {
    // Cancelling an attempt under way is a logout by the user, which also clears a lost state.
    if (m_phase == SessionPhase::Connecting) {
        logout();
        return false;
    }
    // Stopped so no automatic attempt starts while the caller's login dialog is open.
    m_reconnectTimer->stop();
    updateCountdown();
    return true;
}

void ClientSession::reconnectWithCurrentAccount() {
    // Stopping first keeps a timer tick from starting a second attempt alongside this one.
    m_reconnectTimer->stop();
    sendIdentity();
}

bool ClientSession::changeMyState(const QString& state, bool automatic) {
    const Employee* me = m_org->me();
    bool ok = false;
    if (me) {
        TCBStateChanged r{};
        r.ID = me->ID;
        r.State.assign(state);
        r.IsAutoState = automatic ? 1 : 0;
        ok = send<skStateChanged>(r);
    }
    if (!ok) {
        emit errorMessage(CaptionError, ChangeStateFailed);
        // Without an own row the end counts as by the user; with one, as a loss, which is recorded
        // only when the session was Online.
        endSession(me ? SessionEnd::Lost : SessionEnd::ByUser);
    }
    return ok;
}

void ClientSession::userActivity() {
    const Employee* me = m_org->me();
    // Acts only on an automatic away and only once until meChanged resets m_autoBackSent.
    if (!me || !m_org->IsAutoState || m_autoBackSent || !isOnline()) return;
    if (OrganisationModel::employeeState(*me) != StateAway) return;
    // One request until the server's relay arrives.
    m_autoBackSent = true;
    changeMyState(StateOnline, false);
}

void ClientSession::reportIdleSeconds(int seconds) {
    const Employee* me = m_org->me();
    // Example: threshold 300 s; 299 s idle does nothing, 300 s with plain online and no automatic
    // state sends an automatic away.
    if (m_autoAwaySeconds <= 0 || !me || !isOnline() || seconds < m_autoAwaySeconds) return;
    // Already being automatic prevents sending the same away request on every idle report.
    if (OrganisationModel::employeeState(*me) != StateOnline || m_org->IsAutoState) return;
    changeMyState(StateAway, true);
}

// ---------------------------------------------------------------- receiving

void ClientSession::onReadyRead() {
    if (!m_socket) return;
    const QByteArray bytes = m_socket->readAll();
    // One read can hold several records or part of one; the reader calls dispatch for each whole
    // record.
    m_reader.feed(bytes);
}

void ClientSession::onDisconnected() {
    // ClientTCPDisconnected: closed by the server or by a failed read or write.
    if (!m_socket) return;
    qCInfo(lcSession) << "connection closed";
    endSession(SessionEnd::Lost);
}

void ClientSession::routeRecords() {
    // The session's own records.
    m_router.on<skLoginResult>(this, &ClientSession::onLoginResult);
    m_router.on<skSendBranch>(this, &ClientSession::onDepartmentRecord);
    m_router.on<skSendEmployee>(this, &ClientSession::onAccountRecord);
    m_router.on<skExtensions>([this](const TCBExtensions& rec) {
        // Only extensions both ends know are kept, even if the server names more.
        m_extensions = extensionsOf(rec) & ClientExtensions;
        emit extensionsAgreed(m_extensions);
    });
    m_router.on<skBranchChanged>(this, &ClientSession::onDepartmentChanged);
    m_router.on<skEmployeeChanged>(this, &ClientSession::onAccountChanged);
    // The organisation's.
    m_router.on<skStateChanged>([this](const TCBStateChanged& rec) { m_org->applyStateChange(rec); });
    m_router.on<skNameAndPasswordChanged>(
        [this](const TCBNameAndPasswordChanged& rec) { m_org->applyNameAndPasswordChange(rec); });
    // Records whose windows live elsewhere travel on as signals.
    m_router.on<skBoardMSG>(this, &ClientSession::noticeListed);
    m_router.on<skMsg>(this, &ClientSession::messageReceived);
    m_router.on<skSendPlan>(this, &ClientSession::myPlanReceived);
    m_router.on<skSendOverPlan>(this, &ClientSession::publishedPlanReceived);
    m_router.on<skMySendPlan>(this, &ClientSession::departmentPlanReceived);
    m_router.on<skPlanInfo>(this, &ClientSession::planDetailsReceived);
    m_router.on<skUpdatePlan>(this, &ClientSession::planUpdated);
    m_router.on<skBoardInfo>(this, &ClientSession::noticeDetailsReceived);
    m_router.on<skLogInfo>(this, &ClientSession::reportDetailsReceived);
    m_router.on<skLog>(this, &ClientSession::reportListed);
    m_router.on<skDelLog>([this](const TCBLog& rec) { emit reportDeleted(rec.Logid); });
    m_router.on<skDelBoard>(this, &ClientSession::noticeDeleted);
    m_router.on<skDelPlan>([this](const TCBPlan& rec) { emit planDeleted(rec.id); });
    m_router.on<skQueryPlan>(this, &ClientSession::planQueryRow);
    m_router.on<skQueryBoard>(this, &ClientSession::noticeQueryRow);
    m_router.on<skQueryStatus>(this, &ClientSession::statusQueryRow);
    m_router.on<skQueryQuality>(this, &ClientSession::qualityQueryRow);
    m_router.on<skQueryLog>(this, &ClientSession::reportQueryRow);
    m_router.on<skWorkInfo>(this, &ClientSession::diaryEntryDetailsReceived);
    m_router.on<skWork>(this, &ClientSession::diaryEntryListed);
    m_router.on<skDelWork>([this](const TCBWork& rec) { emit diaryEntryDeleted(rec.Workid); });
    m_router.on<skQueryWork>(this, &ClientSession::diaryQueryRow);
}

void ClientSession::dispatch(uint8_t code, const QByteArray& record) {
    // A handler that fails is done with; the next record is read as usual.
    try {
        m_router.route(code, record);
        // Emitted only after the session's own handler succeeded; a throwing handler skips it.
        emit recordReceived(code, record);
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "handler of" << commandName(code) << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcSession) << "handler of" << commandName(code) << "failed";
    }
}

void ClientSession::onLoginResult(const TCBLoginResult& rec) {
    // endSession has already armed the timer with the plain period unless DontAutoConnect; the
    // branch below keeps or stops it.
    if (!rec.IsLogin) {
        const QString reason = rec.Result.toString();
        endSession(SessionEnd::Failed);
        emit balloon(LoginFailedTitle, reason, BalloonIcon::Error, 15);
        // Only a stopped server is worth calling again; every other refusal would repeat.
        if (!m_settings->DontAutoConnect && reason == ServerStopped) {
            m_reconnectTimer->start();
        } else {
            m_reconnectTimer->stop();
            // A refusal ends the lost state: no resume is attempted after a login the server
            // turned down.
            m_connectionLost = false;
            m_stateToResume.clear();
        }
        updateCountdown();
        emit loginFailed(reason);
        return;
    }
    m_loginResult = rec;
    // Stays zero until the server answers with its own extensions record.
    m_extensions = 0;
    // A server that knows extensions marks its answer; only such a server is told ours.
    if (carriesExtensionMark(rec))
        writeMessage(encodeToServer<skExtensions>(extensionsRecord(ClientExtensions)));
    m_settings->ClientFtp = rec.ClientFtp != 0;
    emit loginAccepted(rec);
    const QUrl url(rec.URL.toString().trimmed());
    // An empty address is emitted too, meaning the server names no page.
    if (url.isEmpty() || isWebPageUrlAllowed(url))
        emit webPageRequested(url);
    else if (!url.isEmpty())
        qCInfo(lcSession) << "web page address ignored: only http and https pages are opened";
}

void ClientSession::onDepartmentRecord(const TCBSendBranch& rec) {
    // Organisation records outside a login are ignored.
    if (m_phase != SessionPhase::Connecting) return;
    m_org->appendBranch(rec.BranchData);
    m_loginWatchdog->stop();
    // Each department record re-arms the watchdog, so a long stream does not time out.
    m_loginWatchdog->start();
    setLoginPanelText(LoadingDepartments);
    setMyStateCaption(Connecting);
}

void ClientSession::onDepartmentChanged(const TCBBranchChanged& rec) {
    if (m_phase == SessionPhase::Connecting) {
        // Queued so they apply after the full list; while Offline such records are dropped.
        m_departmentChangesWaiting.append(rec);
        return;
    }
    if (isOnline()) m_org->applyDepartmentChange(rec.BranchData, rec.Removed != 0);
}

void ClientSession::onAccountChanged(const TCBEmployeeChanged& rec) {
    if (m_phase == SessionPhase::Connecting) {
        m_accountChangesWaiting.append(rec);
        return;
    }
    if (isOnline()) m_org->applyAccountChange(rec.EmployeeData, rec.Removed != 0);
}

void ClientSession::onAccountRecord(const TCBSendEmployee& rec) {
    if (m_phase != SessionPhase::Connecting) return;
    m_org->appendEmployee(rec.EmployeeData);
    // The last record enters Online: with Count 3, records 1 and 2 re-arm the watchdog and record
    // 3 enters; Count 0 enters on the first record.
    if (rec.Current >= rec.Count) {
        enterOnline();
        return;
    }
    m_loginWatchdog->stop();
    m_loginWatchdog->start();
    setLoginPanelText(LoadingAccounts);
    setMyStateCaption(LoadingAccounts);
}

void ClientSession::enterOnline() {
    m_reconnectTimer->stop();
    m_loginWatchdog->stop();
    setLoginPanelText(QString());
    setPhase(SessionPhase::Online);
    m_heartbeatTimer->start();
    // Stamped now so the first heartbeat check does not measure against the previous session's
    // echo.
    m_lastEchoMs = m_clock->nowMs();
    m_connectionLost = false;
    updateCountdown();
    // Changes made while the list was on its way: departments first, as they were sent.
    for (const TCBBranchChanged& r : std::exchange(m_departmentChangesWaiting, {}))
        m_org->applyDepartmentChange(r.BranchData, r.Removed != 0);
    for (const TCBEmployeeChanged& r : std::exchange(m_accountChangesWaiting, {}))
        m_org->applyAccountChange(r.EmployeeData, r.Removed != 0);
    emit loggedIn();
    const Employee* me = m_org->me();
    // Taken out so it is used once; it is sent only when the row's state differs from it.
    const QString resume = std::exchange(m_stateToResume, QString());
    if (!me) return;
    if (!resume.isEmpty() && OrganisationModel::employeeState(*me) != resume)
        changeMyState(resume, m_resumeAutomatic);
    emit balloon(LoginOkTitle,
                 QStringLiteral("您好：") + OrganisationModel::employeeName(*me) + QLatin1Char('\n') +
                     QStringLiteral("您已登录至 ") + m_title + QStringLiteral(" 服务器！"),
                 BalloonIcon::Info, 10);
}

// ---------------------------------------------------------------- timers

void ClientSession::onLoginTimeout() {
    m_loginWatchdog->stop();
    // A watchdog tick that arrives after going Online is ignored.
    if (isOnline()) return;
    endSession(SessionEnd::Failed);
    emit balloon(ConnectFailedTitle, ConnectFailedText, BalloonIcon::Error, 10);
    emit loginFailed(ConnectFailedText);
}

void ClientSession::onHeartbeatDue() {
    const Employee* me = m_org->me();
    if (!isConnected() || !me) return;
    TCBOnLineCheck r{};
    r.Seq = me->seq;
    // A failed write ends the session as lost, which arms reconnection.
    if (!send<skOnlineCheck>(r)) {
        endSession(SessionEnd::Lost);
        return;
    }
    // Checked after sending: with 40 s ticks, five consecutive ticks without an echo end the
    // session.
    if (m_clock->nowMs() - m_lastEchoMs > EchoMissingLimitMs) {
        qCInfo(lcSession) << "no heartbeat echo for" << EchoMissingLimitMs / 1000 << "s; session ended";
        endSession(SessionEnd::Lost);
    }
}

void ClientSession::onReconnectDue() {
    // The spread first wait is over: from here on, the configured period.
    if (m_reconnectTimer->interval() != m_autoConnectPeriodMs) {
        m_reconnectTimer->setInterval(m_autoConnectPeriodMs);
        // Restarted with the period before the checks below, so the timer keeps ticking even when
        // this tick does nothing.
        m_reconnectTimer->start();
    }
    // Without a host, port, login name or password an automatic attempt could not log in, so the
    // tick is skipped.
    if (isOnline() || m_settings->DontAutoConnect || m_settings->HostName.trimmed().isEmpty() ||
        m_settings->ServerPort <= 0 || m_settings->LoginName.isEmpty() || m_settings->Password.isEmpty())
        return;
    sendIdentity();
}
