#pragma once

#include "common/Framer.h"

class Session;

// Runs one request of a session on the current worker thread: the login and the online check
// for any connection, everything else only for a connection with an accepted login. A failing
// request is abandoned (logged); the connection goes on.
void dispatchRequest(Session& session, const Frame& frame);

// The connection has ended: after its last request, the bound account goes offline and the
// others are told.
void endSession(Session& session);
