#pragma once

// "工作报告": the reports a query found, one row each; double-click (rowOpened) opens the report.

#include "client/ui/queries/ResultListWindow.h"

#include <memory>

namespace ui {

class ReportListWindow : public ResultListWindow {
    Q_OBJECT
public:
    // `table` is one finished answer (its rows made by the area's collector).
    explicit ReportListWindow(std::unique_ptr<ResultTableModel> table, QWidget* parent = nullptr);
    // The table an answer of this kind fills.
    static std::unique_ptr<ResultTableModel> makeTable();
};

} // namespace ui
