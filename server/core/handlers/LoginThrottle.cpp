#include "server/core/handlers/LoginThrottle.h"

#include <algorithm>

qint64 LoginThrottle::waitMs(const QString& address, const QString& loginName, qint64 nowMs) {
    std::lock_guard lock(m_mutex);
    qint64 until = 0;
    auto a = m_byAddress.constFind(address);
    if (a != m_byAddress.constEnd()) until = std::max(until, a->blockedUntil);
    auto n = m_byAccount.constFind(loginName);
    if (n != m_byAccount.constEnd()) until = std::max(until, n->blockedUntil);
    return until > nowMs ? until - nowMs : 0;
}

void LoginThrottle::note(Entry& e, int freeFailures, qint64 nowMs) {
    if (e.lastFailure != 0 && nowMs - e.lastFailure > kForgetAfterMs) e = Entry{};
    ++e.failures;
    e.lastFailure = nowMs;
    if (e.failures >= freeFailures) {
        const int doublings = std::min(e.failures - freeFailures, 16);
        e.blockedUntil = nowMs + std::min(kFirstWaitMs << doublings, kLongestWaitMs);
    }
}

void LoginThrottle::failed(const QString& address, const QString& loginName, qint64 nowMs) {
    std::lock_guard lock(m_mutex);
    forgetOld(nowMs);
    note(m_byAddress[address], kFreeFailuresPerAddress, nowMs);
    note(m_byAccount[loginName], kFreeFailuresPerAccount, nowMs);
}

void LoginThrottle::succeeded(const QString& address, const QString& loginName) {
    std::lock_guard lock(m_mutex);
    m_byAddress.remove(address);
    m_byAccount.remove(loginName);
}

void LoginThrottle::forgetOld(qint64 nowMs) {
    if (nowMs - m_lastCleanup < 60000) return;
    m_lastCleanup = nowMs;
    for (auto* map : {&m_byAddress, &m_byAccount})
        for (auto it = map->begin(); it != map->end();)
            it = nowMs - it->lastFailure > kForgetAfterMs ? map->erase(it) : std::next(it);
}
