#pragma once

// Texts of work records as the editors check them before anything is sent: every field has a
// byte limit in GBK on the wire, and a text over it is refused with a message naming the field,
// never cut without a word. Shared by reports, the diary and notices.

#include <QDate>
#include <QList>
#include <QString>

namespace worktext {

struct Field {
    QString caption; // as the window labels it
    QString text;
    int maxBytes = 0;
};

// GBK bytes `text` takes on the wire.
int gbkBytes(const QString& text);

// The message for the first field over its limit, empty when all fit:
// "标题太长：最多 100 字节（现在 120 字节），请删减。"
QString overLimit(const QList<Field>& fields);

// Day count (wire date) of a date at midnight.
double dayOf(const QDate& date);
// The date of a day count; invalid for a value that is no date.
QDate dateOf(double dayCount);

// "星期日" ... "星期六".
QString weekdayName(const QDate& date);

// The date as the lists show it (yyyy-MM-dd), empty for no date.
QString shortDate(double dayCount);

} // namespace worktext
