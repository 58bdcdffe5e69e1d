#include "server/core/handlers/QueryHandlers.h"

#include "common/Commands.h"
#include "server/core/ServerContext.h"
#include "server/core/handlers/HandlerRegistry.h"
#include "server/core/handlers/RequestContext.h"
#include "server/core/net/Session.h"
#include "server/core/org/Organisation.h"
#include "server/core/storage/stores/QueryStore.h"

namespace workctx {

workrules::Viewer viewerOf(ServerContext& server, const Employee& account) {
    workrules::Viewer v;
    v.id = account.ID;
    v.levelId = account.LevelID;
    v.branchId = account.BranchID;
    if (account.LevelID == 2 && server.org) v.subtree = server.org->subtree(account.BranchID);
    return v;
}

int departmentOf(ServerContext& server, int accountId) {
    if (!server.org) return -1;
    const auto row = server.org->findById(accountId);
    return row ? row->rec.BranchID : -1;
}

QList<workrules::StaffRow> staffOf(ServerContext& server) {
    QList<workrules::StaffRow> staff;
    if (!server.org) return staff;
    for (const OrgEmployee& e : server.org->employees())
        staff.append({e.rec.ID, e.rec.LevelID, e.rec.BranchID});
    return staff;
}

QList<workrules::DeptLink> departmentsOf(ServerContext& server) {
    QList<workrules::DeptLink> depts;
    if (!server.org) return depts;
    for (const Branch& b : server.org->branches())
        depts.append({b.ID, b.ParentID});
    return depts;
}

bool isOnRequesterConnection(const RequestContext& ctx, int accountId) {
    if (accountId == ctx.accountId()) return true;
    if (!ctx.server().org) return false;
    const auto row = ctx.server().org->findById(accountId);
    return row && row->link && row->link == ctx.link();
}

} // namespace workctx

namespace {

// Answers a query with the rows `search` finds, streamed with the answer code `Answer`.
template <uint8_t Answer, class Criteria, class Fn>
void answerQuery(RequestContext& ctx, const Criteria& criteria, Fn search) {
    const std::optional<Employee> me = ctx.account();
    if (!me) return;
    QueryStore store(ctx.database());
    auto rows = search(store, criteria, workctx::viewerOf(ctx.server(), *me));
    // Count is what was fetched; an empty result sends nothing.
    workctx::streamRows<Answer>(ctx, rows);
}

void handleQueryPlan(RequestContext& ctx, const TCBQueryPlan& criteria) {
    answerQuery<skQueryPlan>(
        ctx, criteria,
        [](QueryStore& s, const TCBQueryPlan& c, const workrules::Viewer& v) { return s.plans(c, v); });
}

void handleQueryCon(RequestContext& ctx, const TCBQueryCon& c) {
    if (c.typeID == 0) {
        answerQuery<skQueryStatus>(ctx, c,
                                   [](QueryStore& s, const TCBQueryCon& q, const workrules::Viewer& v) {
                                       return s.statusStatistics(q, v);
                                   });
    } else {
        answerQuery<skQueryQuality>(ctx, c,
                                    [](QueryStore& s, const TCBQueryCon& q, const workrules::Viewer& v) {
                                        return s.qualityStatistics(q, v);
                                    });
    }
}

void handleQueryLog(RequestContext& ctx, const TCBLog& criteria) {
    answerQuery<skQueryLog>(ctx, criteria, [](QueryStore& s, const TCBLog& c, const workrules::Viewer& v) {
        return s.reports(c, v);
    });
}

void handleQueryWork(RequestContext& ctx, const TCBWork& criteria) {
    answerQuery<skQueryWork>(ctx, criteria, [](QueryStore& s, const TCBWork& c, const workrules::Viewer& v) {
        return s.diary(c, v);
    });
}

void handleBoardCon(RequestContext& ctx, const TCBBoardCon& criteria) {
    answerQuery<skQueryBoard>(ctx, criteria,
                              [](QueryStore& s, const TCBBoardCon& c, const workrules::Viewer& v) {
                                  return s.notices(c, v.id, QDateTime::currentDateTime());
                              });
}

} // namespace

void registerQueryHandlers(HandlerRegistry& registry) {
    registry.on<skQueryPlan>(handleQueryPlan);
    registry.on<skQueryCon>(handleQueryCon);
    registry.on<skQueryLog>(handleQueryLog);
    registry.on<skQueryWork>(handleQueryWork);
    registry.on<skBoardCon>(handleBoardCon);
}
