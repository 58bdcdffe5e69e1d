#include "client/core/plans/PlanEditorRules.h"

#include "common/DateTime.h"
#include "common/PlanDates.h"
#include "common/ShortString.h"
#include "common/Values.h"

namespace plans {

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

namespace {

struct TextField {
    const char* caption;
    const QString* text;
    int maxBytes;
};

QString firstTooLong(std::initializer_list<TextField> fields) {
    for (const TextField& f : fields) {
        const QString m = tooLongMessage(QString::fromUtf8(f.caption), *f.text, f.maxBytes);
        if (!m.isEmpty()) return m;
    }
    return QString();
}

} // namespace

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
    out.error = firstTooLong({{"计划(P)", &in.planText, 255},
                              {"实施(D)", &in.doText, 255},
                              {"监测(C)", &in.checkText, 255},
                              {"改进(A)", &in.actionText, 255},
                              {"领导意见", &in.comment, 255}});
    if (!out.ok()) return out;

    TCBPlan r = plan;
    const bool assignee = s.meId == s.toId;
    if (c.statusList) {
        r.Quality = KeepValue;
        if (in.status == PlanDone && !plandates::isDateSet(r.EndDate))
            r.EndDate = toDayCount(QDateTime(today, QTime(0, 0)));
    }
    if (c.qualityList) {
        r.Status = KeepValue;
        r.Quality = in.quality;
        r.TypeID = PlanUpdateAssess;
    } else {
        r.Status = c.statusList ? in.status : plan.Status;
        r.TypeID = PlanUpdateReport;
    }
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

BuiltPlans buildNewPlans(const NewPlanInput& in, const QDateTime& now) {
    BuiltPlans out;
    if (in.assignees.isEmpty()) {
        out.error = QStringLiteral("接收者不能为空!");
        return out;
    }
    if (in.assignees.size() > MaxAssignees) {
        out.error = QStringLiteral("人数最多不能超16人");
        return out;
    }
    bool whole = false;
    const int days = in.allowedDays.trimmed().toInt(&whole);
    if (!whole || days < 0) {
        out.error = QStringLiteral("“限办天数”必须是不小于0的整数。");
        return out;
    }
    out.error = firstTooLong({{"标题", &in.title, 100},
                              {"计划(P)", &in.planText, 255},
                              {"实施(D)", &in.doText, 255},
                              {"监测(C)", &in.checkText, 255},
                              {"改进(A)", &in.actionText, 255},
                              {"附件", &in.trueFileName, 30}});
    if (!out.ok()) return out;
    if (in.due < in.begin) {
        out.error = QStringLiteral("要求完成时间不能早于开始时间。");
        return out;
    }

    TCBPlan p{};
    p.FromID = in.meId;
    p.CreateDate = toDayCount(now);
    p.BeginDate = toDayCount(in.begin);
    p.PlanDate = toDayCount(in.due);
    p.TheDay = uint32_t(days);
    p.Title = in.title;
    p.PlanText = in.planText;
    p.DoText = in.doText;
    p.CheckText = in.checkText;
    p.ActionText = in.actionText;
    p.Process = plandates::allowedDays(p.BeginDate, p.PlanDate);
    p.priority = in.priority;
    p.PID = in.parentId;
    p.TrueFileName = in.trueFileName;
    p.FileName = in.fileName;
    for (int i = 0; i < in.assignees.size(); ++i) {
        TCBPlan one = p;
        one.ToID = in.assignees[i];
        one.ToName = in.assigneeLogins.value(i).trimmed();
        out.records.append(one);
    }
    return out;
}

} // namespace plans
