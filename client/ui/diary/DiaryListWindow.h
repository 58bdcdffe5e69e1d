#pragma once

// "工作日志查询": the diary entries a query found, one row each; double-click (rowOpened) opens the entry.

#include "client/ui/queries/ResultListWindow.h"

#include <memory>

namespace ui {

class DiaryListWindow : public ResultListWindow {
    Q_OBJECT
public:
    // `table` is one finished answer (its rows made by the area's collector).
    explicit DiaryListWindow(std::unique_ptr<ResultTableModel> table, QWidget* parent = nullptr);
    // The table an answer of this kind fills.
    static std::unique_ptr<ResultTableModel> makeTable();
};

} // namespace ui
