/*
 * Checks the assignment dialog's input and, when it passes, builds one plan record per assignee.
 * The checks run in a fixed order and stop at the first failure: its message is left in the
 * result's error and no records are added. The shared fields are filled once into a template
 * record, and each assignee's copy then gets only its own ID and login name.
 */
#include "client/core/plans/PlanEditorRules.h"

#include "common/DateTime.h"
#include "common/PlanDates.h"

namespace plans {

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
    // toInt fails on blank or non-numeric text, so "" and "3.5" are both rejected here, while " 7
    // " passes as 7 after trimming.
    const int days = in.allowedDays.trimmed().toInt(&whole);
    if (!whole || days < 0) {
        out.error = QStringLiteral("“限办天数”必须是不小于0的整数。");
        return out;
    }
    // The error is whatever firstTooLong returns for these texts and limits; an empty result keeps
    // ok() true and lets building go on.
    out.error = firstTooLong({{"标题", &in.title, 100},
                              {"计划(P)", &in.planText, 255},
                              {"实施(D)", &in.doText, 255},
                              {"监测(C)", &in.checkText, 255},
                              {"改进(A)", &in.actionText, 255},
                              {"附件", &in.trueFileName, 30}});
    if (!out.ok()) return out;
    // The check compares full date-times, so a due time earlier on the same day as the begin time
    // also fails.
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
    // Process is derived from the begin and due day counts, not from the typed days, so it can
    // differ from TheDay.
    p.Process = plandates::allowedDays(p.BeginDate, p.PlanDate);
    p.priority = in.priority;
    p.PID = in.parentId;
    p.TrueFileName = in.trueFileName;
    p.FileName = in.fileName;
    // Logins are read with value(i), so a login list shorter than the ID list gives an empty
    // ToName rather than an out-of-range access.
    for (int i = 0; i < in.assignees.size(); ++i) {
        TCBPlan one = p;
        one.ToID = in.assignees[i];
        one.ToName = in.assigneeLogins.value(i).trimmed();
        out.records.append(one);
    }
    return out;
}

} // namespace plans
