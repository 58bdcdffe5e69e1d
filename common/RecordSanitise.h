#pragma once

// A record as it may be passed on: every short string's length clamped to its capacity (cut at a
// character boundary) with the bytes after the text zeroed, long texts' lengths kept inside their
// arrays with the rest zeroed, booleans 0 or 1, gap members zeroed. The server cleans every
// record it receives this way before a handler sees it, so nothing a peer put in a length byte,
// a gap or the slack of a string travels any further.
//
// Every record a client may send has an overload here; a new record needs one too (the
// handler table does not compile without it).

#include "common/ExtensionRecords.h"
#include "common/QueryRecords.h"
#include "common/SessionRecords.h"
#include "common/WorkRecords.h"

#include <cstring>

namespace recordclean {

template <int N> void text(ShortString<N>& s) {
    s.normalise();
}

template <size_t N> void gap(uint8_t (&bytes)[N]) {
    std::memset(bytes, 0, N);
}

inline void flag(uint8_t& b) {
    b = b ? 1 : 0;
}

// A long text: Length within [0, N], cut at a character boundary, the rest of the array zeroed.
template <size_t N> void longText(char (&array)[N], int32_t& length) {
    const int n = length < 0 ? 0 : (length > int32_t(N) ? int(N) : int(length));
    const int keep = gbk::cutLength(QByteArray::fromRawData(array, n), n);
    std::memset(array + keep, 0, N - size_t(keep));
    length = int32_t(keep);
}

} // namespace recordclean

inline TCBLogin sanitised(TCBLogin r) {
    using namespace recordclean;
    text(r.LoginName);
    text(r.Password);
    text(r.State);
    text(r.LocalIP);
    gap(r.gap79);
    text(r.MACNO);
    gap(r.gap115);
    return r;
}

// Numbers outside the count are zeroed; extensionsOf ignores unknown ones.
inline TCBExtensions sanitised(TCBExtensions r) {
    if (r.Count < 0) r.Count = 0;
    if (r.Count > TCBExtensions::MaxIds) r.Count = TCBExtensions::MaxIds;
    for (int i = r.Count; i < TCBExtensions::MaxIds; ++i)
        r.Ids[i] = 0;
    return r;
}

inline TCBStateChanged sanitised(TCBStateChanged r) {
    using namespace recordclean;
    text(r.State);
    flag(r.IsAutoState);
    gap(r.gap26);
    return r;
}

inline TCBOnLineCheck sanitised(TCBOnLineCheck r) {
    return r;
}

inline TCBChangeNameAndPassword sanitised(TCBChangeNameAndPassword r) {
    using namespace recordclean;
    text(r.Name);
    text(r.Password);
    gap(r.gap66);
    return r;
}

inline TCBNameAndPasswordChanged sanitised(TCBNameAndPasswordChanged r) {
    using namespace recordclean;
    text(r.Name);
    gap(r.gap45);
    return r;
}

inline Employee sanitised(Employee r) {
    using namespace recordclean;
    text(r.LoginName);
    text(r.Password);
    text(r.Name);
    text(r.Sex);
    text(r.State);
    text(r.ToolTips);
    gap(r.gap223);
    flag(r.IsMe);
    flag(r.IsLock);
    gap(r.gap238);
    text(r.LocalIP);
    text(r.IP);
    text(r.MACNO);
    gap(r.gap315);
    return r;
}

inline TCBPlan sanitised(TCBPlan r) {
    using namespace recordclean;
    flag(r.isNew);
    text(r.DeptName);
    text(r.ToName);
    text(r.FromName);
    gap(r.gap106);
    text(r.Title);
    text(r.PlanText);
    text(r.DoText);
    text(r.CheckText);
    text(r.ActionText);
    text(r.ReText);
    gap(r.gap1525);
    text(r.TrueFileName);
    text(r.FileName);
    gap(r.gap1621);
    return r;
}

inline TCBLog sanitised(TCBLog r) {
    using namespace recordclean;
    flag(r.seltype);
    text(r.Title);
    longText(r.Content, r.Length);
    gap(r.gap1006);
    text(r.SumUp);
    text(r.UserName);
    gap(r.gap1293);
    text(r.NextStep);
    text(r.DeptName);
    text(r.ReText);
    gap(r.gap1867);
    text(r.SayName);
    text(r.theWeek);
    text(r.TrueFileName);
    text(r.FileName);
    gap(r.gap1965);
    return r;
}

inline TCBWork sanitised(TCBWork r) {
    using namespace recordclean;
    text(r.Title);
    longText(r.Content, r.Length);
    gap(r.gap1105);
    text(r.UserName);
    gap(r.gap1137);
    text(r.Remark);
    text(r.TrueFileName);
    text(r.FileName);
    gap(r.gap1481);
    return r;
}

inline TCBBoardMSG sanitised(TCBBoardMSG r) {
    using namespace recordclean;
    text(r.FromName);
    text(r.WhoName);
    gap(r.gap90);
    text(r.Title);
    longText(r.Content, r.Length);
    gap(r.gap1261);
    text(r.TrueFileName);
    text(r.FileName);
    gap(r.gap1329);
    return r;
}

inline TCBBoardSub sanitised(TCBBoardSub r) {
    using namespace recordclean;
    text(r.FromName);
    text(r.WhoName);
    gap(r.gap90);
    text(r.Title);
    gap(r.gap213);
    gap(r.gap220);
    return r;
}

inline TCBMsg sanitised(TCBMsg r) {
    using namespace recordclean;
    text(r.FromObj);
    gap(r.gap45);
    gap(r.gap52);
    text(r.Title);
    text(r.Content);
    gap(r.gap425);
    text(r.TrueFileName);
    text(r.FileName);
    gap(r.gap501);
    return r;
}

inline TCBDelMsg sanitised(TCBDelMsg r) {
    return r;
}

inline TCBQueryPlan sanitised(TCBQueryPlan r) {
    using namespace recordclean;
    text(r.ToName);
    text(r.Title);
    text(r.FromName);
    text(r.FromDeptName);
    text(r.ToDeptName);
    text(r.PlanText);
    text(r.DoText);
    text(r.CheckText);
    text(r.ActionText);
    gap(r.gap269);
    return r;
}

inline TCBQueryCon sanitised(TCBQueryCon r) {
    using namespace recordclean;
    text(r.DeptName);
    text(r.UserName);
    gap(r.gap82);
    gap(r.gap108);
    return r;
}

inline TCBBoardCon sanitised(TCBBoardCon r) {
    using namespace recordclean;
    text(r.FromName);
    text(r.WhoName);
    gap(r.gap82);
    text(r.Title);
    gap(r.gap205);
    return r;
}
