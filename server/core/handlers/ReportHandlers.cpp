/*
 * Handles work-report requests: storing a new or edited report, reviewing, deleting and reading
 * one, plus a login step that sends the account's report list. Each handler takes the requester
 * from the bound account and returns silently when there is none. Every write runs inside a
 * Transaction that loads the stored report, checks it against the reports:: and workrules rules,
 * and stores the change together with any notification. A refused check logs through logRefusal
 * and returns before the commit. Live delivery to a reviewer or author happens only after the
 * commit.
 */
#include "server/core/handlers/ReportHandlers.h"

#include "common/Commands.h"
#include "common/DateTime.h"
#include "common/rules/ReportStateRules.h"
#include "server/core/ServerContext.h"
#include "server/core/handlers/HandlerRegistry.h"
#include "server/core/handlers/MessageHandlers.h"
#include "server/core/handlers/QueryHandlers.h"
#include "server/core/handlers/Refusal.h"
#include "server/core/handlers/RequestContext.h"
#include "server/core/org/Organisation.h"
#include "server/core/rules/DateRules.h"
#include "server/core/rules/ValueRules.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/stores/ReportStore.h"

#include <QDateTime>

using namespace workrules;

namespace {

// Online means any State other than the disconnected text; it does not check for a connection.
bool isOnline(const Employee& e) {
    return e.State.toString() != QStringLiteral("断开");
}

// The parties the read and review rules judge: the author, the author's department and the
// reviewer. The author's current department is preferred over the one stored with the report.
ReportParties partiesOf(ServerContext& server, const TCBLog& stored) {
    int dept = workctx::departmentOf(server, stored.UserID);
    if (dept < 0)
        dept = stored.DeptID; // author's account is gone: judge by the department stored with the report
    return {stored.UserID, dept, stored.ToId};
}

// The list summary of a report. s{} leaves ToId, WeekSeq and Inte at zero; only the login step
// fills them.
TCBLogSub summaryOf(const TCBLog& r) {
    TCBLogSub s{};
    s.Logid = r.Logid;
    s.Title = r.Title;
    s.UserID = r.UserID;
    s.UserName = r.UserName;
    s.CreateDate = r.CreateDate;
    s.LogDate = r.LogDate;
    s.TypeID = r.TypeID;
    s.DeptID = r.DeptID;
    s.DeptName.assign(r.DeptName.toString());
    return s;
}

// A stored message tied to a report rather than a plan (Planid 0), stamped with the current day
// count.
TCBMsg reportNotification(int logId, const QString& from, int toId, const QString& title,
                          const QString& content) {
    TCBMsg m{};
    m.Planid = 0;
    m.Logid = logId;
    m.FromObj.assign(from);
    m.toObj = toId;
    m.SendDateTime = toDayCount(QDateTime::currentDateTime());
    m.Title.assign(title);
    m.Content.assign(content);
    return m;
}

void handleLog(RequestContext& ctx, TCBLog r) {
    const std::optional<Employee> me = ctx.account();
    if (!me) return;
    ServerContext& server = ctx.server();
    // Logid 0 asks for a new report and a positive one for an edit; a negative id is dropped
    // without a log line.
    if (r.Logid < 0) return;
    if (!valuerules::isReportPeriod(r.TypeID)) {
        logRefusal(ctx, QStringLiteral("工作报告：报告类型超出范围"), QString::number(r.TypeID));
        return;
    }
    // A chosen reviewer must be an account; the default one is found below.
    if (r.seltype && !server.org->findById(r.ToId)) {
        logRefusal(ctx, QStringLiteral("工作报告：没有这个审阅人"), QString::number(r.ToId));
        return;
    }
    // The author is whoever asks.
    r.UserID = me->ID;
    r.UserName = me->LoginName;
    r.DeptID = me->BranchID;
    if (const auto branch = server.org->findBranch(me->BranchID)) r.DeptName.assign(branch->Name.toString());
    // Copy what the array holds; Length says how much that is.
    setLongText(r.Content, r.Length, longText(r.Content, r.Length));

    ReportStore store(ctx.database());
    const QDateTime now = QDateTime::currentDateTime();
    // Without a chosen reviewer, the reviewer rules pick one from the organisation. When they find
    // nobody (-1), the report goes to its own author, which later suppresses both the notification
    // and the live send.
    if (!r.seltype) {
        r.ToId =
            findReviewer(workctx::staffOf(server), workctx::departmentsOf(server), me->LevelID, me->BranchID);
        if (r.ToId < 0) r.ToId = r.UserID;
    }
    // An edit is judged against the report as stored, in the transaction that replaces it. The
    // report and its reviewer's notification are stored together or not at all, and nobody hears
    // of the report before both are.
    {
        Transaction tx(ctx.database());
        int wasScore = 0;
        // An edit must be allowed on the stored row, and it carries over that row's creation time
        // and score.
        if (r.Logid != 0) {
            const std::optional<TCBLog> stored = store.load(r.Logid);
            // Only an existing entry of one's own can be edited; keys are the server's to choose.
            if (!stored || stored->UserID != me->ID) {
                logRefusal(ctx, QStringLiteral("工作报告：不是自己的报告"), QString::number(r.Logid));
                return;
            }
            if (!reports::mayChange(reports::factsOf(*stored, me->ID, now.date()))) {
                logRefusal(ctx, QStringLiteral("工作报告：已评分或已过期，不能再改"),
                           QStringLiteral("%1 分数%2").arg(r.Logid).arg(stored->Inte));
                return;
            }
            r.CreateDate = stored->CreateDate; // an edit keeps the first storing time
            wasScore = stored->Inte;
        }
        // wasScore is the score the edit saw (0 for a new report). A 0 from store is taken to mean
        // the row changed meanwhile, and returning leaves the transaction uncommitted.
        if (store.store(r, now, wasScore) == 0) {
            logRefusal(ctx, QStringLiteral("工作报告：报告已被改动"), QString::number(r.Logid));
            return;
        }
        // A report to oneself stores no notification.
        if (r.ToId != r.UserID)
            StoreNotification(
                server,
                reportNotification(r.Logid, r.UserName.toString(), r.ToId,
                                   QStringLiteral("你有一份新的工作报告待处理,请查看!!"),
                                   reportNotificationContent(r.UserName.toString(), r.Title.toString())));
        tx.commit();
    }

    // The author's echo goes first. The reviewer gets the same summary live only when bound to a
    // connection and not disconnected, and DeliverMessages then pushes the stored notification.
    const TCBLogSub summary = summaryOf(r);
    ctx.reply<skLog>(summary);
    if (r.ToId == r.UserID) return;
    const std::optional<OrgEmployee> reviewer = server.org->findById(r.ToId);
    if (reviewer && reviewer->link && isOnline(reviewer->rec)) {
        ctx.sendToAccount<skLog>(r.ToId, summary, ctx.pace());
        DeliverMessages(server, r.ToId);
    }
}

void handleUpdateLog(RequestContext& ctx, const TCBLog& r) {
    const std::optional<Employee> me = ctx.account();
    if (!me) return;
    ServerContext& server = ctx.server();
    ReportStore store(ctx.database());
    // The reviewer's name comes from his account, not from the request.
    const QString sayName = me->LoginName.toString();
    const QString reText = r.ReText.toString();
    const QString values = QStringLiteral("%1 分数%2").arg(r.Logid).arg(r.Inte);
    int author = 0;
    bool notify = false;
    // The review is judged against the report as stored; the review and the author's
    // notification are stored together or not at all.
    {
        Transaction tx(ctx.database());
        const std::optional<TCBLog> stored = store.load(r.Logid);
        if (!stored) return;
        // Two separate checks: the organisation rule on who may review this author's reports, and
        // the report-state rule on whether the report can still be reviewed today.
        if (!mayReviewReport(workctx::viewerOf(server, *me), partiesOf(server, *stored)) ||
            !reports::mayReview(reports::factsOf(*stored, me->ID, QDate::currentDate()))) {
            logRefusal(ctx, QStringLiteral("工作报告点评：无权点评这份报告"), values);
            return;
        }
        // A non-empty text from reviewProblem means a missing opinion or a score that is not
        // positive; only the id and score go to the log.
        if (!reports::reviewProblem(reText, r.Inte).isEmpty()) {
            logRefusal(ctx, QStringLiteral("工作报告点评：缺少意见或分数不是正数"), values);
            return;
        }
        author = stored->UserID;
        const std::optional<OrgEmployee> authorRow = server.org->findById(author);
        // The author is notified only if the account still exists and is not bound to this same
        // connection.
        notify = authorRow && !workctx::isOnRequesterConnection(ctx, author);
        // A failed review write returns without a log line and leaves the transaction uncommitted.
        if (!store.review(r.Logid, r.Inte, sayName, reText)) return;
        if (notify)
            StoreNotification(server,
                              reportNotification(r.Logid, sayName, author,
                                                 reviewNotificationTitle(stored->Title.toString()), reText));
        tx.commit();
    }
    if (!notify) return;
    // The author is looked up again after the commit, so delivery depends on the author being
    // online now.
    const std::optional<OrgEmployee> authorRow = server.org->findById(author);
    if (authorRow && isOnline(authorRow->rec)) DeliverMessages(server, author);
}

void handleDelLog(RequestContext& ctx, const TCBLog& r) {
    const std::optional<Employee> me = ctx.account();
    if (!me) return;
    ReportStore store(ctx.database());
    std::optional<TCBLog> stored;
    {
        Transaction tx(ctx.database());
        stored = store.load(r.Logid);
        if (!stored) return; // nothing to delete, nothing to echo
        const QString values = QStringLiteral("%1 分数%2").arg(r.Logid).arg(stored->Inte);
        if (!reports::mayDelete(reports::factsOf(*stored, me->ID, QDate::currentDate()))) {
            logRefusal(ctx, QStringLiteral("删除工作报告：此时不能删除"), values);
            return;
        }
        // remove gets the score seen at load. A false result is taken to mean the report changed
        // in between, and nothing is committed.
        if (!store.remove(r.Logid, stored->Inte)) {
            logRefusal(ctx, QStringLiteral("删除工作报告：报告已被改动"), values);
            return;
        }
        tx.commit();
    }
    // The echo is the report as loaded before deletion, so the client learns which row went.
    ctx.reply<skDelLog>(*stored);
}

void handleLogInfo(RequestContext& ctx, const TCBLog& r) {
    const std::optional<Employee> me = ctx.account();
    if (!me) return;
    std::optional<TCBLog> stored = ReportStore(ctx.database()).load(r.Logid);
    if (!stored || !mayReadReport(workctx::viewerOf(ctx.server(), *me), partiesOf(ctx.server(), *stored)))
        return;
    // The stored copy carries the request's seltype back in the answer. An unknown report, or one
    // the viewer may not read, gets no reply at all.
    stored->seltype = r.seltype;
    ctx.reply<skLogInfo>(*stored);
}

void sendReportsAtLogin(RequestContext& ctx, const Employee& account) {
    const QDateTime now = QDateTime::currentDateTime();
    const std::vector<TCBLog> rows =
        ReportStore(ctx.database()).loginList(account.ID, workrules::daysBack(now, 0));
    for (const TCBLog& r : rows) {
        TCBLogSub s = summaryOf(r);
        s.ToId = r.ToId;
        s.WeekSeq = r.WeekSeq;
        s.Inte = r.Inte;
        // Each row is a summary plus reviewer, week sequence and score. The loop stops as soon as
        // the connection is gone, leaving later rows unsent.
        if (!workctx::sendListRecord<skLog>(ctx, s)) return;
    }
}

} // namespace

// Binds each report code to its handler. LoginStepOrder::Reports places the report list among the
// other login steps.
void registerReportHandlers(HandlerRegistry& registry) {
    registry.on<skLog>(handleLog);
    registry.on<skUpdateLog>(handleUpdateLog);
    registry.on<skDelLog>(handleDelLog);
    registry.on<skLogInfo>(handleLogInfo);
    registry.addLoginStep(LoginStepOrder::Reports, QStringLiteral("reports"), sendReportsAtLogin);
}
