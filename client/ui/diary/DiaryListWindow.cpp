/*
 * A ResultListWindow titled for diary queries. makeTable supplies its table, with the columns from
 * diary::resultColumns, and each window shows one finished query answer.
 */
#include "client/ui/diary/DiaryListWindow.h"

#include "client/core/diary/DiaryRules.h"

namespace ui {

DiaryListWindow::DiaryListWindow(std::unique_ptr<ResultTableModel> table, QWidget* parent)
    : ResultListWindow(std::move(table), QStringLiteral("工作日志查询"), QStringLiteral("工作日志报表"),
                       parent) {
    setObjectName(QStringLiteral("DiaryListWindow"));
}

std::unique_ptr<ResultTableModel> DiaryListWindow::makeTable() {
    return std::make_unique<ResultTableModel>(diary::resultColumns());
}

} // namespace ui
