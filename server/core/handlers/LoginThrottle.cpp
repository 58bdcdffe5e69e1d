/*
 * Keeps failure entries per address-and-name pair, per address and per name under one mutex.
 * failed() updates all three and now and then sweeps stale ones; waitMs() takes the latest block
 * end still in force; succeeded() clears the pair only.
 */
#include "server/core/handlers/LoginThrottle.h"

#include <algorithm>

namespace {
qint64 doubled(qint64 first, int times, qint64 longest) {
    // With 2000 ms first and 60000 ms longest, extra failures 0, 1, 2 wait 2, 4, 8 s; the fifth
    // would be 64 s and is capped. The clamp keeps the shift from overflowing.
    return std::min(first << std::clamp(times, 0, 20), longest);
}
} // namespace

QString LoginThrottle::pairKey(const QString& address, const QString& loginName) {
    return address + QLatin1Char('\n') + loginName;
}

qint64 LoginThrottle::waitMs(const QString& address, const QString& loginName, qint64 nowMs) {
    std::lock_guard lock(m_mutex);
    qint64 until = 0;
    auto a = m_byAddress.constFind(address);
    if (a != m_byAddress.constEnd() && nowMs - a->lastFailure <= kForgetAfterMs)
        until = std::max(until, a->blockedUntil);
    auto p = m_byPair.constFind(pairKey(address, loginName));
    if (p != m_byPair.constEnd() && nowMs - p->lastFailure <= kForgetAfterMs) {
        until = std::max(until, p->blockedUntil);
        // The name is being guessed at from many places: an address that has failed for it
        // waits long, even after a single failure.
        auto n = m_byAccount.constFind(loginName);
        // At 10 failures for the name, the wait counts from this pair's last failure: 2 s, then 8
        // s at 12 failures, up to 5 minutes.
        if (n != m_byAccount.constEnd() && nowMs - n->lastFailure <= kForgetAfterMs &&
            n->failures >= kAccountAlarm)
            until = std::max(until, p->lastFailure + doubled(kFirstWaitMs, n->failures - kAccountAlarm,
                                                             kAlarmLongestWaitMs));
    }
    return until > nowMs ? until - nowMs : 0;
}

void LoginThrottle::note(Entry& e, int freeFailures, qint64 nowMs) {
    // An entry idle past kForgetAfterMs starts over; lastFailure 0 marks one never used.
    if (e.lastFailure != 0 && nowMs - e.lastFailure > kForgetAfterMs) e = Entry{};
    ++e.failures;
    e.lastFailure = nowMs;
    // Per pair, the third failure blocks for 2 s and the fourth for 4 s.
    if (freeFailures > 0 && e.failures >= freeFailures)
        e.blockedUntil = nowMs + doubled(kFirstWaitMs, e.failures - freeFailures, kLongestWaitMs);
}

void LoginThrottle::failed(const QString& address, const QString& loginName, qint64 nowMs) {
    std::lock_guard lock(m_mutex);
    forgetOld(nowMs);
    note(m_byPair[pairKey(address, loginName)], kFreeFailuresPerPair, nowMs);
    note(m_byAddress[address], kFreeFailuresPerAddress, nowMs);
    note(m_byAccount[loginName], 0, nowMs); // counted only: it never blocks the name as such
}

void LoginThrottle::succeeded(const QString& address, const QString& loginName) {
    std::lock_guard lock(m_mutex);
    m_byPair.remove(pairKey(address, loginName));
}

int LoginThrottle::entries() {
    std::lock_guard lock(m_mutex);
    return int(m_byPair.size() + m_byAddress.size() + m_byAccount.size());
}

void LoginThrottle::forgetOld(qint64 nowMs) {
    // Sweeps at most once a minute, so failed() does not walk every map on each call.
    if (nowMs - m_lastCleanup < 60000) return;
    m_lastCleanup = nowMs;
    for (auto* map : {&m_byPair, &m_byAddress, &m_byAccount})
        for (auto it = map->begin(); it != map->end();)
            it = nowMs - it->lastFailure > kForgetAfterMs ? map->erase(it) : std::next(it);
}
