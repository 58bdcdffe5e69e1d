#pragma once

#include "common/Commands.h"
#include "common/SessionRecords.h"
#include "server/core/org/SessionLink.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct ServerContext;
class Database;
class RequestDispatcher;
class Session;

// A record `R` the server may send with `Code`.
template <class R, uint8_t Code>
concept ToClient = RecordFor<R, Direction::ServerToClient, Code>;

// How a record is spread to the online accounts.
struct FanOut {
    bool reverse = false;  // walk the account list from the last row to the first
    int pauseAfterMs = 0;  // pause each receiving queue after the record (already paced)
    int skipAccountId = 0; // leave this account out (0: nobody)
};

// What a handler gets for one request. Built by the dispatcher on the worker thread that runs
// the request; valid only for the duration of the handler call.
//
// The requester is always accountId(): the account bound to the connection by its accepted
// login. Never take the requester from a field of the received record.
class RequestContext {
public:
    // `dispatcher`: where the request came from (its handler table and login throttle); may be
    // null outside the dispatcher.
    RequestContext(ServerContext& server, std::shared_ptr<Session> session, int accountId,
                   RequestDispatcher* dispatcher = nullptr);

    ServerContext& server() const { return m_server; }
    Database& database() const;
    // This worker thread's own database connection.
    QSqlDatabase db() const;

    // The account bound to this connection; 0 while nobody is logged in on it.
    int accountId() const { return m_accountId; }
    // A fresh copy of the requester's row (no lock is held afterwards).
    std::optional<Employee> account() const;

    // The requester's connection.
    std::shared_ptr<SessionLink> link() const;
    Session& session() const { return *m_session; }
    RequestDispatcher* dispatcher() const { return m_dispatcher; }

    // A wait of the given length as written in the protocol rules (30 ms after each record of
    // a stream or fan-out, 50 ms between login groups, 10 ms in the name-change broadcast),
    // scaled by [ServerInfo] Pacing; 0 when pacing is off.
    int pace(int specifiedMs = 30) const;

    // Queue a record to the requester. Nothing blocks: the pause is a timer on the queue.
    //   ctx.reply<skPlanInfo>(plan);   // plan must be the TCBPlan the list gives skPlanInfo
    template <uint8_t Code, class R>
    requires ToClient<R, Code>
    void reply(const R& record, int pauseAfterMs = 0) const {
        queue(Code, encodeRecordAs<Direction::ServerToClient, Code>(record), pauseAfterMs);
    }
    // A streamed list: sets Current (1-based) and Count (the rows given) in each row and queues
    // them paced. Rows are records whose first two Integers are Current and Count. An empty list
    // sends nothing.
    template <uint8_t Code, class R>
    requires ToClient<R, Code>
    void replyList(std::vector<R>& rows) const {
        const int32_t count = int32_t(rows.size());
        for (int32_t i = 0; i < count; ++i) {
            rows[size_t(i)].Current = i + 1;
            rows[size_t(i)].Count = count;
            reply<Code>(rows[size_t(i)], pace());
        }
    }
    // Hold the requester's queue for a while (the pause between login groups).
    void pause(int ms) const;

    // A long answer, produced as the requester's queue drains: `piece` runs on the worker pool
    // in the session's turn, after everything this request has queued so far, with a context of
    // its own; it queues a slice and returns true while more remains. The session's next request
    // waits for its end; a closed connection drops it.
    void stream(std::function<bool(RequestContext&)> piece) const;
    // `sendOne(ctx, row, index)` for each row, in slices as the queue drains.
    template <class T, class Fn> void streamEach(std::vector<T> rows, Fn sendOne) const {
        if (rows.empty()) return;
        auto list = std::make_shared<std::vector<T>>(std::move(rows));
        stream([list, next = size_t(0), sendOne = std::move(sendOne)](RequestContext& ctx) mutable {
            do {
                sendOne(ctx, (*list)[next], next);
                ++next;
            } while (next < list->size() && ctx.streamRoom());
            return next < list->size();
        });
    }
    // A streamed list as replyList gives it, produced as the queue drains.
    template <uint8_t Code, class R>
    requires ToClient<R, Code>
    void streamList(std::vector<R> rows) const {
        const int32_t count = int32_t(rows.size());
        const int pauseMs = pace();
        streamEach(std::move(rows), [count, pauseMs](RequestContext& ctx, R& row, size_t i) {
            row.Current = int32_t(i) + 1;
            row.Count = count;
            ctx.reply<Code>(row, pauseMs);
        });
    }
    // Slow work that needs no database (a password check) on the pool kept for it, so that the
    // other sessions' requests never wait behind it: `work` runs there, then `then` in this
    // session's turn with a context of its own (`failed`: `work` threw). The session's next
    // request waits for the end of `then`. False, with nothing run, when too many checks wait
    // already. Without that pool, both run here and now.
    bool offload(std::function<void()> work, std::function<void(RequestContext&, bool failed)> then) const;
    static constexpr size_t kChecksWaitingAtMost = 4096;

    // Whether the requester's queue has room for more of a long answer now.
    bool streamRoom() const;
    // Whether the requester's connection is still open.
    bool connected() const;

    // Queue a record to one account if it is online (State not "断开" and connected).
    // Returns whether it was queued.
    template <uint8_t Code, class R>
    requires ToClient<R, Code>
    bool sendToAccount(int accountId, const R& record, int pauseAfterMs = 0) const;
    // Queue a record to every online account; recipients are copied under the registry lock
    // and queued after it is released. Returns the number of recipients.
    template <uint8_t Code, class R>
    requires ToClient<R, Code>
    int fanOut(const R& record, const FanOut& how = {}) const;

    void log(const QString& line) const;

private:
    // `record` comes from the typed encoder above.
    void queue(uint8_t code, const QByteArray& record, int pauseAfterMs) const;

    ServerContext& m_server;
    std::shared_ptr<Session> m_session;
    int m_accountId = 0;
    RequestDispatcher* m_dispatcher = nullptr;
};

namespace sending {
// The untyped steps behind the typed sends below; `record` / `message` come from the encoder.
bool toOnlineAccount(ServerContext& server, int accountId, uint8_t code, const QByteArray& record,
                     int pauseAfterMs);
int toEveryoneOnline(ServerContext& server, const QByteArray& message, const FanOut& how);
} // namespace sending

// A record straight to one connection, whoever holds it.
template <uint8_t Code, class R>
requires ToClient<R, Code>
void sendRecord(SessionLink& link, const R& record, int pauseAfterMs = 0) {
    link.send(Code, encodeRecordAs<Direction::ServerToClient, Code>(record), pauseAfterMs);
}

// The same sending rules for code that runs outside a request (the silence sweep, timers).
template <uint8_t Code, class R>
requires ToClient<R, Code>
bool sendToOnlineAccount(ServerContext& server, int accountId, const R& record, int pauseAfterMs = 0) {
    return sending::toOnlineAccount(server, accountId, Code,
                                    encodeRecordAs<Direction::ServerToClient, Code>(record), pauseAfterMs);
}
template <uint8_t Code, class R>
requires ToClient<R, Code>
int fanOutToOnline(ServerContext& server, const R& record, const FanOut& how = {}) {
    return sending::toEveryoneOnline(server, encodeMessageAs<Direction::ServerToClient, Code>(record), how);
}
int pacedMs(const ServerContext& server, int specifiedMs = 30);

template <uint8_t Code, class R>
requires ToClient<R, Code>
bool RequestContext::sendToAccount(int accountId, const R& record, int pauseAfterMs) const {
    return sendToOnlineAccount<Code>(m_server, accountId, record, pauseAfterMs);
}

template <uint8_t Code, class R>
requires ToClient<R, Code>
int RequestContext::fanOut(const R& record, const FanOut& how) const {
    return fanOutToOnline<Code>(m_server, record, how);
}
