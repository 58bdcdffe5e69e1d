#pragma once

#include <QStringList>

struct TServerConfig;

// velmora-server --config FILE admin <noun> <verb> ...: the organisation administration
// without a display. Returns the program's exit status (see adminUsage()).
int runAdminCommand(const TServerConfig& config, const QStringList& args);
QString adminUsage();

// Exit statuses of the administration commands.
namespace adminexit {
constexpr int kDone = 0;
constexpr int kRefused = 1;      // the change was not made: unknown key, name in use, bad value
constexpr int kUsage = 2;        // unknown verb, missing or surplus argument
constexpr int kDatabase = 4;     // the database could not be opened or read
constexpr int kNotConfirmed = 5; // a deletion without --yes where nobody can answer
} // namespace adminexit
