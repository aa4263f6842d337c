/*
 * Prints a named monotonic time in nanoseconds to stdout if FW_TMARK is set at the first call.
 */
#pragma once
#include <cstdio>
#include <cstdlib>
#include <ctime>
inline void tmark(const char* name) {
    static const bool on = std::getenv("FW_TMARK") != nullptr;
    if (!on) return;
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    std::printf("mark %s %lld\n", name, static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
    std::fflush(stdout);
}
