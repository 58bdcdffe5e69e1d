/*
 * Supplies the client-side pieces of a work-diary entry: the captions of the four visibility
 * kinds, a default title built from a date, the text of a tree node, the columns and rows of the
 * query result table, and the filter record a diary query is built from.
 */
#include "client/core/diary/DiaryRules.h"

#include "client/core/worklists/WorkText.h"
#include "common/DateTime.h"

namespace diary {

QList<VisibilityChoice> visibilityChoices() {
    return {{Public, QStringLiteral("公开")},
            {Personal, QStringLiteral("个人")},
            {Department, QStringLiteral("本部门")},
            {Superior, QStringLiteral("上级")}};
}

QString visibilityName(int typeId) {
    // A linear search over the four choices; a typeId matching none of them gives an empty
    // caption.
    for (const VisibilityChoice& c : visibilityChoices())
        if (int(c.kind) == typeId) return c.caption;
    return {};
}

QString newTitle(const QDate& date) {
    // For example, 2006-08-02 gives "D-20060802"; an invalid date gives an empty title.
    return date.isValid() ? QStringLiteral("D-") + date.toString(QStringLiteral("yyyyMMdd")) : QString();
}

QString nodeText(const TCBWorkSub& s) {
    const QDate d = worktext::dateOf(s.WorkDate);
    return s.Title.toString().trimmed() + QLatin1Char(' ') + worktext::shortDate(s.WorkDate) +
           QLatin1Char(' ') + worktext::weekdayName(d);
}

QList<ResultTableModel::Column> resultColumns() {
    using K = ResultTableModel::KeyKind;
    return {{QStringLiteral("日期"), K::Date},
            {QStringLiteral("姓名"), K::Text},
            {QStringLiteral("标题"), K::Text},
            {QStringLiteral("内容"), K::Text},
            {QStringLiteral("说明"), K::Text}};
}

std::vector<ResultTableModel::Cell> resultRow(const TCBWork& w) {
    using C = ResultTableModel;
    // The cells follow the same order as resultColumns' five columns, so a change to one needs the
    // same change to the other.
    return {C::date(w.WorkDate, false), C::text(w.UserName.toString()), C::text(w.Title.toString()),
            C::text(longText(w.Content, w.Length)), C::text(w.Remark.toString())};
}

TCBWork queryFilter(const QueryInput& in) {
    TCBWork f{};
    if (in.useDates) {
        // The filter uses WorkDate as the start of the range, from midnight, and CreateDate as its
        // end, at 23:59:59, so the whole of the last day is included.
        f.WorkDate = toDayCount(QDateTime(in.from, QTime(0, 0)));
        f.CreateDate = toDayCount(QDateTime(in.to, QTime(23, 59, 59)));
    } else {
        // Without dates, WorkDate carries the DateRangeOff marker and CreateDate stays zero.
        f.WorkDate = DateRangeOff;
    }
    f.Title.assign(in.title.trimmed());
    // Content is a long text written together with its Length, so it goes through setLongText
    // rather than assign.
    setLongText(f.Content, f.Length, in.content.trimmed());
    f.Remark.assign(in.remark.trimmed());
    f.UserName.assign(in.userName.trimmed());
    return f;
}

} // namespace diary
