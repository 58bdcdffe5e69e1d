#pragma once

#include "common/SessionRecords.h"
#include "common/Wire.h"
#include "server/core/org/SessionLink.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct ServerContext;
class Database;
class Session;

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
    RequestContext(ServerContext& server, std::shared_ptr<Session> session, int accountId);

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

    // A wait of the given length as written in the protocol rules (30 ms after each record of
    // a stream or fan-out, 50 ms between login groups, 10 ms in the name-change broadcast),
    // scaled by [ServerInfo] Pacing; 0 when pacing is off.
    int pace(int specifiedMs = 30) const;

    // Queue a record to the requester. Nothing blocks: the pause is a timer on the queue.
    void reply(uint8_t code, const QByteArray& record, int pauseAfterMs = 0) const;
    template <class T> void reply(uint8_t code, const T& record, int pauseAfterMs = 0) const {
        reply(code, encodeRecord(record), pauseAfterMs);
    }
    // A streamed list: sets Current (1-based) and Count (the rows given) in each row and queues
    // them paced. Rows are records whose first two Integers are Current and Count. An empty list
    // sends nothing.
    template <class T> void replyList(uint8_t code, std::vector<T>& rows) const {
        const int32_t count = int32_t(rows.size());
        for (int32_t i = 0; i < count; ++i) {
            rows[size_t(i)].Current = i + 1;
            rows[size_t(i)].Count = count;
            reply(code, rows[size_t(i)], pace());
        }
    }
    // Hold the requester's queue for a while (the pause between login groups).
    void pause(int ms) const;

    // Queue a record to one account if it is online (State not "断开" and connected).
    // Returns whether it was queued.
    bool sendToAccount(int accountId, uint8_t code, const QByteArray& record, int pauseAfterMs = 0) const;
    template <class T>
    bool sendToAccount(int accountId, uint8_t code, const T& record, int pauseAfterMs = 0) const {
        return sendToAccount(accountId, code, encodeRecord(record), pauseAfterMs);
    }
    // Queue a record to every online account; recipients are copied under the registry lock
    // and queued after it is released. Returns the number of recipients.
    int fanOut(uint8_t code, const QByteArray& record, const FanOut& how = {}) const;
    template <class T> int fanOut(uint8_t code, const T& record, const FanOut& how = {}) const {
        return fanOut(code, encodeRecord(record), how);
    }

    void log(const QString& line) const;

private:
    ServerContext& m_server;
    std::shared_ptr<Session> m_session;
    int m_accountId = 0;
};

// The same sending rules for code that runs outside a request (the silence sweep, timers).
bool sendToOnlineAccount(ServerContext& server, int accountId, uint8_t code, const QByteArray& record,
                         int pauseAfterMs = 0);
int fanOutToOnline(ServerContext& server, uint8_t code, const QByteArray& record, const FanOut& how = {});
int pacedMs(const ServerContext& server, int specifiedMs = 30);
