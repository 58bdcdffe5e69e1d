// The figures of one side of a load run (the session server or the comparison broker) and the
// shape of the run both sides follow.
#pragma once

#include <QString>

#include <algorithm>
#include <vector>

namespace load {

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

struct RunPlan {
    int sessions = 5000;
    int heartbeatSeconds = 40; // one heartbeat (or keep-alive ping) per session in this period
    int idleSeconds = 20;
    int fanouts = 9;
    int pairs = 100;
    int rate = 1000; // one-to-one messages per second
    int latencySeconds = 3;
    int throughputSeconds = 5;
    int loginLimitSeconds = 3600; // the session server's side goes on with whoever is in by then
};

struct Figures {
    bool ran = false;
    int connected = 0;
    double connectSeconds = 0;
    double idleCpuPercent = -1;
    double idleLoad = -1;
    long rssBeforeKb = 0;
    long rssTenthKb = 0; // after a tenth of the sessions
    long rssAfterKb = 0;
    double kbPerSession() const { return connected > 0 ? double(rssAfterKb - rssBeforeKb) / connected : -1; }
    // The growth from a tenth of the sessions to all of them: leaves out what the first ones
    // warm up once (allocator arenas, hash buffers).
    double kbPerSessionMarginal() const {
        const int later = connected - connected / 10;
        return later > 0 && rssTenthKb > 0 ? double(rssAfterKb - rssTenthKb) / later : -1;
    }
    std::vector<double> fanoutMs; // sorted
    double fanoutMedian() const { return fanoutMs.empty() ? -1 : fanoutMs[fanoutMs.size() / 2]; }
    double fanoutLoad = -1;
    long latencySent = 0;
    long latencyTimed = 0;
    double p50 = -1, p90 = -1, p99 = -1, pMax = -1;
    // The timed deliveries of the one-to-one run, `sent` messages sent.
    void takeLatencies(const std::vector<double>& ms, long sent) {
        latencySent = sent;
        latencyTimed = long(ms.size());
        p50 = percentile(ms, 0.5);
        p90 = percentile(ms, 0.9);
        p99 = percentile(ms, 0.99);
        pMax = percentile(ms, 1.0);
    }
    double latencyCpuUs = -1;
    double latencyLoad = -1;
    double perSecond = -1;
    double throughputCpuUs = -1;
    double throughputLoad = -1;
};

} // namespace load
