#pragma once

#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// One lock per table whose keys are allocated as MAX(column)+1. A transaction that allocates a
// key holds its table's lock until it ends, so two allocations never read the same maximum.
class KeyLocks {
public:
    // Takes the table's lock into `held` unless `held` already has it (table names compare
    // case-insensitively).
    void take(const QString& table, std::vector<std::unique_lock<std::mutex>>& held);

private:
    std::mutex& lockOf(const QString& table);

    std::mutex m_mutex;
    std::map<QString, std::unique_ptr<std::mutex>> m_locks;
};
