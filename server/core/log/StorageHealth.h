#pragma once

#include <QString>
#include <atomic>
#include <mutex>

class RepeatedLines;

// Whether the database takes writes. Requests report their failed and their successful writes;
// a failing state is logged when it begins, its repeats are summarised through `lines` (never a
// line per request), and its end is logged once, after what was counted of it. The window reads
// the state from here.
class StorageHealth {
public:
    explicit StorageHealth(RepeatedLines& lines) : m_lines(lines) {}

    void writeFailed(const QString& error);
    void writeSucceeded();

    bool failing() const { return m_failing.load(std::memory_order_acquire); }
    // The last error while failing; empty otherwise.
    QString error() const;
    // Changes whenever the state or its error changes, so a poller sees every change.
    quint64 generation() const { return m_generation.load(std::memory_order_acquire); }

private:
    RepeatedLines& m_lines;
    mutable std::mutex m_mutex;
    QString m_error;
    std::atomic<bool> m_failing{false};
    std::atomic<quint64> m_generation{0};
};
