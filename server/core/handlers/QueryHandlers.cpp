#include "server/core/handlers/QueryHandlers.h"

#include "common/Commands.h"
#include "server/core/ServerContext.h"
#include "server/core/handlers/HandlerRegistry.h"
#include "server/core/handlers/RequestContext.h"
#include "server/core/net/Session.h"
#include "server/core/org/Organisation.h"
#include "server/core/storage/stores/QueryStore.h"

#include <algorithm>
#include <memory>
#include <span>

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

// Answers a short query (the statistics: a row per department and assignee) with the rows
// `search` finds, streamed with the answer code `Answer`.
template <uint8_t Answer, class Criteria, class Fn>
void answerQuery(RequestContext& ctx, const Criteria& criteria, Fn search) {
    const std::optional<Employee> me = ctx.account();
    if (!me) return;
    QueryStore store(ctx.database());
    auto rows = search(store, criteria, workctx::viewerOf(ctx.server(), *me));
    // Count is what was fetched; an empty result sends nothing.
    workctx::streamRows<Answer>(ctx, rows);
}

// Rows read from the database per slice of a long answer (about 400 KB of plans).
constexpr size_t kQueryPage = 250;

// Answers a search of items: the ids `search` finds are kept (4 bytes each), and the rows are read
// `kQueryPage` at a time by `read` as the requester's queue drains, so an answer the client does
// not read costs no more than its send budget. Count is the number of ids found; an empty result
// sends nothing.
template <uint8_t Answer, class Search, class Read>
void answerFound(RequestContext& ctx, Search search, Read read) {
    const std::optional<Employee> me = ctx.account();
    if (!me) return;
    auto ids = std::make_shared<const std::vector<int>>(
        search(QueryStore(ctx.database()), workctx::viewerOf(ctx.server(), *me)));
    if (ids->empty()) return;
    const int32_t count = int32_t(ids->size());
    const int pauseMs = ctx.pace();
    ctx.stream([ids, read, count, pauseMs, next = size_t(0)](RequestContext& c) mutable {
        const size_t n = std::min(kQueryPage, ids->size() - next);
        auto rows = read(QueryStore(c.database()), std::span<const int>(ids->data() + next, n));
        for (auto& row : rows) {
            row.Current = int32_t(++next);
            row.Count = count;
            c.reply<Answer>(row, pauseMs);
        }
        return next < ids->size() && c.connected();
    });
}

void handleQueryPlan(RequestContext& ctx, const TCBQueryPlan& criteria) {
    answerFound<skQueryPlan>(
        ctx, [&](QueryStore s, const workrules::Viewer& v) { return s.planIds(criteria, v); },
        [](QueryStore s, std::span<const int> ids) { return s.plansByIds(ids); });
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
    answerFound<skQueryLog>(
        ctx, [&](QueryStore s, const workrules::Viewer& v) { return s.reportIds(criteria, v); },
        [](QueryStore s, std::span<const int> ids) { return s.reportsByIds(ids); });
}

void handleQueryWork(RequestContext& ctx, const TCBWork& criteria) {
    answerFound<skQueryWork>(
        ctx, [&](QueryStore s, const workrules::Viewer& v) { return s.diaryIds(criteria, v); },
        [](QueryStore s, std::span<const int> ids) { return s.diaryByIds(ids); });
}

void handleBoardCon(RequestContext& ctx, const TCBBoardCon& criteria) {
    answerFound<skQueryBoard>(
        ctx,
        [&](QueryStore s, const workrules::Viewer& v) {
            return s.noticeIds(criteria, v.id, QDateTime::currentDateTime());
        },
        [](QueryStore s, std::span<const int> ids) { return s.noticesByIds(ids); });
}

} // namespace

void registerQueryHandlers(HandlerRegistry& registry) {
    registry.on<skQueryPlan>(handleQueryPlan);
    registry.on<skQueryCon>(handleQueryCon);
    registry.on<skQueryLog>(handleQueryLog);
    registry.on<skQueryWork>(handleQueryWork);
    registry.on<skBoardCon>(handleBoardCon);
}
