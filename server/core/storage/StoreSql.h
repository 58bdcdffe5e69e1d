#pragma once

#include "server/core/rules/WorkRules.h"

#include <QDateTime>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class Database;

// Small pieces shared by the stores and the row mappers.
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
