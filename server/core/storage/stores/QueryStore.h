#pragma once

#include "common/QueryRecords.h"
#include "common/WorkRecords.h"
#include "server/core/rules/WorkRules.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <vector>

class Database;

// Small pieces shared by the plan, report, diary and query stores.
namespace worksql {

// A wire date (day count) as this backend binds it.
QVariant dateParam(Database& db, double dayCount);
QVariant dateParam(Database& db, const QDateTime& value);
// A date column back as a day count; NULL reads as 0 (no date).
double dayCount(const QVariant& value);
// A text column; NULL reads as empty.
QString text(const QVariant& value);
int integer(const QVariant& value);

// Prepares sql, binds every value of binds by placeholder name and runs it (DbError on failure).
QSqlQuery run(Database& db, const QString& sql, const QVariantMap& binds);

// " AND <column> IN (...)" / "= ..." restricting rows to the employees the viewer may see.
// column is the employee column (ToID or UserID); placeholders get the given prefix.
QString scopeFragment(const workrules::Viewer& viewer, const QString& column, QVariantMap& binds,
                      const QString& prefix = QStringLiteral("scope"));
// "(<column> IN (SELECT UserID FROM TUser WHERE DeptID IN (:p0,...)))" for a list of departments.
QString inDepartments(const QString& column, const QList<int>& depts, QVariantMap& binds,
                      const QString& prefix);

} // namespace worksql

// The searches of the query windows and the plan statistics. Each returns the rows ready to be
// streamed (Current and Count are set by the sender); rows the viewer may not see never leave
// the database.
class QueryStore {
public:
    explicit QueryStore(Database& db) : m_db(db) {}

    std::vector<TCBSendQury> plans(const TCBQueryPlan& criteria, const workrules::Viewer& viewer);
    std::vector<TCBSendQuryStatus> statusStatistics(const TCBQueryCon& criteria,
                                                    const workrules::Viewer& viewer);
    std::vector<TCBSendQuryQuality> qualityStatistics(const TCBQueryCon& criteria,
                                                      const workrules::Viewer& viewer);
    // The criteria record's LogDate starts and its CreateDate ends the date range.
    std::vector<TCBSendQuryLog> reports(const TCBLog& criteria, const workrules::Viewer& viewer);
    // The criteria record's WorkDate starts and its CreateDate ends the date range.
    std::vector<TCBSendQuryWork> diary(const TCBWork& criteria, const workrules::Viewer& viewer);
    // Notices have no scope: every account sees the bulletin board.
    std::vector<TCBSendQuryBoard> notices(const TCBBoardCon& criteria);

private:
    // " AND <like>" for a non-empty trimmed word.
    void addContains(QString& sql, QVariantMap& binds, const QString& column, const QString& word,
                     const QString& name);
    // " AND (<column> > :a AND <column> < :b)" when the range is on (first date above 100).
    void addOpenRange(QString& sql, QVariantMap& binds, const QString& column, double from, double to,
                      const QString& name);

    Database& m_db;
};
