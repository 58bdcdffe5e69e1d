#include "server/core/handlers/PlanHandlers.h"

#include "common/Commands.h"
#include "common/DateTime.h"
#include "common/RecordSanitise.h"
#include "common/rules/PlanStateRules.h"
#include "server/core/ServerContext.h"
#include "server/core/handlers/HandlerRegistry.h"
#include "server/core/handlers/MessageHandlers.h"
#include "server/core/handlers/QueryHandlers.h"
#include "server/core/handlers/Refusal.h"
#include "server/core/handlers/RequestContext.h"
#include "server/core/org/Organisation.h"
#include "server/core/rules/ValueRules.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/stores/PlanStore.h"

#include <QDateTime>

#include <array>

using namespace workrules;

namespace {

bool isOnline(const Employee& e) {
    return e.State.toString() != QStringLiteral("断开");
}

PlanParties partiesOf(ServerContext& server, const TCBPlan& stored) {
    return {stored.FromID, stored.ToID, workctx::departmentOf(server, stored.ToID)};
}

// The fields a plan summary carries; everything else zero.
TCBPlan summaryOf(const TCBPlan& p) {
    TCBPlan s{};
    s.id = p.id;
    s.FromID = p.FromID;
    s.ToID = p.ToID;
    s.ToName = p.ToName;
    s.Title = p.Title;
    s.Quality = p.Quality;
    s.Status = p.Status;
    s.Process = p.Process;
    s.BeginDate = p.BeginDate;
    s.PlanDate = p.PlanDate;
    s.EndDate = p.EndDate;
    s.priority = p.priority;
    return s;
}

// The department list row: the whole plan but for links, self-assessment and attachment.
TCBPlan departmentRowOf(const TCBPlan& p) {
    TCBPlan r = p;
    r.PID = 0;
    r.SID = 0;
    r.MyQuality = 0;
    r.TrueFileName.clear();
    r.FileName.clear();
    r.isNew = 0;
    r.TypeID = 0;
    return r;
}

// Copies the stored columns over a received record; the fields no column backs keep what the
// client sent.
void applyStored(TCBPlan& rec, const TCBPlan& stored) {
    rec.id = stored.id;
    rec.FromID = stored.FromID;
    rec.ToID = stored.ToID;
    rec.PID = stored.PID;
    rec.SID = stored.SID;
    rec.ToName = stored.ToName;
    rec.CreateDate = stored.CreateDate;
    rec.BeginDate = stored.BeginDate;
    rec.PlanDate = stored.PlanDate;
    rec.EndDate = stored.EndDate;
    rec.Title = stored.Title;
    rec.TrueFileName = stored.TrueFileName;
    rec.FileName = stored.FileName;
    rec.PlanText = stored.PlanText;
    rec.DoText = stored.DoText;
    rec.CheckText = stored.CheckText;
    rec.ActionText = stored.ActionText;
    rec.ReText = stored.ReText;
    rec.Inte = stored.Inte;
    rec.TheDay = stored.TheDay;
    rec.Quality = stored.Quality;
    rec.MyQuality = stored.MyQuality;
    rec.Status = stored.Status;
    rec.Process = stored.Process;
    rec.priority = stored.priority;
}

TCBMsg planNotification(int planId, const Employee& from, int toId, const QString& title,
                        const QString& content) {
    TCBMsg m{};
    m.Planid = planId;
    m.Logid = 0;
    m.FromObj = from.Name;
    m.toObj = toId;
    m.SendDateTime = toDayCount(QDateTime::currentDateTime());
    m.Title.assign(title);
    m.Content.assign(content);
    return m;
}

void handleSendPlan(RequestContext& ctx, TCBPlan p) {
    const std::optional<Employee> me = ctx.account();
    if (!me) return;
    p.FromID = me->ID; // the publisher is whoever asks
    ServerContext& server = ctx.server();
    PlanStore store(ctx.database());
    // Nothing is stored that names no account or carries a value outside its range.
    if (!server.org->findById(p.ToID)) {
        logRefusal(ctx, QStringLiteral("布置任务：没有这个用户"), QString::number(p.ToID));
        return;
    }
    if (!valuerules::isPlanPriority(p.priority)) {
        logRefusal(ctx, QStringLiteral("布置任务：优先级超出范围"), QString::number(p.priority));
        return;
    }
    if (p.PID < 0) {
        logRefusal(ctx, QStringLiteral("布置任务：没有这个上级任务"), QString::number(p.PID));
        return;
    }
    if (p.PID > 0) {
        // A follow-up may only hang below a plan its publisher can see.
        const std::optional<TCBPlan> parent = store.load(p.PID);
        if (!parent || !mayReadPlan(workctx::viewerOf(server, *me), partiesOf(server, *parent))) {
            logRefusal(ctx, QStringLiteral("布置任务：没有这个上级任务"), QString::number(p.PID));
            return;
        }
        // ...and once it is done and graded, as the editor offers "发布子循环".
        if (!plans::mayFollowUp(plans::situationOf(*parent, me->ID, me->LevelID))) {
            logRefusal(ctx, QStringLiteral("布置任务：上级任务尚未完成评定"),
                       QStringLiteral("%1 现状%2/%3").arg(p.PID).arg(parent->Status).arg(parent->Quality));
            return;
        }
    }
    // The plan and its assignee's notification are stored together or not at all, and nobody hears of
    // the plan before both are: a database lost half-way leaves neither and tells the sender so.
    std::optional<TCBPlan> stored;
    {
        Transaction tx(ctx.database());
        const int id = store.create(p, QDateTime::currentDateTime());
        stored = store.load(id);
        if (!stored) return;
        if (stored->ToID != stored->FromID)
            StoreNotification(server, planNotification(stored->id, *me, stored->ToID,
                                                       QStringLiteral("你有新的任务,请查看!!"),
                                                       stored->Title.toString()));
        tx.commit();
    }
    TCBPlan rec = *stored;
    rec.isNew = 1;
    rec.TypeID = 0;

    const std::optional<OrgEmployee> assignee = server.org->findById(rec.ToID);
    if (!assignee) return;
    const bool assigneeOnline = isOnline(assignee->rec) && assignee->link;
    if (assigneeOnline) ctx.sendToAccount<skSendPlan>(rec.ToID, rec, ctx.pace());
    const bool forOther = rec.ToID != rec.FromID;
    if (forOther) ctx.reply<skSendOverPlan>(rec, ctx.pace());
    if (!assigneeOnline) return;
    if (forOther) DeliverMessages(server, rec.ToID);
    const QList<int> superiors = planSuperiors(workctx::staffOf(server), workctx::departmentsOf(server),
                                               assignee->rec.LevelID, assignee->rec.BranchID);
    for (int superior : superiors)
        ctx.sendToAccount<skMySendPlan>(superior, rec, ctx.pace());
}

void handlePlanInfo(RequestContext& ctx, TCBPlan rec) {
    const std::optional<Employee> me = ctx.account();
    if (!me) return;
    const std::optional<TCBPlan> stored = PlanStore(ctx.database()).load(rec.id);
    if (!stored || !mayReadPlan(workctx::viewerOf(ctx.server(), *me), partiesOf(ctx.server(), *stored)))
        return;
    applyStored(rec, *stored);
    ctx.reply<skPlanInfo>(sanitised(rec));
}

// "id/TypeID/Status/Quality/MyQuality/Process" of an update request, for the log.
QString updateValues(const TCBPlan& p) {
    return QStringLiteral("%1/%2/%3/%4/%5/%6")
        .arg(p.id)
        .arg(p.TypeID)
        .arg(p.Status)
        .arg(p.Quality)
        .arg(p.MyQuality)
        .arg(p.Process);
}

void handleUpdatePlan(RequestContext& ctx, const TCBPlan& p) {
    const std::optional<Employee> me = ctx.account();
    if (!me) return;
    ServerContext& server = ctx.server();
    PlanStore store(ctx.database());
    const QDateTime now = QDateTime::currentDateTime();
    const std::array<QString, 3> titles = {QStringLiteral("你布置的任务已有结果,请查看!!"),
                                           QStringLiteral("你的任务的完成质量已有结果,请查看!!"),
                                           QStringLiteral("你的任务已有检查结果,请查看!!")};
    // The plan is judged as it is stored, in the transaction that writes it: who asks, what he
    // may do to it in its state (the editor's own rules), and the row to write follows from
    // both. The change and its notification are stored together or not at all, and whatever is
    // told below follows a change that was stored, never a refused or failed one.
    std::optional<TCBPlan> after;
    int notifiedId = 0;
    bool notify = false;
    {
        Transaction tx(ctx.database());
        const std::optional<TCBPlan> stored = store.load(p.id);
        if (!stored) return;
        if (!mayUpdatePlan(workctx::viewerOf(server, *me), p.TypeID, partiesOf(server, *stored))) {
            logRefusal(ctx, QStringLiteral("更新任务：无权修改这个任务"), updateValues(p));
            return;
        }
        const plans::UpdateJudgement judged = plans::judgeUpdate(*stored, me->ID, me->LevelID, p);
        if (!judged.accepted()) {
            logRefusal(ctx, judged.refusal,
                       updateValues(p) +
                           QStringLiteral(" 现状%1/%2").arg(stored->Status).arg(stored->Quality));
            return;
        }
        // Everyone told below is a party of the stored plan, never an ID from the request.
        notifiedId = p.TypeID == UpdateResult ? stored->FromID : stored->ToID;
        const bool ownResult = p.TypeID == UpdateResult && stored->ToID == stored->FromID; // nobody to tell
        const std::optional<OrgEmployee> target = server.org->findById(notifiedId);
        notify = !ownResult && target && !workctx::isOnRequesterConnection(ctx, notifiedId);
        bool changed = false;
        if (p.TypeID == UpdateResult)
            changed = store.reportResult(judged.row, *stored, now);
        else if (p.TypeID == UpdateGrade)
            changed = store.grade(judged.row, *stored);
        else
            changed = store.check(judged.row, *stored);
        if (!changed) {
            logRefusal(ctx, QStringLiteral("更新任务：任务已被改动"), updateValues(p));
            return;
        }
        // The plan goes out as it is stored now; only the kind of update comes from the request.
        after = store.load(p.id);
        if (!after) return;
        if (notify)
            StoreNotification(server, planNotification(p.id, *me, notifiedId, titles[p.TypeID - UpdateResult],
                                                       stored->Title.toString()));
        tx.commit();
    }
    if (p.TypeID == UpdateResult && after->ToID == after->FromID) return;
    TCBPlan out = *after;
    out.TypeID = p.TypeID;
    if (p.TypeID != UpdateGrade) {
        ctx.sendToAccount<skSendOverPlan>(out.FromID, out, ctx.pace());
    } else if (server.org->findById(out.ToID)) {
        out.Status = 2; // the assignee's copy of a graded plan reads as done
        ctx.sendToAccount<skUpdatePlan>(out.ToID, out, ctx.pace());
    }
    if (!notify) return;
    const std::optional<OrgEmployee> target = server.org->findById(notifiedId);
    if (target && isOnline(target->rec)) DeliverMessages(server, notifiedId);
}

void handleDelPlan(RequestContext& ctx, const TCBPlan& rec) {
    const std::optional<Employee> me = ctx.account();
    if (!me) return;
    PlanStore store(ctx.database());
    std::optional<TCBPlan> stored;
    {
        Transaction tx(ctx.database());
        stored = store.load(rec.id);
        if (!stored) return; // nothing to delete, nothing to echo
        const QString values =
            QStringLiteral("%1 现状%2/%3").arg(rec.id).arg(stored->Status).arg(stored->Quality);
        if (!mayDeletePlan(workctx::viewerOf(ctx.server(), *me), partiesOf(ctx.server(), *stored)) ||
            !plans::mayDelete(plans::situationOf(*stored, me->ID, me->LevelID))) {
            logRefusal(ctx, QStringLiteral("删除任务：此时不能删除"), values);
            return;
        }
        if (!store.remove(*stored)) {
            logRefusal(ctx, QStringLiteral("删除任务：任务已被改动"), values);
            return;
        }
        tx.commit();
    }
    // The echo follows the deletion, and only a real one; it names the stored plan.
    ctx.reply<skDelPlan>(summaryOf(*stored));
}

void sendDepartmentPlans(RequestContext& ctx, const Employee& account) {
    const DeptPlanScope scope = deptPlanScopeOfLevel(account.LevelID);
    if (scope == DeptPlanScope::None) return;
    const QList<int> subtree =
        scope == DeptPlanScope::Subtree ? ctx.server().org->subtree(account.BranchID) : QList<int>();
    const std::vector<TCBPlan> rows =
        PlanStore(ctx.database())
            .departmentPlans(scope, account.BranchID, subtree, QDateTime::currentDateTime());
    for (const TCBPlan& p : rows)
        if (!workctx::sendListRecord<skMySendPlan>(ctx, departmentRowOf(p))) return;
}

void handleDeptPlan(RequestContext& ctx) {
    const std::optional<Employee> me = ctx.account();
    if (me) sendDepartmentPlans(ctx, *me);
}

void sendAssignedPlans(RequestContext& ctx, const Employee& account) {
    const std::vector<TCBPlan> rows =
        PlanStore(ctx.database()).assignedTo(account.ID, QDateTime::currentDateTime());
    for (const TCBPlan& p : rows) {
        TCBPlan s = summaryOf(p);
        s.ToID = account.ID;
        if (!workctx::sendListRecord<skSendPlan>(ctx, s)) return;
    }
}

void sendPublishedPlans(RequestContext& ctx, const Employee& account) {
    const std::vector<TCBPlan> rows =
        PlanStore(ctx.database()).publishedBy(account.ID, QDateTime::currentDateTime());
    for (const TCBPlan& p : rows) {
        TCBPlan s = summaryOf(p);
        s.ToID = account.ID; // the published list carries the publisher's own ID here
        s.TypeID = 2;
        if (!workctx::sendListRecord<skSendOverPlan>(ctx, s)) return;
    }
}

} // namespace

void registerPlanHandlers(HandlerRegistry& registry) {
    registry.on<skSendPlan>(handleSendPlan);
    registry.on<skPlanInfo>(handlePlanInfo);
    registry.on<skUpdatePlan>(handleUpdatePlan);
    registry.on<skDelPlan>(handleDelPlan);
    registry.on<skDeptPlan>(handleDeptPlan);
    registry.addLoginStep(LoginStepOrder::PlansAssigned, QStringLiteral("plans assigned"), sendAssignedPlans);
    registry.addLoginStep(LoginStepOrder::PlansPublished, QStringLiteral("plans published"),
                          sendPublishedPlans);
    registry.addLoginStep(LoginStepOrder::DeptPlans, QStringLiteral("department plans"), sendDepartmentPlans);
}
