#include "server/core/handlers/SessionHandlers.h"

#include "common/Commands.h"
#include "common/SessionRecords.h"
#include "common/Values.h"
#include "server/core/ServerContext.h"
#include "server/core/handlers/Dispatcher.h"
#include "server/core/handlers/HandlerRegistry.h"
#include "server/core/handlers/LoginThrottle.h"
#include "server/core/handlers/MessageHandlers.h"
#include "server/core/handlers/PresenceRelay.h"
#include "server/core/handlers/Refusal.h"
#include "server/core/handlers/RequestContext.h"
#include "server/core/log/Logger.h"
#include "server/core/net/Session.h"
#include "server/core/net/WorkerPool.h"
#include "server/core/org/OrgChanges.h"
#include "server/core/org/Organisation.h"
#include "server/core/rules/ValueRules.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/PasswordHasher.h"
#include "server/core/storage/RecentLogins.h"
#include "server/core/storage/stores/AccountStore.h"

#include <chrono>

#include "server/core/ftp/FtpCredentials.h"

namespace {

const QString kOffline = QString::fromUtf8(StateOffline);
const QString kOnline = QString::fromUtf8(StateOnline);
const QString kBadLogin = QStringLiteral("请检查用户名和密码！");
const QString kThrottled = QStringLiteral("登录尝试过于频繁，请稍后再试。");
const QString kDisplaced = QStringLiteral("相同的用户在其它位置刚刚登录！");
// Redelivery of stored messages on every eleventh online check.
constexpr int kChecksPerRedelivery = 10;

qint64 wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool isOffline(const Employee& e) {
    return e.State.toString() == kOffline;
}

bool guardHeld(const Employee& e, quint32 now) {
    return e.IsLock && quint32(now - e.LockLong) < kBusyGuardMs;
}

void takeGuard(Employee& e, quint32 now) {
    e.IsLock = 1;
    e.LockLong = now;
}

// Releases the busy guard of an account on every way out of a handler.
class BusyGuard {
public:
    BusyGuard(ServerContext& server, int accountId) : m_server(server), m_id(accountId) {}
    ~BusyGuard() {
        if (m_server.org)
            m_server.org->updateEmployee(m_id, [](OrgEmployee& e) {
                e.rec.IsLock = 0;
                e.rec.LockLong = 0;
            });
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    ServerContext& m_server;
    int m_id;
};

TCBStateChanged stateRecord(int id, const QString& state) {
    TCBStateChanged r{};
    r.ID = id;
    r.State.assign(state);
    r.IsAutoState = 0;
    return r;
}

void refuse(RequestContext& ctx, const QString& text) {
    TCBLoginResult r{};
    r.IsLogin = 0;
    r.Result.assign(text);
    ctx.reply<skLoginResult>(r);
}

const std::vector<HandlerRegistry::LoginStep>& loginStepsOf(RequestContext& ctx) {
    static const std::vector<HandlerRegistry::LoginStep> none;
    return ctx.dispatcher() ? ctx.dispatcher()->registry().loginSteps() : none;
}

LoginThrottle& throttleOf(RequestContext& ctx) {
    static LoginThrottle fallback;
    LoginThrottle* t = ctx.dispatcher() ? &ctx.dispatcher()->throttle() : nullptr;
    return t ? *t : fallback;
}

// Failed and refused logins come in floods when someone guesses: the first of a minute is
// logged, the rest counted.
void noteLoginEvent(RequestContext& ctx, const QString& kind, const QString& line) {
    ctx.server().repeatedLines.note(kind, line);
}

TCBLoginResult acceptedResult(RequestContext& ctx) {
    const TUserInfo& info = ctx.server().config.UserInfo;
    TCBLoginResult r{};
    r.IsLogin = 1;
    r.isReg = 1;
    r.ServerFtp = info.ServerFtp ? 1 : 0;
    r.ClientFtp = info.ClientFtp ? 1 : 0;
    r.URL.assign(ctx.server().config.Url.UrlName);
    QString user = info.Username;
    QString password = info.Password;
    // The file service runs here: every login gets an account of its own, valid for this session.
    if (info.ServerFtp && ctx.server().ftpCredentials) {
        const FtpLogin login =
            ctx.server().ftpCredentials->issue(ctx.session().sessionId(), ctx.session().accountId());
        user = login.user;
        password = login.password;
    }
    r.UserName.assign(user);
    r.Password.assign(password);
    r.fptPort = info.FtpPort;
    r.ftpIP.assign(info.FtpIP);
    r.ftpPath.assign(info.ftpPath);
    // This server knows extensions: a client that does too says which ones it speaks.
    setExtensionMark(r);
    return r;
}

// The client's extensions: the session took those both ends know as it read the record; the
// answer names them.
void handleExtensions(RequestContext& ctx, const TCBExtensions&) {
    ctx.reply<skExtensions>(extensionsRecord(ctx.session().extensions()));
}

// The rest of a login once its password was checked: the refusal, or the account taken over
// and the organisation and pending work streamed.
void finishLogin(RequestContext& ctx, const TCBLogin& login, const std::optional<OrgEmployee>& row, bool ok) {
    Session& session = ctx.session();
    ServerContext& server = ctx.server();
    const QString loginName = login.LoginName.toString();
    const QString address = session.peerAddress();
    LoginThrottle& throttle = throttleOf(ctx);
    if (!ok) {
        throttle.failed(address, loginName, wallMs());
        noteLoginEvent(ctx, QStringLiteral("登录失败"),
                       QStringLiteral("登录失败（%1，%2）").arg(loginName, address));
        refuse(ctx, kBadLogin);
        session.closeAfterFlush();
        return;
    }
    if (!ctx.connected()) return; // gone while its password was checked
    throttle.succeeded(address, loginName);
    const int id = row->rec.ID;

    // A second login on this connection gives up the account logged in before.
    if (const int previous = session.accountId(); previous != 0) {
        session.unbind();
        releaseAccount(server, session, previous);
    }

    // Take the account over; whoever held it is displaced.
    const quint32 now = serverTick();
    std::shared_ptr<SessionLink> self = ctx.link();
    std::shared_ptr<SessionLink> previousLink;
    bool previousOnline = false;
    const QString state = login.State.toString();
    server.org->updateEmployee(id, [&](OrgEmployee& e) {
        if (e.link && e.link->sessionId() != self->sessionId()) {
            previousLink = e.link;
            previousOnline = !isOffline(e.rec);
        }
        e.link = self;
        e.rec.IP.assign(session.peerAddress());
        e.rec.Port = session.peerPort();
        e.rec.LocalIP = login.LocalIP;
        e.rec.LocalPort = login.LocalPort;
        e.rec.MACNO = login.MACNO;
        e.rec.State = login.State;
        e.rec.LastActive = now;
        e.rec.getMsgCount = 0;
        takeGuard(e.rec, now);
    });
    session.bind(id);
    // Held until the last of the login's streams has gone into the queue.
    auto guard = std::make_shared<BusyGuard>(server, id);

    if (previousLink) {
        if (auto old = std::dynamic_pointer_cast<Session>(previousLink)) {
            old->unbind();
            if (old->isOpen()) {
                // Cut at once: the closing message goes only if nothing unsent is ahead of it.
                TCBLoginResult r{};
                r.IsLogin = 0;
                r.Result.assign(kDisplaced);
                old->closeWithMessage(encodeMessageAs<Direction::ServerToClient, skLoginResult>(r));
            }
        } else {
            previousLink->close();
        }
        if (previousOnline)
            ctx.fanOut<skStateChanged>(stateRecord(id, kOffline), FanOut{false, ctx.pace(), id});
        ctx.log(QStringLiteral("%1 在其它位置登录，原连接已断开").arg(loginName));
    }
    ctx.log(QStringLiteral("用户登录：%1（%2:%3）").arg(loginName, address).arg(session.peerPort()));

    ctx.reply<skLoginResult>(acceptedResult(ctx));

    // The organisation: departments, then accounts, produced as the queue drains. Count is what
    // was actually taken.
    const int pace = ctx.pace();
    std::vector<Branch> branches = server.org->branches();
    const int32_t branchCount = int32_t(branches.size());
    ctx.streamEach(std::move(branches), [branchCount, pace](RequestContext& c, const Branch& b, size_t i) {
        TCBSendBranch r{};
        r.Current = int32_t(i + 1);
        r.Count = branchCount;
        r.BranchData = b;
        r.BranchData.Node = 0;
        c.reply<skSendBranch>(r, pace);
    });
    // The rows as clients see them: the stream holds no other session.
    std::vector<Employee> employees;
    {
        const std::vector<OrgEmployee> all = server.org->employees();
        employees.reserve(all.size());
        for (const OrgEmployee& e : all)
            employees.push_back(publicRow(e.rec));
    }
    const int32_t employeeCount = int32_t(employees.size());
    ctx.streamEach(std::move(employees),
                   [employeeCount, pace](RequestContext& c, const Employee& e, size_t i) {
                       TCBSendEmployee r{};
                       r.Current = int32_t(i + 1);
                       r.Count = employeeCount;
                       r.EmployeeData = e;
                       c.reply<skSendEmployee>(r, pace);
                   });

    // Everyone online, the new session included, learns the new presence; then the pending work
    // of the account, each step once what came before it has gone into the queue.
    ctx.stream([id, state, pace, guard](RequestContext& c) {
        c.fanOut<skStateChanged>(stateRecord(id, state), FanOut{false, pace, 0});
        refreshOnlineCount(c.server());
        return false;
    });
    for (const auto& step : loginStepsOf(ctx)) {
        ctx.stream([id, guard, name = step.name, run = step.run](RequestContext& c) {
            if (!c.connected() || c.session().accountId() != id) return false;
            std::optional<Employee> me;
            c.server().org->updateEmployee(id, [&](OrgEmployee& e) {
                e.rec.LastActive = serverTick();
                me = e.rec;
            });
            if (!me) return false;
            try {
                run(c, *me);
            } catch (const DbError& e) {
                c.log(QStringLiteral("登录后发送失败（%1）：%2").arg(name, e.text()));
            }
            return false;
        });
    }
}

void handleLogin(RequestContext& ctx, const TCBLogin& login) {
    Session& session = ctx.session();
    ServerContext& server = ctx.server();
    if (login.Version != Ver) {
        refuse(ctx, QString::fromUtf8(VersionMismatchText));
        return;
    }
    const QString loginName = login.LoginName.toString();
    const QString address = session.peerAddress();
    LoginThrottle& throttle = throttleOf(ctx);
    if (throttle.waitMs(address, loginName, wallMs()) > 0) {
        noteLoginEvent(ctx, QStringLiteral("登录过于频繁"),
                       QStringLiteral("登录过于频繁，已拒绝（%1，%2）").arg(loginName, address));
        refuse(ctx, kThrottled);
        session.closeAfterFlush();
        return;
    }
    const std::optional<OrgEmployee> row = server.org->findByLoginName(loginName);
    const int id = row ? row->rec.ID : 0;
    const QString password = login.Password.toString();
    const std::optional<QString> stored = row ? AccountStore(*server.db).storedPassword(id) : std::nullopt;
    // The credentials of a session of a short while ago need no slow hash: served here.
    RecentLogins* recent = server.recentLogins;
    if (stored && recent && PasswordHasher::isHash(*stored) &&
        recent->matches(id, *stored, password, wallMs())) {
        finishLogin(ctx, login, row, true);
        return;
    }
    // The slow hash runs on the password checks' own threads; an unknown name costs one too, so
    // how long the answer takes tells nothing. This session's next request waits for the end.
    auto verdict = std::make_shared<AccountStore::PasswordVerdict>();
    const bool queued = ctx.offload(
        [verdict, id, stored, password, recent] {
            *verdict = AccountStore::checkPassword(id, stored, password, recent, wallMs());
        },
        [verdict, id, stored, login, row](RequestContext& c, bool failed) {
            if (!failed && !verdict->freshHash.isEmpty())
                AccountStore(*c.server().db).storeFreshHash(id, *stored, verdict->freshHash);
            finishLogin(c, login, row, !failed && verdict->ok);
        });
    if (!queued) {
        noteLoginEvent(ctx, QStringLiteral("登录过于频繁"),
                       QStringLiteral("等待检查的登录过多，已拒绝（%1，%2）").arg(loginName, address));
        refuse(ctx, kThrottled);
        session.closeAfterFlush();
    }
}

// The account's state as it is when the gap is over goes to the others, unless the account has
// gone offline meanwhile (its going offline was told already). The timer runs on the I/O thread;
// the relay on the worker pool. A closed session arms nothing more and drops its flush.
void armPresenceFlush(RequestContext& ctx, PresenceRelay& relay, qint64 waitMs) {
    Session& session = ctx.session();
    auto timer = std::make_shared<asio::steady_timer>(session.env().io, std::chrono::milliseconds(waitMs));
    std::weak_ptr<Session> weak = session.shared_from_this();
    const int id = ctx.accountId();
    timer->async_wait([timer, weak, &relay, id](const asio::error_code& ec) {
        if (ec) return;
        const std::shared_ptr<Session> s = weak.lock();
        if (!s || !s->isOpen()) return;
        ServerContext& server = s->env().server;
        s->env().pool.post([&server, &relay, weak, id] {
            const std::shared_ptr<Session> alive = weak.lock();
            int isAutoState = 0;
            if (!alive || !alive->isOpen() || !relay.flush(id, wallMs(), &isAutoState)) return;
            const auto row = server.org ? server.org->findById(id) : std::nullopt;
            if (!row || !row->link || row->link->sessionId() != alive->sessionId() || isOffline(row->rec))
                return;
            TCBStateChanged out{};
            out.ID = id;
            out.State = row->rec.State;
            out.IsAutoState = isAutoState;
            fanOutToOnline<skStateChanged>(server, out, FanOut{false, pacedMs(server), 0});
            refreshOnlineCount(server);
        });
    });
}

void handleStateChanged(RequestContext& ctx, TCBStateChanged r) {
    const int id = ctx.accountId();
    ServerContext& server = ctx.server();
    const quint32 now = serverTick();
    bool taken = false;
    server.org->updateEmployee(id, [&](OrgEmployee& e) {
        if (guardHeld(e.rec, now)) return;
        taken = true;
        takeGuard(e.rec, now);
        e.rec.LastActive = now;
        e.rec.State = r.State;
    });
    if (!taken) return;
    BusyGuard guard(server, id);
    // Changes close together are coalesced: the others get at most one per gap, and the last.
    static PresenceRelay fallback;
    PresenceRelay& relay = ctx.dispatcher() ? ctx.dispatcher()->presence() : fallback;
    const qint64 wait = relay.offer(id, r.IsAutoState, wallMs());
    if (wait < 0) return;
    if (wait > 0) {
        armPresenceFlush(ctx, relay, wait);
        return;
    }
    // Rebuilt from the cleaned fields; the requester is the bound account, whatever the record says.
    TCBStateChanged out{};
    out.ID = id;
    out.State = r.State;
    out.IsAutoState = r.IsAutoState;
    ctx.fanOut<skStateChanged>(out, FanOut{false, ctx.pace(), 0});
    refreshOnlineCount(server);
}

void handleChangeNameAndPassword(RequestContext& ctx, const TCBChangeNameAndPassword& r) {
    const int id = ctx.accountId();
    const QString name = r.Name.toString();
    const QString password = r.Password.toString();
    AccountStore store(ctx.database());
    // Like any failed change, a refused name is not answered; the log says why.
    if (const QString why = valuerules::displayNameProblem(name); !why.isEmpty()) {
        logRefusal(ctx, QStringLiteral("修改名称"), why);
        return;
    }
    if (store.nameTakenByOther(id, name)) {
        logRefusal(ctx, QStringLiteral("修改名称"), QStringLiteral("名称“%1”已被其他用户使用").arg(name));
        return;
    }
    if (!store.changeNameAndPassword(id, name, password)) return;
    // The new stored value would not match anyway; the entry goes at once.
    if (!password.trimmed().isEmpty() && ctx.server().recentLogins) ctx.server().recentLogins->forget(id);
    ctx.server().org->updateEmployee(id, [&](OrgEmployee& e) { e.rec.Name = r.Name; });
    TCBNameAndPasswordChanged out{};
    out.ID = id;
    out.Name = r.Name;
    ctx.fanOut<skNameAndPasswordChanged>(out, FanOut{false, ctx.pace(10), 0});
    ctx.log(QStringLiteral("用户 %1 修改了名称%2")
                .arg(id)
                .arg(password.trimmed().isEmpty() ? QString() : QStringLiteral("和密码")));
}

void handleOnlineCheck(RequestContext& ctx, const TCBOnLineCheck&) {
    // The echo went out from the I/O thread already. Only the account bound to this connection
    // is refreshed or revived; the record's Seq is not trusted to name an account.
    const int id = ctx.accountId();
    Session& session = ctx.session();
    ServerContext& server = ctx.server();
    const quint32 now = serverTick();
    bool taken = false;
    bool redeliver = false;
    bool revived = false;
    std::shared_ptr<SessionLink> self = ctx.link();
    server.org->updateEmployee(id, [&](OrgEmployee& e) {
        if (guardHeld(e.rec, now)) return;
        if (e.link && e.link->sessionId() != self->sessionId())
            return; // the account lives on another connection now
        taken = true;
        takeGuard(e.rec, now);
        e.rec.LastActive = now;
        if (isOffline(e.rec) && !e.link) {
            // Marked silent by the sweep while the connection stayed: back online, quietly.
            e.rec.State.assign(kOnline);
            e.rec.IP.assign(session.peerAddress());
            e.rec.Port = session.peerPort();
            e.link = self;
            revived = true;
        }
        if (++e.rec.getMsgCount > kChecksPerRedelivery) {
            e.rec.getMsgCount = 0;
            redeliver = true;
        }
    });
    if (!taken) return;
    BusyGuard guard(server, id);
    if (revived) refreshOnlineCount(server);
    if (redeliver) DeliverMessages(server, id);
}

} // namespace

quint32 serverTick() {
    return quint32(std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
}

bool refreshOnlineQuickly(ServerContext& server, Session& session) {
    const int id = session.accountId();
    if (id == 0 || !server.org) return false;
    const quint32 now = serverTick();
    bool done = false;
    server.org->updateEmployee(id, [&](OrgEmployee& e) {
        if (guardHeld(e.rec, now) || !e.link || e.link->sessionId() != session.sessionId()) return;
        if (e.rec.getMsgCount + 1 > kChecksPerRedelivery) return;
        ++e.rec.getMsgCount;
        e.rec.LastActive = now;
        done = true;
    });
    return done;
}

void refreshOnlineCount(ServerContext& server) {
    if (server.org) server.stats.online.store(server.org->onlineCount());
}

void releaseAccount(ServerContext& server, Session& session, int accountId) {
    if (!server.org) return;
    bool released = false;
    bool wasOnline = false;
    server.org->updateEmployee(accountId, [&](OrgEmployee& e) {
        if (!e.link || e.link->sessionId() != session.sessionId()) return;
        released = true;
        wasOnline = !isOffline(e.rec);
        e.link.reset();
        e.rec.State.assign(kOffline);
        e.rec.IP.clear();
        e.rec.Port = 0;
        e.rec.LocalIP.clear();
        e.rec.LocalPort = 0;
        e.rec.IsLock = 0;
        e.rec.LockLong = 0;
    });
    if (!released) return;
    if (server.recentLogins) server.recentLogins->sessionEnded(accountId, wallMs());
    if (wasOnline)
        fanOutToOnline<skStateChanged>(server, stateRecord(accountId, kOffline),
                                       FanOut{true, pacedMs(server), accountId});
    refreshOnlineCount(server);
}

int runSilenceSweep(ServerContext& server, quint32 silenceMs) {
    if (!server.org) return 0;
    const quint32 now = serverTick();
    std::vector<int> silent;
    server.org->forEachEmployee([&](OrgEmployee& e) {
        if (isOffline(e.rec)) return;
        if (quint32(now - e.rec.LastActive) <= silenceMs) return;
        if (guardHeld(e.rec, now)) return;
        e.rec.State.assign(kOffline);
        e.rec.IP.clear();
        e.rec.Port = 0;
        e.rec.IsLock = 0;
        e.rec.LockLong = 0;
        e.link.reset(); // the connection itself stays open
        silent.push_back(e.rec.ID);
    });
    if (server.recentLogins)
        for (int id : silent)
            server.recentLogins->sessionEnded(id, wallMs());
    // Walk from the last account to the first, as the announcements of a disconnect do.
    for (auto it = silent.rbegin(); it != silent.rend(); ++it)
        fanOutToOnline<skStateChanged>(server, stateRecord(*it, kOffline), FanOut{true, pacedMs(server), 0});
    if (!silent.empty() && server.log)
        server.log->write(QStringLiteral("%1 个用户长时间无响应，已标记为断开").arg(silent.size()));
    refreshOnlineCount(server);
    return int(silent.size());
}

void registerSessionHandlers(HandlerRegistry& registry) {
    registry.on<skLogin>(handleLogin);
    registry.on<skStateChanged>(handleStateChanged);
    registry.on<skChangeNameAndPassword>(handleChangeNameAndPassword);
    registry.on<skOnlineCheck>(handleOnlineCheck);
    registry.on<skExtensions>(handleExtensions);
    registry.addLoginStep(LoginStepOrder::FirstPause, QStringLiteral("pause"),
                          [](RequestContext& ctx, const Employee&) { ctx.pause(ctx.pace(50)); });
    registry.addLoginStep(LoginStepOrder::SecondPause, QStringLiteral("pause"),
                          [](RequestContext& ctx, const Employee&) { ctx.pause(ctx.pace(50)); });
}
