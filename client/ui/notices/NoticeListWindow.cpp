/*
 * Shows a finished notice query as a "公告查询" result list, with columns from
 * `notices::resultColumns`.
 */
#include "client/ui/notices/NoticeListWindow.h"

#include "client/core/notices/NoticeRules.h"

namespace ui {

NoticeListWindow::NoticeListWindow(std::unique_ptr<ResultTableModel> table, QWidget* parent)
    : ResultListWindow(std::move(table), QStringLiteral("公告查询"), QStringLiteral("公告查询"), parent) {
    setObjectName(QStringLiteral("NoticeListWindow"));
}

std::unique_ptr<ResultTableModel> NoticeListWindow::makeTable() {
    return std::make_unique<ResultTableModel>(notices::resultColumns());
}

} // namespace ui
