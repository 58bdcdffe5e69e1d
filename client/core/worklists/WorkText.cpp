/*
 * Checks field lengths and converts dates for the work editors. overLimit measures each field with
 * gbkBytes, and dates travel as day counts through toDayCount and fromDayCount.
 */
#include "client/core/worklists/WorkText.h"

#include "common/DateTime.h"
#include "common/ShortString.h"

namespace worktext {

int gbkBytes(const QString& text) {
    return int(gbk::encode(text).size());
}

QString overLimit(const QList<Field>& fields) {
    for (const Field& f : fields) {
        const int n = gbkBytes(f.text);
        // Fields are checked in the order given, and only the first one over its limit is
        // reported.
        if (n > f.maxBytes)
            return QStringLiteral("%1太长：最多 %2 字节（现在 %3 字节），请删减。")
                .arg(f.caption)
                .arg(f.maxBytes)
                .arg(n);
    }
    return {};
}

double dayOf(const QDate& date) {
    return toDayCount(QDateTime(date, QTime(0, 0)));
}

QDate dateOf(double dayCount) {
    const QDateTime dt = fromDayCount(dayCount);
    return dt.isValid() ? dt.date() : QDate();
}

QString weekdayName(const QDate& date) {
    static const char16_t* const names[] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};
    if (!date.isValid()) return {};
    // dayOfWeek runs from 1 (Monday) to 7 (Sunday); % 7 maps Sunday to index 0, which is "日".
    return QStringLiteral("星期") + QString::fromUtf16(names[date.dayOfWeek() % 7]);
}

QString shortDate(double dayCount) {
    const QDate d = dateOf(dayCount);
    // Day counts of 1.0 or less give an empty text even when they convert to a valid date.
    return d.isValid() && dayCount > 1.0 ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

} // namespace worktext
