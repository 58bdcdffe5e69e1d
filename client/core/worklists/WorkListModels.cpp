/*
 * A flat Qt list model of work-list nodes, keyed by record ID and kept in the order they were
 * added. place and remove find a row through rowOf, which does a linear search. Each change is
 * wrapped in the matching insert, remove or reset notification, or reported through dataChanged,
 * so attached views stay in step.
 */
#include "client/core/worklists/WorkListModels.h"

namespace worklists {

int WorkListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_nodes.size());
}

QVariant WorkListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_nodes.size())) return {};
    const Node& n = m_nodes[size_t(index.row())];
    // The tooltip repeats the display text, so a text cut off by the view can still be read in
    // full.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return n.text;
    if (role == IdRole) return n.id;
    return {};
}

int WorkListModel::rowOf(int id) const {
    for (size_t i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i].id == id) return int(i);
    return -1;
}

int WorkListModel::idAt(int row) const {
    // An out-of-range row gives ID 0.
    return row >= 0 && row < int(m_nodes.size()) ? m_nodes[size_t(row)].id : 0;
}

QString WorkListModel::textAt(int row) const {
    return row >= 0 && row < int(m_nodes.size()) ? m_nodes[size_t(row)].text : QString();
}

void WorkListModel::place(int id, const QString& text) {
    const int row = rowOf(id);
    if (row >= 0) {
        m_nodes[size_t(row)].text = text;
        // Updating an existing node keeps its row and refreshes only that one row in the views.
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
    // Clearing an already empty list sends no reset.
    if (m_nodes.empty()) return;
    beginResetModel();
    m_nodes.clear();
    endResetModel();
}

} // namespace worklists
