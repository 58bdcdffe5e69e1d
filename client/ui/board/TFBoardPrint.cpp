/*
 * Gives the notice query's result window its caption and object name, and makes the empty table
 * with the board's result columns that a query fills.
 */
#include "client/ui/board/TFBoardPrint.h"

#include "client/core/board/BoardRules.h"

namespace ui {

TFBoardPrint::TFBoardPrint(std::unique_ptr<ResultTableModel> table, QWidget* parent)
    : ResultListWindow(std::move(table), QStringLiteral("公告查询"), QStringLiteral("公告查询"), parent) {
    setObjectName(QStringLiteral("TFBoardPrint"));
}

std::unique_ptr<ResultTableModel> TFBoardPrint::makeTable() {
    return std::make_unique<ResultTableModel>(board::resultColumns());
}

} // namespace ui
