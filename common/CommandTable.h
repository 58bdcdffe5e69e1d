#pragma once

// Every command code with the size of the record that follows it in each direction. Framing and
// every size check derive from the one list below.

#include <cstdint>
#include <span>

// Every command code with the record that follows it in each direction:
//   X(name, code, client-to-server record, server-to-client record)
// CodeAlone: the code travels alone. Never: the code does not travel that way on TCP (the file
// and server look-up codes are UDP only). Codes, sizes, decoding, the server's handler table and
// the client's router are all generated from this list (typed side: common/Commands.h). Codes
// from skExtensions on are extensions: used only after both ends agreed on them at login
// (common/ExtensionRecords.h).
#define VELMORA_COMMANDS(X)                                                                                  \
    X(skLogin, 1, TCBLogin, Never)                                                                           \
    X(skStateChanged, 2, TCBStateChanged, TCBStateChanged)                                                   \
    X(skLoginResult, 3, Never, TCBLoginResult)                                                               \
    X(skSendBranch, 4, Never, TCBSendBranch)                                                                 \
    X(skSendEmployee, 5, Never, TCBSendEmployee)                                                             \
    X(skOnlineCheck, 6, TCBOnLineCheck, CodeAlone)                                                           \
    X(skSendBoardMsg, 36, TCBBoardMSG, Never)                                                                \
    X(skBoardMSG, 37, Never, TCBBoardSub)                                                                    \
    X(skChangeNameAndPassword, 38, TCBChangeNameAndPassword, Never)                                          \
    X(skNameAndPasswordChanged, 39, Never, TCBNameAndPasswordChanged)                                        \
    X(skMsg, 41, Never, TCBMsg)                                                                              \
    X(skDelMsg, 42, TCBDelMsg, Never)                                                                        \
    X(skSendPlan, 43, TCBPlan, TCBPlan)                                                                      \
    X(skPlanInfo, 44, TCBPlan, TCBPlan)                                                                      \
    X(skUpdatePlan, 45, TCBPlan, TCBPlan)                                                                    \
    X(skSendOverPlan, 46, Never, TCBPlan)                                                                    \
    X(skMySendPlan, 47, Never, TCBPlan)                                                                      \
    X(skQueryPlan, 48, TCBQueryPlan, TCBSendQury)                                                            \
    X(skSendMsg, 49, TCBMsg, Never)                                                                          \
    X(skLog, 50, TCBLog, TCBLogSub)                                                                          \
    X(skDelLog, 51, TCBLog, TCBLog)                                                                          \
    X(skQueryLog, 52, TCBLog, TCBSendQuryLog)                                                                \
    X(skDelPlan, 53, TCBPlan, TCBPlan)                                                                       \
    X(skBoardInfo, 54, TCBBoardSub, TCBBoardMSG)                                                             \
    X(skQueryStatus, 55, Never, TCBSendQuryStatus)                                                           \
    X(skQueryQuality, 56, Never, TCBSendQuryQuality)                                                         \
    X(skQueryCon, 57, TCBQueryCon, Never)                                                                    \
    X(skBuildFile, 58, Never, Never)                                                                         \
    X(skUpdateFile, 59, Never, Never)                                                                        \
    X(skServer, 60, Never, Never)                                                                            \
    X(skUpdateLog, 61, TCBLog, Never)                                                                        \
    X(skLogInfo, 62, TCBLog, TCBLog)                                                                         \
    X(skDelBoard, 63, TCBBoardMSG, TCBBoardMSG)                                                              \
    X(skDeptPlan, 64, CodeAlone, Never)                                                                      \
    X(skBoardCon, 65, TCBBoardCon, Never)                                                                    \
    X(skQueryBoard, 66, Never, TCBSendQuryBoard)                                                             \
    X(skWork, 67, TCBWork, TCBWorkSub)                                                                       \
    X(skWorkInfo, 68, TCBWork, TCBWork)                                                                      \
    X(skDelWork, 69, TCBWork, TCBWork)                                                                       \
    X(skQueryWork, 70, TCBWork, TCBSendQuryWork)                                                             \
    X(skExtensions, 71, TCBExtensions, TCBExtensions)                                                        \
    X(skBranchChanged, 72, Never, TCBBranchChanged)                                                          \
    X(skEmployeeChanged, 73, Never, TCBEmployeeChanged)

#define VELMORA_COMMAND_CODE(name, code, toServer, toClient) inline constexpr uint8_t name = code;
VELMORA_COMMANDS(VELMORA_COMMAND_CODE)
#undef VELMORA_COMMAND_CODE

// The largest TCP message (code byte included) and the buffer both programs assemble messages in.
inline constexpr int MaxMessageSize = 1977;
inline constexpr int MessageBufferSize = 2048;
// UDP datagrams are received into a buffer of this size.
inline constexpr int DatagramBufferSize = 2048;

enum class Direction { ClientToServer, ServerToClient };

// Size used in the table for "never travels this way".
inline constexpr int NotCarried = -1;

struct CommandInfo {
    uint8_t code;
    const char* name;
    int clientToServer; // bytes after the code, 0 = code alone, -1 = never sent this way on TCP
    int serverToClient;
};

// Bytes that follow `code` on TCP in the given direction; -1 when the code never travels that way
// or is unassigned.
int recordSize(Direction direction, uint8_t code);
// "skLogin", ...; nullptr for an unassigned code.
const char* commandName(uint8_t code);
bool isAssigned(uint8_t code);
// The code with that name (e.g. "skLogin"); -1 when there is none.
int commandCode(const char* name);
// Every assigned code, in ascending order (UDP-only codes included, with -1 sizes).
std::span<const CommandInfo> commandTable();
