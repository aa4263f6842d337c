// The hand-off of a clicked link: from starting `forkwise URL` (a later start, with 1,000 rules
// of which the last opens the link at once) to the browser process starting. Compared, in the
// same run and interleaved, with starting the browser directly and with `gio open URL` when the
// browser is the desktop's default.

#include "bench_home.h"
#include "bench_stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <spawn.h>
#include <sys/wait.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

// Carries FW_BENCH_STAMP, set in main(), to the programs started here.
extern char** environ;

namespace {

// Starts argv and returns the milliseconds until the fake browser wrote its stamp.
double handOff(const std::vector<std::string>& argv, const QString& stamp) {
    // A stamp left by the previous run would end the wait below at once and give a time before
    // this start.
    QFile::remove(stamp);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    // The stamp is subtracted from this value, so both have to be nanoseconds of the same
    // monotonic clock.
    const long long start = fw::bench::monotonicNs();
    pid_t pid = 0;
    // Unlike posix_spawn, this variant searches PATH, which the bare name "gio" needs.
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        return -1;
    }
    // Waits for at least 4 seconds (20,000 x 200 µs) before giving up. The polling step does not
    // blur the result, as the time is taken from the stamp's content.
    for (int i = 0; i < 20000 && !QFile::exists(stamp); ++i) {
        QThread::usleep(200);
    }
    int status = 0;
    // Reaps the started program, which need not be the one that wrote the stamp. Its exit status
    // is not used: the stamp alone decides whether the run counts.
    waitpid(pid, &status, 0);
    QFile file(stamp);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // A start at 5,000,000,000 and a stamp of 5,012,500,000 give 12.5 ms.
    return (file.readAll().trimmed().toLongLong() - start) / 1e6;
}

void write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString bin = QCoreApplication::applicationDirPath();
    const fw::bench::BenchHome home;
    const QString data = home.folder("XDG_DATA_HOME");
    const QString config = home.folder("XDG_CONFIG_HOME");
    const QString stamp = home.path() + QStringLiteral("/stamp");
    // Set before the main instance starts, because a browser started by that instance inherits the
    // instance's environment and not this program's.
    qputenv("FW_BENCH_STAMP", stamp.toUtf8());

    const QString fake = bin + QStringLiteral("/bench_fake_browser");
    // The Name has to equal the browser named in the last rule below. %u is no numbered marker, so
    // arg() leaves it for the desktop entry.
    write(data + QStringLiteral("/applications/fakebrowser.desktop"),
          QStringLiteral("[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=%1 %u\n"
                         "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
              .arg(fake)
              .toUtf8());
    // Makes the fake browser the default for both schemes, so that gio open ends at the same
    // program as the other two ways.
    write(config + QStringLiteral("/mimeapps.list"),
          "[Default Applications]\nx-scheme-handler/https=fakebrowser.desktop\n"
          "x-scheme-handler/http=fakebrowser.desktop\n");
    QProcess::execute(QStringLiteral("update-desktop-database"),
                      {data + QStringLiteral("/applications")});

    QByteArray rules;
    // None of these 999 rules matches example.org, so each link has to get past all of them to
    // reach the one that opens it. The blank line separates one rule from the next.
    for (int i = 0; i < 999; ++i) {
        rules += QStringLiteral(
                     "when url is added and domain contains \"unrelated%1.example\"\n"
                     "then add label \"r%1\"\n\n")
                     .arg(i)
                     .toUtf8();
    }
    rules +=
        "when url is added and domain contains \"example.org\"\n"
        "then select browser \"Fake Browser\" and immediately open\n";
    write(home.path() + QStringLiteral("/rules.txt"), rules);
    // Imported before the instance is started, so the rules are already stored when it comes up.
    if (QProcess::execute(bin + QStringLiteral("/forkwisectl"),
                          {QStringLiteral("rules"), QStringLiteral("import"),
                           home.path() + QStringLiteral("/rules.txt")}) != 0) {
        std::fprintf(stderr, "could not import the rules\n");
        return 1;
    }

    QProcess main;
    main.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    main.start(bin + QStringLiteral("/forkwise-app"), {});
    main.waitForStarted();
    const std::string launcher = (bin + QStringLiteral("/forkwise")).toStdString();
    // Warm up: the instance listens, has its rules and its browser list.
    double warm = -1;
    // Each try sleeps 50 ms first, and a failed one also uses up the wait in handOff(). The time
    // of the successful try is dropped, since it may include start-up work.
    for (int i = 0; i < 100 && warm < 0; ++i) {
        QThread::msleep(50);
        warm = handOff({launcher, "https://example.org/warm"}, stamp);
    }
    if (warm < 0) {
        std::fprintf(stderr, "the running instance never opened the link\n");
        return 1;
    }

    constexpr int kRuns = 30;
    std::vector<double> direct, gio, forkwise;
    // One run of each way per turn, with the same URL, so a slow spell of the machine affects all
    // three alike.
    for (int i = 0; i < kRuns; ++i) {
        const std::string url = "https://example.org/handoff/" + std::to_string(i);
        direct.push_back(handOff({fake.toStdString(), url}, stamp));
        gio.push_back(handOff({"gio", "open", url}, stamp));
        forkwise.push_back(handOff({launcher, url}, stamp));
    }
    main.kill();
    main.waitForFinished();
    for (const auto* samples : {&direct, &gio, &forkwise}) {
        // handOff() returns exactly -1 on failure, so the comparison is reliable. A single failed
        // run voids the whole comparison, because leaving it in would pull the median down.
        if (std::count(samples->begin(), samples->end(), -1.0) > 0) {
            std::fprintf(stderr, "some hand-offs failed\n");
            return 1;
        }
    }
    const fw::bench::Stats d = fw::bench::stats(direct), g = fw::bench::stats(gio),
                           f = fw::bench::stats(forkwise);
    std::printf("browser started directly:          median %6.2f ms (p10 %.2f, p90 %.2f)\n",
                d.median, d.p10, d.p90);
    std::printf("gio open (browser is the default): median %6.2f ms (p10 %.2f, p90 %.2f)\n",
                g.median, g.p10, g.p90);
    std::printf("forkwise URL, 1,000 rules:         median %6.2f ms (p10 %.2f, p90 %.2f)\n",
                f.median, f.p10, f.p90);
    // Only the first ratio has a goal: medians of 12 ms and 20 ms give 0.60x and just meet it. The
    // ratio to a direct start shows what going through the program adds.
    std::printf(
        "forkwise / gio open: %.2fx (goal <= 0.6x); forkwise / direct: %.2fx; %d runs each\n",
        f.median / g.median, f.median / d.median, kRuns);
    return 0;
}
