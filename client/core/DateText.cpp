/*
 * Formats dates as yyyy-MM-dd and date-times with an HH:mm:ss time, both empty for an invalid
 * date. It also supplies the simplified-Chinese locale and a case-insensitive, numeric-aware
 * collator for sorting names.
 */
#include "client/core/DateText.h"

namespace datetext {

QLocale programLocale() {
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

QString dateText(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString dateTimeText(const QDate& date, const QTime& time) {
    if (!date.isValid()) return {};
    return dateText(date) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

QCollator nameCollator() {
    QCollator c(programLocale());
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(true);
    return c;
}

} // namespace datetext
