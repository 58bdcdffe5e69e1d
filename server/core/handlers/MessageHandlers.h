#pragma once

#include "common/WorkRecords.h"

#include <QtGlobal>
#include <map>
#include <mutex>
#include <unordered_map>

class HandlerRegistry;
class RequestContext;
struct ServerContext;

// Messages: skSendMsg, skDelMsg, and the login step for stored messages.
void registerMessageHandlers(HandlerRegistry& registry);

// Stores one outbox row for the record's toObj (server-made notifications of plans and reports)
// on the calling thread's database connection, inside the caller's transaction, which holds the
// notification together with the rows it stands for: a failed insert throws DbError, and the
// transaction decides. The calling thread notes the new row: the next DeliverMessages to that
// account in the same request sends it alone.
void StoreNotification(ServerContext& server, const TCBMsg& message);

// Sends the account its stored messages, paced on its queue; stops when the account is offline.
// After StoreNotification for the account in the same request: the rows stored since, only.
// Otherwise (login, periodic redelivery) every row, read from the database a page at a time as
// the account's queue drains (on its own session's turn). Returns the messages sent at once.
int DeliverMessages(ServerContext& server, int accountId);
// The notes StoreNotification leaves are for the request that made them only.
void forgetStoredNotifications();

// How many messages of one sender may wait for one recipient ([ServerInfo] MsgWaitingPerSender;
// how fast an account sends is its request budget's, charged by the dispatcher). The handlers
// log refusals through ServerContext::repeatedLines.
class MessageLimiter {
public:
    // The waiting messages of one sender for one recipient are read from the database only when
    // they could be near the cap: the count read last plus what the sender stored since is an
    // upper bound (acknowledgements only lower the real number). Below half the cap and within
    // kWaitingFreshMs of the last reading no count is needed.
    bool needsWaitingCount(int senderId, int recipientId, int cap, qint64 nowMs);
    void waitingCounted(int senderId, int recipientId, int count, qint64 nowMs);
    void waitingStored(int senderId, int recipientId);
    static constexpr qint64 kWaitingFreshMs = 10000;

private:
    std::mutex m_mutex;
    struct Waiting {
        int bound = 0; // at least as many as wait now
        qint64 readMs = 0;
    };
    std::map<std::pair<int, int>, Waiting> m_waiting; // (sender, recipient)
    qint64 m_waitingSweptMs = 0;
};

// Deletes the rows of the acknowledgements queued so far, in one transaction on the calling
// thread's connection. Runs on the worker pool as acknowledgements come in, and once more when
// the server stops, after the pool. False when the delete failed (the acknowledgements are
// queued again).
bool deleteAcknowledged(ServerContext& server);
// Before a request of the account is served: its acknowledgements are deleted (or their delete
// failed), so an answer it gets tells the client that a message it acknowledged before will not
// come again, even after the server dies.
void settleAcknowledged(ServerContext& server, int accountId);
