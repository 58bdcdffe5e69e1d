/*
 * Handles the work diary requests and the login step that lists recent entries. handleWork stores
 * a new entry or an edit with the requester as author. handleWorkInfo sends a full entry when the
 * diary visibility rules let the requester read it. handleDelWork deletes an entry when the diary
 * rules allow it and echoes it back. Edits and deletes check the stored row inside the transaction
 * that changes it, and every handler ends silently without a logged-in account.
 */
#include "server/core/handlers/DiaryHandlers.h"

#include "common/Commands.h"
#include "common/DateTime.h"
#include "common/rules/DiaryStateRules.h"
#include "server/core/ServerContext.h"
#include "server/core/handlers/HandlerRegistry.h"
#include "server/core/handlers/QueryHandlers.h"
#include "server/core/handlers/Refusal.h"
#include "server/core/handlers/RequestContext.h"
#include "server/core/rules/DateRules.h"
#include "server/core/rules/ValueRules.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/stores/DiaryStore.h"

#include <QDateTime>

namespace {

// List records carry only these fields; the rest stay value-initialised.
TCBWorkSub summaryOf(const TCBWork& w) {
    TCBWorkSub s{};
    s.Workid = w.Workid;
    s.Title = w.Title;
    s.UserID = w.UserID;
    s.UserName = w.UserName;
    s.CreateDate = w.CreateDate;
    s.WorkDate = w.WorkDate;
    s.TypeID = w.TypeID;
    s.DeptID = w.DeptID;
    return s;
}

void handleWork(RequestContext& ctx, TCBWork w) {
    const std::optional<Employee> me = ctx.account();
    if (!me) return;
    // A negative id is dropped silently; 0 asks for a new entry.
    if (w.Workid < 0) return;
    if (!valuerules::isDiaryVisibility(w.TypeID)) {
        logRefusal(ctx, QStringLiteral("工作日志：类型超出范围"), QString::number(w.TypeID));
        return;
    }
    // The author is whoever asks.
    w.UserID = me->ID;
    w.UserName = me->LoginName;
    w.DeptID = me->BranchID;
    setLongText(w.Content, w.Length, longText(w.Content, w.Length));

    DiaryStore store(ctx.database());
    // One time serves both the edit check and the store, so the two agree.
    const QDateTime now = QDateTime::currentDateTime();
    // An edit is judged against the entry as stored, in the transaction that replaces it.
    {
        Transaction tx(ctx.database());
        if (w.Workid != 0) {
            const std::optional<TCBWork> stored = store.load(w.Workid);
            // Only an existing entry of one's own can be edited; keys are the server's to choose.
            if (!stored || stored->UserID != me->ID) {
                logRefusal(ctx, QStringLiteral("工作日志：不是自己的日志"), QString::number(w.Workid));
                return;
            }
            if (!diary::mayChange(diary::factsOf(*stored, me->ID, now))) {
                logRefusal(ctx, QStringLiteral("工作日志：日志已过期，不能再改"), QString::number(w.Workid));
                return;
            }
            w.CreateDate = stored->CreateDate; // an edit keeps the first storing time
        }
        store.store(w, now);
        // Each refusal returns before commit, and the reply is sent only once the transaction has
        // committed.
        tx.commit();
    }
    ctx.reply<skWork>(summaryOf(w));
}

void handleWorkInfo(RequestContext& ctx, const TCBWork& w) {
    const std::optional<Employee> me = ctx.account();
    if (!me) return;
    const std::optional<TCBWork> stored = DiaryStore(ctx.database()).load(w.Workid);
    if (!stored) return;
    // The author's current department is used, the stored one when none is found.
    int dept = workctx::departmentOf(ctx.server(), stored->UserID);
    if (dept < 0) dept = stored->DeptID;
    // A reader who may not see the entry gets no answer and no log line.
    if (!workrules::mayReadDiary(workctx::viewerOf(ctx.server(), *me), stored->UserID, dept, stored->TypeID))
        return;
    ctx.reply<skWorkInfo>(*stored);
}

void handleDelWork(RequestContext& ctx, const TCBWork& w) {
    const std::optional<Employee> me = ctx.account();
    if (!me) return;
    DiaryStore store(ctx.database());
    std::optional<TCBWork> stored;
    {
        Transaction tx(ctx.database());
        stored = store.load(w.Workid);
        if (!stored) return; // nothing to delete, nothing to echo
        if (!diary::mayDelete(diary::factsOf(*stored, me->ID, QDateTime::currentDateTime()))) {
            logRefusal(ctx, QStringLiteral("删除工作日志：此时不能删除"), QString::number(w.Workid));
            return;
        }
        // A failed remove sends no echo and commits nothing.
        if (!store.remove(w.Workid)) return;
        tx.commit();
    }
    ctx.reply<skDelWork>(*stored);
}

void sendDiaryAtLogin(RequestContext& ctx, const Employee& account) {
    // Entries since three days before now go out as summaries.
    const QDateTime since = workrules::daysBack(QDateTime::currentDateTime(), 3);
    const std::vector<TCBWork> rows = DiaryStore(ctx.database()).loginList(account.ID, since);
    for (const TCBWork& w : rows)
        if (!workctx::sendListRecord<skWork>(ctx, summaryOf(w))) return;
}

} // namespace

void registerDiaryHandlers(HandlerRegistry& registry) {
    registry.on<skWork>(handleWork);
    registry.on<skWorkInfo>(handleWorkInfo);
    registry.on<skDelWork>(handleDelWork);
    registry.addLoginStep(LoginStepOrder::Diary, QStringLiteral("diary"), sendDiaryAtLogin);
}
