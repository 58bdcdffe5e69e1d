/*
 * Lays out one plan's shown fields as thirteen two-column rows for the sheet export. The first
 * eight rows put a caption in the first column and its text in the second; the last five put a
 * "caption value" text in each column.
 */
#include "client/core/plans/PlanSheet.h"

namespace plans {

namespace {
QString spaced(const QString& caption, const QString& value) {
    return caption + QLatin1Char(' ') + value;
}
} // namespace

QList<SheetRow> planSheet(const SheetFields& f) {
    // While `end` is empty the completion cell stays wholly empty, caption included. Progress is
    // written with one decimal, so 3 appears as "3.0".
    return {
        {QStringLiteral("发布者"), f.from},
        {QStringLiteral("任务对像"), f.to},
        {QStringLiteral("标题"), f.title},
        {QStringLiteral("计划(P)"), f.planText},
        {QStringLiteral("实施(D)"), f.doText},
        {QStringLiteral("监测(C)"), f.checkText},
        {QStringLiteral("改进(A)"), f.actionText},
        {QStringLiteral("领导意见"), f.comment},
        {spaced(QStringLiteral("开始时间"), f.begin),
         f.end.isEmpty() ? QString() : spaced(QStringLiteral("实际完成时间"), f.end)},
        {spaced(QStringLiteral("要求完成时间"), f.due),
         spaced(QStringLiteral("限办天数"), QString::number(f.allowedDays))},
        {spaced(QStringLiteral("优先级"), f.priority),
         spaced(QStringLiteral("剩余天数"), QString::number(f.progress, 'f', 1))},
        {spaced(QStringLiteral("状态"), f.status), spaced(QStringLiteral("发布者评价"), f.quality)},
        {spaced(QStringLiteral("领导评分"), f.score), QString()},
    };
}

} // namespace plans
