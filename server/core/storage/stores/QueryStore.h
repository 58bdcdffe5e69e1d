#pragma once

#include "common/QueryRecords.h"
#include "common/WorkRecords.h"
#include "server/core/rules/WorkRules.h"
#include "server/core/storage/StoreSql.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <vector>

class Database;

// The searches of the query windows and the plan statistics. Each returns the rows ready to be
// streamed (Current and Count are set by the sender); rows the viewer may not see never leave
// the database.
class QueryStore {
public:
    explicit QueryStore(Database& db) : m_db(db) {}

    std::vector<TCBSendQury> plans(const TCBQueryPlan& criteria, const workrules::Viewer& viewer);
    std::vector<TCBSendQuryStatus> statusStatistics(const TCBQueryCon& criteria,
                                                    const workrules::Viewer& viewer);
    std::vector<TCBSendQuryQuality> qualityStatistics(const TCBQueryCon& criteria,
                                                      const workrules::Viewer& viewer);
    // The criteria record's LogDate starts and its CreateDate ends the date range.
    std::vector<TCBSendQuryLog> reports(const TCBLog& criteria, const workrules::Viewer& viewer);
    // The criteria record's WorkDate starts and its CreateDate ends the date range.
    std::vector<TCBSendQuryWork> diary(const TCBWork& criteria, const workrules::Viewer& viewer);
    // Notices have no scope: every account sees the bulletin board.
    // Only notices the viewer may read: his own, and everyone's from their date on.
    std::vector<TCBSendQuryBoard> notices(const TCBBoardCon& criteria, int viewerId, const QDateTime& now);

private:
    // " AND <like>" for a non-empty trimmed word.
    void addContains(QString& sql, QVariantMap& binds, const QString& column, const QString& word,
                     const QString& name);
    // " AND (<column> > :a AND <column> < :b)" when the range is on (first date above 100).
    void addOpenRange(QString& sql, QVariantMap& binds, const QString& column, double from, double to,
                      const QString& name);

    Database& m_db;
};
