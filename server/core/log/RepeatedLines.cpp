#include "server/core/log/RepeatedLines.h"

#include "server/core/log/Logger.h"

bool RepeatedLines::write(Logger* log, const QString& key, const QString& line, Clock::time_point now) {
    int held = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_seen.find(key);
        if (it != m_seen.end() && now - it->written < m_period) {
            ++it->held;
            return false;
        }
        if (it != m_seen.end()) held = it->held;
        // A crowd of different keys is not kept for ever: old entries go when the table grows.
        if (m_seen.size() > 4096) m_seen.clear();
        m_seen[key] = Seen{now, 0};
    }
    if (log) {
        if (held > 0)
            log->write(QStringLiteral("%1（此前一分钟内另有 %2 次）").arg(line).arg(held));
        else
            log->write(line);
    }
    return true;
}

void RepeatedLines::reset(const QString& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seen.remove(key);
}
