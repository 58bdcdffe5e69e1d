#pragma once

#include "common/Framer.h"

#include <QtGlobal>

class Session;

// What the session layer hands upwards: the requests it has read, the ends of connections and
// the timed sweeps. The request handlers implement it; the session server is built with one and
// knows nothing else of them.
class RequestSink {
public:
    virtual ~RequestSink() = default;

    // Worker thread: one request of `session`, in arrival order. Before an accepted login only
    // the login (and the online check) get here.
    virtual void request(Session& session, const Frame& frame) = 0;
    // Worker thread: the connection has ended, after its last request.
    virtual void sessionEnded(Session& session) = 0;
    // I/O thread: the online check of a logged-in session with nothing waiting. True when it
    // was served here; false sends it to a worker as a request.
    virtual bool onlineCheckServedAtOnce(Session& session) = 0;
    // I/O thread: the periodic silence sweep; returns the accounts marked offline.
    virtual int silenceSweep(quint32 silenceMs) = 0;
    // After the worker pool stopped: work that did not get to the pool any more.
    virtual void afterStop() = 0;
};
