#include "client/ui/board/TFBoardPrint.h"

#include "client/core/board/BoardRules.h"

namespace ui {

namespace {
worklists::ResultTableModel* modelOf(const std::vector<TCBSendQuryBoard>& answer) {
    std::vector<worklists::ResultTableModel::Row> rows;
    rows.reserve(answer.size());
    for (const TCBSendQuryBoard& a : answer)
        rows.push_back({a.CBBoardSub.id, board::resultRow(a.CBBoardSub)});
    return new worklists::ResultTableModel(board::resultColumns(), std::move(rows));
}
} // namespace

TFBoardPrint::TFBoardPrint(const std::vector<TCBSendQuryBoard>& rows, std::function<void(int)> open,
                           QWidget* parent)
    : ResultListWindow(QStringLiteral("TFBoardPrint"), QStringLiteral("公告查询"), QStringLiteral("公告查询"),
                       modelOf(rows), std::move(open), parent) {}

} // namespace ui
