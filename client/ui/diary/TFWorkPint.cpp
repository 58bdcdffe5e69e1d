/*
 * A result window with the same diary query titles and the same diary::resultColumns table as the
 * diary list window, under its own object name TFWorkPint.
 */
#include "client/ui/diary/TFWorkPint.h"

#include "client/core/diary/DiaryRules.h"

namespace ui {

TFWorkPint::TFWorkPint(std::unique_ptr<ResultTableModel> table, QWidget* parent)
    : ResultListWindow(std::move(table), QStringLiteral("工作日志查询"), QStringLiteral("工作日志报表"),
                       parent) {
    setObjectName(QStringLiteral("TFWorkPint"));
}

std::unique_ptr<ResultTableModel> TFWorkPint::makeTable() {
    return std::make_unique<ResultTableModel>(diary::resultColumns());
}

} // namespace ui
