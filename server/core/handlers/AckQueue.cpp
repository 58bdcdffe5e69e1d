#include "server/core/handlers/AckQueue.h"

bool AckQueue::add(const Ack& ack) {
    std::lock_guard lock(m_mutex);
    m_queued.push_back(ack);
    ++m_pending[key(ack.toObj, ack.id)];
    if (m_runDue) return false;
    m_runDue = true;
    return true;
}

std::vector<AckQueue::Ack> AckQueue::take() {
    std::lock_guard lock(m_mutex);
    std::vector<Ack> out;
    out.swap(m_queued);
    m_runDue = false;
    return out;
}

void AckQueue::forget(const std::vector<Ack>& acks) {
    std::lock_guard lock(m_mutex);
    for (const Ack& a : acks) {
        auto it = m_pending.find(key(a.toObj, a.id));
        if (it != m_pending.end() && --it->second <= 0) m_pending.erase(it);
    }
}

void AckQueue::requeue(const std::vector<Ack>& acks) {
    std::lock_guard lock(m_mutex);
    m_queued.insert(m_queued.end(), acks.begin(), acks.end());
}

bool AckQueue::pending(int toObj, int id) const {
    std::lock_guard lock(m_mutex);
    return m_pending.count(key(toObj, id)) != 0;
}

bool AckQueue::empty() const {
    std::lock_guard lock(m_mutex);
    return m_pending.empty();
}
