/*
 * Builds the quality statistics window: a result list with a stacked-bar chart underneath, which
 * has one bar set for each of the QualityCount columns that start at queries::FirstCountColumn.
 */
#include "client/ui/queries/QualityStatisticsWindow.h"

#include "client/core/queries/QueryTables.h"
#include "client/ui/queries/StatisticsChart.h"
#include "common/Values.h"

QualityStatisticsWindow::QualityStatisticsWindow(std::unique_ptr<ResultTableModel> rows, QWidget* parent)
    : ui::ResultListWindow(std::move(rows), QStringLiteral("工作质量统计"),
                           QStringLiteral("工作质量统计报表"), parent) {
    setObjectName(QStringLiteral("QualityStatisticsWindow"));
    // No fitColumns call follows, so the columns keep the widths fitted to their contents by the
    // base constructor.
    m_chart =
        new ui::StatisticsChart(table(), queries::FirstCountColumn,
                                queries::FirstCountColumn + QualityCount - 1, QStringLiteral("工作质量统计"));
    addBelowList(m_chart);
    resize(1000, 720);
}
