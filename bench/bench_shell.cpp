// The main instance as a desktop program, with 100,000 stored links, on a private X display with
// a system tray, next to a minimal Qt Widgets program with a tray icon and a main window:
// - idle memory (resident set after settling) with the window hidden in the tray;
// - start-up to the first painted main window, both programs started alternately.

#include "intents/url_intent_store.h"
#include "store/database.h"

#include "bench_display.h"
#include "bench_home.h"
#include "bench_memory.h"
#include "bench_stats.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QThread>

#include <cstdio>
#include <vector>

namespace {

void stop(QProcess& process) {
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

// Resident KiB once start-up, watches and browser discovery have settled; -1 on failure. A
// program that says it found no tray (and so cannot hide its window) counts as a failure.
long idleResident(const QString& program, const QStringList& arguments = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        return -1;
    }
    QThread::sleep(4);
    const long kib = fw::bench::residentKiB(process.processId());
    stop(process);
    const QByteArray errors = process.readAllStandardError();
    if (errors.contains("No system tray")) {
        std::fprintf(stderr, "%s found no tray:\n%s", qPrintable(program), errors.constData());
        return -1;
    }
    return kib;
}

struct StartTimes {
    double loadedMs = -1;   // libraries loaded and linked, main() about to start
    double paintedMs = -1;  // first window painted
};

// Milliseconds from starting the program to its libraries loaded and to its first painted
// window; -1 on failure.
StartTimes startTimes(const QString& program, const QStringList& arguments, const QString& probe) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), probe);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const long long start = fw::bench::monotonicNs();
    process.start(program, arguments);
    StartTimes times;
    const auto since = [start](const QByteArray& ns) { return (ns.toLongLong() - start) / 1e6; };
    while (times.paintedMs < 0 && process.waitForReadyRead(10000)) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("loaded ")) {
                times.loadedMs = since(line.mid(7));
            } else if (line.startsWith("first-paint ")) {
                times.paintedMs = since(line.mid(12));
            }
        }
    }
    stop(process);
    return times;
}

void storeLinks(const fw::bench::BenchHome& home, int count) {
    fw::Database db(home.folder("XDG_DATA_HOME") + QStringLiteral("/forkwise/db/forkwise.sqlite"));
    db.write([&]() {
        for (int i = 0; i < count; ++i) {
            fw::URLIntent intent(QStringLiteral("https://example.org/articles/%1").arg(i));
            intent.status = static_cast<fw::URLIntentStatus>(i % 4);
            fw::intent_store::put(db, intent);
        }
    });
}

void startMinimised(const fw::bench::BenchHome& home, bool minimised) {
    QSettings(home.folder("XDG_CONFIG_HOME") + QStringLiteral("/forkwise/forkwise.conf"),
              QSettings::IniFormat)
        .setValue(QStringLiteral("openMinimizedToSystemTray"), minimised);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString bin = QCoreApplication::applicationDirPath();
    const QString minimal = bin + QStringLiteral("/bench_minimal_tray");
    const QString forkwise = bin + QStringLiteral("/forkwise-app");
    fw::bench::BenchHome home;
    fw::bench::BenchDisplay display;
    if (!display.ok()) {
        return 1;
    }
    storeLinks(home, 100'000);

    // A first start brings the store's schema up to date, so that no run below pays for it.
    startMinimised(home, true);
    if (idleResident(forkwise) < 0) {
        return 1;
    }

    const long floorKiB = idleResident(minimal);
    const long forkwiseKiB = idleResident(forkwise);
    if (floorKiB <= 0 || forkwiseKiB <= 0) {
        std::fprintf(stderr, "could not read the resident set\n");
        return 1;
    }
    std::printf("idle memory, window hidden in the tray:\n");
    std::printf("  minimal tray program:          %6.1f MiB\n", floorKiB / 1024.0);
    std::printf("  forkwise, 100,000 links:       %6.1f MiB\n", forkwiseKiB / 1024.0);
    std::printf("  ratio: %.2fx (goal <= 1.5x)\n", static_cast<double>(forkwiseKiB) / floorKiB);

    startMinimised(home, false);
    const QString probe = bin + QStringLiteral("/libbench_first_paint_probe.so");
    constexpr int kRuns = 40;
    std::vector<double> floorMs, forkwiseMs, floorLoadedMs, forkwiseLoadedMs;
    for (int i = 0; i < kRuns; ++i) {
        const StartTimes floor = startTimes(minimal, {QStringLiteral("--show")}, probe);
        const StartTimes forkwiseTimes = startTimes(forkwise, {}, probe);
        if (floor.paintedMs < 0 || forkwiseTimes.paintedMs < 0) {
            std::fprintf(stderr, "a program never painted its window\n");
            return 1;
        }
        floorMs.push_back(floor.paintedMs);
        forkwiseMs.push_back(forkwiseTimes.paintedMs);
        floorLoadedMs.push_back(floor.loadedMs);
        forkwiseLoadedMs.push_back(forkwiseTimes.loadedMs);
    }
    const fw::bench::Stats f = fw::bench::stats(floorMs);
    const fw::bench::Stats w = fw::bench::stats(forkwiseMs);
    std::printf("start-up to the first painted main window, %d runs each:\n", kRuns);
    std::printf("  minimal tray program:     median %6.1f ms (p10 %.1f, p90 %.1f)\n", f.median,
                f.p10, f.p90);
    std::printf("  forkwise, 100,000 links:  median %6.1f ms (p10 %.1f, p90 %.1f)\n", w.median,
                w.p10, w.p90);
    std::printf("  ratio of medians: %.2fx (goal <= 1.5x)\n", w.median / f.median);
    // How much of it passes before main(): loading and linking the libraries.
    std::printf("  of which before main(): minimal %.1f ms, forkwise %.1f ms (medians)\n",
                fw::bench::stats(floorLoadedMs).median, fw::bench::stats(forkwiseLoadedMs).median);
    return 0;
}
