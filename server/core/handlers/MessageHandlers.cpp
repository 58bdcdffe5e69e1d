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
#include "server/core/rules/DateRules.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/stores/AccountStore.h"
#include "server/core/storage/stores/MessageStore.h"
#include "server/core/storage/stores/NoticeStore.h"

namespace {

enum MessageAddressing { ToEveryone = 0, ToAccount = 1, ToDepartment = 3 };
constexpr int kSendRightEveryone = 3;
constexpr int kNoticeDaysBack = 7;

bool isOnline(const Employee& e) {
    return isConnectedState(e.State.toString());
}

void handleSendMsg(RequestContext& ctx, TCBMsg m) {
    const std::optional<Employee> me = ctx.account();
    if (!me || me->SendID <= 0) return;
    if (m.TypeID == ToEveryone && me->SendID != kSendRightEveryone) return;
    if (m.TypeID != ToEveryone && m.TypeID != ToAccount && m.TypeID != ToDepartment) {
        logRefusal(ctx, QStringLiteral("发送消息：发送方式超出范围"), QString::number(m.TypeID));
        return;
    }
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
    MessageStore messages(ctx.database());
    if (m.TypeID != ToEveryone && m.TypeID != ToDepartment) {
        // One colleague gets it at once; departments and everyone at the next login or redelivery.
        if (m.toObj != 0 && messages.insertIfAccount(m.toObj, m)) DeliverMessages(ctx.server(), m.toObj);
        return;
    }
    AccountStore accounts(ctx.database());
    const QList<int> recipients =
        m.TypeID == ToEveryone ? accounts.allUserIds(me->ID) : accounts.userIdsOfDept(m.toObj);
    if (!recipients.isEmpty()) messages.insertForEach(recipients, m);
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

double todayMidnight() {
    return toDayCount(QDateTime(QDate::currentDate(), QTime(0, 0)));
}

void handleSendBoardMsg(RequestContext& ctx, TCBBoardMSG n) {
    const std::optional<Employee> me = ctx.account();
    if (!me || me->BoardID <= 0) return;
    n.FromID = me->ID;
    n.FromName.assignBytes(me->LoginName.Data, me->LoginName.size());
    n.TypeID = 0;
    setLongText(n.Content, n.Length, longText(n.Content, n.Length));
    NoticeStore store(ctx.database());
    if (n.id != 0) {
        // An edit keeps ID and first publication time, is for the publisher only, and tells nobody.
        const std::optional<TCBBoardMSG> stored = store.find(n.id);
        if (!stored || stored->FromID != me->ID) return;
        n.CreateDate = stored->CreateDate;
        store.replace(n);
        return;
    }
    n.CreateDate = toDayCount(QDateTime::currentDateTime());
    store.insertNew(n);
    const TCBBoardSub sub = boardSubOf(n);
    if (n.HintDate - todayMidnight() >= 1.0) {
        // Dated tomorrow or later: only the publisher sees it now.
        if (isOnline(*me)) ctx.reply<skBoardMSG>(sub);
        return;
    }
    ctx.fanOut<skBoardMSG>(sub, FanOut{true, 0, 0});
}

void handleDelBoard(RequestContext& ctx, const TCBBoardMSG& r) {
    NoticeStore store(ctx.database());
    const std::optional<TCBBoardMSG> stored = store.find(r.id);
    if (!stored || stored->FromID != ctx.accountId()) return;
    if (!store.remove(r.id)) return;
    ctx.fanOut<skDelBoard>(*stored, FanOut{true, ctx.pace(), 0});
}

void handleBoardInfo(RequestContext& ctx, const TCBBoardSub& r) {
    const std::optional<TCBBoardMSG> stored = NoticeStore(ctx.database()).find(r.id);
    if (stored) ctx.reply<skBoardInfo>(*stored);
}

void sendNoticesAtLogin(RequestContext& ctx, const Employee&) {
    const QDateTime now = QDateTime::currentDateTime();
    const std::vector<TCBBoardSub> notices =
        NoticeStore(ctx.database()).between(workrules::daysBack(now, kNoticeDaysBack), now);
    for (const TCBBoardSub& s : notices) {
        if (!ctx.session().isOpen()) break;
        ctx.reply<skBoardMSG>(s, ctx.pace());
    }
}

void deliverAtLogin(RequestContext& ctx, const Employee& account) {
    DeliverMessages(ctx.server(), account.ID);
}

} // namespace

bool StoreNotification(ServerContext& server, const TCBMsg& message) {
    try {
        MessageStore(*server.db).insert(message.toObj, message);
        return true;
    } catch (const DbError& e) {
        server.storage.writeFailed(e.text(), server.log);
        return false;
    }
}

void deleteAcknowledged(ServerContext& server) {
    std::vector<AckQueue::Ack> acks = server.acks->take();
    if (acks.empty() || !server.db) {
        server.acks->forget(acks);
        return;
    }
    std::vector<std::pair<int, int>> rows;
    rows.reserve(acks.size());
    for (const AckQueue::Ack& a : acks)
        rows.emplace_back(a.id, a.toObj);
    try {
        MessageStore(*server.db).removeEach(rows);
        server.storage.writeSucceeded(server.log);
    } catch (const DbError& e) {
        server.storage.writeFailed(e.text(), server.log);
        // The rows stay and are delivered again later, as if the acknowledgements were lost.
        if (server.log) server.log->write(QStringLiteral("删除已确认的消息失败：%1").arg(e.text()));
    }
    server.acks->forget(acks);
}

int DeliverMessages(ServerContext& server, int accountId) {
    if (!server.org || !server.db) return 0;
    const std::optional<OrgEmployee> row = server.org->findById(accountId);
    if (!row || !row->link || !isOnline(row->rec)) return 0;
    const std::vector<TCBMsg> messages = MessageStore(*server.db).forRecipient(accountId);
    const int pause = pacedMs(server);
    int sent = 0;
    for (const TCBMsg& m : messages) {
        if (server.acks->pending(accountId, m.id)) continue; // acknowledged already, its row about to go
        sendRecord<skMsg>(*row->link, m, pause);
        ++sent;
    }
    return sent;
}

void registerMessageHandlers(HandlerRegistry& registry) {
    registry.on<skSendMsg>(handleSendMsg);
    registry.on<skDelMsg>(handleDelMsg);
    registry.on<skSendBoardMsg>(handleSendBoardMsg);
    registry.on<skDelBoard>(handleDelBoard);
    registry.on<skBoardInfo>(handleBoardInfo);
    registry.addLoginStep(LoginStepOrder::Messages, QStringLiteral("messages"), deliverAtLogin);
    registry.addLoginStep(LoginStepOrder::Notices, QStringLiteral("notices"), sendNoticesAtLogin);
}
