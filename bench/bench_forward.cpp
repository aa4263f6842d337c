// Wall time of a forwarding start (`forkwise URL` while an instance runs) next to the floor
// program that does only the socket exchange. Both run against the same running main instance,
// alternately, so machine noise hits both alike; the ratio of medians is the figure.

#include "bench_home.h"
#include "bench_stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QThread>

#include <spawn.h>
#include <sys/wait.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

// Passed on to each child, which therefore sees the same XDG_RUNTIME_DIR that main() reads for the
// socket path.
extern char** environ;

namespace {

// Returns the milliseconds from just before the spawn until the child has exited, or -1 if it
// could not be started, was killed by a signal or exited with a non-zero status. argv[0] must be a
// path, as posix_spawn does not search PATH.
double runOnce(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) {
        // The pointers borrow the strings of argv, which outlives the spawn; the array must end
        // with a null pointer.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString bin = QCoreApplication::applicationDirPath();
    // Comes before the instance starts, because a child takes its environment at that moment.
    fw::bench::BenchHome home;

    QProcess main;
    main.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    main.start(bin + QStringLiteral("/forkwise-app"), {});
    main.waitForStarted();
    const std::string socket = qgetenv("XDG_RUNTIME_DIR").toStdString() + "/forkwise/instance";
    const std::string launcher = (bin + QStringLiteral("/forkwise")).toStdString();
    const std::string floor = (bin + QStringLiteral("/bench_floor_forward")).toStdString();
    // The floor program doubles as the probe: up to 200 tries with 25 ms between them, so at least
    // 5 seconds before giving up.
    for (int i = 0; i < 200 && runOnce({floor, socket, "https://warm.example/"}) < 0; ++i) {
        QThread::msleep(25);  // until the instance listens
    }

    constexpr int kRuns = 200;
    std::vector<double> forwarding;
    std::vector<double> floorTimes;
    for (int i = 0; i < kRuns; ++i) {
        const std::string url = "https://example.org/bench/" + std::to_string(i);
        // Both programs send the same URL within a pair.
        forwarding.push_back(runOnce({launcher, url}));
        floorTimes.push_back(runOnce({floor, socket, url}));
    }
    main.kill();
    main.waitForFinished();
    // Comparing with -1.0 is exact, since runOnce() returns that literal and a measured time is
    // never negative. One failure discards the whole result.
    if (std::count(forwarding.begin(), forwarding.end(), -1.0) +
        std::count(floorTimes.begin(), floorTimes.end(), -1.0)) {
        std::fprintf(stderr, "some runs failed\n");
        return 1;
    }
    const fw::bench::Stats f = fw::bench::stats(forwarding);
    const fw::bench::Stats b = fw::bench::stats(floorTimes);
    std::printf("forwarding start (forkwise URL): median %.2f ms (p10 %.2f, p90 %.2f), %d runs\n",
                f.median, f.p10, f.p90, kRuns);
    std::printf("floor (connect, send, wait):    median %.2f ms (p10 %.2f, p90 %.2f), %d runs\n",
                b.median, b.p10, b.p90, kRuns);
    // With medians of 3.0 and 2.0 ms this prints 1.50x, which just meets the goal.
    std::printf("ratio of medians: %.2fx (goal <= 1.5x)\n", f.median / b.median);
    return 0;
}
