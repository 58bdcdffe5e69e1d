/*
 * Builds the status statistics window. Every list column is fixed at 100 px, and the chart covers
 * the four columns from queries::FirstCountColumn, which selects the four-colour status palette.
 */
#include "client/ui/queries/StatusStatisticsWindow.h"

#include "client/core/queries/QueryTables.h"
#include "client/ui/queries/StatisticsChart.h"

StatusStatisticsWindow::StatusStatisticsWindow(std::unique_ptr<ResultTableModel> rows, QWidget* parent)
    : ui::ResultListWindow(std::move(rows), QStringLiteral("计划状态统计"),
                           QStringLiteral("工作状态统计报表"), parent) {
    setObjectName(QStringLiteral("StatusStatisticsWindow"));
    // These fixed widths replace the fit done by the base constructor.
    fitColumns(100);
    // Counts by status; the total column is the bar's length.
    m_chart = new ui::StatisticsChart(table(), queries::FirstCountColumn, queries::FirstCountColumn + 3,
                                      QStringLiteral("计划状态统计"));
    addBelowList(m_chart);
    resize(760, 720);
}
