#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

// Acknowledged messages waiting for their rows to be deleted. An acknowledgement has no answer,
// so its delete need not run at once: acknowledgements that arrive close together are deleted
// in one transaction (one commit instead of one per message). Until its row is gone an
// acknowledged message counts as delivered and is never sent again.
class AckQueue {
public:
    struct Ack {
        int id = 0;
        int toObj = 0; // the acknowledging account: only its own row is deleted
    };

    // Queues an acknowledgement. Returns true when no delete run is due yet: the caller
    // schedules one, which takes everything queued by the time it starts.
    bool add(const Ack& ack);
    // Everything queued so far; an acknowledgement queued after this calls for a new run.
    std::vector<Ack> take();
    // These rows are gone.
    void forget(const std::vector<Ack>& acks);
    // Their delete failed (the database went away): they stay acknowledged, never sent again,
    // and are queued for the next run without calling for one (the caller decides when).
    void requeue(const std::vector<Ack>& acks);
    // Whether message `id` of `toObj` is acknowledged and waiting for its delete.
    bool pending(int toObj, int id) const;
    // Whether `toObj` has acknowledgements queued or being deleted.
    bool unsettled(int toObj) const;
    // Waits until no delete run under way holds an acknowledgement of `toObj` (its rows are gone
    // or back in the queue), at most `timeout`. False when it timed out.
    bool waitForRuns(int toObj, std::chrono::milliseconds timeout) const;
    bool empty() const;

private:
    static uint64_t key(int toObj, int id) { return (uint64_t(uint32_t(toObj)) << 32) | uint32_t(id); }

    void countOut(std::unordered_map<int, int>& counts, int toObj);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_runsDone;
    std::vector<Ack> m_queued;
    std::unordered_map<uint64_t, int> m_pending; // queued or being deleted, with a count
    std::unordered_map<int, int> m_queuedOf;     // per account: queued
    std::unordered_map<int, int> m_takenOf;      // per account: taken by a run not yet done
    bool m_runDue = false;
};
