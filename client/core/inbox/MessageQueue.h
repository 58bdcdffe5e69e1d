#pragma once

// The received messages waiting for the message viewer, oldest first. The viewer shows the first
// one; moving on or closing the viewer takes the shown one off the queue, so a message leaves
// the queue once it has been shown and the user moved past it. A list model: one row per
// waiting message, its subject as the display text. The queue belongs to a login and outlives
// its sessions (Inbox keeps it in the login's WaitingQueueFile).

#include "common/WorkRecords.h"

#include <QAbstractListModel>
#include <QList>

class MessageQueue : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { IdRole = Qt::UserRole + 1, FromRole, ContentRole };

    explicit MessageQueue(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    int count() const { return int(m_messages.size()); }
    bool isEmpty() const { return m_messages.isEmpty(); }
    const TCBMsg* head() const { return m_messages.isEmpty() ? nullptr : &m_messages.first(); }
    QList<TCBMsg> messages() const { return m_messages; }

    void append(const TCBMsg& message);
    void clear();
    // Another login's queue (or this one's as kept between runs) takes the place of this one.
    void replace(const QList<TCBMsg>& messages);

    // The viewer shows the first message; it stays queued. Null when the queue is empty.
    const TCBMsg* show();
    // ">": the shown message leaves the queue and the next one is shown (null: none left).
    const TCBMsg* next();
    // The viewer closed: the shown message leaves the queue.
    void closeViewer();
    // Id of the message the viewer shows (0: none).
    int shownId() const { return m_shownId; }

    // The viewer's top line: "共有新的公告N条" while messages wait, "没有新的公告" otherwise.
    QString waitingText() const;

signals:
    void countChanged(int count);

private:
    void takeShown();

    QList<TCBMsg> m_messages;
    int m_shownId = 0;
    bool m_showing = false;
};
