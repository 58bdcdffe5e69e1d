/*
 * Throttles repeated log lines by kind: `note` writes a kind's first line and counts later ones
 * within kWindowMs, and `flush` or the next `note` after the window writes that count as one
 * summary line. Both work on m_kinds under m_mutex. They collect the lines to write and hand them
 * to the Logger only after the lock is released.
 */
#include "server/core/log/LogSummary.h"

#include "server/core/log/Logger.h"

#include <chrono>

namespace {
// A steady clock is used, so a change of wall time neither shortens nor stretches a window.
qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

QString LogSummary::summaryLine(const QString& kind, const Kind& k) {
    return QStringLiteral("%1：一分钟内另有 %2 次（最后一次：%3）").arg(kind).arg(k.heldBack).arg(k.last);
}

void LogSummary::note(const QString& kind, const QString& line) {
    note(kind, line, steadyMs());
}

void LogSummary::note(const QString& kind, const QString& line, qint64 nowMs) {
    QStringList out;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_kinds.find(kind);
        // Example: lines at 0 s, 10 s and 20 s write the first and hold back two. A line at 61 s
        // writes the summary of those two, then itself, and opens a new window at 61 s.
        if (it == m_kinds.end() || nowMs - it->windowStart >= kWindowMs) {
            if (it == m_kinds.end()) it = m_kinds.insert(kind, Kind{});
            if (it->heldBack > 0) out << summaryLine(kind, *it);
            out << line;
            it->windowStart = nowMs;
            it->heldBack = 0;
            it->last.clear();
        } else {
            ++it->heldBack;
            it->last = line;
        }
    }
    write(out);
}

void LogSummary::flush(bool all) {
    flush(steadyMs(), all);
}

void LogSummary::flush(qint64 nowMs, bool all) {
    QStringList out;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_kinds.begin(); it != m_kinds.end();) {
            if (!all && nowMs - it->windowStart < kWindowMs) {
                ++it;
                continue;
            }
            if (it->heldBack == 0) {
                // A quiet minute: the next line of this kind is written at once again.
                it = m_kinds.erase(it);
                continue;
            }
            out << summaryLine(it.key(), *it);
            // Unlike a quiet kind, a counted kind stays with a fresh window, so lines in the next
            // minute are counted again.
            it->windowStart = nowMs;
            it->heldBack = 0;
            it->last.clear();
            ++it;
        }
    }
    write(out);
}

int LogSummary::heldBack(const QString& kind) const {
    std::lock_guard lock(m_mutex);
    auto it = m_kinds.constFind(kind);
    return it == m_kinds.constEnd() ? 0 : it->heldBack;
}

void LogSummary::write(const QStringList& lines) {
    if (!m_log) return;
    for (const QString& line : lines)
        m_log->write(line);
}
