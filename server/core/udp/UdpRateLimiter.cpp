/*
 * Rate limits with token buckets. TokenBucket is one bucket shared by every caller, and
 * UdpRateLimiter keeps one bucket per source string in a map. Each bucket is refilled lazily from
 * the steady-clock time elapsed since it was last asked, so no timer is needed. Both clamp the
 * rate to at least zero and the burst to at least one, so a fresh bucket grants its first request.
 * When the map holds its maximum number of sources, buckets that would have refilled completely
 * are dropped before a new source is refused.
 */
#include "server/core/udp/UdpRateLimiter.h"

#include <algorithm>

TokenBucket::TokenBucket(double perSecond, double burst)
    : m_rate(std::max(perSecond, 0.0)), m_burst(std::max(burst, 1.0)), m_tokens(m_burst) {}

bool TokenBucket::take(Clock::time_point now) {
    if (m_last) {
        const double seconds = std::chrono::duration<double>(now - *m_last).count();
        if (seconds > 0) m_tokens = std::min(m_burst, m_tokens + seconds * m_rate);
    }
    // The time stamp only moves forward. A call with an earlier time gets no refill and does not
    // rewind the stamp, so no time is counted twice.
    if (!m_last || now > *m_last) m_last = now;
    // Example: with rate 5 and burst 10, ten takes at one instant empty the bucket. 0.2 s later
    // one token has flowed back, so the eleventh take succeeds.
    if (m_tokens < 1.0) return false;
    m_tokens -= 1.0;
    return true;
}

UdpRateLimiter::UdpRateLimiter(double perSecond, double burst, std::size_t maxSources)
    : m_rate(std::max(perSecond, 0.0)), m_burst(std::max(burst, 1.0)), m_maxSources(maxSources) {}

bool UdpRateLimiter::allow(const std::string& source, Clock::time_point now) {
    auto it = m_buckets.find(source);
    if (it == m_buckets.end()) {
        // Pruning runs only when a new source meets a full map, so its cost is paid only under
        // pressure.
        if (m_buckets.size() >= m_maxSources) prune(now);
        if (m_buckets.size() >= m_maxSources)
            return false; // too many sources at once: new ones wait until old ones go quiet
        // A new source starts with a full bucket stamped now; one token is taken from it below.
        it = m_buckets.emplace(source, Bucket{m_burst, now}).first;
    } else {
        const double seconds = std::chrono::duration<double>(now - it->second.last).count();
        if (seconds > 0) it->second.tokens = std::min(m_burst, it->second.tokens + seconds * m_rate);
        it->second.last = std::max(it->second.last, now);
    }
    if (it->second.tokens < 1.0) return false;
    it->second.tokens -= 1.0;
    return true;
}

void UdpRateLimiter::prune(Clock::time_point now) {
    // A bucket that would be full again carries no memory worth keeping.
    for (auto it = m_buckets.begin(); it != m_buckets.end();) {
        const double seconds = std::chrono::duration<double>(now - it->second.last).count();
        // Example: with rate 5 and burst 10, a bucket holding 4 tokens and last seen 1.2 s ago
        // would hold 10 again, so it is dropped. A new bucket for the same source would start full
        // anyway.
        if (it->second.tokens + seconds * m_rate >= m_burst)
            it = m_buckets.erase(it);
        else
            ++it;
    }
}
