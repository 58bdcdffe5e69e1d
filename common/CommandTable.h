#pragma once

// Every command code with the size of the record that follows it in each direction. Framing and
// every size check derive from this one table.

#include <cstdint>
#include <span>

inline constexpr uint8_t skLogin = 1;
inline constexpr uint8_t skStateChanged = 2;
inline constexpr uint8_t skLoginResult = 3;
inline constexpr uint8_t skSendBranch = 4;
inline constexpr uint8_t skSendEmployee = 5;
inline constexpr uint8_t skOnlineCheck = 6;
inline constexpr uint8_t skSendBoardMsg = 36;
inline constexpr uint8_t skBoardMSG = 37;
inline constexpr uint8_t skChangeNameAndPassword = 38;
inline constexpr uint8_t skNameAndPasswordChanged = 39;
inline constexpr uint8_t skMsg = 41;
inline constexpr uint8_t skDelMsg = 42;
inline constexpr uint8_t skSendPlan = 43;
inline constexpr uint8_t skPlanInfo = 44;
inline constexpr uint8_t skUpdatePlan = 45;
inline constexpr uint8_t skSendOverPlan = 46;
inline constexpr uint8_t skMySendPlan = 47;
inline constexpr uint8_t skQueryPlan = 48;
inline constexpr uint8_t skSendMsg = 49;
inline constexpr uint8_t skLog = 50;
inline constexpr uint8_t skDelLog = 51;
inline constexpr uint8_t skQueryLog = 52;
inline constexpr uint8_t skDelPlan = 53;
inline constexpr uint8_t skBoardInfo = 54;
inline constexpr uint8_t skQueryStatus = 55;
inline constexpr uint8_t skQueryQuality = 56;
inline constexpr uint8_t skQueryCon = 57;
inline constexpr uint8_t skBuildFile = 58;
inline constexpr uint8_t skUpdateFile = 59;
inline constexpr uint8_t skServer = 60;
inline constexpr uint8_t skUpdateLog = 61;
inline constexpr uint8_t skLogInfo = 62;
inline constexpr uint8_t skDelBoard = 63;
inline constexpr uint8_t skDeptPlan = 64;
inline constexpr uint8_t skBoardCon = 65;
inline constexpr uint8_t skQueryBoard = 66;
inline constexpr uint8_t skWork = 67;
inline constexpr uint8_t skWorkInfo = 68;
inline constexpr uint8_t skDelWork = 69;
inline constexpr uint8_t skQueryWork = 70;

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
