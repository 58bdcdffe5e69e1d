#pragma once

// Extensions to the protocol, agreed at login. A peer that knows only the original records
// closes on a code it does not know, so nothing here is sent before both ends said they speak it:
//
//   1. The server marks its accepted login answer: the last three bytes of TCBLoginResult (a gap
//      in the original layout) read ExtensionMark.
//   2. Only then the client sends skExtensions with the extensions it knows.
//   3. The server answers skExtensions with those both know; from then on either end may use
//      them. The server starts using them as soon as it has read the client's record.
//
// docs/PROTOCOL.md lists every extension with its code and record.

#include "common/RecordCheck.h"
#include "common/SessionRecords.h"

#include <cstdint>
#include <initializer_list>

// What the server writes into TCBLoginResult.gap665 of an accepted login.
inline constexpr uint8_t ExtensionMark[3] = {'V', 'X', 1};

inline bool carriesExtensionMark(const TCBLoginResult& r) {
    return r.gap665[0] == ExtensionMark[0] && r.gap665[1] == ExtensionMark[1] &&
           r.gap665[2] == ExtensionMark[2];
}
inline void setExtensionMark(TCBLoginResult& r) {
    for (int i = 0; i < 3; ++i)
        r.gap665[i] = ExtensionMark[i];
}

// The extensions, by number. Numbers are never reused.
enum class Extension : int32_t {
    // Records reach this client as fast as it reads them: no pause between the records of a list.
    FullSpeed = 1,
    // Changes of the organisation arrive as skBranchChanged / skEmployeeChanged rows instead of
    // the session being closed so that the client reloads everything.
    OrganisationChanges = 2,
};

// A set of extensions as a bit mask (bit n-1 for extension n).
using ExtensionSet = uint32_t;
inline constexpr ExtensionSet extensionBit(Extension e) {
    return ExtensionSet(1) << (int32_t(e) - 1);
}
inline constexpr ExtensionSet extensionSet(std::initializer_list<Extension> list) {
    ExtensionSet s = 0;
    for (Extension e : list)
        s |= extensionBit(e);
    return s;
}
inline constexpr bool hasExtension(ExtensionSet s, Extension e) {
    return (s & extensionBit(e)) != 0;
}

// skExtensions in both directions: the extensions the sender knows (client) or shares (server).
struct TCBExtensions {
    static constexpr int MaxIds = 15;
    int32_t Count;
    int32_t Ids[15];
};
VELMORA_RECORD(TCBExtensions, 64);
VELMORA_FIELD(TCBExtensions, Count, 0);
VELMORA_FIELD(TCBExtensions, Ids, 4);

// The record for a set; the set a record names (unknown numbers and a bad count are ignored).
TCBExtensions extensionsRecord(ExtensionSet set);
ExtensionSet extensionsOf(const TCBExtensions& r);

// skBranchChanged: a department was added or changed (Removed 0) or deleted (Removed 1).
struct TCBBranchChanged {
    int32_t Removed;
    int32_t gap4;
    Branch BranchData;
};
VELMORA_RECORD(TCBBranchChanged, 88);
VELMORA_FIELD(TCBBranchChanged, Removed, 0);
VELMORA_FIELD(TCBBranchChanged, gap4, 4);
VELMORA_FIELD(TCBBranchChanged, BranchData, 8);

// skEmployeeChanged: an account was added or changed (Removed 0) or deleted (Removed 1). The row
// is as the login list gives it: no password.
struct TCBEmployeeChanged {
    int32_t Removed;
    int32_t gap4;
    Employee EmployeeData;
};
VELMORA_RECORD(TCBEmployeeChanged, 340);
VELMORA_FIELD(TCBEmployeeChanged, Removed, 0);
VELMORA_FIELD(TCBEmployeeChanged, gap4, 4);
VELMORA_FIELD(TCBEmployeeChanged, EmployeeData, 8);
