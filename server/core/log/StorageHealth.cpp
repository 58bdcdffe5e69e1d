/*
 * Tracks whether database writes fail. Each failure records its error and hands a line to the
 * shared RepeatedLines under one key, so repeats are counted; the first success afterwards ends
 * that key with a recovery line.
 */
#include "server/core/log/StorageHealth.h"

#include "server/core/log/RepeatedLines.h"

namespace {
const QString kKey = QStringLiteral("storage");
const QString kFailed = QStringLiteral("数据库写入失败");
} // namespace

void StorageHealth::writeFailed(const QString& error) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Repeats of the same error leave the generation unchanged.
        const bool changed = !m_failing.load(std::memory_order_relaxed) || m_error != error;
        m_error = error;
        m_failing.store(true, std::memory_order_release);
        if (changed) m_generation.fetch_add(1, std::memory_order_acq_rel);
    }
    m_lines.note(kKey, kFailed, kFailed + QStringLiteral("：") + error);
}

void StorageHealth::writeSucceeded() {
    // Lock-free early return while healthy; the recheck under the lock lets only one of two
    // concurrent successes end the state.
    if (!m_failing.load(std::memory_order_acquire)) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_failing.load(std::memory_order_relaxed)) return;
        m_failing.store(false, std::memory_order_release);
        m_error.clear();
        m_generation.fetch_add(1, std::memory_order_acq_rel);
    }
    m_lines.end(kKey, QStringLiteral("数据库写入已恢复正常"));
}

QString StorageHealth::error() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}
