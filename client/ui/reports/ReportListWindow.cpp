/*
 * Shows a report query's answer: the constructor passes a finished table and the report captions
 * to ResultListWindow, and makeTable() returns an empty table with the report columns for an
 * answer to fill.
 */
#include "client/ui/reports/ReportListWindow.h"

#include "client/core/reports/ReportRules.h"

namespace ui {

ReportListWindow::ReportListWindow(std::unique_ptr<ResultTableModel> table, QWidget* parent)
    : ResultListWindow(std::move(table), QStringLiteral("工作报告"), QStringLiteral("工作报告报表"), parent) {
    setObjectName(QStringLiteral("ReportListWindow"));
}

std::unique_ptr<ResultTableModel> ReportListWindow::makeTable() {
    return std::make_unique<ResultTableModel>(reports::resultColumns());
}

} // namespace ui
