#pragma once

// The rows of one query answer as a table, in the order they arrived, owned by the window that
// shows them. Each column knows what its cells are, so sorting compares values: texts ignoring
// letter case, numbers as numbers and dates as dates (empty dates first). Sorting by column -1
// restores the order of arrival. Printing and export read the model as it is sorted.

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

class ResultTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class KeyKind { Text, Number, Date };
    struct Column {
        QString caption;
        KeyKind kind = KeyKind::Text;
    };
    // One cell: what is shown (a text, or an int for counts so an export writes a number) and,
    // for number and date columns, the value sorted by.
    struct Cell {
        QVariant display;
        double key = 0;
    };
    static Cell text(const QString& text) { return {text, 0}; }
    static Cell number(qint64 value) { return {QVariant(value), double(value)}; }
    // A date or date-time on the wire (day count); days at or before 100 are no date and show empty.
    static Cell date(double dayCount, bool withTime);

    // The record ID a row stands for (a plan's id, ...), 0 when none.
    static constexpr int IdRole = Qt::UserRole + 1;

    explicit ResultTableModel(QList<Column> columns, QObject* parent = nullptr);

    // Appends one row at the end; `cells` in column order (missing ones are empty).
    void appendRow(int id, std::vector<Cell> cells);
    void clear();
    int rowId(int row) const;
    QString cellText(int row, int column) const;
    const QList<Column>& columns() const { return m_columns; }
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Stable: rows with equal values keep their order of arrival.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct Row {
        int id = 0;
        int arrival = 0;
        std::vector<Cell> cells;
        int sortSlot = 0; // the row's place in the sort keys while a text column is sorted
    };

    QList<Column> m_columns;
    std::vector<Row> m_rows;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
