#pragma once

#include "common/SessionRecords.h"
#include "server/core/handlers/RequestContext.h"
#include "server/core/rules/WorkRules.h"

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <vector>

class HandlerRegistry;
class RequestContext;
struct ServerContext;

// Plan, report, diary and notice queries and the plan statistics: skQueryPlan, skQueryCon,
// skQueryLog, skQueryWork, skBoardCon.
void registerQueryHandlers(HandlerRegistry& registry);

// Helpers the work handlers share; they read the in-memory organisation only.
namespace workctx {

// The account as a viewer: level, department and, for level 2, its department subtree.
workrules::Viewer viewerOf(ServerContext& server, const Employee& account);
// The account's current department; -1 when the account is unknown.
int departmentOf(ServerContext& server, int accountId);
// Accounts and departments in registry order, as the reviewer and superior rules take them.
QList<workrules::StaffRow> staffOf(ServerContext& server);
QList<workrules::DeptLink> departmentsOf(ServerContext& server);
// True when the account is bound to the requester's own connection.
bool isOnRequesterConnection(const RequestContext& ctx, int accountId);

// Queues one record of a long list to the requester, paced. Nothing waits: records beyond the
// queue's high mark are held by the session and go into the queue as it drains. False once the
// connection is gone.
template <uint8_t Code, class R>
requires ToClient<R, Code>
bool sendListRecord(const RequestContext& ctx, const R& record) {
    ctx.reply<Code>(record, ctx.pace());
    return ctx.connected();
}

// A streamed answer: Current (1-based) and Count (the rows fetched) in each row; nothing for none.
// The rows are produced as the requester's queue drains.
template <uint8_t Code, class R>
requires ToClient<R, Code>
void streamRows(const RequestContext& ctx, std::vector<R>& rows) {
    ctx.streamList<Code>(std::move(rows));
}

} // namespace workctx
