/*
 * Declares fixed-layout wire records whose byte sizes and member offsets are checked at compile
 * time, with gap arrays filling every alignment hole. The criteria records TCBQueryPlan,
 * TCBQueryCon and TCBBoardCon come from a client and have sanitised() overloads. The server
 * answers with TCBSendQury* rows, each wrapping one record behind a Current/Count pair.
 * TCBUpdateFile and TCBSendFile carry an update package piece by piece.
 */
#pragma once

// Query criteria, streamed answer rows, statistics rows and the update-package records (UDP).
// Date ranges: the first date DateRangeOff (-1.0) means the range is not wanted.

#include "common/RecordCheck.h"
#include "common/ShortString.h"
#include "common/WorkRecords.h"

#include <cstdint>

// Each ShortString<N> takes N+1 bytes, so the nine strings fill bytes 0 to 268: Title at 21
// follows the 21-byte ToName.
struct TCBQueryPlan {
    ShortString<20> ToName;
    ShortString<20> Title;
    ShortString<20> FromName;
    ShortString<60> FromDeptName;
    ShortString<60> ToDeptName;
    ShortString<20> PlanText;
    ShortString<20> DoText;
    ShortString<20> CheckText;
    ShortString<20> ActionText;
    // Three bytes move BeginDate1 from 269 up to 272, the next multiple of 8.
    uint8_t gap269[3];
    double BeginDate1;
    double BeginDate2;
    double PlanDate1;
    double PlanDate2;
    double EndDate1;
    double EndDate2;
    int32_t TheDay;
    int32_t Quality;
    int32_t Status;
    int32_t priority;
};
VELMORA_RECORD(TCBQueryPlan, 336);
VELMORA_FIELD(TCBQueryPlan, ToName, 0);
VELMORA_FIELD(TCBQueryPlan, Title, 21);
VELMORA_FIELD(TCBQueryPlan, FromName, 42);
VELMORA_FIELD(TCBQueryPlan, FromDeptName, 63);
VELMORA_FIELD(TCBQueryPlan, ToDeptName, 124);
VELMORA_FIELD(TCBQueryPlan, PlanText, 185);
VELMORA_FIELD(TCBQueryPlan, DoText, 206);
VELMORA_FIELD(TCBQueryPlan, CheckText, 227);
VELMORA_FIELD(TCBQueryPlan, ActionText, 248);
VELMORA_FIELD(TCBQueryPlan, gap269, 269);
VELMORA_FIELD(TCBQueryPlan, BeginDate1, 272);
VELMORA_FIELD(TCBQueryPlan, BeginDate2, 280);
VELMORA_FIELD(TCBQueryPlan, PlanDate1, 288);
VELMORA_FIELD(TCBQueryPlan, PlanDate2, 296);
VELMORA_FIELD(TCBQueryPlan, EndDate1, 304);
VELMORA_FIELD(TCBQueryPlan, EndDate2, 312);
VELMORA_FIELD(TCBQueryPlan, TheDay, 320);
VELMORA_FIELD(TCBQueryPlan, Quality, 324);
VELMORA_FIELD(TCBQueryPlan, Status, 328);
VELMORA_FIELD(TCBQueryPlan, priority, 332);

struct TCBQueryCon {
    ShortString<60> DeptName;
    ShortString<20> UserName;
    // UserName ends at 82; six bytes align BeginDate1 to 88.
    uint8_t gap82[6];
    double BeginDate1;
    double BeginDate2;
    int32_t typeID;
    // Pads the record from 108 to 112, a multiple of the doubles' 8-byte alignment, so sizeof
    // matches the wire size.
    uint8_t gap108[4];
};
VELMORA_RECORD(TCBQueryCon, 112);
VELMORA_FIELD(TCBQueryCon, DeptName, 0);
VELMORA_FIELD(TCBQueryCon, UserName, 61);
VELMORA_FIELD(TCBQueryCon, gap82, 82);
VELMORA_FIELD(TCBQueryCon, BeginDate1, 88);
VELMORA_FIELD(TCBQueryCon, BeginDate2, 96);
VELMORA_FIELD(TCBQueryCon, typeID, 104);
VELMORA_FIELD(TCBQueryCon, gap108, 108);

// The two 41-byte names end at 82, the padding lifts the range to 88 as in TCBQueryCon, and Title
// takes the 101 bytes from 104 to 204.
struct TCBBoardCon {
    ShortString<40> FromName;
    ShortString<40> WhoName;
    uint8_t gap82[6];
    double BeginDate1;
    double BeginDate2;
    ShortString<100> Title;
    uint8_t gap205[3];
};
VELMORA_RECORD(TCBBoardCon, 208);
VELMORA_FIELD(TCBBoardCon, FromName, 0);
VELMORA_FIELD(TCBBoardCon, WhoName, 41);
VELMORA_FIELD(TCBBoardCon, gap82, 82);
VELMORA_FIELD(TCBBoardCon, BeginDate1, 88);
VELMORA_FIELD(TCBBoardCon, BeginDate2, 96);
VELMORA_FIELD(TCBBoardCon, Title, 104);
VELMORA_FIELD(TCBBoardCon, gap205, 205);

// Plan counts by status for one assignee.
struct TCBStatus {
    int32_t DeptID;
    ShortString<60> DeptName;
    // DeptName takes bytes 4 to 64; three bytes put toID on the 4-byte boundary at 68, and gap93
    // likewise lifts BeginDate from 93 to 96.
    uint8_t gap65[3];
    int32_t toID;
    ShortString<20> toName;
    uint8_t gap93[3];
    double BeginDate;
    // The status counters fill 104 to 123; gap124 pads the record to 128, a multiple of 8.
    int32_t nodo;
    int32_t doing;
    int32_t done;
    int32_t stop;
    int32_t allCount;
    uint8_t gap124[4];
};
VELMORA_RECORD(TCBStatus, 128);
VELMORA_FIELD(TCBStatus, DeptID, 0);
VELMORA_FIELD(TCBStatus, DeptName, 4);
VELMORA_FIELD(TCBStatus, gap65, 65);
VELMORA_FIELD(TCBStatus, toID, 68);
VELMORA_FIELD(TCBStatus, toName, 72);
VELMORA_FIELD(TCBStatus, gap93, 93);
VELMORA_FIELD(TCBStatus, BeginDate, 96);
VELMORA_FIELD(TCBStatus, nodo, 104);
VELMORA_FIELD(TCBStatus, doing, 108);
VELMORA_FIELD(TCBStatus, done, 112);
VELMORA_FIELD(TCBStatus, stop, 116);
VELMORA_FIELD(TCBStatus, allCount, 120);
VELMORA_FIELD(TCBStatus, gap124, 124);

// Plan counts by assessment (quality value 0 to 6) for one assignee.
struct TCBQuality {
    // Same head as TCBStatus (department, assignee, date at 96), so the two rows differ only in
    // their counters.
    int32_t DeptID;
    ShortString<60> DeptName;
    uint8_t gap65[3];
    int32_t toID;
    ShortString<20> toName;
    uint8_t gap93[3];
    double BeginDate;
    // One counter per quality value 0 to 6; allCount and allInte follow at 132 and 136, and gap140
    // pads to 144.
    int32_t Quality0;
    int32_t Quality1;
    int32_t Quality2;
    int32_t Quality3;
    int32_t Quality4;
    int32_t Quality5;
    int32_t Quality6;
    int32_t allCount;
    int32_t allInte;
    uint8_t gap140[4];
};
VELMORA_RECORD(TCBQuality, 144);
VELMORA_FIELD(TCBQuality, DeptID, 0);
VELMORA_FIELD(TCBQuality, DeptName, 4);
VELMORA_FIELD(TCBQuality, gap65, 65);
VELMORA_FIELD(TCBQuality, toID, 68);
VELMORA_FIELD(TCBQuality, toName, 72);
VELMORA_FIELD(TCBQuality, gap93, 93);
VELMORA_FIELD(TCBQuality, BeginDate, 96);
VELMORA_FIELD(TCBQuality, Quality0, 104);
VELMORA_FIELD(TCBQuality, Quality1, 108);
VELMORA_FIELD(TCBQuality, Quality2, 112);
VELMORA_FIELD(TCBQuality, Quality3, 116);
VELMORA_FIELD(TCBQuality, Quality4, 120);
VELMORA_FIELD(TCBQuality, Quality5, 124);
VELMORA_FIELD(TCBQuality, Quality6, 128);
VELMORA_FIELD(TCBQuality, allCount, 132);
VELMORA_FIELD(TCBQuality, allInte, 136);
VELMORA_FIELD(TCBQuality, gap140, 140);

// Quality0..Quality6 by value; out-of-range values give nullptr.
inline int32_t* qualityCount(TCBQuality& q, int value) {
    // Picks a counter by a quality value known only at run time, as in ++*qualityCount(q, v); a
    // value such as 7 or -1 gives nullptr, which must be checked first.
    switch (value) {
    case 0:
        return &q.Quality0;
    case 1:
        return &q.Quality1;
    case 2:
        return &q.Quality2;
    case 3:
        return &q.Quality3;
    case 4:
        return &q.Quality4;
    case 5:
        return &q.Quality5;
    case 6:
        return &q.Quality6;
    default:
        return nullptr;
    }
}

// Streamed answers: Current runs 1..Count; Current == Count marks the last row.
struct TCBSendQury {
    // The wrapped record starts at offset 8 after the two counters with its own layout unchanged;
    // every TCBSendQury* record below follows this pattern.
    int32_t Current;
    int32_t Count;
    TCBPlan PlanData;
};
VELMORA_RECORD(TCBSendQury, 1640);
VELMORA_FIELD(TCBSendQury, Current, 0);
VELMORA_FIELD(TCBSendQury, Count, 4);
VELMORA_FIELD(TCBSendQury, PlanData, 8);

struct TCBSendQuryLog {
    int32_t Current;
    int32_t Count;
    TCBLog LogData;
};
VELMORA_RECORD(TCBSendQuryLog, 1976);
VELMORA_FIELD(TCBSendQuryLog, Current, 0);
VELMORA_FIELD(TCBSendQuryLog, Count, 4);
VELMORA_FIELD(TCBSendQuryLog, LogData, 8);

struct TCBSendQuryWork {
    int32_t Current;
    int32_t Count;
    TCBWork WorkData;
};
VELMORA_RECORD(TCBSendQuryWork, 1496);
VELMORA_FIELD(TCBSendQuryWork, Current, 0);
VELMORA_FIELD(TCBSendQuryWork, Count, 4);
VELMORA_FIELD(TCBSendQuryWork, WorkData, 8);

// Board rows wrap the 224-byte TCBBoardSub, so the row is 8 + 224 = 232 bytes.
struct TCBSendQuryBoard {
    int32_t Current;
    int32_t Count;
    TCBBoardSub CBBoardSub;
};
VELMORA_RECORD(TCBSendQuryBoard, 232);
VELMORA_FIELD(TCBSendQuryBoard, Current, 0);
VELMORA_FIELD(TCBSendQuryBoard, Count, 4);
VELMORA_FIELD(TCBSendQuryBoard, CBBoardSub, 8);

// 8 + 128 = 136 here and 8 + 144 = 152 below: the statistics rows wrap TCBStatus and TCBQuality
// unchanged.
struct TCBSendQuryStatus {
    int32_t Current;
    int32_t Count;
    TCBStatus CBStatus;
};
VELMORA_RECORD(TCBSendQuryStatus, 136);
VELMORA_FIELD(TCBSendQuryStatus, Current, 0);
VELMORA_FIELD(TCBSendQuryStatus, Count, 4);
VELMORA_FIELD(TCBSendQuryStatus, CBStatus, 8);

struct TCBSendQuryQuality {
    int32_t Current;
    int32_t Count;
    TCBQuality CBQuality;
};
VELMORA_RECORD(TCBSendQuryQuality, 152);
VELMORA_FIELD(TCBSendQuryQuality, Current, 0);
VELMORA_FIELD(TCBSendQuryQuality, Count, 4);
VELMORA_FIELD(TCBSendQuryQuality, CBQuality, 8);

// Update package over UDP.
struct TCBUpdateFile {
    // Two 64-bit counters and the 32-bit Length end at 20; gap20 pads to 24, a multiple of the
    // int64 members' 8-byte alignment.
    int64_t FileSize;
    int64_t CurentSize;
    int32_t Length;
    uint8_t gap20[4];
};
VELMORA_RECORD(TCBUpdateFile, 24);
VELMORA_FIELD(TCBUpdateFile, FileSize, 0);
VELMORA_FIELD(TCBUpdateFile, CurentSize, 8);
VELMORA_FIELD(TCBUpdateFile, Length, 16);
VELMORA_FIELD(TCBUpdateFile, gap20, 20);

struct TCBSendFile {
    // Changing Buf moves gap1038 and the record size, which the checks below reject; BufSize must
    // change along with it.
    static constexpr int BufSize = 1025;
    int64_t CurentSize;
    int32_t Length;
    char IsAccepted;
    // Buf follows the 8-byte CurentSize, the 4-byte Length and the one-byte IsAccepted at 13 and
    // ends at 1038 (13 + 1025); gap1038 pads to 1040.
    char Buf[1025];
    uint8_t gap1038[2];
};
VELMORA_RECORD(TCBSendFile, 1040);
VELMORA_FIELD(TCBSendFile, CurentSize, 0);
VELMORA_FIELD(TCBSendFile, Length, 8);
VELMORA_FIELD(TCBSendFile, IsAccepted, 12);
VELMORA_FIELD(TCBSendFile, Buf, 13);
VELMORA_FIELD(TCBSendFile, gap1038, 1038);
