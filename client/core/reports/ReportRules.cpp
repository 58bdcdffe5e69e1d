/*
 * Plain, stateless functions that turn report data into what the windows show and send. They map
 * period kinds to captions, names and title prefixes, a TCBLog to result-list cells, a report to
 * sheet rows, and the query window's input to a TCBLog that serves as the filter.
 */
#include "client/core/reports/ReportRules.h"

#include "client/core/worklists/WorkText.h"
#include "common/DateTime.h"

namespace reports {

QList<PeriodChoice> periodChoices() {
    // Offered in this order, with Quarter before Year, although Year has the lower TypeID.
    return {{Day, QStringLiteral("日工作")},
            {Week, QStringLiteral("周工作")},
            {Month, QStringLiteral("月工作")},
            {Quarter, QStringLiteral("季工作")},
            {Year, QStringLiteral("年工作")}};
}

bool isPeriod(int typeId) {
    // Quarter (4) is the highest period value, so the valid TypeIDs are 0 to 4.
    return typeId >= Day && typeId <= Quarter;
}

QStringList periodNames() {
    // Indexed by TypeID, so Year's name comes before Quarter's.
    return {QStringLiteral("日工作报告"), QStringLiteral("周工作报告"), QStringLiteral("月工作报告"),
            QStringLiteral("年工作报告"), QStringLiteral("季工作报告")};
}

QString periodName(int typeId) {
    return isPeriod(typeId) ? periodNames().at(typeId) : QString();
}

QString periodTitle(int period, const QDate& date) {
    if (!date.isValid() || !isPeriod(period)) return {};
    // Pads to two digits, so 8 becomes "08".
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const QString year = QString::number(date.year());
    switch (Period(period)) {
    case Day:
        return QStringLiteral("D-") + year + two(date.month()) + two(date.day());
    case Week: {
        int weekYear = 0;
        const int week = date.weekNumber(&weekYear);
        // The week-year, not date.year(), goes in front of the week number.
        return QStringLiteral("W-") + QString::number(weekYear) + two(week);
    }
    case Month:
        return QStringLiteral("M-") + year + two(date.month());
    case Quarter:
        // Month 8 gives (8-1)/3+1 = 3, so August becomes "Q-" plus the year plus "03".
        return QStringLiteral("Q-") + year + two((date.month() - 1) / 3 + 1);
    case Year:
        return QStringLiteral("Y-") + year;
    }
    return {};
}

QString nodeText(const TCBLogSub& s) {
    return QLatin1Char('(') + s.UserName.toString() + QLatin1Char(')') + s.Title.toString().trimmed() +
           QLatin1Char('(') + periodName(s.TypeID) + QLatin1Char(')') + worktext::shortDate(s.LogDate);
}

QList<ResultTableModel::Column> resultColumns() {
    using K = ResultTableModel::KeyKind;
    return {{QStringLiteral("日期"), K::Date},       {QStringLiteral("部门"), K::Text},
            {QStringLiteral("姓名"), K::Text},       {QStringLiteral("标题"), K::Text},
            {QStringLiteral("内容"), K::Text},       {QStringLiteral("总结"), K::Text},
            {QStringLiteral("下一步计划"), K::Text}, {QStringLiteral("类型"), K::Text},
            {QStringLiteral("第几周"), K::Number},   {QStringLiteral("分数"), K::Number},
            {QStringLiteral("领导意见"), K::Text},   {QStringLiteral("领导"), K::Text}};
}

std::vector<ResultTableModel::Cell> resultRow(const TCBLog& r) {
    using C = ResultTableModel;
    // The cells must stay in the order of resultColumns. The date is shown without time, and week
    // and score are number cells, so they sort and export as numbers.
    return {C::date(r.LogDate, false),
            C::text(r.DeptName.toString()),
            C::text(r.UserName.toString()),
            C::text(r.Title.toString()),
            C::text(longText(r.Content, r.Length)),
            C::text(r.SumUp.toString()),
            C::text(r.NextStep.toString()),
            C::text(periodName(r.TypeID)),
            C::number(r.WeekSeq),
            C::number(r.Inte),
            C::text(r.ReText.toString()),
            C::text(r.SayName.toString())};
}

QList<SheetRow> reportSheet(const QString& title, const QString& content, const QString& sumUp,
                            const QString& nextStep, const QString& comment, const QString& score,
                            const QString& leader) {
    return {{QStringLiteral("标题"), title},
            {QStringLiteral("内容"), content},
            {QStringLiteral("总结"), sumUp},
            {QStringLiteral("下一步计划"), nextStep},
            {QStringLiteral("领导意见"), comment},
            {QStringLiteral("领导评分:") + score, QStringLiteral("领导:") + leader}};
}

TCBLog queryFilter(const QueryInput& in) {
    // Value-initialised, so every field not set below stays zero or empty.
    TCBLog f{};
    if (in.useDates) {
        // The range runs from the start of `from` to the last second of `to`, held in LogDate and
        // CreateDate.
        f.LogDate = toDayCount(QDateTime(in.from, QTime(0, 0)));
        f.CreateDate = toDayCount(QDateTime(in.to, QTime(23, 59, 59)));
    } else {
        // Without dates, only LogDate is set, to DateRangeOff, and CreateDate stays zero.
        f.LogDate = DateRangeOff;
    }
    f.Title.assign(in.title.trimmed());
    setLongText(f.Content, f.Length, in.content.trimmed());
    f.SumUp.assign(in.sumUp.trimmed());
    f.NextStep.assign(in.nextStep.trimmed());
    f.UserName.assign(in.userName.trimmed());
    f.DeptName.assign(in.departmentName.trimmed());
    // Any value that is not a period becomes -1.
    f.TypeID = isPeriod(in.period) ? in.period : -1;
    f.WeekSeq = in.weekSeq;
    return f;
}

} // namespace reports
