/*
 * Holds acknowledgements between their arrival and the delete of their rows, with all state under
 * one mutex. add queues one and counts it per message and per account. take hands the whole queue
 * to a run and moves each account's count from queued to taken. The run ends with forget or
 * requeue, and both wake waitForRuns. m_runDue makes only the first add after a take ask for a
 * run.
 */
#include "server/core/handlers/AckQueue.h"

void AckQueue::countOut(std::unordered_map<int, int>& counts, int toObj) {
    auto it = counts.find(toObj);
    if (it != counts.end() && --it->second <= 0) counts.erase(it);
}

bool AckQueue::add(const Ack& ack) {
    std::lock_guard lock(m_mutex);
    m_queued.push_back(ack);
    // A count, not a set: a message acknowledged twice stays pending until both are forgotten.
    ++m_pending[key(ack.toObj, ack.id)];
    ++m_queuedOf[ack.toObj];
    if (m_runDue) return false;
    m_runDue = true;
    return true;
}

std::vector<AckQueue::Ack> AckQueue::take() {
    std::lock_guard lock(m_mutex);
    std::vector<Ack> out;
    out.swap(m_queued);
    for (const Ack& a : out) {
        countOut(m_queuedOf, a.toObj);
        ++m_takenOf[a.toObj];
    }
    m_runDue = false;
    return out;
}

void AckQueue::forget(const std::vector<Ack>& acks) {
    {
        std::lock_guard lock(m_mutex);
        for (const Ack& a : acks) {
            auto it = m_pending.find(key(a.toObj, a.id));
            if (it != m_pending.end() && --it->second <= 0) m_pending.erase(it);
            countOut(m_takenOf, a.toObj);
        }
    }
    m_runsDone.notify_all();
}

void AckQueue::requeue(const std::vector<Ack>& acks) {
    {
        std::lock_guard lock(m_mutex);
        // m_pending is left as it is, so pending stays true for these.
        m_queued.insert(m_queued.end(), acks.begin(), acks.end());
        for (const Ack& a : acks) {
            countOut(m_takenOf, a.toObj);
            ++m_queuedOf[a.toObj];
        }
    }
    m_runsDone.notify_all();
}

bool AckQueue::pending(int toObj, int id) const {
    std::lock_guard lock(m_mutex);
    return m_pending.count(key(toObj, id)) != 0;
}

bool AckQueue::unsettled(int toObj) const {
    std::lock_guard lock(m_mutex);
    return m_queuedOf.count(toObj) != 0 || m_takenOf.count(toObj) != 0;
}

bool AckQueue::waitForRuns(int toObj, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_runsDone.wait_for(lock, timeout, [&] { return m_takenOf.count(toObj) == 0; });
}

bool AckQueue::empty() const {
    std::lock_guard lock(m_mutex);
    return m_pending.empty();
}
