#pragma once

// "工作报告": the reports a query found, one row each; double-click opens the report.

#include "client/ui/reports/ResultListWindow.h"
#include "common/QueryRecords.h"

namespace ui {

class TFLogPrint : public ResultListWindow {
    Q_OBJECT
public:
    TFLogPrint(const std::vector<TCBSendQuryLog>& rows, std::function<void(int id)> open,
               QWidget* parent = nullptr);
};

} // namespace ui
