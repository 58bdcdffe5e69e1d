#pragma once

// How the program writes dates and compares names, whatever language the desktop speaks: the
// program is Chinese, so a desktop set to English (or Debian's plain C.UTF-8) must not turn
// "要求2026-12-14完成" into "要求14 Dec 2026完成". Every date the program shows in a tree, an
// alert, the history or a list is written by these functions.

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace datetext {

// The program's locale: Chinese (simplified, China), for Qt's own formatting (sizes in the file
// dialog, the date fields) and for comparing names.
QLocale programLocale();

// "2026-12-14"; empty for an invalid date.
QString dateText(const QDate& date);
// "2026-12-14 19:27:56"; empty for an invalid date.
QString dateTimeText(const QDate& date, const QTime& time);
inline QString dateTimeText(const QDateTime& when) {
    return dateTimeText(when.date(), when.time());
}

// Chinese titles and names in pinyin order (letters without regard to case, numbers by value).
QCollator nameCollator();

} // namespace datetext
