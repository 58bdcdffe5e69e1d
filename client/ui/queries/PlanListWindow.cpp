/*
 * Opens the shared result list on a plan query's model, titled "任务查询" and printed as "工作报表", at
 * 1100×640.
 */
#include "client/ui/queries/PlanListWindow.h"

#include "client/core/queries/ResultTableModel.h"

PlanListWindow::PlanListWindow(std::unique_ptr<ResultTableModel> plans, QWidget* parent)
    : ui::ResultListWindow(std::move(plans), QStringLiteral("任务查询"), QStringLiteral("工作报表"), parent) {
    setObjectName(QStringLiteral("PlanListWindow"));
    resize(1100, 640);
}
