#pragma once

// "公告查询": the notices a query found, one row each; double-click opens the notice.

#include "client/ui/reports/ResultListWindow.h"
#include "common/QueryRecords.h"

namespace ui {

class TFBoardPrint : public ResultListWindow {
    Q_OBJECT
public:
    TFBoardPrint(const std::vector<TCBSendQuryBoard>& rows, std::function<void(int id)> open,
                 QWidget* parent = nullptr);
};

} // namespace ui
