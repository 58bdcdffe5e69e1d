#pragma once

// "工作质量统计": shows the answer of the quality statistics.
//
// Plan counts by grade per department and person (the seven grades and the server's total, ten
// columns), as a list and as stacked bars; printed or exported as "工作质量统计报表".

#include "client/ui/queries/ResultListWindow.h"

namespace ui {
class StatisticsChart;
}

class QualityStatisticsWindow : public ui::ResultListWindow {
    Q_OBJECT
public:
    explicit QualityStatisticsWindow(std::unique_ptr<ResultTableModel> rows, QWidget* parent = nullptr);
    ui::StatisticsChart* chart() const { return m_chart; }

private:
    ui::StatisticsChart* m_chart;
};
