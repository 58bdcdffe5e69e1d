#pragma once

#include <QHash>
#include <QString>
#include <chrono>
#include <mutex>

class Logger;

// Keeps a line that keeps coming back from filling the log: the first of a kind is written at
// once, the repeats within the next period are only counted, and the first one after the period
// is written with the number left out. Thread-safe; a leaf lock.
class RepeatedLines {
public:
    using Clock = std::chrono::steady_clock;
    explicit RepeatedLines(Clock::duration period = std::chrono::minutes(1)) : m_period(period) {}

    // Writes `line` (or counts it) under `key`; returns whether it was written.
    bool write(Logger* log, const QString& key, const QString& line, Clock::time_point now = Clock::now());
    // Forgets `key`, so its next line is written at once.
    void reset(const QString& key);

private:
    struct Seen {
        Clock::time_point written;
        int held = 0;
    };
    Clock::duration m_period;
    std::mutex m_mutex;
    QHash<QString, Seen> m_seen;
};
