#include "server/core/handlers/MessageHandlers.h"

#include "common/Commands.h"
#include "common/DateTime.h"
#include "common/Values.h"
#include "server/core/ServerContext.h"
#include "server/core/handlers/AckQueue.h"
#include "server/core/handlers/HandlerRegistry.h"
#include "server/core/handlers/Refusal.h"
#include "server/core/handlers/RequestContext.h"
#include "server/core/log/Logger.h"
#include "server/core/net/Session.h"
#include "server/core/net/WorkerPool.h"
#include "server/core/org/Organisation.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/stores/AccountStore.h"
#include "server/core/storage/stores/MessageStore.h"

#include "server/core/handlers/Dispatcher.h"

#include <QSet>

#include <algorithm>
#include <chrono>
#include <unordered_map>

namespace {

enum MessageAddressing { ToEveryone = 0, ToAccount = 1, ToDepartment = 3 };
constexpr int kSendRightEveryone = 3;
constexpr int kSendRightOwnAndBelow = 2;

// The departments a sender may address, as the recipient choice offers them: every one with the
// right to send to everyone, his own and those below it with right 2, else his own.
bool mayAddressDepartment(const Organisation& org, const Employee& sender, int deptId) {
    if (sender.SendID == kSendRightEveryone) return true;
    if (sender.SendID == kSendRightOwnAndBelow) return org.subtree(sender.BranchID).contains(deptId);
    return deptId == sender.BranchID;
}
// Stored messages read per slice of a full delivery.
constexpr int kDeliveryPage = 200;
// Rows a new message's delivery sends at most (its own, and any stored at the same moment).
constexpr int kNewRowsAtMost = 64;
// Recipients one slice of a department or everyone message's delivery goes through.
constexpr size_t kGroupSlice = 250;

bool isOnline(const Employee& e) {
    return isConnectedState(e.State.toString());
}

qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Rows StoreNotification stored in this thread's request: the account and the highest row id
// before them.
struct StoredNote {
    int accountId = 0;
    int afterId = 0;
};
thread_local std::vector<StoredNote> t_stored;

// Sends the rows addressed to the account above `afterId`: a new message, that row only.
int deliverNew(ServerContext& server, int accountId, int afterId) {
    if (!server.org || !server.db) return 0;
    const std::optional<OrgEmployee> row = server.org->findById(accountId);
    if (!row || !row->link || !isOnline(row->rec)) return 0;
    const std::vector<TCBMsg> rows =
        MessageStore(*server.db).forRecipientAfter(accountId, afterId, kNewRowsAtMost);
    const int pause = pacedMs(server);
    int sent = 0;
    for (const TCBMsg& m : rows) {
        if (server.acks->pending(accountId, m.id)) continue;
        sendRecord<skMsg>(*row->link, m, pause);
        ++sent;
    }
    return sent;
}

// A department or everyone message, stored as `rows` (id, recipient) from the first one read
// back: each recipient online now gets its own row at once, in slices on the sender's turn, so
// that ten thousand recipients neither hold a worker nor make one burst. The rows go out as a
// fan-out's do, half of them through the I/O thread. A recipient offline now, or online after
// its slice went by, gets its row at its next login or redelivery; so does everyone left when
// the sender's connection closes first. Acknowledged rows are never sent again.
void deliverToOnline(RequestContext& ctx, std::vector<std::pair<int, int>> rows, const TCBMsg& first) {
    if (rows.empty()) return;
    ctx.stream([rows = std::move(rows), first, next = size_t(0)](RequestContext& c) mutable {
        ServerContext& server = c.server();
        const int pause = pacedMs(server);
        const size_t end = std::min(rows.size(), next + kGroupSlice);
        for (; next < end; ++next) {
            const auto [id, toObj] = rows[next];
            const std::optional<OrgEmployee> row = server.org->findById(toObj);
            if (!row || !row->link || !isOnline(row->rec) || server.acks->pending(toObj, id)) continue;
            TCBMsg m = first;
            m.id = id;
            m.toObj = toObj;
            if (auto* session = dynamic_cast<Session*>(row->link.get()))
                session->sendMessage(encodeMessageAs<Direction::ServerToClient, skMsg>(m), pause,
                                     next % 2 ? Session::Route::Direct : Session::Route::IoThread);
            else
                sendRecord<skMsg>(*row->link, m, pause);
        }
        return next < rows.size();
    });
}

MessageLimiter& limiterOf(RequestContext& ctx) {
    static MessageLimiter fallback;
    return ctx.dispatcher() ? ctx.dispatcher()->messageLimiter() : fallback;
}

// Refused messages come in floods from a client that sends too fast: one line per account and
// reason, its repeats summarised.
void noteRefusal(RequestContext& ctx, const QString& why, int count) {
    const QString account = QString::number(ctx.accountId());
    const QString label = QStringLiteral("已拒绝消息：用户 %1 %2").arg(account, why);
    ctx.server().repeatedLines.note(QStringLiteral("message|%1|%2").arg(account, why), label,
                                    QStringLiteral("%1 %2 条").arg(label).arg(count));
}

void handleSendMsg(RequestContext& ctx, TCBMsg m) {
    const std::optional<Employee> me = ctx.account();
    if (!me || me->SendID <= 0) return;
    if (m.TypeID == ToEveryone && me->SendID != kSendRightEveryone) return;
    if (m.TypeID != ToEveryone && m.TypeID != ToAccount && m.TypeID != ToDepartment) {
        logRefusal(ctx, QStringLiteral("发送消息：发送方式超出范围"), QString::number(m.TypeID));
        return;
    }
    const TServerConfig& config = ctx.server().config;
    // Sender and time are the server's to say.
    m.FromObj = me->Name;
    m.SendDateTime = toDayCount(QDateTime::currentDateTime());
    if (m.TypeID == ToAccount && !ctx.server().org->findById(m.toObj)) {
        logRefusal(ctx, QStringLiteral("发送消息：没有这个用户"), QString::number(m.toObj));
        return;
    }
    if (m.TypeID == ToDepartment && !ctx.server().org->findBranch(m.toObj)) {
        logRefusal(ctx, QStringLiteral("发送消息：没有这个部门"), QString::number(m.toObj));
        return;
    }
    if (m.TypeID == ToDepartment && !mayAddressDepartment(*ctx.server().org, *me, m.toObj)) {
        logRefusal(ctx, QStringLiteral("发送消息：无权发给这个部门"), QString::number(m.toObj));
        return;
    }
    const QString from = me->Name.toString();
    const int cap = config.MsgWaitingPerSender;
    MessageStore messages(ctx.database());
    if (m.TypeID != ToEveryone && m.TypeID != ToDepartment) {
        // One colleague: at once when online, otherwise at the next login.
        if (m.toObj == 0) return;
        MessageLimiter& limiter = limiterOf(ctx);
        if (cap > 0 && limiter.needsWaitingCount(me->ID, m.toObj, cap, steadyMs())) {
            const int waiting = messages.countFromTo(from, m.toObj);
            limiter.waitingCounted(me->ID, m.toObj, waiting, steadyMs());
            if (waiting >= cap) {
                noteRefusal(ctx, QStringLiteral("等待确认的消息过多"), 1);
                return;
            }
        }
        const int before = messages.lastId();
        if (messages.insertIfAccount(m.toObj, m)) {
            if (cap > 0) limiter.waitingStored(me->ID, m.toObj);
            deliverNew(ctx.server(), m.toObj, before);
        }
        return;
    }
    AccountStore accounts(ctx.database());
    QList<int> recipients =
        m.TypeID == ToEveryone ? accounts.allUserIds(me->ID) : accounts.userIdsOfDept(m.toObj);
    if (cap > 0 && !recipients.isEmpty()) {
        std::unordered_map<int, int> waiting;
        for (const auto& [to, n] : messages.waitingFrom(from))
            waiting[to] = n;
        const qsizetype all = recipients.size();
        recipients.removeIf([&](int to) {
            const auto it = waiting.find(to);
            return it != waiting.end() && it->second >= cap;
        });
        if (recipients.size() < all)
            noteRefusal(ctx, QStringLiteral("等待确认的消息过多"), int(all - recipients.size()));
    }
    if (recipients.isEmpty()) return;
    // A department or everyone: one row per recipient, and at once to those online.
    const int before = messages.lastId();
    messages.insertForEach(recipients, m);
    // The sender's requests run one at a time, so the rows from it above `before` are this
    // message's; the recipient check only guards against a name shared after all.
    const QSet<int> wanted(recipients.begin(), recipients.end());
    std::vector<std::pair<int, int>> rows = messages.idsFromAfter(from, before);
    std::erase_if(rows, [&](const std::pair<int, int>& r) { return !wanted.contains(r.second); });
    // Every row holds the same message; one may be gone already (delivered at a login meanwhile
    // and acknowledged).
    std::optional<TCBMsg> first;
    for (size_t i = 0; i < rows.size() && !first; ++i)
        first = messages.byId(rows[i].first);
    if (first) deliverToOnline(ctx, std::move(rows), *first);
}

void handleDelMsg(RequestContext& ctx, const TCBDelMsg& r) {
    // Only the requester's own outbox is ever touched.
    if (r.TypeID != 0) {
        // Acknowledgements close together share one delete run on the worker pool.
        ServerContext& server = ctx.server();
        if (server.acks->add({r.id, ctx.accountId()}))
            ctx.session().env().pool.post([&server] { deleteAcknowledged(server); });
        return;
    }
    MessageStore(ctx.database()).removeAllOf(ctx.accountId());
}

void deliverAtLogin(RequestContext& ctx, const Employee& account) {
    DeliverMessages(ctx.server(), account.ID);
}

} // namespace

void StoreNotification(ServerContext& server, const TCBMsg& message) {
    MessageStore store(*server.db);
    const int before = store.lastId();
    store.insert(message.toObj, message);
    const bool noted = std::any_of(t_stored.begin(), t_stored.end(),
                                   [&](const StoredNote& n) { return n.accountId == message.toObj; });
    if (!noted) t_stored.push_back({message.toObj, before});
}

bool deleteAcknowledged(ServerContext& server) {
    std::vector<AckQueue::Ack> acks = server.acks->take();
    if (acks.empty() || !server.db) {
        server.acks->forget(acks);
        return true;
    }
    std::vector<std::pair<int, int>> rows;
    rows.reserve(acks.size());
    for (const AckQueue::Ack& a : acks)
        rows.emplace_back(a.id, a.toObj);
    try {
        MessageStore(*server.db).removeEach(rows);
        server.storage.writeSucceeded();
    } catch (const DbError& e) {
        server.storage.writeFailed(e.text());
        // The client was done with these messages: they stay acknowledged (never sent again by
        // this server) and are deleted by a later run, at the next acknowledgement or when the
        // server starts listening again after the database came back.
        if (server.log)
            server.log->write(
                QStringLiteral("删除已确认的消息失败，稍后重试（%1 条）：%2").arg(acks.size()).arg(e.text()));
        server.acks->requeue(acks);
        // An unreachable database stops the server, as a failing request does.
        QString why;
        if (!server.db->ping(&why) && server.databaseLost) server.databaseLost();
        return false;
    }
    server.acks->forget(acks);
    return true;
}

void settleAcknowledged(ServerContext& server, int accountId) {
    if (!server.acks || !server.acks->unsettled(accountId)) return;
    // What is queued is deleted here and now; a run another worker has under way is waited for.
    // A failed delete is not waited on: the request meets the same database.
    if (deleteAcknowledged(server)) server.acks->waitForRuns(accountId, std::chrono::seconds(5));
}

void forgetStoredNotifications() {
    t_stored.clear();
}

int DeliverMessages(ServerContext& server, int accountId) {
    if (!server.org || !server.db) return 0;
    for (auto it = t_stored.begin(); it != t_stored.end(); ++it) {
        if (it->accountId != accountId) continue;
        const int afterId = it->afterId;
        t_stored.erase(it);
        return deliverNew(server, accountId, afterId);
    }
    const std::optional<OrgEmployee> row = server.org->findById(accountId);
    if (!row || !row->link || !isOnline(row->rec)) return 0;
    // A full delivery runs on the account's own turn (its login, its online check); another
    // request's is left to the account's next redelivery.
    auto session = std::dynamic_pointer_cast<Session>(row->link);
    if (!session || !session->servedHere()) return 0;
    // Read a page at a time as the queue drains, on the session's own turn; acknowledged rows
    // about to be deleted are left out.
    std::weak_ptr<Session> weak = session;
    session->addProducer([&server, accountId, weak, afterId = 0]() mutable {
        const std::shared_ptr<Session> s = weak.lock();
        if (!s || !s->isOpen()) return false;
        const std::optional<OrgEmployee> now = server.org->findById(accountId);
        if (!now || !now->link || now->link->sessionId() != s->sessionId() || !isOnline(now->rec))
            return false;
        const std::vector<TCBMsg> page =
            MessageStore(*server.db).forRecipientAfter(accountId, afterId, kDeliveryPage);
        const int pause = pacedMs(server);
        for (const TCBMsg& m : page) {
            afterId = m.id;
            if (server.acks->pending(accountId, m.id)) continue;
            sendRecord<skMsg>(*s, m, pause);
        }
        return int(page.size()) == kDeliveryPage;
    });
    return 0;
}

bool MessageLimiter::needsWaitingCount(int senderId, int recipientId, int cap, qint64 nowMs) {
    std::lock_guard lock(m_mutex);
    if (nowMs - m_waitingSweptMs > kWaitingFreshMs) {
        m_waitingSweptMs = nowMs;
        std::erase_if(m_waiting, [&](const auto& e) { return nowMs - e.second.readMs > kWaitingFreshMs; });
    }
    const auto it = m_waiting.find({senderId, recipientId});
    return it == m_waiting.end() || nowMs - it->second.readMs > kWaitingFreshMs ||
           it->second.bound >= cap / 2;
}

void MessageLimiter::waitingCounted(int senderId, int recipientId, int count, qint64 nowMs) {
    std::lock_guard lock(m_mutex);
    m_waiting[{senderId, recipientId}] = Waiting{count, nowMs};
}

void MessageLimiter::waitingStored(int senderId, int recipientId) {
    std::lock_guard lock(m_mutex);
    const auto it = m_waiting.find({senderId, recipientId});
    if (it != m_waiting.end()) ++it->second.bound;
}

void registerMessageHandlers(HandlerRegistry& registry) {
    registry.on<skSendMsg>(handleSendMsg);
    registry.on<skDelMsg>(handleDelMsg);
    registry.addLoginStep(LoginStepOrder::Messages, QStringLiteral("messages"), deliverAtLogin);
}
