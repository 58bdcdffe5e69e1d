#pragma once

// Pure rules behind plans, reports, diary entries and queries: who may see or
// change what, department subtrees, reviewer choice and week numbers (the date
// bounds of the lists are in DateRules.h). No database, no network: the stores
// and handlers feed these with rows they already hold.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace workrules {

// One department as the in-memory list holds it, in list order.
struct DeptLink {
    int id = 0;
    int parentId = 0;
};

// How far an account sees by its level.
enum class Scope { Everything, Subtree, Department, Self };
Scope scopeOfLevel(int levelId);

// The department plan list (login and on request): no department function, no list.
// Levels 2 and 3 as in the query scope; every other positive level as level 1.
enum class DeptPlanScope { None, Everything, Subtree, Department };
DeptPlanScope deptPlanScopeOfLevel(int levelId);

// The asking account, with its department subtree already walked.
struct Viewer {
    int id = 0;
    int levelId = 0;
    int branchId = 0;
    QList<int> subtree; // level 2: the department subtree of branchId
};

// True when the viewer's level scope includes the employee (ID, department).
bool scopeCovers(const Viewer& viewer, int employeeId, int employeeDeptId);

// ----- plans -----
enum PlanUpdateKind { UpdateResult = 2, UpdateGrade = 3, UpdateCheck = 4 };

// The stored parties of a plan and the assignee's current department.
struct PlanParties {
    int fromId = 0;
    int toId = 0;
    int toDeptId = 0;
};

bool mayReadPlan(const Viewer& viewer, const PlanParties& plan);
// Who may ask for which kind of update and for a deletion; what each may do in the plan's
// state, and with which values, is judged by plans::judgeUpdate and plans::mayDelete
// (common/rules/PlanStateRules.h).
bool mayUpdatePlan(const Viewer& viewer, int typeId, const PlanParties& plan);
bool mayDeletePlan(const Viewer& viewer, const PlanParties& plan);

// ----- reports and diary -----
// ISO-8601 week number (1..53) of the date a report covers.
int weekSeq(const QDate& date);

// One account as the reviewer search sees it (in-memory order).
struct StaffRow {
    int id = 0;
    int levelId = 0;
    int deptId = 0;
};

// The reviewer of a report by the author: someone of a higher level in the
// author's department; else a level-2-or-above member of the parent department;
// else any level-3 account; -1 when nobody qualifies.
int findReviewer(const QList<StaffRow>& staff, const QList<DeptLink>& depts, int authorLevel,
                 int authorDeptId);

// Who hears of a new plan besides assigner and assignee, in staff order: accounts of the
// assignee's department whose level is positive and at least the assignee's, every level-3
// account, and for a level-2 assignee the level-2-or-above accounts of the parent department.
QList<int> planSuperiors(const QList<StaffRow>& staff, const QList<DeptLink>& depts, int assigneeLevel,
                         int assigneeDeptId);

struct ReportParties {
    int authorId = 0;
    int authorDeptId = 0;
    int reviewerId = 0;
};
bool mayReadReport(const Viewer& viewer, const ReportParties& report);
bool mayReviewReport(const Viewer& viewer, const ReportParties& report);

// Diary visibility kinds.
enum DiaryType { DiaryPublic = 0, DiaryPrivate = 1 };
bool mayReadDiary(const Viewer& viewer, int authorId, int authorDeptId, int typeId);

// Content of the notification that tells a reviewer about a new report:
// author name (at most 20 characters) + ":" + title, at most 121 characters.
QString reportNotificationContent(const QString& userName, const QString& title);
// Title of the notification that tells the author about a review, at most 100 characters.
QString reviewNotificationTitle(const QString& reportTitle);

} // namespace workrules
