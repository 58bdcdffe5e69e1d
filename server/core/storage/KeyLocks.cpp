/*
 * Gives each table one mutex, created on first request and never removed, and adds it to a
 * caller's held locks unless that list already holds it.
 */
#include "server/core/storage/KeyLocks.h"

#include <algorithm>

std::mutex& KeyLocks::lockOf(const QString& table) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Lower-casing makes "Orders" and "orders" share one mutex; it is heap-held, so the returned
    // reference stays valid after m_mutex is released.
    auto& slot = m_locks[table.toLower()];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

void KeyLocks::take(const QString& table, std::vector<std::unique_lock<std::mutex>>& held) {
    std::mutex& m = lockOf(table);
    const bool have = std::any_of(held.begin(), held.end(),
                                  [&m](const std::unique_lock<std::mutex>& l) { return l.mutex() == &m; });
    // Emplacing locks m and blocks until it is free. The check before it stops a second allocation
    // on the same table from relocking a mutex this list already holds, which would deadlock.
    if (!have) held.emplace_back(m);
}
