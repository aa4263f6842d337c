#pragma once

// Summaries of repeated wall-time samples: the median with the 10th and 90th percentiles.

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <vector>

namespace fw::bench {

struct Stats {
    double median;
    double p10;
    double p90;
};

// `samples` must not be empty.
inline Stats stats(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[static_cast<std::size_t>(q * (samples.size() - 1))]; };
    return {at(0.5), at(0.1), at(0.9)};
}

// CLOCK_MONOTONIC in nanoseconds: one clock for this process and the programs it starts.
inline long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace fw::bench
