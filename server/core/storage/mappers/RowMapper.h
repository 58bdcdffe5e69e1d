#pragma once

#include <QLatin1StringView>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <stdexcept>
#include <vector>

// How the columns of one table fill one record. Each record type has a single list of its
// columns (name and how the value lands in the record); a store that needs fewer columns picks
// them from that list by name, so a column is read the same way wherever it is selected.
template <class Record> class RowMapper {
public:
    using Reader = void (*)(Record&, const QVariant&);
    struct Column {
        const char* name;
        Reader read;
    };

    RowMapper(std::initializer_list<Column> columns) : m_columns(columns) {}

    // The named columns, in the order given. A name the list does not know is a programming
    // error and throws std::logic_error when the mapper is first built.
    RowMapper pick(std::initializer_list<const char*> names) const {
        RowMapper out;
        for (const char* name : names) {
            const Column* found = nullptr;
            for (const Column& c : m_columns)
                if (QLatin1StringView(c.name) == QLatin1StringView(name)) found = &c;
            if (!found) throw std::logic_error(std::string("unknown column ") + name);
            out.m_columns.push_back(*found);
        }
        return out;
    }

    // "A,B,C", or "T.A,T.B,T.C" with a table name.
    QString selectList(const QString& table = QString()) const {
        QStringList names;
        for (const Column& c : m_columns)
            names << (table.isEmpty() ? QString::fromLatin1(c.name)
                                      : table + QLatin1Char('.') + QLatin1String(c.name));
        return names.join(QLatin1Char(','));
    }

    int size() const { return int(m_columns.size()); }

    // Fills the record from the query's current row, the first column at position `first`.
    void read(const QSqlQuery& q, int first, Record& out) const {
        for (size_t i = 0; i < m_columns.size(); ++i)
            m_columns[i].read(out, q.value(first + int(i)));
    }
    Record read(const QSqlQuery& q, int first = 0) const {
        Record r{};
        read(q, first, r);
        return r;
    }

private:
    RowMapper() = default;
    std::vector<Column> m_columns;
};
