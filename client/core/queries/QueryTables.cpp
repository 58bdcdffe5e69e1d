/*
 * Defines the three result tables the query windows show and how each wire record becomes one row.
 * Each make function fixes the captions and key kinds of the columns, and the matching append
 * function has to supply its cells in exactly that order and number. Plan rows are keyed by the
 * plan's id and statistics rows by 0. Priorities and statuses outside the known values are shown
 * with default texts instead of being passed on as they came.
 */
#include "client/core/queries/QueryTables.h"

#include "common/Values.h"

namespace queries {

namespace {
using Kind = ResultTableModel::KeyKind;
using Cell = ResultTableModel::Cell;

// The list's priority text: "较急" for 1, "紧急" for 2, "普通" for anything else.
QString priorityCell(int32_t priority) {
    return priority == PriorityUrgent || priority == PriorityCritical ? priorityText(priority)
                                                                      : priorityText(PriorityNormal);
}

// "未处理" for values other than 1, 2 and 3.
QString statusCell(int32_t status) {
    return status >= PlanProcessing && status <= PlanPaused ? planStatusText(status)
                                                            : planStatusText(PlanUnprocessed);
}
} // namespace

// The order of these columns is the cell order appendPlan has to follow; each caption goes to the
// model together with its KeyKind.
std::unique_ptr<ResultTableModel> makePlanTable() {
    return std::make_unique<ResultTableModel>(QList<ResultTableModel::Column>{
        {QStringLiteral("开始时间"), Kind::Date},
        {QStringLiteral("部门"), Kind::Text},
        {QStringLiteral("对像"), Kind::Text},
        {QStringLiteral("标题"), Kind::Text},
        {QStringLiteral("优先级"), Kind::Text},
        {QStringLiteral("计划"), Kind::Text},
        {QStringLiteral("实施"), Kind::Text},
        {QStringLiteral("检查"), Kind::Text},
        {QStringLiteral("改进"), Kind::Text},
        {QStringLiteral("资料目录"), Kind::Text},
        {QStringLiteral("状态"), Kind::Text},
        {QStringLiteral("计划时间"), Kind::Date},
        {QStringLiteral("限办时间"), Kind::Number},
        {QStringLiteral("完成时间"), Kind::Date},
        {QStringLiteral("发布者"), Kind::Text},
        {QStringLiteral("进度"), Kind::Number},
        {QStringLiteral("自评"), Kind::Text},
        {QStringLiteral("质量"), Kind::Text},
    });
}

void appendPlan(ResultTableModel& table, const TCBPlan& p) {
    // An ungraded-for-good plan (Quality -1) shows neither grade.
    const bool graded = p.Quality != -1;
    // Eighteen cells, one for each column of makePlanTable and in the same order. The begin date
    // is the only date made with false as its second argument.
    std::vector<Cell> cells{
        ResultTableModel::date(p.BeginDate, false),
        ResultTableModel::text(p.DeptName.toString()),
        ResultTableModel::text(p.ToName.toString()),
        ResultTableModel::text(p.Title.toString()),
        ResultTableModel::text(priorityCell(p.priority)),
        ResultTableModel::text(p.PlanText.toString()),
        ResultTableModel::text(p.DoText.toString()),
        ResultTableModel::text(p.CheckText.toString()),
        ResultTableModel::text(p.ActionText.toString()),
        ResultTableModel::text(p.ReText.toString()),
        ResultTableModel::text(statusCell(p.Status)),
        ResultTableModel::date(p.PlanDate, true),
        ResultTableModel::number(p.TheDay),
        ResultTableModel::date(p.EndDate, true),
        ResultTableModel::text(p.FromName.toString()),
        ResultTableModel::number(p.Process),
        ResultTableModel::text(graded ? qualityText(p.MyQuality) : QString()),
        ResultTableModel::text(graded ? qualityText(p.Quality) : QString()),
    };
    // Rows are keyed by the plan's id, unlike the statistics rows.
    table.appendRow(p.id, std::move(cells));
}

std::unique_ptr<ResultTableModel> makeStatusTable() {
    return std::make_unique<ResultTableModel>(QList<ResultTableModel::Column>{
        {QStringLiteral("部门"), Kind::Text},
        {QStringLiteral("姓名"), Kind::Text},
        {QStringLiteral("未处理件数"), Kind::Number},
        {QStringLiteral("正处理件数"), Kind::Number},
        {QStringLiteral("已办理件数"), Kind::Number},
        {QStringLiteral("暂停件数"), Kind::Number},
        {QStringLiteral("合计件数"), Kind::Number},
    });
}

// Seven cells, in the order of makeStatusTable's columns; a statistics row stands for no single
// plan, so its key is 0.
void appendStatus(ResultTableModel& table, const TCBStatus& s) {
    table.appendRow(0, {ResultTableModel::text(s.DeptName.toString()),
                        ResultTableModel::text(s.toName.toString()), ResultTableModel::number(s.nodo),
                        ResultTableModel::number(s.doing), ResultTableModel::number(s.done),
                        ResultTableModel::number(s.stop), ResultTableModel::number(s.allCount)});
}

std::unique_ptr<ResultTableModel> makeQualityTable() {
    QList<ResultTableModel::Column> columns{{QStringLiteral("部门"), Kind::Text},
                                            {QStringLiteral("姓名"), Kind::Text}};
    // One count column per quality value from 0 to QualityCount - 1, each captioned with its
    // quality text, placed between the name and the total.
    for (int q = 0; q < QualityCount; ++q)
        columns.append({qualityText(q), Kind::Number});
    columns.append({QStringLiteral("总件数"), Kind::Number});
    return std::make_unique<ResultTableModel>(std::move(columns));
}

void appendQuality(ResultTableModel& table, const TCBQuality& q) {
    std::vector<Cell> cells{ResultTableModel::text(q.DeptName.toString()),
                            ResultTableModel::text(q.toName.toString())};
    // qualityCount is given a copy of q, and each pointer it returns is read at once.
    TCBQuality copy = q;
    for (int value = 0; value < QualityCount; ++value)
        cells.push_back(ResultTableModel::number(*qualityCount(copy, value)));
    cells.push_back(ResultTableModel::number(q.allCount));
    // Statistics rows are keyed 0 like the status rows.
    table.appendRow(0, std::move(cells));
}

} // namespace queries
