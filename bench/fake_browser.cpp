// A browser stand-in for the hand-off benchmark: writes the monotonic time at which it started
// to $FW_BENCH_STAMP and ends.

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* stamp = std::getenv("FW_BENCH_STAMP");
    if (!stamp) {
        return 1;
    }
    char temp[4096];
    std::snprintf(temp, sizeof(temp), "%s.tmp", stamp);
    FILE* out = std::fopen(temp, "w");
    if (!out) {
        return 1;
    }
    std::fprintf(out, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fclose(out);
    return std::rename(temp, stamp) == 0 ? 0 : 1;
}
