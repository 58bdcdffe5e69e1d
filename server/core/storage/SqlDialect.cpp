/*
 * Builds the engine-specific pieces of SQL text and bound values. These are case-insensitive LIKE
 * clauses with '!' as the escape character, and date-time values in the form each engine binds.
 * The base class serves most engines. SqliteDialect stores dates as one fixed text form, and
 * SqlServerDialect also escapes '['. readDate is static and accepts every form that dateValue
 * produces.
 */
#include "server/core/storage/SqlDialect.h"

QString SqlDialect::likeCI(const QString& column, const QString& placeholder) const {
    // Lowers both sides so the match ignores case, and declares '!' as the escape that escapeLike
    // inserts.
    return QStringLiteral("LOWER(%1) LIKE LOWER(%2) ESCAPE '!'").arg(column, placeholder);
}

QString SqlDialect::escapeLike(const QString& text) const {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // '!' itself is escaped too, so "50%_a!" becomes "50!%!_a!!".
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_')) out += QLatin1Char('!');
        out += c;
    }
    return out;
}

QString SqlDialect::containsPattern(const QString& word) const {
    // For example, "a_b" becomes "%a!_b%", which finds the literal "a_b" anywhere in the column.
    return QLatin1Char('%') + escapeLike(word) + QLatin1Char('%');
}

QVariant SqlDialect::dateValue(const QDateTime& value) const {
    // An invalid date binds as a NULL of date-time type, not as a value.
    if (!value.isValid()) return QVariant(QMetaType::fromType<QDateTime>());
    return QVariant(value.toLocalTime());
}

QDateTime SqlDialect::readDate(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return QDateTime();
    if (value.typeId() == QMetaType::QDateTime) return value.toDateTime().toLocalTime();
    // A bare date reads as midnight of that day.
    if (value.typeId() == QMetaType::QDate) return QDateTime(value.toDate(), QTime(0, 0));
    QString text = value.toString().trimmed();
    if (text.isEmpty()) return QDateTime();
    // Turns the "yyyy-MM-dd HH:mm:ss" form some engines return into the ISO form with 'T' that the
    // parsers below accept.
    if (text.size() > 10 && text.at(10) == QLatin1Char(' ')) text[10] = QLatin1Char('T');
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Tries parsing with milliseconds first, then without them. Text that neither form accepts
    // reads as no date.
    if (!dt.isValid()) dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) return QDateTime();
    return dt.toLocalTime();
}

// ---- SQLite ----

QVariant SqliteDialect::dateValue(const QDateTime& value) const {
    // An invalid date binds as a NULL string.
    if (!value.isValid()) return QVariant(QMetaType::fromType<QString>());
    // One text form for every stored date, so comparisons as text order correctly.
    return value.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// ---- SQL Server ----

QString SqlServerDialect::escapeLike(const QString& text) const {
    QString out;
    for (QChar c : text) {
        // '[' is escaped as well, so a literal '[' in the search text is not read as the start of
        // a character class.
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('['))
            out += QLatin1Char('!');
        out += c;
    }
    return out;
}
