/*
 * Implements the request context: database and requester access, queuing to the requester's
 * session, streamed producers, offloading slow work to the checks pool, and the untyped sends to
 * one or all online accounts. Callbacks run later by stream and offload hold the session weakly
 * and build a fresh context per call, so a freed or closed session drops their work. pacedMs
 * scales every protocol wait by the configured PaceMs.
 */
#include "server/core/handlers/RequestContext.h"

#include "server/core/ServerContext.h"
#include "server/core/log/Logger.h"
#include "server/core/net/Session.h"
#include "server/core/net/WorkerPool.h"
#include "server/core/org/Organisation.h"
#include "server/core/storage/Database.h"

#include <algorithm>

namespace {
bool isOnline(const Employee& e) {
    return e.State.toString() != QStringLiteral("断开");
}
} // namespace

RequestContext::RequestContext(ServerContext& server, std::shared_ptr<Session> session, int accountId,
                               RequestDispatcher* dispatcher)
    : m_server(server), m_session(std::move(session)), m_accountId(accountId), m_dispatcher(dispatcher) {}

Database& RequestContext::database() const {
    return *m_server.db;
}

QSqlDatabase RequestContext::db() const {
    return m_server.db->connection();
}

// Account 0 or a missing organisation yields nothing; otherwise the result is a copy of the
// registry row, so no lock outlives the call.
std::optional<Employee> RequestContext::account() const {
    if (m_accountId == 0 || !m_server.org) return std::nullopt;
    auto row = m_server.org->findById(m_accountId);
    if (!row) return std::nullopt;
    return row->rec;
}

std::shared_ptr<SessionLink> RequestContext::link() const {
    return m_session;
}

int RequestContext::pace(int specifiedMs) const {
    return pacedMs(m_server, specifiedMs);
}

void RequestContext::queue(uint8_t code, const QByteArray& record, int pauseAfterMs) const {
    m_session->send(code, record, pauseAfterMs);
}

void RequestContext::pause(int ms) const {
    m_session->pause(ms);
}

void RequestContext::stream(std::function<bool(RequestContext&)> piece) const {
    // The session keeps its producers: they hold it weakly.
    std::weak_ptr<Session> weak = m_session;
    m_session->addProducer([weak, server = &m_server, account = m_accountId, dispatcher = m_dispatcher,
                            piece = std::move(piece)]() mutable {
        // Each call rebuilds a context; returning false ends the producer once the session is
        // freed or closed.
        std::shared_ptr<Session> session = weak.lock();
        if (!session || !session->isOpen()) return false;
        RequestContext ctx(*server, std::move(session), account, dispatcher);
        return piece(ctx);
    });
}

bool RequestContext::offload(std::function<void()> work,
                             std::function<void(RequestContext&, bool failed)> then) const {
    // An exception from work becomes failed = true instead of escaping onto the pool thread.
    auto run = [work = std::move(work)]() {
        try {
            work();
            return false;
        } catch (...) {
            return true;
        }
    };
    WorkerPool* checks = m_session->env().checks;
    // Without a checks pool, work and then run inline, with a context that re-reads the session's
    // account, and offload reports success.
    if (!checks) {
        const bool failed = run();
        RequestContext ctx(m_server, m_session, m_session->accountId(), m_dispatcher);
        then(ctx, failed);
        return true;
    }
    // The held turn keeps the session's next request waiting until resume runs its callback.
    const Session::Resume resume = m_session->holdTurn();
    std::weak_ptr<Session> weak = m_session;
    auto task = [run, resume, weak, server = &m_server, dispatcher = m_dispatcher, then = std::move(then)]() {
        const bool failed = run();
        resume([weak, server, dispatcher, then, failed] {
            std::shared_ptr<Session> session = weak.lock();
            if (!session) return;
            // The account is taken from the session as it is when then runs, not as it was when
            // work was queued.
            const int account = session->accountId();
            RequestContext ctx(*server, std::move(session), account, dispatcher);
            then(ctx, failed);
        });
    };
    // When tryPost refuses (kChecksWaitingAtMost already waiting), neither work nor then runs.
    if (checks->tryPost(std::move(task), kChecksWaitingAtMost)) return true;
    // Not queued: the turn goes on at once.
    resume([] {});
    return false;
}

bool RequestContext::streamRoom() const {
    return m_session->hasStreamRoom();
}

bool RequestContext::connected() const {
    return m_session->isOpen();
}

void RequestContext::log(const QString& line) const {
    if (m_server.log) m_server.log->write(line);
}

// Scales relative to 30. With PaceMs 15, a wait of 50 becomes 25; with PaceMs 1, a wait of 10
// becomes max(1, 0) = 1. Either value at 0 or less gives 0.
int pacedMs(const ServerContext& server, int specifiedMs) {
    const int pace = server.config.PaceMs;
    if (pace <= 0 || specifiedMs <= 0) return 0;
    return std::max(1, specifiedMs * pace / 30);
}

namespace sending {

// False for account 0, an unknown account, one with no link, or one in the disconnected state;
// otherwise the record is queued on its link.
bool toOnlineAccount(ServerContext& server, int accountId, uint8_t code, const QByteArray& record,
                     int pauseAfterMs) {
    if (!server.org || accountId == 0) return false;
    auto row = server.org->findById(accountId);
    if (!row || !row->link || !isOnline(row->rec)) return false;
    row->link->send(code, record, pauseAfterMs);
    return true;
}

int toEveryoneOnline(ServerContext& server, const QByteArray& message, const FanOut& how) {
    if (!server.org) return 0;
    std::vector<OrgRecipient> recipients = server.org->recipients();
    if (how.reverse) std::reverse(recipients.begin(), recipients.end());
    // `message` is one image shared by every queue.
    // The first half goes through the I/O thread and the rest is written here meanwhile: one
    // loopback send per session is most of the cost, and so two threads share it.
    auto wanted = [&how](const OrgRecipient& r) {
        return r.link && !(how.skipAccountId != 0 && r.id == how.skipAccountId);
    };
    // Half the wanted recipients, rounded down, go via the I/O thread: with 7 wanted, the first 3
    // go that way and the other 4 are written directly.
    const size_t viaIo = size_t(std::count_if(recipients.begin(), recipients.end(), wanted)) / 2;
    int n = 0;
    for (const auto& r : recipients) {
        if (!wanted(r)) continue;
        // Links that are not Sessions take the message split back into its leading code byte and
        // the record after it.
        if (auto* session = dynamic_cast<Session*>(r.link.get()))
            session->sendMessage(message, how.pauseAfterMs,
                                 size_t(n) < viaIo ? Session::Route::IoThread : Session::Route::Direct);
        else
            r.link->send(uint8_t(message.at(0)), message.mid(1), how.pauseAfterMs);
        ++n;
    }
    // Counts recipients queued; link-less rows and the skipped account are not included.
    return n;
}

} // namespace sending
