#pragma once

// Where a plan goes in the main window's three plan trees, with what text, picture and colour,
// and what becomes of its node after the user's own edit or a plan alert. Pure: the trees apply
// what these return (client/ui/plans/PlanTrees).

#include "common/WorkRecords.h"

#include <QDate>
#include <QString>

#include <optional>

namespace plans {

// The plan trees.
enum class PlanTree { MyWork, Published, Department };
// The two group roots of "我的工作" and "我发布的工作".
enum class PlanGroup { Pending, Done };

// Plan pictures (indices of the tree image list).
inline constexpr int ImagePending = 11;
inline constexpr int ImageDone = 12;
inline constexpr int ImageEvaluated = 13;

struct PlanNode {
    PlanGroup group = PlanGroup::Pending;
    int image = ImagePending;
    QString text;
    bool first = false; // added as the first child (pending plans under an employee)
};

// Dates in node texts, in the user's locale.
QString nodeDate(double dayCount);
QString nodeDateTime(double dayCount);

// Node of a plan assigned to the user ("我的工作").
PlanNode myWorkNode(const TCBPlan& plan);
// Node of a plan the user published ("我发布的工作").
PlanNode publishedNode(const TCBPlan& plan);
// Node of a plan under its assignee in "部门工作".
PlanNode departmentNode(const TCBPlan& plan);

// After the user's own update, before it is sent. `plan` carries the values being sent (status
// chosen, quality chosen); `currentImage` the node's picture now. Empty: the node stays as it is.
// The refiled node reads as the node the server's echo would give, so a node's text does not
// depend on where it came from.
std::optional<PlanNode> refileMyWork(int currentImage, const TCBPlan& plan);
std::optional<PlanNode> refilePublished(int currentImage, const TCBPlan& plan);

// Colour of a node's text as 0xRRGGBB; nothing means the tree's default.
enum class NodeKindForColour { Root, Department, Employee, Plan };
std::optional<quint32> nodeColour(PlanTree tree, NodeKindForColour kind, int image, bool selected);

// A plan alert: what the alert queue shows for a plan that reached "我的工作".
struct PlanAlert {
    int planId = 0;
    QString title;
    QString body;
    int days = 0;
};
std::optional<PlanAlert> planAlert(const TCBPlan& plan, const QDate& today);
// What the plan's alert is about, as a short text: the alert's stage (new, under way, due,
// overdue), the status, due date, priority and title. An equal key means nothing the user was
// told has changed; a plan that brings no alert (done) has an empty key.
QString alertKey(const TCBPlan& plan, const QDate& today);

// "剩余N天" / "逾期N天" / "今天到期" for a plan not done; empty for a done one.
QString daysLeftText(const TCBPlan& plan, const QDate& today);

} // namespace plans
