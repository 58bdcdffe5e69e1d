/*
 * Connects a session's three streams of query records to three collectors, one per answer kind,
 * each of which builds its own kind of table. All three collectors report progress through this
 * object's single signal, and a logout resets all three. Requests are built from the criteria and
 * sent through the session at once; nothing of them is kept here.
 */
#include "client/core/queries/PlanQueries.h"

#include "client/core/queries/QueryTables.h"
#include "client/core/session/ClientSession.h"

PlanQueries::PlanQueries(ClientSession* session, QObject* parent) : QObject(parent), m_session(session) {
    m_plans = new QueryCollector(QStringLiteral("工作"), &queries::makePlanTable, this);
    m_status = new QueryCollector(QStringLiteral("状态统计"), &queries::makeStatusTable, this);
    m_quality = new QueryCollector(QStringLiteral("质量统计"), &queries::makeQualityTable, this);
    // Progress from any of the three collectors is passed on unchanged, so the gauge shows
    // whichever answer reported last.
    for (QueryCollector* c : {m_plans, m_status, m_quality})
        connect(c, &QueryCollector::progress, this, &PlanQueries::progress);

    connect(session, &ClientSession::planQueryRow, this, [this](const TCBSendQury& r) {
        // The append lambda holds r by reference, which holds only because take calls it before
        // returning, inside this slot.
        m_plans->take(r.Current, r.Count, [&r](ResultTableModel& t) { queries::appendPlan(t, r.PlanData); });
    });
    connect(session, &ClientSession::statusQueryRow, this, [this](const TCBSendQuryStatus& r) {
        m_status->take(r.Current, r.Count,
                       [&r](ResultTableModel& t) { queries::appendStatus(t, r.CBStatus); });
    });
    connect(session, &ClientSession::qualityQueryRow, this, [this](const TCBSendQuryQuality& r) {
        m_quality->take(r.Current, r.Count,
                        [&r](ResultTableModel& t) { queries::appendQuality(t, r.CBQuality); });
    });
    // Resetting discards both partial answers and finished tables no window has taken yet.
    connect(session, &ClientSession::loggedOut, this, [this] {
        for (QueryCollector* c : {m_plans, m_status, m_quality})
            c->reset();
    });
}

bool PlanQueries::queryPlans(const PlanCriteria& criteria) {
    // The result is the session's answer to the write; no state changes here whatever it is.
    return m_session->send<skQueryPlan>(buildPlanQuery(criteria));
}

bool PlanQueries::queryStatistics(const StatisticsCriteria& criteria) {
    return m_session->send<skQueryCon>(buildStatisticsQuery(criteria));
}
