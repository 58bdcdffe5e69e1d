#pragma once

#include "common/WorkRecords.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <vector>

class Database;

// TLog rows (work reports). Runs on the calling thread's connection; throws DbError when a
// statement fails.
class ReportStore {
public:
    explicit ReportStore(Database& db) : m_db(db) {}

    // The stored report with every column; the body is copied as far as the record holds it.
    std::optional<TCBLog> load(int logId);

    // Stores a new report (Logid 0: MAX(LogID)+1, CreateDate now) or replaces an existing one
    // under the same key, in one transaction. WeekSeq is the ISO week of LogDate. The review
    // columns stay empty, so a replaced report is unreviewed again. Returns the stored LogID;
    // the record's Logid, CreateDate and WeekSeq are set to what was stored. A replacement is made
    // only while the stored report still has the score `wasScore` (the one it was judged with):
    // otherwise nothing changes and 0 is returned.
    int store(TCBLog& report, const QDateTime& now, int wasScore = 0);

    // Stores a review. Returns whether the report exists.
    bool review(int logId, int inte, const QString& sayName, const QString& reText);

    // Deletes the report while it still has the score `wasScore`. Returns whether it was deleted.
    bool remove(int logId, int wasScore);

    // The author's unreviewed reports created since dayStart and every unreviewed report the
    // account is to review.
    std::vector<TCBLog> loginList(int accountId, const QDateTime& dayStart);

private:
    std::vector<TCBLog> select(const QString& where, const QVariantMap& binds, const QString& order);

    Database& m_db;
};
