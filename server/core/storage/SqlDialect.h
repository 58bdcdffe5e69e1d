#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// How one database engine wants the pieces of SQL text and the bound values the stores build.
// One instance per Database; engines that differ override the parts that differ.
class SqlDialect {
public:
    virtual ~SqlDialect() = default;

    // "column LIKE :placeholder" made case-insensitive, with this backend's escape clause.
    virtual QString likeCI(const QString& column, const QString& placeholder) const;
    // Escapes the wildcard characters of text so it matches literally inside a pattern.
    virtual QString escapeLike(const QString& text) const;
    QString containsPattern(const QString& word) const; // %word% with word escaped
    // The bound form of a date-time (local time) for this backend, and the way back.
    virtual QVariant dateValue(const QDateTime& value) const;
    static QDateTime readDate(const QVariant& value);
};

// Dates as one fixed text form, so comparisons as text order correctly.
class SqliteDialect : public SqlDialect {
public:
    QVariant dateValue(const QDateTime& value) const override;
};

// '[' opens a character class in this engine's patterns.
class SqlServerDialect : public SqlDialect {
public:
    QString escapeLike(const QString& text) const override;
};
