#pragma once

// The plan editor's rules and the records it sends: what each control may do and the update OK
// builds are the state rules both programs share (common/rules/PlanStateRules.h, included here);
// the new plans of the assignment dialog are built here. The windows hold no rule of their own.

#include "common/rules/PlanStateRules.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace plans {

// ----- new plans -----
struct NewPlanInput {
    int meId = 0;
    QList<int> assignees;          // employee IDs, in the order chosen
    QList<QString> assigneeLogins; // their login names, same order
    QDateTime begin, due;
    QString allowedDays; // the box's text
    QString title, planText, doText, checkText, actionText;
    int priority = 0;
    QString trueFileName, fileName;
    int parentId = 0; // follow-up of this plan; 0 for none
};

struct BuiltPlans {
    QList<TCBPlan> records; // one per assignee, identical but for ToID and ToName
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Most assignees one assignment may have.
inline constexpr int MaxAssignees = 16;

BuiltPlans buildNewPlans(const NewPlanInput& in, const QDateTime& now);

} // namespace plans
