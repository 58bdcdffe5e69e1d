/*
 * Holds the waiting messages as a list model, with every change of size reported through
 * countChanged. show marks the head as shown; next and closeViewer remove it through takeShown,
 * but only while that mark is set. So closing a viewer that showed nothing removes nothing.
 */
#include "client/core/inbox/MessageQueue.h"

MessageQueue::MessageQueue(QObject* parent) : QAbstractListModel(parent) {}

int MessageQueue::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant MessageQueue::data(const QModelIndex& index, int role) const {
    // Rows at or beyond the list's end give an empty value.
    if (!index.isValid() || index.row() >= m_messages.size()) return {};
    const TCBMsg& m = m_messages.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return m.Title.toString();
    case IdRole:
        return m.id;
    case FromRole:
        return m.FromObj.toString();
    case ContentRole:
        return m.Content.toString();
    default:
        return {};
    }
}

void MessageQueue::append(const TCBMsg& message) {
    const int row = count();
    beginInsertRows({}, row, row);
    m_messages.append(message);
    endInsertRows();
    emit countChanged(count());
}

void MessageQueue::clear() {
    // The shown state is reset even when the list is already empty, which then emits nothing.
    m_showing = false;
    m_shownId = 0;
    if (m_messages.isEmpty()) return;
    beginResetModel();
    m_messages.clear();
    endResetModel();
    emit countChanged(0);
}

void MessageQueue::replace(const QList<TCBMsg>& messages) {
    m_showing = false;
    m_shownId = 0;
    beginResetModel();
    m_messages = messages;
    endResetModel();
    emit countChanged(count());
}

const TCBMsg* MessageQueue::show() {
    m_showing = !m_messages.isEmpty();
    m_shownId = m_showing ? m_messages.first().id : 0;
    return head();
}

void MessageQueue::takeShown() {
    // A removal needs a preceding show; only row 0 is ever removed.
    if (!m_showing || m_messages.isEmpty()) return;
    m_showing = false;
    m_shownId = 0;
    beginRemoveRows({}, 0, 0);
    m_messages.removeFirst();
    endRemoveRows();
    emit countChanged(count());
}

const TCBMsg* MessageQueue::next() {
    // Removing first and then showing makes the new head the shown message.
    takeShown();
    return show();
}

void MessageQueue::closeViewer() {
    takeShown();
}

QString MessageQueue::waitingText() const {
    return m_messages.isEmpty() ? QStringLiteral("没有新的公告")
                                : QStringLiteral("共有新的公告%1条").arg(m_messages.size());
}
