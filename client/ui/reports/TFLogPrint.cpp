#include "client/ui/reports/TFLogPrint.h"

#include "client/core/reports/ReportRules.h"

namespace ui {

namespace {
worklists::ResultTableModel* modelOf(const std::vector<TCBSendQuryLog>& answer) {
    std::vector<worklists::ResultTableModel::Row> rows;
    rows.reserve(answer.size());
    for (const TCBSendQuryLog& a : answer)
        rows.push_back({a.LogData.Logid, reports::resultRow(a.LogData)});
    return new worklists::ResultTableModel(reports::resultColumns(), std::move(rows));
}
} // namespace

TFLogPrint::TFLogPrint(const std::vector<TCBSendQuryLog>& rows, std::function<void(int)> open,
                       QWidget* parent)
    : ResultListWindow(QStringLiteral("TFLogPrint"), QStringLiteral("工作报告"),
                       QStringLiteral("工作报告报表"), modelOf(rows), std::move(open), parent) {}

} // namespace ui
