#pragma once

#include <QString>

class RequestContext;

// Logs a refused request: the first refusal of a kind from one account at once, repeats within
// a minute only counted and summarised with the next line written. `kind` names the refusal
// (it is the key of the summary); `detail` adds the values that were refused.
void logRefusal(RequestContext& ctx, const QString& kind, const QString& detail = QString());
