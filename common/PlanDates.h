#pragma once

// The dates and day counts of plans, one set of rules for both programs: how many days a plan is
// given, how many are left, whether a completion date is set, and when a graded plan leaves the
// lists. Everything counts calendar days on the wire's day numbers (local time), so a change of
// clocks for daylight saving never moves a day.

#include <QDate>
#include <QDateTime>

namespace plandates {

// EndDate below this day number (1996-01-01) means "not set".
inline constexpr double FirstSetDay = 35065.0;
bool isDateSet(double dayCount);

// Nearest whole number, halves to the even one (2.5 -> 2, 3.5 -> 4, -0.5 -> 0).
int roundHalfEven(double value);

// Days between start and due date, rounded: what "限办天数" shows and what a new plan's TheDay
// and Process start at.
int allowedDays(double beginDay, double dueDay);
int allowedDays(const QDateTime& begin, const QDateTime& due);

// Due date minus today at midnight, in days (fractional: a due time of day counts).
double daysLeft(double planDay, const QDate& today);

// The due date of a follow-up plan: today plus the parent's allowed days, at the same time of day
// as `now`.
QDateTime followUpDue(const QDateTime& now, int parentDays);

// A plan graded above 0 whose EndDate lies more than three days before now leaves the lists sent
// at login: this is the bound EndDate is compared with.
QDateTime activePlanCutoff(const QDateTime& now);
// True when a plan with these values is still in the lists at `now`.
bool isActivePlan(int quality, double endDay, const QDateTime& now);

} // namespace plandates
