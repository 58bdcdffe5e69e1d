#pragma once

#include <QtGlobal>
#include <cstdint>
#include <mutex>
#include <span>
#include <unordered_map>

// What a request from a client costs against its account's request budget: 1 for a request that
// creates or relays something (stores a row others get, or sends something to others), 0 for a
// request that only reads, acknowledges or is limited on its own (the login: LoginThrottle and
// the password check pool; presence: coalesced in the session handlers).
struct RequestCost {
    uint8_t code;
    int cost;
};
// Every code a client sends, once; the dispatcher charges the budget from this table before the
// code's handler runs.
std::span<const RequestCost> requestCosts();
// The cost of one code; a code missing from the table costs 1.
int requestCost(uint8_t code);

// The request budget of every account: a bucket per account that fills at [ServerInfo]
// RequestsPerSecond up to RequestBurst. A request its bucket cannot pay for is refused (not
// queued) by the dispatcher, which logs it through ServerContext::repeatedLines. Thread-safe; a
// leaf lock.
class RequestBudget {
public:
    // Takes `cost` from the account's bucket; false, taking nothing, when the bucket holds less.
    // A rate of 0 or less charges nothing.
    bool charge(int accountId, int cost, int ratePerSecond, int burst, qint64 nowMs);

private:
    struct Bucket {
        double tokens = 0;
        qint64 atMs = 0;
    };
    std::mutex m_mutex;
    std::unordered_map<int, Bucket> m_buckets; // one per account that spent something
};
