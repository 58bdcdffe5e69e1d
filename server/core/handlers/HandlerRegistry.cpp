#include "server/core/handlers/HandlerRegistry.h"

#include "server/core/handlers/MessageHandlers.h"
#include "server/core/handlers/SessionHandlers.h"

#include <algorithm>

#if __has_include("server/core/handlers/PlanHandlers.h")
#include "server/core/handlers/PlanHandlers.h"
#define VELMORA_HAS_PLAN_HANDLERS 1
#endif
#if __has_include("server/core/handlers/ReportHandlers.h")
#include "server/core/handlers/ReportHandlers.h"
#define VELMORA_HAS_REPORT_HANDLERS 1
#endif
#if __has_include("server/core/handlers/DiaryHandlers.h")
#include "server/core/handlers/DiaryHandlers.h"
#define VELMORA_HAS_DIARY_HANDLERS 1
#endif
#if __has_include("server/core/handlers/QueryHandlers.h")
#include "server/core/handlers/QueryHandlers.h"
#define VELMORA_HAS_QUERY_HANDLERS 1
#endif

void HandlerRegistry::on(uint8_t code, RequestHandler handler) { m_handlers[code] = std::move(handler); }

const RequestHandler* HandlerRegistry::find(uint8_t code) const {
    const RequestHandler& h = m_handlers[code];
    return h ? &h : nullptr;
}

void HandlerRegistry::addLoginStep(int order, const QString& name, LoginStepFn step) {
    LoginStep s{order, name, std::move(step)};
    auto at = std::upper_bound(m_steps.begin(), m_steps.end(), order,
                               [](int o, const LoginStep& other) { return o < other.order; });
    m_steps.insert(at, std::move(s));
}

HandlerRegistry buildHandlerRegistry() {
    HandlerRegistry registry;
    registerSessionHandlers(registry);
    registerMessageHandlers(registry);
#ifdef VELMORA_HAS_PLAN_HANDLERS
    registerPlanHandlers(registry);
#endif
#ifdef VELMORA_HAS_REPORT_HANDLERS
    registerReportHandlers(registry);
#endif
#ifdef VELMORA_HAS_DIARY_HANDLERS
    registerDiaryHandlers(registry);
#endif
#ifdef VELMORA_HAS_QUERY_HANDLERS
    registerQueryHandlers(registry);
#endif
    return registry;
}
