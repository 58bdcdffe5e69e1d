/*
 * Access and routing rules over rows the caller supplies. scopeOfLevel turns a level into a Scope,
 * and scopeCovers tests an employee against it using the subtree the Viewer carries. The read,
 * update and review checks add direct party identity on top. findReviewer and planSuperiors walk
 * staff in list order and use parentsOf for parent departments.
 */
#include "server/core/rules/WorkRules.h"

#include <QSet>

namespace workrules {

namespace {
// An ID absent from depts gives an empty set, so the parent-department searches then find nobody.
QSet<int> parentsOf(const QList<DeptLink>& depts, int deptId) {
    // Every department row with this ID names a parent (the table does not forbid duplicates).
    QSet<int> parents;
    for (const DeptLink& d : depts)
        if (d.id == deptId) parents.insert(d.parentId);
    return parents;
}
} // namespace

// Any level other than 1 to 3, including 0 and negatives, sees only itself.
Scope scopeOfLevel(int levelId) {
    switch (levelId) {
    case 3:
        return Scope::Everything;
    case 2:
        return Scope::Subtree;
    case 1:
        return Scope::Department;
    default:
        return Scope::Self;
    }
}

// Unlike scopeOfLevel, a level above 3 counts as Department here, not Self.
DeptPlanScope deptPlanScopeOfLevel(int levelId) {
    if (levelId <= 0) return DeptPlanScope::None;
    if (levelId == 3) return DeptPlanScope::Everything;
    if (levelId == 2) return DeptPlanScope::Subtree;
    return DeptPlanScope::Department;
}

bool scopeCovers(const Viewer& viewer, int employeeId, int employeeDeptId) {
    switch (scopeOfLevel(viewer.levelId)) {
    case Scope::Everything:
        return true;
    case Scope::Subtree:
        // Relies on the caller having filled subtree; an empty list covers nobody.
        return viewer.subtree.contains(employeeDeptId);
    case Scope::Department:
        return employeeDeptId == viewer.branchId;
    case Scope::Self:
        return employeeId == viewer.id;
    }
    return false;
}

bool mayReadPlan(const Viewer& viewer, const PlanParties& plan) {
    return viewer.id == plan.fromId || viewer.id == plan.toId ||
           scopeCovers(viewer, plan.toId, plan.toDeptId);
}

bool mayUpdatePlan(const Viewer& viewer, int typeId, const PlanParties& plan) {
    if (typeId == UpdateResult) return viewer.id == plan.toId;
    if (typeId == UpdateGrade || typeId == UpdateCheck) {
        // The assignee never grades or checks his own plan, even when he is also the assigner.
        if (viewer.id == plan.toId) return false;
        return viewer.id == plan.fromId ||
               (viewer.levelId > 0 && scopeCovers(viewer, plan.toId, plan.toDeptId));
    }
    return false;
}

bool mayDeletePlan(const Viewer& viewer, const PlanParties& plan) {
    return viewer.id == plan.fromId;
}

int weekSeq(const QDate& date) {
    return date.isValid() ? date.weekNumber() : 0;
}

// Three passes in priority order, each returning the first match in staff order. For example, a
// level-1 author in department 5 gets a level-2 colleague of department 5 before any
// parent-department leader.
int findReviewer(const QList<StaffRow>& staff, const QList<DeptLink>& depts, int authorLevel,
                 int authorDeptId) {
    for (const StaffRow& s : staff)
        if (s.levelId > authorLevel && s.deptId == authorDeptId) return s.id;

    const QSet<int> parents = parentsOf(depts, authorDeptId);
    for (const StaffRow& s : staff)
        if (s.levelId >= 2 && parents.contains(s.deptId)) return s.id;

    for (const StaffRow& s : staff)
        if (s.levelId == 3) return s.id;
    return -1;
}

QList<int> planSuperiors(const QList<StaffRow>& staff, const QList<DeptLink>& depts, int assigneeLevel,
                         int assigneeDeptId) {
    const QSet<int> parents = assigneeLevel == 2 ? parentsOf(depts, assigneeDeptId) : QSet<int>();
    QList<int> out;
    for (const StaffRow& s : staff) {
        // The assignee's own row passes this test when his level is positive.
        const bool sameDept = s.deptId == assigneeDeptId && s.levelId >= assigneeLevel && s.levelId > 0;
        const bool parentLeader = assigneeLevel == 2 && s.levelId >= 2 && parents.contains(s.deptId);
        if (sameDept || s.levelId == 3 || parentLeader) out.append(s.id);
    }
    return out;
}

bool mayReadReport(const Viewer& viewer, const ReportParties& report) {
    return viewer.id == report.authorId || viewer.id == report.reviewerId ||
           scopeCovers(viewer, report.authorId, report.authorDeptId);
}

bool mayReviewReport(const Viewer& viewer, const ReportParties& report) {
    // Nobody reviews his own report, not even when he named himself its reviewer.
    if (viewer.id == report.authorId) return false;
    if (viewer.id == report.reviewerId) return true;
    // A leader reviews within his scope.
    return viewer.levelId > 0 && scopeCovers(viewer, report.authorId, report.authorDeptId);
}

bool mayReadDiary(const Viewer& viewer, int authorId, int authorDeptId, int typeId) {
    if (viewer.id == authorId || typeId == DiaryPublic) return true;
    // Kinds 2 to 4 all use the same level scope; kind 1 and any unknown kind are readable by the
    // author only.
    if (typeId >= 2 && typeId <= 4) return scopeCovers(viewer, authorId, authorDeptId);
    return false;
}

QString reportNotificationContent(const QString& userName, const QString& title) {
    // The name is cut before joining, then the whole text: a 25-character name and a 110-character
    // title give 20+1+110=131, cut to 121 by shortening the title.
    return (userName.left(20) + QLatin1Char(':') + title).left(121);
}

QString reviewNotificationTitle(const QString& reportTitle) {
    // A long title can push the suffix partly or wholly past the 100-character cut.
    return (reportTitle + QStringLiteral("：你的这个工作报告已被点评了,请查看!!")).left(100);
}

} // namespace workrules
