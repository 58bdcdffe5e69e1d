#pragma once

#include "common/SessionRecords.h"
#include "server/core/rules/WorkRules.h"

#include <QList>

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

} // namespace workctx
