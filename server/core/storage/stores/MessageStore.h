#pragma once

#include "common/WorkRecords.h"

#include <QList>
#include <optional>
#include <utility>
#include <vector>

class Database;

// TMsg: the outbox, one row per recipient until the recipient acknowledges it.
class MessageStore {
public:
    explicit MessageStore(Database& db) : m_db(db) {}

    // One row for `toObj` from the record's FromObj, SendDateTime, Title, Content, Planid, Logid
    // and attachment names; with an attachment, its link for the recipient (AttachmentStore)
    // in the same transaction. Throws DbError.
    void insert(int toObj, const TCBMsg& message);
    // One row for `toObj` if that account exists; returns whether a row was stored. Throws DbError.
    bool insertIfAccount(int toObj, const TCBMsg& message);
    // One row per recipient, all or none. Throws DbError.
    void insertForEach(const QList<int>& recipients, const TCBMsg& message);
    // Every row addressed to the account, oldest first, as delivered (SendTicket 1).
    std::vector<TCBMsg> forRecipient(int toObj);
    // The rows addressed to the account with an id above `afterId`, oldest first, at most `limit`.
    std::vector<TCBMsg> forRecipientAfter(int toObj, int afterId, int limit);
    // The highest row id so far (0 for none): rows stored after this call have higher ones.
    int lastId();
    // The rows from `fromObj` (a display name) with an id above `afterId`, as (id, toObj), by id.
    std::vector<std::pair<int, int>> idsFromAfter(const QString& fromObj, int afterId);
    // The row `id` as delivered (SendTicket 1); none when it is gone.
    std::optional<TCBMsg> byId(int id);
    // Rows from `fromObj` (a display name) waiting for `toObj`'s acknowledgement.
    int countFromTo(const QString& fromObj, int toObj);
    // Rows from `fromObj` waiting for acknowledgement, per recipient.
    std::vector<std::pair<int, int>> waitingFrom(const QString& fromObj);
    // Deletes the row `id` if it is addressed to `toObj`; returns the rows removed.
    int removeOne(int id, int toObj);
    // Deletes each row `id` addressed to its `toObj`, all in one transaction; returns the rows
    // removed. Throws DbError.
    int removeEach(const std::vector<std::pair<int, int>>& idAndToObj);
    // Deletes every row addressed to `toObj`; returns the rows removed.
    int removeAllOf(int toObj);
    int countFor(int toObj);

private:
    void insertRow(int toObj, const TCBMsg& message);

    Database& m_db;
};
