#include "server/core/handlers/RequestBudget.h"

#include "common/CommandTable.h"

#include <algorithm>
#include <array>

namespace {

// Beside the command list (common/CommandTable.h): one row per code a client sends.
constexpr std::array<RequestCost, 27> kCosts{{
    {skLogin, 0},                 // LoginThrottle, and the password checks' own pool
    {skStateChanged, 0},          // coalesced per account before it is relayed
    {skOnlineCheck, 0},           // heartbeat
    {skSendBoardMsg, 1},          // a notice, announced to everyone online
    {skChangeNameAndPassword, 1}, // the new name goes to everyone online
    {skDelMsg, 0},                // acknowledgements: the requester's own rows only
    {skSendPlan, 1},              // a plan and its notifications
    {skPlanInfo, 0},
    {skUpdatePlan, 1},
    {skQueryPlan, 0},
    {skSendMsg, 1},
    {skLog, 1}, // a report and its notification to the reviewer
    {skDelLog, 1},
    {skQueryLog, 0},
    {skDelPlan, 1},
    {skBoardInfo, 0},
    {skQueryCon, 0},
    {skUpdateLog, 1},
    {skLogInfo, 0},
    {skDelBoard, 1},
    {skDeptPlan, 0},
    {skBoardCon, 0},
    {skWork, 1}, // a diary entry
    {skWorkInfo, 0},
    {skDelWork, 1},
    {skQueryWork, 0},
    {skExtensions, 0},
}};

} // namespace

std::span<const RequestCost> requestCosts() {
    return kCosts;
}

int requestCost(uint8_t code) {
    const auto it =
        std::find_if(kCosts.begin(), kCosts.end(), [code](const RequestCost& c) { return c.code == code; });
    return it == kCosts.end() ? 1 : it->cost;
}

bool RequestBudget::charge(int accountId, int cost, int ratePerSecond, int burst, qint64 nowMs) {
    if (ratePerSecond <= 0 || cost <= 0) return true;
    std::lock_guard lock(m_mutex);
    auto [it, fresh] = m_buckets.try_emplace(accountId);
    Bucket& b = it->second;
    if (fresh) {
        b.tokens = burst;
        b.atMs = nowMs;
    }
    b.tokens = std::min<double>(burst, b.tokens + double(nowMs - b.atMs) * ratePerSecond / 1000.0);
    b.atMs = nowMs;
    if (b.tokens < double(cost)) return false;
    b.tokens -= double(cost);
    return true;
}
