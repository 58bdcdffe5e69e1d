/*
 * Holds request handlers in a 256-slot table indexed by code byte and keeps the login steps sorted
 * by order. buildHandlerRegistry() runs each area's register function once, in a fixed sequence,
 * and a code registered twice keeps the later handler.
 */
#include "server/core/handlers/HandlerRegistry.h"

#include "server/core/handlers/DiaryHandlers.h"
#include "server/core/handlers/MessageHandlers.h"
#include "server/core/handlers/NoticeHandlers.h"
#include "server/core/handlers/PlanHandlers.h"
#include "server/core/handlers/QueryHandlers.h"
#include "server/core/handlers/ReportHandlers.h"
#include "server/core/handlers/SessionHandlers.h"

#include <algorithm>

void HandlerRegistry::put(uint8_t code, RequestHandler handler) {
    m_handlers[code] = std::move(handler);
}

const RequestHandler* HandlerRegistry::find(uint8_t code) const {
    // An empty slot means no handler, so an unregistered code yields nullptr instead of a callable
    // that would throw when called.
    const RequestHandler& h = m_handlers[code];
    return h ? &h : nullptr;
}

void HandlerRegistry::addLoginStep(int order, const QString& name, LoginStepFn step) {
    LoginStep s{order, name, std::move(step)};
    // upper_bound puts the new step after all steps of equal order: with 10, 30, 30 held, a new 30
    // goes fourth.
    auto at = std::upper_bound(m_steps.begin(), m_steps.end(), order,
                               [](int o, const LoginStep& other) { return o < other.order; });
    m_steps.insert(at, std::move(s));
}

HandlerRegistry buildHandlerRegistry() {
    HandlerRegistry registry;
    registerSessionHandlers(registry);
    registerMessageHandlers(registry);
    registerNoticeHandlers(registry);
    registerPlanHandlers(registry);
    registerReportHandlers(registry);
    registerDiaryHandlers(registry);
    registerQueryHandlers(registry);
    return registry;
}
