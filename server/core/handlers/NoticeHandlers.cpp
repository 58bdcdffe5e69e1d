/*
 * Handles the bulletin board: publishing or editing a notice, deleting one, reading one in full,
 * and sending the last week's notices at login. Each request handler takes the requesting
 * session's account and does nothing without one. Publish, edit and delete consult the notice
 * rules and log a refusal otherwise. Checks against the stored row run inside a transaction, and
 * other clients hear of a change only after its commit. A notice dated ahead stays with its
 * publisher until its day.
 */
#include "server/core/handlers/NoticeHandlers.h"

#include "common/Commands.h"
#include "common/DateTime.h"
#include "common/Values.h"
#include "common/rules/NoticeStateRules.h"
#include "server/core/ServerContext.h"
#include "server/core/handlers/HandlerRegistry.h"
#include "server/core/handlers/Refusal.h"
#include "server/core/handlers/RequestContext.h"
#include "server/core/rules/DateRules.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/stores/NoticeStore.h"

#include <QDateTime>

namespace {

// The login list covers notices between daysBack(now, 7) and now.
constexpr int kNoticeDaysBack = 7;

bool isOnline(const Employee& e) {
    return isConnectedState(e.State.toString());
}

// Day count of today's 00:00, so a HintDate minus this is days from the start of today.
double todayMidnight() {
    return toDayCount(QDateTime(QDate::currentDate(), QTime(0, 0)));
}

void handleSendBoardMsg(RequestContext& ctx, TCBBoardMSG n) {
    const std::optional<Employee> me = ctx.account();
    if (!me) return;
    if (!notices::mayPublish(me->BoardID)) {
        logRefusal(ctx, QStringLiteral("发布公告：没有公告权限"), QString::number(n.id));
        return;
    }
    // Publisher ID and name come from the account, never from the request.
    n.FromID = me->ID;
    n.FromName.assignBytes(me->LoginName.Data, me->LoginName.size());
    n.TypeID = 0;
    setLongText(n.Content, n.Length, longText(n.Content, n.Length));
    NoticeStore store(ctx.database());
    // A nonzero id asks for an edit of a stored notice; zero publishes a new one.
    if (n.id != 0) {
        // An edit keeps ID and first publication time, is for the publisher only, and tells nobody.
        Transaction tx(ctx.database());
        const std::optional<TCBBoardMSG> stored = store.find(n.id);
        // A missing notice and a not-editable one get the same refusal, and the transaction is not
        // committed.
        if (!stored || !notices::noticeAccess(notices::factsOf(*stored, me->ID, me->BoardID)).editable) {
            logRefusal(ctx, QStringLiteral("修改公告：不是自己的公告"), QString::number(n.id));
            return;
        }
        n.CreateDate = stored->CreateDate;
        store.replace(n);
        tx.commit();
        return;
    }
    // New notices are stamped with the current time; insertNew stores them.
    n.CreateDate = toDayCount(QDateTime::currentDateTime());
    store.insertNew(n);
    const TCBBoardSub sub = boardSubOf(n);
    // E.g. a HintDate of tomorrow 09:00 is 1.375 days past today's midnight, so it waits; today at
    // 21:00 gives 0.875, so it goes out now.
    if (n.HintDate - todayMidnight() >= 1.0) {
        // Dated tomorrow or later: only the publisher sees it now.
        if (isOnline(*me)) ctx.reply<skBoardMSG>(sub);
        return;
    }
    ctx.fanOut<skBoardMSG>(sub, FanOut{true, 0, 0});
}

void handleDelBoard(RequestContext& ctx, const TCBBoardMSG& r) {
    const std::optional<Employee> me = ctx.account();
    if (!me) return;
    NoticeStore store(ctx.database());
    std::optional<TCBBoardMSG> stored;
    {
        Transaction tx(ctx.database());
        stored = store.find(r.id);
        // Nothing is sent to anyone when the notice is not found.
        if (!stored) return; // nothing to delete, nobody to tell
        if (!notices::noticeAccess(notices::factsOf(*stored, me->ID, me->BoardID)).deleteShown) {
            logRefusal(ctx, QStringLiteral("删除公告：不是自己的公告"), QString::number(r.id));
            return;
        }
        // A failed remove returns before commit, so nobody is told.
        if (!store.remove(r.id)) return;
        tx.commit();
    }
    // Runs after the transaction's scope has closed, so the broadcast follows a committed deletion
    // and carries the stored row, not the request.
    ctx.fanOut<skDelBoard>(*stored, FanOut{true, ctx.pace(), 0});
}

void handleBoardInfo(RequestContext& ctx, const TCBBoardSub& r) {
    const std::optional<TCBBoardMSG> stored = NoticeStore(ctx.database()).find(r.id);
    if (!stored) return;
    // A notice dated ahead is its publisher's alone until its day, as in the login list.
    const bool readable =
        stored->FromID == ctx.accountId() || fromDayCount(stored->HintDate) <= QDateTime::currentDateTime();
    // An early read gets no reply; it is only noted in the repeated-lines log.
    if (!readable) {
        ctx.server().repeatedLines.note(
            QStringLiteral("公告未到日期"),
            QStringLiteral("用户 %1 读取未到日期的公告 %2，已拒绝").arg(ctx.accountId()).arg(stored->id));
        return;
    }
    ctx.reply<skBoardInfo>(*stored);
}

void sendNoticesAtLogin(RequestContext& ctx, const Employee&) {
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<TCBBoardSub> notices =
        NoticeStore(ctx.database()).between(workrules::daysBack(now, kNoticeDaysBack), now);
    const int pause = ctx.pace();
    // Each notice summary is replied with the pace taken once before streaming.
    ctx.streamEach(std::move(notices), [pause](RequestContext& c, const TCBBoardSub& s, size_t) {
        c.reply<skBoardMSG>(s, pause);
    });
}

} // namespace

void registerNoticeHandlers(HandlerRegistry& registry) {
    registry.on<skSendBoardMsg>(handleSendBoardMsg);
    registry.on<skDelBoard>(handleDelBoard);
    registry.on<skBoardInfo>(handleBoardInfo);
    registry.addLoginStep(LoginStepOrder::Notices, QStringLiteral("notices"), sendNoticesAtLogin);
}
