/*
 * A plain result list titled 任务查询, printed and exported as 工作报表, with no chart.
 */
#include "client/ui/queries/UPlanPrint.h"

#include "client/core/queries/ResultTableModel.h"

TFPlanPrint::TFPlanPrint(std::unique_ptr<ResultTableModel> plans, QWidget* parent)
    : ui::ResultListWindow(std::move(plans), QStringLiteral("任务查询"), QStringLiteral("工作报表"), parent) {
    setObjectName(QStringLiteral("TFPlanPrint"));
    resize(1100, 640);
}
