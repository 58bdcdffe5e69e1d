#pragma once

// "任务查询": shows the plans a plan query found.
//
// One row per plan in the order they arrived; sorted by a header click, printed or exported as
// "工作报表". Double-click on a row asks for that plan (rowOpened carries its id).

#include "client/ui/queries/ResultListWindow.h"

class PlanListWindow : public ui::ResultListWindow {
    Q_OBJECT
public:
    explicit PlanListWindow(std::unique_ptr<ResultTableModel> plans, QWidget* parent = nullptr);
};
