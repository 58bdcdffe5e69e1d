#pragma once

// "计划状态统计": shows the answer of the status statistics.
//
// Plan counts by status per department and person, as the list the server sent (all columns 100
// pixels wide) and as stacked bars; printed or exported as "工作状态统计报表".

#include "client/ui/queries/ResultListWindow.h"

namespace ui {
class StatisticsChart;
}

class StatusStatisticsWindow : public ui::ResultListWindow {
    Q_OBJECT
public:
    explicit StatusStatisticsWindow(std::unique_ptr<ResultTableModel> rows, QWidget* parent = nullptr);
    ui::StatisticsChart* chart() const { return m_chart; }

private:
    ui::StatisticsChart* m_chart;
};
