/*
 * Builds the same quality statistics list and chart as QualityStatisticsWindow, under its own
 * object name.
 */
#include "client/ui/queries/UPlanQuality.h"

#include "client/core/queries/QueryTables.h"
#include "client/ui/queries/StatisticsChart.h"
#include "common/Values.h"

TFPlanQuality::TFPlanQuality(std::unique_ptr<ResultTableModel> rows, QWidget* parent)
    : ui::ResultListWindow(std::move(rows), QStringLiteral("工作质量统计"),
                           QStringLiteral("工作质量统计报表"), parent) {
    setObjectName(QStringLiteral("TFPlanQuality"));
    // There is one bar set per quality column, from queries::FirstCountColumn through
    // FirstCountColumn + QualityCount - 1 inclusive.
    m_chart =
        new ui::StatisticsChart(table(), queries::FirstCountColumn,
                                queries::FirstCountColumn + QualityCount - 1, QStringLiteral("工作质量统计"));
    addBelowList(m_chart);
    resize(1000, 720);
}
