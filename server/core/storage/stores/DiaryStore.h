#pragma once

#include "common/WorkRecords.h"

#include <QDateTime>
#include <QVariantMap>
#include <optional>
#include <vector>

class Database;

// TWork rows (work diary). Runs on the calling thread's connection; throws DbError when a
// statement fails.
class DiaryStore {
public:
    explicit DiaryStore(Database& db) : m_db(db) {}

    std::optional<TCBWork> load(int workId);

    // New entry (Workid 0: MAX(WorkID)+1, CreateDate now) or a replacement under the same key,
    // in one transaction. Returns the stored WorkID and sets the record's Workid and CreateDate.
    int store(TCBWork& entry, const QDateTime& now);

    // Returns whether the entry existed.
    bool remove(int workId);

    // The account's entries created since `since`.
    std::vector<TCBWork> loginList(int accountId, const QDateTime& since);

private:
    std::vector<TCBWork> select(const QString& where, const QVariantMap& binds, const QString& order);

    Database& m_db;
};
