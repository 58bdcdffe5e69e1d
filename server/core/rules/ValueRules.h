#pragma once

// The ranges of the kinds a client may send, and what a display name may be. Requests that
// carry a value outside these are refused before anything is stored.

#include <QString>

namespace valuerules {

// Plan status: 0 not started, 1 in progress, 2 done, 3 paused.
bool isPlanStatus(int status);
// Quality (assessment and self-assessment): 0 undecided to 6 poor.
bool isPlanQuality(int quality);
// Priority: 0 normal, 1 urgent, 2 very urgent.
bool isPlanPriority(int priority);
// Report period: 0 day, 1 week, 2 month, 3 year, 4 quarter.
bool isReportPeriod(int typeId);
// Diary visibility: 0 public, 1 personal, 2 own department, 3 superiors; the diary query also
// knows 4, read like 2 and 3 within the reader's scope.
bool isDiaryVisibility(int typeId);

// Why `name` cannot be a display name (empty, control characters, longer than the record holds);
// an empty text when it can. `name` is taken as given (callers trim first).
QString displayNameProblem(const QString& name);

} // namespace valuerules
