#pragma once

#include "common/QueryRecords.h"
#include "common/WorkRecords.h"
#include "server/core/rules/WorkRules.h"
#include "server/core/storage/StoreSql.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <span>
#include <vector>

class Database;

// The searches of the query windows and the plan statistics; rows the viewer may not see never
// leave the database. A search of items gives the ids it found, in the order they are sent; the
// rows themselves are read a page of ids at a time as the answer goes out (Current and Count
// are set by the sender), so a long answer never sits whole in memory.
class QueryStore {
public:
    explicit QueryStore(Database& db) : m_db(db) {}

    std::vector<int> planIds(const TCBQueryPlan& criteria, const workrules::Viewer& viewer);
    // The criteria record's LogDate starts and its CreateDate ends the date range.
    std::vector<int> reportIds(const TCBLog& criteria, const workrules::Viewer& viewer);
    // The criteria record's WorkDate starts and its CreateDate ends the date range.
    std::vector<int> diaryIds(const TCBWork& criteria, const workrules::Viewer& viewer);
    // Notices have no scope: every account sees the bulletin board, but a notice dated ahead only
    // its publisher until its day, as at login.
    std::vector<int> noticeIds(const TCBBoardCon& criteria, int viewerId, const QDateTime& now);

    // The rows of those ids, in the same order. One deleted since its id was found keeps its
    // place with its id and the title "（已删除）": the answer's count went out with its first row.
    std::vector<TCBSendQury> plansByIds(std::span<const int> ids);
    std::vector<TCBSendQuryLog> reportsByIds(std::span<const int> ids);
    std::vector<TCBSendQuryWork> diaryByIds(std::span<const int> ids);
    std::vector<TCBSendQuryBoard> noticesByIds(std::span<const int> ids);
    // A whole plan search at once (tools and tests).
    std::vector<TCBSendQury> plans(const TCBQueryPlan& criteria, const workrules::Viewer& viewer);

    // One row per department and assignee: as long as the organisation, read whole.
    std::vector<TCBSendQuryStatus> statusStatistics(const TCBQueryCon& criteria,
                                                    const workrules::Viewer& viewer);
    std::vector<TCBSendQuryQuality> qualityStatistics(const TCBQueryCon& criteria,
                                                      const workrules::Viewer& viewer);

private:
    // " AND <like>" for a non-empty trimmed word.
    void addContains(QString& sql, QVariantMap& binds, const QString& column, const QString& word,
                     const QString& name);
    // " AND (<column> > :a AND <column> < :b)" when the range is on (first date above 100).
    void addOpenRange(QString& sql, QVariantMap& binds, const QString& column, double from, double to,
                      const QString& name);
    // The first column of every row.
    std::vector<int> idsOf(const QString& sql, const QVariantMap& binds);

    Database& m_db;
};
