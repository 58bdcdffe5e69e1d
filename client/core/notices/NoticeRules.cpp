/*
 * Rules of the notice board: converting dates to day counts, the text and result-table columns of
 * a notice, the default query date range, and the query filter record built from the user's input.
 */
#include "client/core/notices/NoticeRules.h"

#include "client/core/worklists/WorkText.h"
#include "common/DateTime.h"

namespace notices {

double hintDayCount(const QDate& chosen) {
    return worktext::dayOf(chosen);
}

bool isForLater(double hintDate, const QDate& today) {
    // True only for a day at least one whole day after today, for example a hint one day later; a
    // difference below 1.0 counts as today.
    return hintDate - worktext::dayOf(today) >= 1.0;
}

QString nodeText(const TCBBoardSub& s) {
    return s.Title.toString() + QLatin1Char('(') + worktext::shortDate(s.HintDate) +
           QStringLiteral(" 发布人:") + s.FromName.toString() + QStringLiteral(" 责任人:") +
           s.WhoName.toString() + QLatin1Char(')');
}

QList<ResultTableModel::Column> resultColumns() {
    using K = ResultTableModel::KeyKind;
    return {{QStringLiteral("日期"), K::Date},
            {QStringLiteral("责任人"), K::Text},
            {QStringLiteral("发布者"), K::Text},
            {QStringLiteral("标题"), K::Text}};
}

std::vector<ResultTableModel::Cell> resultRow(const TCBBoardSub& s) {
    using C = ResultTableModel;
    return {C::date(s.HintDate, false), C::text(s.WhoName.toString()), C::text(s.FromName.toString()),
            C::text(s.Title.toString())};
}

QDate defaultFrom(const QDate& today) {
    // The default range runs from 30 days back to tomorrow.
    return today.addDays(-30);
}

QDate defaultTo(const QDate& today) {
    return today.addDays(1);
}

TCBBoardCon queryFilter(const QueryInput& in) {
    TCBBoardCon c{};
    c.WhoName.assign(in.whoName.trimmed());
    c.FromName.assign(in.fromName.trimmed());
    c.Title.assign(in.text.trimmed());
    // When dates are not used, BeginDate1 is DateRangeOff and BeginDate2 is 0, in place of both
    // day counts.
    if (in.useDates) {
        c.BeginDate1 = worktext::dayOf(in.from);
        c.BeginDate2 = worktext::dayOf(in.to);
    } else {
        c.BeginDate1 = DateRangeOff;
        c.BeginDate2 = 0;
    }
    return c;
}

} // namespace notices
