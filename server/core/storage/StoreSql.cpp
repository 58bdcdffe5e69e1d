/*
 * Helpers the stores and row mappers share. They bind dates through the database's dialect and
 * read columns back with NULL turned into 0 or empty text. run prepares, binds and executes a
 * query. inDepartments and scopeFragment build WHERE pieces that limit rows to the employees a
 * viewer may see, and add their placeholders to the caller's bind map.
 */
#include "server/core/storage/StoreSql.h"

#include "common/DateTime.h"
#include "server/core/storage/Database.h"

#include <algorithm>
#include <climits>

namespace worksql {

// The day count is turned into a date-time first, then into the dialect's bound form.
QVariant dateParam(Database& db, double dayCountValue) {
    return db.sql().dateValue(fromDayCount(dayCountValue));
}

QVariant dateParam(Database& db, const QDateTime& value) {
    return db.sql().dateValue(value);
}

double dayCount(const QVariant& value) {
    // NULL, and any value readDate cannot parse, both read as 0.
    if (value.isNull()) return 0.0;
    const QDateTime dt = SqlDialect::readDate(value);
    return dt.isValid() ? toDayCount(dt) : 0.0;
}

QString text(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

int integer(const QVariant& value) {
    if (value.isNull()) return 0;
    const qlonglong v = value.toLongLong();
    // Values outside the int range are clamped instead of wrapped: 5000000000 reads as INT_MAX.
    return int(std::clamp<qlonglong>(v, INT_MIN, INT_MAX));
}

QSqlQuery run(Database& db, const QString& sql, const QVariantMap& binds) {
    QSqlQuery q = db.prepare(sql);
    q.setForwardOnly(true); // rows are read once, in order
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        q.bindValue(it.key(), it.value());
    Database::exec(q);
    return q;
}

QString inDepartments(const QString& column, const QList<int>& depts, QVariantMap& binds,
                      const QString& prefix) {
    QStringList holders;
    for (qsizetype i = 0; i < depts.size(); ++i) {
        // With prefix "scope" and departments {4, 7}, this binds ":scope0" to 4 and ":scope1" to
        // 7. Two fragments in one query need different prefixes, because insert replaces an
        // earlier value stored under the same name.
        const QString name = QStringLiteral(":%1%2").arg(prefix).arg(i);
        holders << name;
        binds.insert(name, depts.at(i));
    }
    // An empty list gives a condition that matches no row, so an empty subtree shows nothing
    // rather than everything.
    if (holders.isEmpty()) return QStringLiteral("1=0");
    return QStringLiteral("(%1 IN (SELECT UserID FROM TUser WHERE DeptID IN (%2)))")
        .arg(column, holders.join(QLatin1Char(',')));
}

QString scopeFragment(const workrules::Viewer& viewer, const QString& column, QVariantMap& binds,
                      const QString& prefix) {
    using workrules::Scope;
    switch (workrules::scopeOfLevel(viewer.levelId)) {
    case Scope::Everything:
        // No restriction: the caller appends an empty string.
        return QString();
    case Scope::Subtree:
        return QStringLiteral(" AND ") + inDepartments(column, viewer.subtree, binds, prefix);
    case Scope::Department:
        return QStringLiteral(" AND ") + inDepartments(column, {viewer.branchId}, binds, prefix);
    case Scope::Self:
        // The viewer's own id is bound as ":<prefix>Self", so only the viewer's own rows match.
        binds.insert(QStringLiteral(":%1Self").arg(prefix), viewer.id);
        return QStringLiteral(" AND %1=:%2Self").arg(column, prefix);
    }
    // A scope value that none of the cases handles shows no rows.
    return QStringLiteral(" AND 1=0");
}

} // namespace worksql
