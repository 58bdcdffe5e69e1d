#pragma once

// "工作日志查询": the diary entries a query found, one row each; double-click opens the entry.

#include "client/ui/reports/ResultListWindow.h"
#include "common/QueryRecords.h"

namespace ui {

class TFWorkPint : public ResultListWindow {
    Q_OBJECT
public:
    TFWorkPint(const std::vector<TCBSendQuryWork>& rows, std::function<void(int id)> open,
               QWidget* parent = nullptr);
};

} // namespace ui
