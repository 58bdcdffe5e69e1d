/*
 * Routes each request frame from a session to its registered handler and reports the outcome.
 * request drops anything but a login before the session has an account, drops unknown codes and
 * charges a per-account rate budget. It then runs the handler inside one try block that reports
 * database writes to the storage state, tells the requester when a write failed and checks whether
 * the database is still reachable. sessionEnded revokes the session's file-service credentials,
 * unbinds it and releases its account; the remaining methods pass straight to helper functions.
 */
#include "server/core/handlers/Dispatcher.h"

#include "common/CommandTable.h"
#include "common/DateTime.h"
#include "server/core/ServerContext.h"
#include "server/core/handlers/MessageHandlers.h"
#include "server/core/handlers/RequestContext.h"
#include "server/core/handlers/SessionHandlers.h"
#include "server/core/log/Logger.h"
#include "server/core/net/Session.h"
#include "server/core/org/Organisation.h"
#include "server/core/storage/Database.h"

#include "server/core/ftp/FtpCredentials.h"

#include <chrono>

namespace {
void logLine(ServerContext& server, const QString& line) {
    if (server.log) server.log->write(line);
}

// A steady clock keeps the budget unaffected by changes to the wall clock.
qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Refused requests come in floods from a client that sends too fast: one line per account, its
// repeats summed.
void noteOverBudget(ServerContext& server, int account, uint8_t code) {
    // The key carries the account, so each account keeps its own line; the command name appears
    // only in the detail text.
    const QString label = QStringLiteral("已拒绝请求：用户 %1 请求过快").arg(account);
    server.repeatedLines.note(QStringLiteral("budget|%1").arg(account), label,
                              QStringLiteral("%1（%2）").arg(label, QString::fromLatin1(commandName(code))));
}

// What a request that writes something of the user's saves; empty for the others.
QString savedItem(uint8_t code) {
    switch (code) {
    case skSendMsg:
        return QStringLiteral("消息");
    case skSendPlan:
    case skUpdatePlan:
    case skDelPlan:
        return QStringLiteral("任务");
    case skLog:
    case skUpdateLog:
    case skDelLog:
        return QStringLiteral("工作报告");
    case skWork:
    case skDelWork:
        return QStringLiteral("工作日记");
    case skSendBoardMsg:
    case skDelBoard:
        return QStringLiteral("公告");
    case skChangeNameAndPassword:
        return QStringLiteral("姓名和密码");
    default:
        return QString();
    }
}

// A write the database refused (a full disk, a lost database) is not left for the user to take
// as done: the requester gets a message of its own saying so. It is not stored (id 0; the
// client's acknowledgement of it deletes nothing).
void tellNotSaved(RequestContext& ctx, uint8_t code) {
    const QString item = savedItem(code);
    // Requests that save nothing, and sessions without an account, get no message.
    if (item.isEmpty() || ctx.accountId() == 0) return;
    TCBMsg m{};
    m.FromObj.assign(QStringLiteral("系统"));
    m.toObj = ctx.accountId();
    m.SendDateTime = toDayCount(QDateTime::currentDateTime());
    m.Title.assign(QStringLiteral("保存失败"));
    m.Content.assign(
        QStringLiteral("服务器的数据库写入失败，你刚才发出的%1可能没有保存，请稍后查看并重新发送。")
            .arg(item));
    m.TypeID = 1;
    ctx.reply<skMsg>(m);
}
} // namespace

RequestDispatcher::RequestDispatcher(ServerContext& server, HandlerRegistry registry)
    : m_server(server), m_registry(std::move(registry)) {}

std::unique_ptr<RequestDispatcher> makeRequestDispatcher(ServerContext& server) {
    return std::make_unique<RequestDispatcher>(server, buildHandlerRegistry());
}

void RequestDispatcher::request(Session& session, const Frame& frame) {
    ServerContext& server = m_server;
    const int account = session.accountId();
    // Before an accepted login only the login itself is served (the heartbeat was echoed already).
    if (account == 0 && frame.code != skLogin) return;
    const RequestHandler* handler = m_registry.find(frame.code);
    // Unknown codes are dropped before charging, so they cost no budget.
    if (!handler) return;
    // A login request (account 0) is never charged; others pay requestCost for their code against
    // RequestsPerSecond and RequestBurst.
    if (account != 0 && !m_budget.charge(account, requestCost(frame.code), server.config.RequestsPerSecond,
                                         server.config.RequestBurst, steadyMs())) {
        noteOverBudget(server, account, frame.code);
        return;
    }
    RequestContext ctx(server, session.shared_from_this(), account, this);
    forgetStoredNotifications();
    // Comparing the thread's write count before and after means only a request that actually wrote
    // reports a successful write.
    const quint64 writesBefore = writesDoneOnThisThread();
    try {
        // This runs inside the try for every request but skDelMsg, so its database errors take the
        // same path as the handler's.
        if (frame.code != skDelMsg) settleAcknowledged(server, account);
        (*handler)(ctx, frame.record);
        if (writesDoneOnThisThread() != writesBefore) server.storage.writeSucceeded();
    } catch (const DbError& e) {
        server.storage.writeFailed(e.text());
        tellNotSaved(ctx, frame.code);
        logLine(server, QStringLiteral("请求失败（%1，%2:%3）：%4")
                            .arg(QString::fromLatin1(commandName(frame.code)), session.peerAddress())
                            .arg(session.peerPort())
                            .arg(e.text()));
        QString why;
        // A failed ping tells a lost database apart from a single refused write; only then is
        // databaseLost called, when it is set.
        if (server.db && !server.db->ping(&why)) {
            logLine(server, QStringLiteral("Can't Connect to DataBase Server"));
            if (server.databaseLost) server.databaseLost();
        }
    } catch (const std::exception& e) {
        logLine(server,
                QStringLiteral("请求失败（%1）：%2")
                    .arg(QString::fromLatin1(commandName(frame.code)), QString::fromLocal8Bit(e.what())));
    }
}

void RequestDispatcher::sessionEnded(Session& session) {
    ServerContext& server = m_server;
    // Credentials are revoked first, whether or not the session had an account.
    if (server.ftpCredentials) server.ftpCredentials->revoke(session.sessionId());
    // The account is taken before unbind.
    const int account = session.accountId();
    session.unbind();
    if (account != 0) {
        const auto row = server.org ? server.org->findById(account) : std::nullopt;
        // The login name is logged when the organisation knows the account, its number otherwise.
        logLine(server, QStringLiteral("用户退出：%1（%2:%3）")
                            .arg(row ? row->rec.LoginName.toString() : QString::number(account),
                                 session.peerAddress())
                            .arg(session.peerPort()));
        // Every exception is caught, so ending a session never throws out of here.
        try {
            releaseAccount(server, session, account);
        } catch (const std::exception& e) {
            logLine(server, QStringLiteral("连接结束时出错（%1）：%2")
                                .arg(session.peerAddress(), QString::fromLocal8Bit(e.what())));
        } catch (...) {
            logLine(server, QStringLiteral("连接结束时出错（%1）：未知异常").arg(session.peerAddress()));
        }
    }
}

bool RequestDispatcher::onlineCheckServedAtOnce(Session& session) {
    return refreshOnlineQuickly(m_server, session);
}

int RequestDispatcher::silenceSweep(quint32 silenceMs) {
    return runSilenceSweep(m_server, silenceMs);
}

void RequestDispatcher::afterStop() {
    deleteAcknowledged(m_server);
}
