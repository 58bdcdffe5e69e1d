#pragma once

#include <QtGlobal>
#include <mutex>
#include <unordered_map>

// Presence changes of one account reach the others at most once per kGapMs. A change that comes
// sooner waits, replaced by any later one of the same account, and a flush sends the account's
// state as it is then once the gap is over: the last state always arrives. The session handlers
// arm the flush on the I/O thread's clock and run it on the worker pool. Thread-safe; a leaf lock.
class PresenceRelay {
public:
    static constexpr qint64 kGapMs = 250;

    // A change of the account's presence at nowMs. 0: relay it now. Above 0: it waits; arm a
    // flush after that many milliseconds. Below 0: it waits for the flush armed already.
    qint64 offer(int accountId, int isAutoState, qint64 nowMs);
    // The armed flush is due: true, with the IsAutoState of the last change that waited, when
    // that change is to go out now (it counts as relayed at nowMs).
    bool flush(int accountId, qint64 nowMs, int* isAutoState);

private:
    struct Entry {
        qint64 lastMs = 0;  // the last relay
        bool armed = false; // a change waits for its flush
        int isAutoState = 0;
    };
    std::mutex m_mutex;
    std::unordered_map<int, Entry> m_accounts;
    qint64 m_sweptMs = 0;
};
