#include "common/CommandTable.h"

#include "common/QueryRecords.h"
#include "common/SessionRecords.h"
#include "common/WorkRecords.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int S(size_t n) {
    return int(n);
}
constexpr int None = 0;
constexpr int No = NotCarried;

constexpr CommandInfo Table[] = {
    {skLogin, "skLogin", S(sizeof(TCBLogin)), No},
    {skStateChanged, "skStateChanged", S(sizeof(TCBStateChanged)), S(sizeof(TCBStateChanged))},
    {skLoginResult, "skLoginResult", No, S(sizeof(TCBLoginResult))},
    {skSendBranch, "skSendBranch", No, S(sizeof(TCBSendBranch))},
    {skSendEmployee, "skSendEmployee", No, S(sizeof(TCBSendEmployee))},
    {skOnlineCheck, "skOnlineCheck", S(sizeof(TCBOnLineCheck)), None},
    {skSendBoardMsg, "skSendBoardMsg", S(sizeof(TCBBoardMSG)), No},
    {skBoardMSG, "skBoardMSG", No, S(sizeof(TCBBoardSub))},
    {skChangeNameAndPassword, "skChangeNameAndPassword", S(sizeof(TCBChangeNameAndPassword)), No},
    {skNameAndPasswordChanged, "skNameAndPasswordChanged", No, S(sizeof(TCBNameAndPasswordChanged))},
    {skMsg, "skMsg", No, S(sizeof(TCBMsg))},
    {skDelMsg, "skDelMsg", S(sizeof(TCBDelMsg)), No},
    {skSendPlan, "skSendPlan", S(sizeof(TCBPlan)), S(sizeof(TCBPlan))},
    {skPlanInfo, "skPlanInfo", S(sizeof(TCBPlan)), S(sizeof(TCBPlan))},
    {skUpdatePlan, "skUpdatePlan", S(sizeof(TCBPlan)), S(sizeof(TCBPlan))},
    {skSendOverPlan, "skSendOverPlan", No, S(sizeof(TCBPlan))},
    {skMySendPlan, "skMySendPlan", No, S(sizeof(TCBPlan))},
    {skQueryPlan, "skQueryPlan", S(sizeof(TCBQueryPlan)), S(sizeof(TCBSendQury))},
    {skSendMsg, "skSendMsg", S(sizeof(TCBMsg)), No},
    {skLog, "skLog", S(sizeof(TCBLog)), S(sizeof(TCBLogSub))},
    {skDelLog, "skDelLog", S(sizeof(TCBLog)), S(sizeof(TCBLog))},
    {skQueryLog, "skQueryLog", S(sizeof(TCBLog)), S(sizeof(TCBSendQuryLog))},
    {skDelPlan, "skDelPlan", S(sizeof(TCBPlan)), S(sizeof(TCBPlan))},
    {skBoardInfo, "skBoardInfo", S(sizeof(TCBBoardSub)), S(sizeof(TCBBoardMSG))},
    {skQueryStatus, "skQueryStatus", No, S(sizeof(TCBSendQuryStatus))},
    {skQueryQuality, "skQueryQuality", No, S(sizeof(TCBSendQuryQuality))},
    {skQueryCon, "skQueryCon", S(sizeof(TCBQueryCon)), No},
    {skBuildFile, "skBuildFile", No, No},   // UDP only
    {skUpdateFile, "skUpdateFile", No, No}, // UDP only
    {skServer, "skServer", No, No},         // UDP only
    {skUpdateLog, "skUpdateLog", S(sizeof(TCBLog)), No},
    {skLogInfo, "skLogInfo", S(sizeof(TCBLog)), S(sizeof(TCBLog))},
    {skDelBoard, "skDelBoard", S(sizeof(TCBBoardMSG)), S(sizeof(TCBBoardMSG))},
    {skDeptPlan, "skDeptPlan", None, No},
    {skBoardCon, "skBoardCon", S(sizeof(TCBBoardCon)), No},
    {skQueryBoard, "skQueryBoard", No, S(sizeof(TCBSendQuryBoard))},
    {skWork, "skWork", S(sizeof(TCBWork)), S(sizeof(TCBWorkSub))},
    {skWorkInfo, "skWorkInfo", S(sizeof(TCBWork)), S(sizeof(TCBWork))},
    {skDelWork, "skDelWork", S(sizeof(TCBWork)), S(sizeof(TCBWork))},
    {skQueryWork, "skQueryWork", S(sizeof(TCBWork)), S(sizeof(TCBSendQuryWork))},
};

constexpr int maxRecord() {
    int m = 0;
    for (const auto& c : Table)
        m = std::max({m, c.clientToServer, c.serverToClient});
    return m;
}
static_assert(1 + maxRecord() == MaxMessageSize, "largest message");
static_assert(MaxMessageSize <= MessageBufferSize);

struct Index {
    std::array<const CommandInfo*, 256> byCode{};
    constexpr Index() {
        for (const auto& c : Table)
            byCode[c.code] = &c;
    }
};
constexpr Index Lookup;

} // namespace

int recordSize(Direction direction, uint8_t code) {
    const CommandInfo* c = Lookup.byCode[code];
    if (!c) return NotCarried;
    return direction == Direction::ClientToServer ? c->clientToServer : c->serverToClient;
}

const char* commandName(uint8_t code) {
    const CommandInfo* c = Lookup.byCode[code];
    return c ? c->name : nullptr;
}

bool isAssigned(uint8_t code) {
    return Lookup.byCode[code] != nullptr;
}

int commandCode(const char* name) {
    if (!name) return -1;
    for (const auto& c : Table)
        if (std::strcmp(c.name, name) == 0) return c.code;
    return -1;
}

std::span<const CommandInfo> commandTable() {
    return Table;
}
