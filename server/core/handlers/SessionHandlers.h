#pragma once

#include <QtGlobal>
#include <cstdint>

class HandlerRegistry;
class Session;
struct ServerContext;

// Login, presence changes, name and password change, the online check and the connection end.
void registerSessionHandlers(HandlerRegistry& registry);

// Milliseconds of a monotonic clock, cut to 32 bits like the Employee record's tick fields;
// differences stay right across the wrap.
quint32 serverTick();

// The busy guard of an account (login, presence change, online check) expires after this.
inline constexpr quint32 kBusyGuardMs = 600000;

// Marks accounts offline whose last sign of life is older than silenceMs and tells the online
// ones; accounts whose busy guard is held are skipped. The connections stay open. Refreshes the
// online counter. Returns how many accounts were marked offline.
int runSilenceSweep(ServerContext& server, quint32 silenceMs);

// The connection of `session` no longer carries `accountId`: the account goes offline and every
// other online account is told once. Nothing happens when the account is bound elsewhere.
void releaseAccount(ServerContext& server, Session& session, int accountId);

// The common online check, served where it arrives (the I/O thread): the account bound to
// `session`, online on it and not busy, gets its last sign of life refreshed. Returns false,
// touching nothing, when the check has more to do (reviving a silent account, the periodic
// redelivery of stored messages, a busy or moved account); the worker then serves it as usual.
bool refreshOnlineQuickly(ServerContext& server, Session& session);

// Recounts the online accounts for the window.
void refreshOnlineCount(ServerContext& server);
