#pragma once

// Date-time on the wire: an IEEE double counting days since 1899-12-30 00:00, the fraction being the
// time of day, in local time. Before the base day the whole part is negative and the fraction still
// counts forward from midnight (-1.25 is 1899-12-29 06:00).

#include <QDateTime>

// The value query windows put in the first date of a range that is not wanted.
inline constexpr double DateRangeOff = -1.0;

double toDayCount(const QDateTime& dateTime);
QDateTime fromDayCount(double dayCount);

// The base day 1899-12-30.
QDate dayCountBase();
