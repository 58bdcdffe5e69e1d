#pragma once

#include "server/core/handlers/HandlerRegistry.h"
#include "server/core/handlers/LoginThrottle.h"
#include "server/core/handlers/MessageHandlers.h"
#include "server/core/handlers/PresenceRelay.h"
#include "server/core/handlers/RequestBudget.h"
#include "server/core/net/RequestSink.h"

#include <memory>

struct ServerContext;

// Runs the requests the session layer hands up: the login and the online check for any
// connection, everything else only for a connection with an accepted login. Each request is
// charged to its account's request budget first (requestCosts()); one over it is refused and
// logged, not run. A failing request is abandoned (logged); the connection goes on.
class RequestDispatcher : public RequestSink {
public:
    RequestDispatcher(ServerContext& server, HandlerRegistry registry);

    const HandlerRegistry& registry() const { return m_registry; }
    LoginThrottle& throttle() { return m_throttle; }
    MessageLimiter& messageLimiter() { return m_messageLimiter; }
    RequestBudget& budget() { return m_budget; }
    PresenceRelay& presence() { return m_presence; }

    // RequestSink
    void request(Session& session, const Frame& frame) override;
    // After its last request, the bound account goes offline and the others are told.
    void sessionEnded(Session& session) override;
    bool onlineCheckServedAtOnce(Session& session) override;
    int silenceSweep(quint32 silenceMs) override;
    void afterStop() override;

private:
    ServerContext& m_server;
    HandlerRegistry m_registry;
    LoginThrottle m_throttle;
    MessageLimiter m_messageLimiter;
    RequestBudget m_budget;
    PresenceRelay m_presence;
};

// The dispatcher with every area the server has (buildHandlerRegistry()).
std::unique_ptr<RequestDispatcher> makeRequestDispatcher(ServerContext& server);
