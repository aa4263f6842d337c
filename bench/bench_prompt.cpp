// The "Open Link" window on a private X display with a system tray: from the start of the
// forwarding `forkwise <link>` of a link a rule prompts for to the window's first paint, next to
// a minimal Qt Widgets program's start-up to its first painted window, both measured alternately.
// The browser cards may fill in after the first paint.

#include "rules/rule.h"
#include "rules/rule_store.h"
#include "store/database.h"

#include "bench_display.h"
#include "bench_home.h"
#include "bench_stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>

#include <csignal>
#include <cstdio>
#include <vector>

namespace {

// The next "first-paint <ns>" line the process writes, in ns; -1 when none comes in time.
long long nextFirstPaint(QProcess& process) {
    for (;;) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("first-paint ")) {
                return line.mid(12).toLongLong();
            }
        }
        if (!process.waitForReadyRead(20000)) {
            return -1;
        }
    }
}

double minimalFirstPaint(const QString& program, const QString& probe) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), probe);
    process.setProcessEnvironment(environment);
    const long long start = fw::bench::monotonicNs();
    process.start(program, {QStringLiteral("--show")});
    const long long painted = nextFirstPaint(process);
    process.kill();
    process.waitForFinished();
    return painted < 0 ? -1 : (painted - start) / 1e6;
}

// Ends the windows the main instance started (its child processes), by their ids.
void endChildren(qint64 pid) {
    QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task) + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& child : children.readAll().split(' ')) {
            if (const int id = child.trimmed().toInt(); id > 0) {
                ::kill(id, SIGKILL);
            }
        }
    }
}

void writePromptRule(const fw::bench::BenchHome& home) {
    const QString file =
        home.folder("XDG_DATA_HOME") + QStringLiteral("/forkwise/db/forkwise.sqlite");
    QDir().mkpath(QFileInfo(file).path());
    fw::Database db(file);
    fw::Rule rule;
    rule.triggers = {fw::RuleTriggers::urlAdded};
    rule.promptOpen = true;
    rule.position = 1;
    db.write([&]() { fw::rule_store::put(db, rule); });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString bin = QCoreApplication::applicationDirPath();
    const QString probe = bin + QStringLiteral("/libbench_first_paint_probe.so");
    fw::bench::BenchHome home;
    fw::bench::BenchDisplay display;
    if (!display.ok()) {
        return 1;
    }
    writePromptRule(home);
    QSettings(home.folder("XDG_CONFIG_HOME") + QStringLiteral("/forkwise/forkwise.conf"),
              QSettings::IniFormat)
        .setValue(QStringLiteral("openMinimizedToSystemTray"), false);

    // The main instance, its window painted; its windows inherit the probe.
    QProcess main;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), probe);
    main.setProcessEnvironment(environment);
    main.start(bin + QStringLiteral("/forkwise-app"), QStringList());
    if (!main.waitForStarted() || nextFirstPaint(main) < 0) {
        std::fprintf(stderr, "the main instance never painted its window\n");
        return 1;
    }

    constexpr int kRuns = 40;
    std::vector<double> floorMs, promptMs;
    for (int i = 0; i < kRuns; ++i) {
        floorMs.push_back(minimalFirstPaint(bin + QStringLiteral("/bench_minimal_tray"), probe));
        const long long start = fw::bench::monotonicNs();
        QProcess::startDetached(bin + QStringLiteral("/forkwise"),
                                {QStringLiteral("https://example.org/prompted/%1").arg(i)});
        const long long painted = nextFirstPaint(main);
        promptMs.push_back(painted < 0 ? -1 : (painted - start) / 1e6);
        endChildren(main.processId());
        if (floorMs.back() < 0 || promptMs.back() < 0) {
            std::fprintf(stderr, "a window was never painted\n");
            main.kill();
            return 1;
        }
    }
    main.terminate();
    main.waitForFinished();

    const fw::bench::Stats f = fw::bench::stats(floorMs);
    const fw::bench::Stats p = fw::bench::stats(promptMs);
    std::printf("a prompted link to the first painted Open Link window, %d runs each:\n", kRuns);
    std::printf(
        "  minimal Qt program, start to first paint:  median %6.1f ms (p10 %.1f, p90 %.1f)\n",
        f.median, f.p10, f.p90);
    std::printf(
        "  forkwise <link> to the Open Link window:   median %6.1f ms (p10 %.1f, p90 %.1f)\n",
        p.median, p.p10, p.p90);
    std::printf("  ratio of medians: %.2fx (goal <= 1.5x)\n", p.median / f.median);
    return 0;
}
