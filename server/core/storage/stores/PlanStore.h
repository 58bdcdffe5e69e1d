#pragma once

#include "common/WorkRecords.h"
#include "server/core/rules/WorkRules.h"

#include <QDateTime>
#include <QList>
#include <QVariantMap>
#include <optional>
#include <vector>

class Database;

// TPlan rows. Every method runs on the calling thread's connection and throws DbError when a
// statement fails; multi-statement changes run in one transaction.
class PlanStore {
public:
    explicit PlanStore(Database& db) : m_db(db) {}

    // The stored plan, every column filled (id, parties, dates, texts, grades, PID/SID).
    std::optional<TCBPlan> load(int id);

    // Inserts a new plan under MAX(ID)+1 and, for a follow-up (PID > 0), points the parent's SID
    // at it. Status, Quality and MyQuality start at 0, CreateDate is now. Returns the new ID.
    int create(const TCBPlan& plan, const QDateTime& now);

    // The three update kinds, each written only while the plan still has the Status and Quality
    // of `was` (the row the update was judged against: a change that came in between is not
    // overwritten); each returns whether the row was changed.
    // Result report: texts, attachment, Status, MyQuality, Process; EndDate now; Quality back to 0.
    bool reportResult(const TCBPlan& plan, const TCBPlan& was, const QDateTime& now);
    // Grading: ReText, Process, Quality. Status stays as stored.
    bool grade(const TCBPlan& plan, const TCBPlan& was);
    // Check: CheckText only.
    bool check(const TCBPlan& plan, const TCBPlan& was);

    // Deletes the plan, while it still has the Status and Quality of `was`, and the notifications
    // that point at it, together. Returns whether the plan was deleted.
    bool remove(const TCBPlan& was);

    // "NOT (<p>Quality>0 AND <p>EndDate IS NOT NULL AND <p>EndDate<placeholder>)": the active
    // plans; bind placeholder to workrules::activePlanCutoff(now) as the dialect binds dates.
    static QString activeCondition(const QString& placeholder = QStringLiteral(":activeCutoff"),
                                   const QString& tablePrefix = QString());

    // Login lists, active plans only (see activeCondition).
    std::vector<TCBPlan> assignedTo(int userId, const QDateTime& now);
    std::vector<TCBPlan> publishedBy(int userId, const QDateTime& now);
    // Department plans for a leader's scope; None gives nothing.
    std::vector<TCBPlan> departmentPlans(workrules::DeptPlanScope scope, int branchId,
                                         const QList<int>& subtree, const QDateTime& now);

private:
    std::vector<TCBPlan> select(const QString& where, const QVariantMap& binds, const QString& order);

    Database& m_db;
};
