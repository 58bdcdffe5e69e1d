#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>

// One token bucket: `perSecond` tokens flow in, at most `burst` are kept. Used from one thread.
class TokenBucket {
public:
    using Clock = std::chrono::steady_clock;
    TokenBucket(double perSecond, double burst);
    bool take(Clock::time_point now = Clock::now());

private:
    double m_rate;
    double m_burst;
    double m_tokens;
    std::optional<Clock::time_point> m_last;
};

// Token bucket per source address, so the answers (larger than the requests) cannot be
// turned into a flood against a forged sender. Used from one thread.
class UdpRateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    UdpRateLimiter(double perSecond, double burst, std::size_t maxSources = 4096);

    // True when this source may get one more answer now.
    bool allow(const std::string& source, Clock::time_point now = Clock::now());
    std::size_t sources() const { return m_buckets.size(); }

private:
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };
    void prune(Clock::time_point now);

    double m_rate;
    double m_burst;
    std::size_t m_maxSources;
    std::map<std::string, Bucket> m_buckets;
};
