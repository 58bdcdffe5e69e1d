/*
 * Spaces each account's presence relays at least kGapMs apart: offer says relay now, arm a flush,
 * or wait for the armed one, and flush releases the waiting change.
 */
#include "server/core/handlers/PresenceRelay.h"

#include <algorithm>

qint64 PresenceRelay::offer(int accountId, int isAutoState, qint64 nowMs) {
    std::lock_guard lock(m_mutex);
    // Accounts quiet for a while are forgotten now and then: their next change goes out at once.
    if (nowMs - m_sweptMs > 60000) {
        m_sweptMs = nowMs;
        std::erase_if(m_accounts,
                      [&](const auto& e) { return !e.second.armed && nowMs - e.second.lastMs > kGapMs; });
    }
    auto [it, fresh] = m_accounts.try_emplace(accountId);
    Entry& e = it->second;
    if (e.armed) {
        e.isAutoState = isAutoState;
        return -1;
    }
    if (fresh || nowMs - e.lastMs >= kGapMs) {
        e.lastMs = nowMs;
        return 0;
    }
    e.armed = true;
    e.isAutoState = isAutoState;
    // E.g. lastMs 1000, now 1100: waits 150 ms. At least 1, so 0 stays "relay now".
    return std::max<qint64>(1, e.lastMs + kGapMs - nowMs);
}

bool PresenceRelay::flush(int accountId, qint64 nowMs, int* isAutoState) {
    std::lock_guard lock(m_mutex);
    const auto it = m_accounts.find(accountId);
    if (it == m_accounts.end() || !it->second.armed) return false;
    it->second.armed = false;
    it->second.lastMs = nowMs;
    if (isAutoState) *isAutoState = it->second.isAutoState;
    return true;
}
