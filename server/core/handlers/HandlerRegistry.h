#pragma once

#include "common/Commands.h"
#include "common/RecordSanitise.h"
#include "common/SessionRecords.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

class RequestContext;

// A registered handler as the dispatcher calls it: `record` is the full fixed-size record that
// followed the code byte. Built by HandlerRegistry::on<Code>, which decodes it to the code's type.
using RequestHandler = std::function<void(RequestContext& ctx, const QByteArray& record)>;

// One item of the pending work sent after an accepted login. `account` is the requester's row
// as it was when the step began. The login refreshes LastActive before each step.
using LoginStepFn = std::function<void(RequestContext& ctx, const Employee& account)>;

// Where a step sits among the pending work pushed after a login. The two pauses are the
// dispatcher's own steps; areas add theirs with these numbers.
namespace LoginStepOrder {
inline constexpr int PlansAssigned = 10;  // plans assigned to the account (skSendPlan)
inline constexpr int PlansPublished = 20; // plans the account assigned (skSendOverPlan)
inline constexpr int FirstPause = 30;     // 50 ms
inline constexpr int DeptPlans = 40;      // department plans (skMySendPlan), LevelID != 0
inline constexpr int Messages = 50;       // stored messages (skMsg)
inline constexpr int Notices = 60;        // current notices (skBoardMSG)
inline constexpr int SecondPause = 70;    // 50 ms
inline constexpr int Reports = 80;        // reports of today and those waiting for review (skLog)
inline constexpr int Diary = 90;          // diary entries of the last three days (skWork)
} // namespace LoginStepOrder

// Fn can handle `Code` from a client: it takes the code's record, or only the context for a code
// that travels alone.
template <class Fn, uint8_t Code>
concept RequestHandlerFor = (carriesRecord<Direction::ClientToServer, Code> &&
                             std::is_invocable_v<Fn&, RequestContext&, const ClientRecord<Code>&>) ||
                            (carriesCodeAlone<Direction::ClientToServer, Code> &&
                             std::is_invocable_v<Fn&, RequestContext&>);

// The table of client-to-server requests and of the login's pending-work steps.
//
// Every handler except the login runs only for a connection with an accepted login; before it,
// the dispatcher reads and drops anything but skLogin (and answers skOnlineCheck). A session's
// requests run one at a time in arrival order, each on a worker thread with its own database
// connection; a handler may take its time, other sessions go on meanwhile.
//
// Areas register themselves from a function of their own, called once when the server is built:
//   void registerMessageHandlers(HandlerRegistry&); // server/core/handlers/MessageHandlers.h
//   void registerNoticeHandlers(HandlerRegistry&);  // server/core/handlers/NoticeHandlers.h
//   void registerPlanHandlers(HandlerRegistry&);    // server/core/handlers/PlanHandlers.h
//   void registerReportHandlers(HandlerRegistry&);  // server/core/handlers/ReportHandlers.h
//   void registerDiaryHandlers(HandlerRegistry&);   // server/core/handlers/DiaryHandlers.h
//   void registerQueryHandlers(HandlerRegistry&);   // server/core/handlers/QueryHandlers.h
// buildHandlerRegistry() calls each of them.
//
// A handler takes the record the command list gives its code, or nothing for a code that
// travels alone; anything else does not compile:
//   registry.on<skSendPlan>([](RequestContext& ctx, const TCBPlan& plan) { ... });
//   registry.on<skDeptPlan>([](RequestContext& ctx) { ... });
class HandlerRegistry {
public:
    // Registers the handler of a client-to-server code; a later registration replaces it.
    template <uint8_t Code, class Fn>
    requires RequestHandlerFor<Fn, Code>
    void on(Fn handler) {
        if constexpr (carriesRecord<Direction::ClientToServer, Code>) {
            put(Code, [h = std::move(handler)](RequestContext& ctx, const QByteArray& bytes) mutable {
                // The handler sees the record cleaned: no length byte past its string, no gap bytes.
                h(ctx, sanitised(decodeFromClient<Code>(bytes)));
            });
        } else {
            put(Code, [h = std::move(handler)](RequestContext& ctx, const QByteArray&) mutable { h(ctx); });
        }
    }
    const RequestHandler* find(uint8_t code) const;

    void addLoginStep(int order, const QString& name, LoginStepFn step);

    struct LoginStep {
        int order = 0;
        QString name;
        LoginStepFn run;
    };
    // In ascending order; steps of equal order keep their registration order.
    const std::vector<LoginStep>& loginSteps() const { return m_steps; }

private:
    void put(uint8_t code, RequestHandler handler);

    std::array<RequestHandler, 256> m_handlers{};
    std::vector<LoginStep> m_steps;
};

// The registry with every area the server has.
HandlerRegistry buildHandlerRegistry();
