/*
 * The same report result window as ReportListWindow under the object name "TFLogPrint";
 * makeTable() yields an empty table with the report columns.
 */
#include "client/ui/reports/TFLogPrint.h"

#include "client/core/reports/ReportRules.h"

namespace ui {

TFLogPrint::TFLogPrint(std::unique_ptr<ResultTableModel> table, QWidget* parent)
    : ResultListWindow(std::move(table), QStringLiteral("工作报告"), QStringLiteral("工作报告报表"), parent) {
    setObjectName(QStringLiteral("TFLogPrint"));
}

std::unique_ptr<ResultTableModel> TFLogPrint::makeTable() {
    return std::make_unique<ResultTableModel>(reports::resultColumns());
}

} // namespace ui
