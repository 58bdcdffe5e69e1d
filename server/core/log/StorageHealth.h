#pragma once

#include "server/core/log/RepeatedLines.h"

#include <QString>
#include <atomic>
#include <mutex>

class Logger;

// Whether the database takes writes. Requests report their failed and their successful writes;
// a failing state is logged when it begins and then at most once a minute while it lasts (never
// once per request), and its end is logged once. The window reads the state from here.
class StorageHealth {
public:
    using Clock = RepeatedLines::Clock;

    void writeFailed(const QString& error, Logger* log, Clock::time_point now = Clock::now());
    void writeSucceeded(Logger* log);

    bool failing() const { return m_failing.load(std::memory_order_acquire); }
    // The last error while failing; empty otherwise.
    QString error() const;
    // Changes whenever the state or its error changes, so a poller sees every change.
    quint64 generation() const { return m_generation.load(std::memory_order_acquire); }

private:
    mutable std::mutex m_mutex;
    QString m_error;
    std::atomic<bool> m_failing{false};
    std::atomic<quint64> m_generation{0};
    RepeatedLines m_lines;
};
