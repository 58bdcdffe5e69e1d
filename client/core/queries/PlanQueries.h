#pragma once

// The plan query and the two statistics queries of a session: sends the criteria and collects
// each kind's answers (skQueryPlan, skQueryStatus, skQueryQuality) with a collector of its own.
// A finished answer is taken by the window that shows it (QueryCollector::takeResult). The
// progress of a long answer is reported for the main window's gauge; logging out drops what is
// still coming.

#include "client/core/queries/QueryCollector.h"
#include "client/core/queries/QueryCriteria.h"

#include <QObject>

class ClientSession;

class PlanQueries : public QObject {
    Q_OBJECT
public:
    explicit PlanQueries(ClientSession* session, QObject* parent = nullptr);

    // False when the request could not be written (not connected).
    bool queryPlans(const PlanCriteria& criteria);
    bool queryStatistics(const StatisticsCriteria& criteria);

    QueryCollector* plans() const { return m_plans; }
    QueryCollector* status() const { return m_status; }
    QueryCollector* quality() const { return m_quality; }

signals:
    // Current of Count of the answer coming in; (0, 0) when none is.
    void progress(int current, int count);

private:
    ClientSession* m_session;
    QueryCollector* m_plans;
    QueryCollector* m_status;
    QueryCollector* m_quality;
};
