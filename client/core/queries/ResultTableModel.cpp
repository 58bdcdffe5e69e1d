/*
 * Holds rows appended one at a time, each with its display values and numeric sort keys, and
 * reorders them in place when a view asks for a sort. Every row keeps its arrival index, which
 * breaks ties between equal values, gives the order that column -1 restores, and carries
 * persistent indexes across a sort. Only appendRow and clear change the rows, so arrivals always
 * run from 0 to rowCount-1.
 */
#include "client/core/queries/ResultTableModel.h"

#include "client/core/DateText.h"
#include "common/DateTime.h"

#include <algorithm>
#include <limits>

namespace {
constexpr double kNoDate = 100; // the server's bound: a range date is real only above it
}

ResultTableModel::Cell ResultTableModel::date(double dayCount, bool withTime) {
    // Anything not above 100, NaN included, shows empty and sorts by minus infinity, so empty
    // dates come first in an ascending sort and last in a descending one.
    if (!(dayCount > kNoDate)) return {QString(), -std::numeric_limits<double>::infinity()};
    const QDateTime when = fromDayCount(dayCount);
    const QString shown = withTime ? when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                   : when.date().toString(QStringLiteral("yyyy-MM-dd"));
    // A date-only cell sorts by whole days: 38933.75 becomes 38933, so rows of the same day tie
    // and fall back to arrival order. A date-time keeps the fraction.
    return {shown, withTime ? dayCount : double(qint64(dayCount))};
}

ResultTableModel::ResultTableModel(QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)) {}

void ResultTableModel::appendRow(int id, std::vector<Cell> cells) {
    // Pads missing cells with empty ones (key 0) and drops any beyond the column count, so data()
    // can index every column of every row.
    cells.resize(size_t(m_columns.size()));
    // The arrival is the row's position when it is appended; a new row goes to the end even while
    // the model is sorted.
    const int at = int(m_rows.size());
    beginInsertRows(QModelIndex(), at, at);
    m_rows.push_back(Row{id, at, std::move(cells)});
    endInsertRows();
}

void ResultTableModel::clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int ResultTableModel::rowId(int row) const {
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].id : 0;
}

QString ResultTableModel::cellText(int row, int column) const {
    if (row < 0 || row >= int(m_rows.size()) || column < 0 || column >= m_columns.size()) return {};
    return m_rows[size_t(row)].cells[size_t(column)].display.toString();
}

int ResultTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= m_columns.size())
        return {};
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return row.cells[size_t(index.column())].display;
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case IdRole:
        return row.id;
    default:
        return {};
    }
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size()) return {};
    if (role == Qt::DisplayRole) return m_columns[section].caption;
    if (role == Qt::InitialSortOrderRole) return int(Qt::AscendingOrder); // the first click sorts up
    return {};
}

void ResultTableModel::sort(int column, Qt::SortOrder order) {
    // Only columns past the end are ignored; a negative column restores arrival order below.
    if (column >= m_columns.size()) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are noted by arrival before the rows move, because arrival is what stays
    // with a row through the sort.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> arrivalOf;
    arrivalOf.reserve(size_t(before.size()));
    for (const QModelIndex& i : before)
        arrivalOf.push_back(m_rows[size_t(i.row())].arrival);

    if (column < 0) {
        std::sort(m_rows.begin(), m_rows.end(),
                  [](const Row& a, const Row& b) { return a.arrival < b.arrival; });
    } else {
        const size_t c = size_t(column);
        const bool up = order == Qt::AscendingOrder;
        auto byArrival = [](const Row& a, const Row& b) { return a.arrival < b.arrival; };
        if (m_columns[column].kind == KeyKind::Text) {
            // Chinese texts in pinyin order: each text's sort key is made once, not per comparison.
            const QCollator collator = datetext::nameCollator();
            std::vector<QCollatorSortKey> keys;
            keys.reserve(m_rows.size());
            // Each row records where its key sits, because the rows move during the sort and can
            // no longer be matched to keys by position.
            for (Row& r : m_rows) {
                keys.push_back(collator.sortKey(r.cells[c].display.toString()));
                r.sortSlot = int(keys.size()) - 1;
            }
            std::stable_sort(m_rows.begin(), m_rows.end(), [&](const Row& a, const Row& b) {
                const int cmp = keys[size_t(a.sortSlot)].compare(keys[size_t(b.sortSlot)]);
                // Descending only flips the value comparison; equal values still fall back to
                // ascending arrival, so ties keep their arrival order in both directions.
                if (cmp != 0) return up ? cmp < 0 : cmp > 0;
                return byArrival(a, b);
            });
        } else {
            std::stable_sort(m_rows.begin(), m_rows.end(), [&](const Row& a, const Row& b) {
                const double x = a.cells[c].key;
                const double y = b.cells[c].key;
                if (x != y) return up ? x < y : x > y;
                return byArrival(a, b);
            });
        }
    }
    m_sortColumn = column;
    m_sortOrder = order;

    // Arrivals run from 0 to n-1, so they index this vector directly: after the sort,
    // rowOfArrival[k] is the new row of the row that arrived k-th.
    std::vector<int> rowOfArrival(m_rows.size());
    for (size_t r = 0; r < m_rows.size(); ++r)
        rowOfArrival[size_t(m_rows[r].arrival)] = int(r);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after << index(rowOfArrival[size_t(arrivalOf[size_t(i)])], before[i].column());
    // Each old persistent index moves to the new row of the same arrival, with its column
    // unchanged, so selections and current items follow their rows.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
