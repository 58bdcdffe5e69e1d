#pragma once

#include "common/WorkRecords.h"

#include <QDateTime>
#include <optional>
#include <vector>

class Database;

// TBoard: bulletin-board notices.
class NoticeStore {
public:
    explicit NoticeStore(Database& db) : m_db(db) {}

    // A new notice: allocates the ID (MAX+1) and inserts, in one transaction. The record's id is
    // set. Throws DbError.
    void insertNew(TCBBoardMSG& notice);
    // Replaces the stored notice with the same id (delete + insert in one transaction). Returns
    // false when there is none. Throws DbError.
    bool replace(const TCBBoardMSG& notice);
    std::optional<TCBBoardMSG> find(int id);
    bool remove(int id);
    // Notices whose HintDate lies in [from, to], newest HintDate first, then newest CreateDate.
    std::vector<TCBBoardSub> between(const QDateTime& from, const QDateTime& to);

private:
    void insertRow(const TCBBoardMSG& notice);
    Database& m_db;
};

// The summary of a notice.
TCBBoardSub boardSubOf(const TCBBoardMSG& notice);
