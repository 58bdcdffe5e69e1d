#pragma once

#include <QString>

class RequestContext;

// Logs a refused request through ServerContext::repeatedLines: the first refusal of a kind from
// one account at once, its repeats within a minute counted and summarised. `kind` names the
// refusal (with the account, the kind of line summarised); `detail` adds the values refused.
void logRefusal(RequestContext& ctx, const QString& kind, const QString& detail = QString());
