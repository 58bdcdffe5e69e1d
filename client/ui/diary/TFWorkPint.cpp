#include "client/ui/diary/TFWorkPint.h"

#include "client/core/diary/DiaryRules.h"

namespace ui {

namespace {
worklists::ResultTableModel* modelOf(const std::vector<TCBSendQuryWork>& answer) {
    std::vector<worklists::ResultTableModel::Row> rows;
    rows.reserve(answer.size());
    for (const TCBSendQuryWork& a : answer)
        rows.push_back({a.WorkData.Workid, diary::resultRow(a.WorkData)});
    return new worklists::ResultTableModel(diary::resultColumns(), std::move(rows));
}
} // namespace

TFWorkPint::TFWorkPint(const std::vector<TCBSendQuryWork>& rows, std::function<void(int)> open,
                       QWidget* parent)
    : ResultListWindow(QStringLiteral("TFWorkPint"), QStringLiteral("工作日志查询"),
                       QStringLiteral("工作日志报表"), modelOf(rows), std::move(open), parent) {}

} // namespace ui
