#include "server/core/handlers/Dispatcher.h"

#include "common/CommandTable.h"
#include "server/core/ServerContext.h"
#include "server/core/handlers/MessageHandlers.h"
#include "server/core/handlers/RequestContext.h"
#include "server/core/handlers/SessionHandlers.h"
#include "server/core/log/Logger.h"
#include "server/core/net/Session.h"
#include "server/core/org/Organisation.h"
#include "server/core/storage/Database.h"

#include "server/core/ftp/FtpCredentials.h"

namespace {
void logLine(ServerContext& server, const QString& line) {
    if (server.log) server.log->write(line);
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
    if (!handler) return;
    RequestContext ctx(server, session.shared_from_this(), account, this);
    forgetStoredNotifications();
    const quint64 writesBefore = writesDoneOnThisThread();
    try {
        (*handler)(ctx, frame.record);
        if (writesDoneOnThisThread() != writesBefore) server.storage.writeSucceeded(server.log);
    } catch (const DbError& e) {
        server.storage.writeFailed(e.text(), server.log);
        logLine(server, QStringLiteral("请求失败（%1，%2:%3）：%4")
                            .arg(QString::fromLatin1(commandName(frame.code)), session.peerAddress())
                            .arg(session.peerPort())
                            .arg(e.text()));
        QString why;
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
    if (server.ftpCredentials) server.ftpCredentials->revoke(session.sessionId());
    const int account = session.accountId();
    session.unbind();
    if (account != 0) {
        const auto row = server.org ? server.org->findById(account) : std::nullopt;
        logLine(server, QStringLiteral("用户退出：%1（%2:%3）")
                            .arg(row ? row->rec.LoginName.toString() : QString::number(account),
                                 session.peerAddress())
                            .arg(session.peerPort()));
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
