#pragma once

// "公告查询": the notices a query found, one row each; double-click (rowOpened) opens the notice.

#include "client/ui/queries/ResultListWindow.h"

#include <memory>

namespace ui {

class NoticeListWindow : public ResultListWindow {
    Q_OBJECT
public:
    // `table` is one finished answer (its rows made by the area's collector).
    explicit NoticeListWindow(std::unique_ptr<ResultTableModel> table, QWidget* parent = nullptr);
    // The table an answer of this kind fills.
    static std::unique_ptr<ResultTableModel> makeTable();
};

} // namespace ui
