/*
 * Two small models for the work lists. WorkListModel is a flat list of id and text pairs that
 * grows, updates and shrinks by id. ResultTableModel here is a fixed table of cells and ids,
 * handed over whole at construction. Both give a row's id through IdRole, and 0 for a row out of
 * range.
 */
#include "client/core/reports/WorkListModels.h"

namespace worklists {

int WorkListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_nodes.size());
}

QVariant WorkListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_nodes.size())) return {};
    const Node& n = m_nodes[size_t(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return n.text;
    if (role == IdRole) return n.id;
    return {};
}

// Linear search: the first row with the id wins, and -1 means none.
int WorkListModel::rowOf(int id) const {
    for (size_t i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i].id == id) return int(i);
    return -1;
}

int WorkListModel::idAt(int row) const {
    return row >= 0 && row < int(m_nodes.size()) ? m_nodes[size_t(row)].id : 0;
}

QString WorkListModel::textAt(int row) const {
    return row >= 0 && row < int(m_nodes.size()) ? m_nodes[size_t(row)].text : QString();
}

void WorkListModel::place(int id, const QString& text) {
    // An id already in the list only has its text replaced, so place never adds a second row for
    // the same id.
    const int row = rowOf(id);
    if (row >= 0) {
        m_nodes[size_t(row)].text = text;
        emit dataChanged(index(row), index(row));
        return;
    }
    const int end = int(m_nodes.size());
    beginInsertRows({}, end, end);
    m_nodes.push_back({id, text});
    endInsertRows();
}

bool WorkListModel::remove(int id) {
    const int row = rowOf(id);
    if (row < 0) return false;
    beginRemoveRows({}, row, row);
    m_nodes.erase(m_nodes.begin() + row);
    endRemoveRows();
    return true;
}

void WorkListModel::clear() {
    // An empty list skips the reset, so attached views are not reset for nothing.
    if (m_nodes.empty()) return;
    beginResetModel();
    m_nodes.clear();
    endResetModel();
}

ResultTableModel::ResultTableModel(QStringList columns, std::vector<Row> rows, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)), m_rows(std::move(rows)) {}

int ResultTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size())) return {};
    const Row& r = m_rows[size_t(index.row())];
    // cells.value() returns a default-constructed value for a column beyond the row's cells, so a
    // short row shows empty there.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return r.cells.value(index.column());
    if (role == IdRole) return r.id;
    return {};
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return m_columns.value(section);
    // Every other header, vertical ones included, comes from the base class.
    return QAbstractTableModel::headerData(section, orientation, role);
}

int ResultTableModel::idAt(int row) const {
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].id : 0;
}

} // namespace worklists
