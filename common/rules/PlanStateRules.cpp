/*
 * Derives, from who looks at a plan and its status and quality, which editor controls are enabled,
 * and uses that one table on both sides. buildUpdate turns the editor's input into the update
 * record the enabled controls allow, checking GBK text lengths first; judgeUpdate rebuilds the
 * situation from the stored plan, accepts a request only if the same controls allow its kind, and
 * copies just the fields those controls cover onto the stored row. mayDelete and mayFollowUp each
 * read one flag of the same table.
 */
#include "common/rules/PlanStateRules.h"

#include "common/DateTime.h"
#include "common/PlanDates.h"
#include "common/ShortString.h"
#include "common/Values.h"

namespace plans {

// Steps run in order and later ones override earlier ones, so moving a step changes the result.
EditorControls editorControls(const EditorSituation& s) {
    EditorControls c;
    const bool publisher = s.meId == s.fromId;
    const bool assignee = s.meId == s.toId;
    const bool done = s.status == PlanDone;
    const bool graded = s.quality > 0;

    if (publisher) {
        c.qualityList = true;
        c.ok = true;
    }
    if (assignee) {
        c.statusList = true;
        c.ok = true;
    }
    c.endDate = s.endDateSet;
    c.parentLink = s.pid > 0;
    c.childLink = s.sid > 0;
    // A plan not yet done cannot be graded.
    if (!done) c.qualityList = false;
    // Comes after the done test so that a publisher looking at an unfinished plan, left with no
    // list, loses OK here.
    if (!c.statusList && !c.qualityList) c.ok = false;
    // A done plan seen by someone else: a leader grades it and comments.
    if (done && !assignee) {
        if (s.meLevel > 0) {
            c.comment = true;
            c.qualityList = true;
            c.ok = true;
        }
        c.progress = false;
        c.attach = false;
    }
    // Reset for everyone; only the assignee branch below, on an ungraded plan, turns them back on.
    c.progress = false;
    c.allowedDays = false;
    // The assignee works on a plan until it is graded. The comment is the leader's: an assignee's
    // update does not carry it, so it stays read-only for him.
    if (assignee && !graded) {
        c.planText = c.doText = c.checkText = c.actionText = true;
        c.qualityList = false;
        c.remove = false;
        c.progress = true;
        c.allowedDays = true;
        c.attach = true;
    }
    if (graded && done && (publisher || s.fromId == s.toId)) c.followUp = true;
    if (publisher && !graded && !done) c.remove = true;
    // On the server chosenStatus is the status a report requests, so the demand for a
    // self-evaluation follows the status being sent, not the stored one.
    const int shownStatus = s.chosenStatus >= 0 ? s.chosenStatus : s.status;
    if (assignee && !graded && shownStatus == PlanDone) c.selfEvaluation = true;
    if (graded && assignee) {
        c.statusList = false;
        c.ok = false;
        c.progress = false;
    }
    // The top level grades any done plan, but nobody grades his own work.
    if (done && !graded && s.meLevel == LevelEverything && !assignee) {
        c.comment = true;
        c.qualityList = true;
        c.ok = true;
    }
    // A check by someone other than the assignee: the publisher or a leader (the server takes
    // checks from nobody else).
    if (!done && !graded && !assignee && (publisher || s.meLevel > 0)) {
        c.checkText = true;
        c.ok = true;
        c.okIsCheck = true;
    }
    // Any status past 0 hides delete, so a publisher may delete only while the status is 0; e.g. a
    // paused plan (3) is not done, gets remove from the step above and loses it here.
    if (s.status > 0) c.remove = false;
    c.exportEnabled = s.exportAvailable;
    return c;
}

QString okCaption(const EditorControls& c) {
    return c.okIsCheck ? QStringLiteral("检查") : QStringLiteral("确定");
}

int gbkLength(const QString& text) {
    return int(gbk::encode(text).size());
}

QString tooLongMessage(const QString& caption, const QString& text, int maxBytes) {
    const int n = gbkLength(text);
    if (n <= maxBytes) return QString();
    return QStringLiteral("“%1”不能超过%2个字节（一个汉字占两个字节），现有%3个字节。")
        .arg(caption)
        .arg(maxBytes)
        .arg(n);
}

QString firstTooLong(std::initializer_list<TextLimit> fields) {
    for (const TextLimit& f : fields) {
        const QString m = tooLongMessage(QString::fromUtf8(f.caption), *f.text, f.maxBytes);
        if (!m.isEmpty()) return m;
    }
    return QString();
}

BuiltRecord buildUpdate(const TCBPlan& plan, const EditorSituation& s, const EditorInput& in,
                        const QDate& today) {
    BuiltRecord out;
    const EditorControls c = editorControls(s);
    if (!c.ok) {
        out.error = QStringLiteral("你不能修改这个工作。");
        return out;
    }
    if (c.selfEvaluation && in.selfEvaluation <= 0) {
        out.error = QStringLiteral("请自评!!");
        return out;
    }
    // Limits are 255 GBK bytes per field; only the first field over its limit is reported.
    out.error = firstTooLong({{"计划(P)", &in.planText, 255},
                              {"实施(D)", &in.doText, 255},
                              {"监测(C)", &in.checkText, 255},
                              {"改进(A)", &in.actionText, 255},
                              {"领导意见", &in.comment, 255}});
    if (!out.ok()) return out;

    TCBPlan r = plan;
    const bool assignee = s.meId == s.toId;
    // An assignee's report carries Quality -1 so the stored grade is not overwritten; the end date
    // is filled with today only when the plan is reported done and none is set yet.
    if (c.statusList) {
        r.Quality = KeepValue;
        if (in.status == PlanDone && !plandates::isDateSet(r.EndDate))
            r.EndDate = toDayCount(QDateTime(today, QTime(0, 0)));
    }
    // Grading wins over reporting: Status becomes -1 so the stored status stays, and TypeID
    // becomes 3.
    if (c.qualityList) {
        r.Status = KeepValue;
        r.Quality = in.quality;
        r.TypeID = PlanUpdateAssess;
    } else {
        r.Status = c.statusList ? in.status : plan.Status;
        r.TypeID = PlanUpdateReport;
    }
    // Someone other than the assignee sending a real status on an unfinished, ungraded plan is a
    // check: e.g. a publisher on a plan with status 1 has neither list, so Status stays 1, Quality
    // stays the plan's 0, and TypeID becomes 4.
    if (r.Status >= 0 && r.Status != PlanDone && r.Quality < 1 && !assignee) {
        r.TypeID = PlanUpdateCheck;
        r.Quality = plan.Quality;
    }
    r.Process = plandates::roundHalfEven(in.progress);
    r.PlanText = in.planText;
    r.DoText = in.doText;
    r.CheckText = in.checkText;
    r.ActionText = in.actionText;
    r.ReText = in.comment;
    r.priority = in.priority;
    r.MyQuality = in.selfEvaluation;
    out.record = r;
    return out;
}

EditorSituation situationOf(const TCBPlan& stored, int meId, int meLevel) {
    EditorSituation s;
    s.meId = meId;
    s.meLevel = meLevel;
    s.fromId = stored.FromID;
    s.toId = stored.ToID;
    s.status = stored.Status;
    s.quality = stored.Quality;
    s.pid = stored.PID;
    s.sid = stored.SID;
    s.endDateSet = plandates::isDateSet(stored.EndDate);
    return s;
}

namespace {

bool isStatus(int status) {
    return status >= 0 && status < PlanStatusCount;
}

bool isQuality(int quality) {
    return quality >= 0 && quality < QualityCount;
}

UpdateJudgement refused(const QString& why) {
    UpdateJudgement j;
    j.refusal = why;
    return j;
}

} // namespace

UpdateJudgement judgeUpdate(const TCBPlan& stored, int meId, int meLevel, const TCBPlan& request) {
    EditorSituation s = situationOf(stored, meId, meLevel);
    // Only a result report carries the status the assignee chooses; for grading and checks the
    // stored status alone decides the controls.
    if (request.TypeID == PlanUpdateReport) s.chosenStatus = request.Status;
    const EditorControls c = editorControls(s);
    UpdateJudgement j;
    // The row starts as the stored plan, so any field the controls do not cover keeps its stored
    // value whatever the request holds.
    j.row = stored;
    TCBPlan& row = j.row;
    switch (request.TypeID) {
    case PlanUpdateReport:
        // Range checks come before the permission checks, so a malformed report is refused as out
        // of range even when it comes from the assignee.
        if (!isStatus(request.Status) || !isQuality(request.MyQuality) || request.Process < 0 ||
            request.Process > MaxAllowedDays)
            return refused(QStringLiteral("更新任务：取值超出范围"));
        if (!c.ok || !c.statusList) return refused(QStringLiteral("更新任务：此时不能汇报结果"));
        if (c.selfEvaluation && request.MyQuality <= 0)
            return refused(QStringLiteral("更新任务：办理完毕却没有自评"));
        row.Status = request.Status;
        row.Quality = QualityUngraded;
        if (c.selfEvaluation) row.MyQuality = request.MyQuality;
        if (c.progress) row.Process = request.Process;
        if (c.planText) row.PlanText = request.PlanText;
        if (c.doText) row.DoText = request.DoText;
        if (c.checkText) row.CheckText = request.CheckText;
        if (c.actionText) row.ActionText = request.ActionText;
        if (c.attach) {
            row.TrueFileName = request.TrueFileName;
            row.FileName = request.FileName;
        }
        break;
    case PlanUpdateAssess:
        // Grading must carry Status -1, as buildUpdate sends it; any other status is refused.
        if (request.Status != KeepValue || !isQuality(request.Quality))
            return refused(QStringLiteral("更新任务：取值超出范围"));
        if (!c.ok || !c.qualityList) return refused(QStringLiteral("更新任务：此时不能评定质量"));
        row.Quality = request.Quality;
        if (c.comment) row.ReText = request.ReText;
        break;
    case PlanUpdateCheck:
        if (!isStatus(request.Status)) return refused(QStringLiteral("更新任务：取值超出范围"));
        // Only the check text is taken from a check; the request's status is range-checked but not
        // stored.
        if (!c.ok || !c.okIsCheck) return refused(QStringLiteral("更新任务：此时不能检查"));
        if (c.checkText) row.CheckText = request.CheckText;
        break;
    default:
        return refused(QStringLiteral("更新任务：没有这种更新"));
    }
    // Reached only for an accepted kind; the row records which kind of update it was.
    row.TypeID = request.TypeID;
    return j;
}

bool mayDelete(const EditorSituation& s) {
    return editorControls(s).remove;
}

bool mayFollowUp(const EditorSituation& s) {
    return editorControls(s).followUp;
}

} // namespace plans
