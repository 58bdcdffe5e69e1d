/*
 * Declares the login, login answer, presence, organisation and account-change records, each pinned
 * to its byte size and member offsets at compile time so that both programs can copy them as raw
 * images. TCBSendBranch and TCBSendEmployee stream the organisation lists row by row behind a
 * Current/Count pair. ExtensionRecords reuses Branch and Employee for its change notices.
 */
#pragma once

// Session and organisation records. Booleans are uint8_t (0 = false, anything else = true) so that
// any byte a peer sends is a valid value; pointer fields are 32-bit and meaningless on the wire.
// Gap members make `T r{};` zero every byte.

#include "common/RecordCheck.h"
#include "common/ShortString.h"

#include <cstdint>

struct TCBLogin {
    ShortString<20> LoginName;
    ShortString<20> Password;
    ShortString<20> State;
    ShortString<15> LocalIP;
    // LocalIP's 16 bytes end at 79; this byte puts LocalPort on the 4-byte boundary at 80.
    uint8_t gap79[1];
    int32_t LocalPort;
    ShortString<30> MACNO;
    // MACNO takes bytes 84 to 114; one byte moves Version to 116.
    uint8_t gap115[1];
    int32_t Version;
};
VELMORA_RECORD(TCBLogin, 120);
VELMORA_FIELD(TCBLogin, LoginName, 0);
VELMORA_FIELD(TCBLogin, Password, 21);
VELMORA_FIELD(TCBLogin, State, 42);
VELMORA_FIELD(TCBLogin, LocalIP, 63);
VELMORA_FIELD(TCBLogin, gap79, 79);
VELMORA_FIELD(TCBLogin, LocalPort, 80);
VELMORA_FIELD(TCBLogin, MACNO, 84);
VELMORA_FIELD(TCBLogin, gap115, 115);
VELMORA_FIELD(TCBLogin, Version, 116);

// The four one-byte booleans at 0 to 3 let Result start at 4 with no padding.
struct TCBLoginResult {
    uint8_t IsLogin;
    uint8_t isReg;
    uint8_t ServerFtp;
    uint8_t ClientFtp;
    ShortString<80> Result;
    ShortString<255> URL;
    ShortString<20> UserName;
    ShortString<20> Password;
    uint8_t gap383[1];
    int32_t fptPort;
    ShortString<20> ftpIP;
    ShortString<255> ftpPath;
    // ftpPath ends at 665 and these bytes pad to 668; carriesExtensionMark reads them, so on an
    // accepted login any other content means the client sends no skExtensions.
    uint8_t gap665[3];
};
VELMORA_RECORD(TCBLoginResult, 668);
VELMORA_FIELD(TCBLoginResult, IsLogin, 0);
VELMORA_FIELD(TCBLoginResult, isReg, 1);
VELMORA_FIELD(TCBLoginResult, ServerFtp, 2);
VELMORA_FIELD(TCBLoginResult, ClientFtp, 3);
VELMORA_FIELD(TCBLoginResult, Result, 4);
VELMORA_FIELD(TCBLoginResult, URL, 85);
VELMORA_FIELD(TCBLoginResult, UserName, 341);
VELMORA_FIELD(TCBLoginResult, Password, 362);
VELMORA_FIELD(TCBLoginResult, gap383, 383);
VELMORA_FIELD(TCBLoginResult, fptPort, 384);
VELMORA_FIELD(TCBLoginResult, ftpIP, 388);
VELMORA_FIELD(TCBLoginResult, ftpPath, 409);
VELMORA_FIELD(TCBLoginResult, gap665, 665);

struct TCBStateChanged {
    int32_t ID;
    ShortString<20> State;
    // The server's sanitised() turns any nonzero byte here into 1; gap26 pads the record from 26
    // to 28.
    uint8_t IsAutoState;
    uint8_t gap26[2];
};
VELMORA_RECORD(TCBStateChanged, 28);
VELMORA_FIELD(TCBStateChanged, ID, 0);
VELMORA_FIELD(TCBStateChanged, State, 4);
VELMORA_FIELD(TCBStateChanged, IsAutoState, 25);
VELMORA_FIELD(TCBStateChanged, gap26, 26);

struct Branch {
    int32_t ID;
    int32_t ParentID;
    ShortString<60> Name;
    // Name takes bytes 8 to 68; three bytes align Position to 72.
    uint8_t gap69[3];
    int32_t Position;
    uint32_t Node;
};
VELMORA_RECORD(Branch, 80);
VELMORA_FIELD(Branch, ID, 0);
VELMORA_FIELD(Branch, ParentID, 4);
VELMORA_FIELD(Branch, Name, 8);
VELMORA_FIELD(Branch, gap69, 69);
VELMORA_FIELD(Branch, Position, 72);
VELMORA_FIELD(Branch, Node, 76);

struct Employee {
    int32_t ID;
    int32_t BranchID;
    int32_t seq;
    int32_t getMsgCount;
    ShortString<20> LoginName;
    // Rows of the login list and skEmployeeChanged are sent without a password.
    ShortString<20> Password;
    ShortString<40> Name;
    // ShortString<1> still takes two bytes, a length and one character, at 99 and 100.
    ShortString<1> Sex;
    ShortString<20> State;
    ShortString<100> ToolTips;
    uint8_t gap223[1];
    int32_t LevelID;
    int32_t SendID;
    int32_t BoardID;
    uint8_t IsMe;
    uint8_t IsLock;
    // IsMe and IsLock at 236 and 237 leave two bytes before the 32-bit LockLong at 240.
    uint8_t gap238[2];
    uint32_t LockLong;
    ShortString<15> LocalIP;
    int32_t LocalPort;
    ShortString<15> IP;
    int32_t Port;
    ShortString<30> MACNO;
    uint8_t gap315[1];
    uint32_t LastActive;
    int32_t Position;
    uint32_t Node;
    uint32_t AThread;
};
VELMORA_RECORD(Employee, 332);
VELMORA_FIELD(Employee, ID, 0);
VELMORA_FIELD(Employee, BranchID, 4);
VELMORA_FIELD(Employee, seq, 8);
VELMORA_FIELD(Employee, getMsgCount, 12);
VELMORA_FIELD(Employee, LoginName, 16);
VELMORA_FIELD(Employee, Password, 37);
VELMORA_FIELD(Employee, Name, 58);
VELMORA_FIELD(Employee, Sex, 99);
VELMORA_FIELD(Employee, State, 101);
VELMORA_FIELD(Employee, ToolTips, 122);
VELMORA_FIELD(Employee, gap223, 223);
VELMORA_FIELD(Employee, LevelID, 224);
VELMORA_FIELD(Employee, SendID, 228);
VELMORA_FIELD(Employee, BoardID, 232);
VELMORA_FIELD(Employee, IsMe, 236);
VELMORA_FIELD(Employee, IsLock, 237);
VELMORA_FIELD(Employee, gap238, 238);
VELMORA_FIELD(Employee, LockLong, 240);
VELMORA_FIELD(Employee, LocalIP, 244);
VELMORA_FIELD(Employee, LocalPort, 260);
VELMORA_FIELD(Employee, IP, 264);
VELMORA_FIELD(Employee, Port, 280);
VELMORA_FIELD(Employee, MACNO, 284);
VELMORA_FIELD(Employee, gap315, 315);
VELMORA_FIELD(Employee, LastActive, 316);
VELMORA_FIELD(Employee, Position, 320);
VELMORA_FIELD(Employee, Node, 324);
VELMORA_FIELD(Employee, AThread, 328);

// 8 bytes of counters plus the 80-byte Branch give 88, the same size as TCBBranchChanged.
struct TCBSendBranch {
    int32_t Current;
    int32_t Count;
    Branch BranchData;
};
VELMORA_RECORD(TCBSendBranch, 88);
VELMORA_FIELD(TCBSendBranch, Current, 0);
VELMORA_FIELD(TCBSendBranch, Count, 4);
VELMORA_FIELD(TCBSendBranch, BranchData, 8);

// 8 + 332 = 340, equal to TCBEmployeeChanged, where Removed and gap4 take the place of the
// counters.
struct TCBSendEmployee {
    int32_t Current;
    int32_t Count;
    Employee EmployeeData;
};
VELMORA_RECORD(TCBSendEmployee, 340);
VELMORA_FIELD(TCBSendEmployee, Current, 0);
VELMORA_FIELD(TCBSendEmployee, Count, 4);
VELMORA_FIELD(TCBSendEmployee, EmployeeData, 8);

struct TCBChangeNameAndPassword {
    int32_t ID;
    ShortString<40> Name;
    ShortString<20> Password;
    uint8_t gap66[2];
};
VELMORA_RECORD(TCBChangeNameAndPassword, 68);
VELMORA_FIELD(TCBChangeNameAndPassword, ID, 0);
VELMORA_FIELD(TCBChangeNameAndPassword, Name, 4);
VELMORA_FIELD(TCBChangeNameAndPassword, Password, 45);
VELMORA_FIELD(TCBChangeNameAndPassword, gap66, 66);

// Carries the same ID and Name as the request but no password; gap45 pads from 45 to 48.
struct TCBNameAndPasswordChanged {
    int32_t ID;
    ShortString<40> Name;
    uint8_t gap45[3];
};
VELMORA_RECORD(TCBNameAndPasswordChanged, 48);
VELMORA_FIELD(TCBNameAndPasswordChanged, ID, 0);
VELMORA_FIELD(TCBNameAndPasswordChanged, Name, 4);
VELMORA_FIELD(TCBNameAndPasswordChanged, gap45, 45);

// A lone number, so its sanitised() overload returns it unchanged.
struct TCBOnLineCheck {
    int32_t Seq;
};
VELMORA_RECORD(TCBOnLineCheck, 4);
VELMORA_FIELD(TCBOnLineCheck, Seq, 0);

// Client-local tag of a work-item tree node; only `id` is used.
struct TCBID {
    int32_t id;
    int32_t HisID;
    int32_t TypeID;
};
VELMORA_RECORD(TCBID, 12);
VELMORA_FIELD(TCBID, id, 0);
VELMORA_FIELD(TCBID, HisID, 4);
VELMORA_FIELD(TCBID, TypeID, 8);

// Client-local recipient set of the message and plan dialogs.
struct ChatRoom {
    // UserCount says how many entries of Users are in use and must stay within 0 to 16 to index
    // Users.
    static constexpr int MaxUsers = 16;
    int32_t UserCount;
    int32_t Users[16];
};
VELMORA_RECORD(ChatRoom, 68);
VELMORA_FIELD(ChatRoom, UserCount, 0);
VELMORA_FIELD(ChatRoom, Users, 4);
