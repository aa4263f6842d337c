// Browser discovery with 10 installed browsers and 20 profiles: from a refresh to the list
// being published on the UI thread. Goal: under 100 ms.

#include "browsers/browser_discover.h"
#include "browsers/browser_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Creates the missing parent folders first, so callers can name any nested path. A file that
// cannot be opened ends the process at once, which keeps the benchmarks from running on a
// half-built desktop.
void write(const QString& path, const QByteArray& content, bool executable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    file.write(content);
    file.close();
    // GIO drops a desktop entry whose Exec program it cannot find as an executable in PATH, so the
    // stub scripts need the execute bit for their browsers to be listed at all.
    if (executable) {
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// Ten browsers (two of each profile family with five profiles each, six others) in a private
// XDG tree; the environment points at it before the first GIO lookup.
void setUpDesktop(const QString& root) {
    const QString home = root + QStringLiteral("/home");
    const QString applications = home + QStringLiteral("/.local/share/applications");
    // Only the first four get profile files further down; b5 to b10 exist as a script and a
    // desktop entry alone.
    const char* programs[] = {
        "google-chrome", "chromium", "firefox", "librewolf", "b5", "b6", "b7", "b8", "b9", "b10"};
    int index = 0;
    for (const char* program : programs) {
        const QString name = QString::fromLatin1(program);
        write(root + QStringLiteral("/bin/") + name, "#!/bin/sh\n", true);
        // arg() replaces numbered markers only, so the %u in Exec stays in the file as the URL
        // field code. Exec holds a bare name, which is resolved through the PATH set at the end of
        // this function.
        write(applications + u'/' + name + QStringLiteral(".desktop"),
              QStringLiteral(
                  "[Desktop Entry]\nType=Application\nName=Browser %1\nExec=%2 %u\nIcon=%2\n"
                  "MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n")
                  .arg(++index)
                  .arg(name)
                  .toUtf8());
    }
    QByteArray chrome = R"({"profile":{"info_cache":{)";
    QByteArray order;
    QByteArray ini = "[General]\nVersion=2\n";
    // Each pass adds one profile to all three texts, with the comma put before every item but the
    // first. For i = 1 the cache gains ,"Profile 1":{"name":"Person 1"} and the order gains
    // ,"Profile 1", so both lists use the same keys.
    for (int i = 0; i < 5; ++i) {
        chrome += QStringLiteral("%1\"Profile %2\":{\"name\":\"Person %2\"}")
                      .arg(i ? "," : "")
                      .arg(i)
                      .toUtf8();
        order += QStringLiteral("%1\"Profile %2\"").arg(i ? "," : "").arg(i).toUtf8();
        ini +=
            QStringLiteral("[Profile%1]\nName=Person %1\nIsRelative=1\nPath=p%1\n").arg(i).toUtf8();
    }
    // Closes info_cache, adds the order beside it inside "profile", then closes "profile" and the
    // root object.
    chrome += "}, \"profiles_order\":[" + order + "]}}";
    write(home + QStringLiteral("/.config/google-chrome/Local State"), chrome);
    write(home + QStringLiteral("/.config/chromium/Local State"), chrome);
    write(home + QStringLiteral("/.mozilla/firefox/profiles.ini"), ini);
    write(home + QStringLiteral("/.librewolf/profiles.ini"), ini);
    // Has to follow the loop that writes the entries, because the tool scans the folder to build
    // the MIME type cache that GIO reads.
    QProcess::execute(QStringLiteral("update-desktop-database"), {applications});

    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    // The two system folders are never created, so browsers installed on the host stay out of the
    // count. PATH keeps /usr/bin and /bin behind the private folder.
    qputenv("XDG_DATA_DIRS", (root + QStringLiteral("/sysdata")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", (root + QStringLiteral("/sysconfig")).toUtf8());
    qputenv("PATH", (root + QStringLiteral("/bin:/usr/bin:/bin")).toUtf8());
}

// Counts only profiles whose key is set, so the result can be lower than the summed lengths of the
// profile lists.
std::size_t profileCount(const std::vector<fw::Browser>& browsers) {
    std::size_t count = 0;
    for (const fw::Browser& browser : browsers) {
        for (const fw::BrowserProfile& profile : browser.profiles) {
            count += profile.key ? 1 : 0;
        }
    }
    return count;
}

// Times the synchronous call on its own. main() has already run one discovery, so no iteration
// here pays for the cold cache.
void BM_GetBrowsers(benchmark::State& state) {
    std::size_t browsers = 0;
    for (auto _ : state) {
        const auto list = fw::getBrowsers();
        browsers = list.size();
        benchmark::DoNotOptimize(browsers);
    }
    state.counters["browsers"] = static_cast<double>(browsers);
}
BENCHMARK(BM_GetBrowsers)->Unit(benchmark::kMillisecond);

// From refresh() to the new list arriving on the UI thread.
void BM_RefreshToPublished(benchmark::State& state) {
    auto& list = fw::BrowsersPubSubReplay::instance();
    std::vector<fw::Browser> latest;
    bool arrived = false;
    // The callback writes to the two locals above by reference; declared after them, the
    // subscription is destroyed before them.
    fw::Subscription subscription =
        list.subscribe(nullptr, [&](const std::vector<fw::Browser>& browsers) {
            latest = browsers;
            // An empty list does not count as an arrival, so the waits below end only once
            // browsers were really delivered.
            arrived = !browsers.empty();
        });
    // Untimed: the first list is awaited here, so that it cannot be mistaken for the answer to the
    // first timed refresh.
    while (!arrived) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    for (auto _ : state) {
        // Must be cleared before refresh(); cleared afterwards, it could wipe out a delivery
        // already made and leave the loop waiting.
        arrived = false;
        list.refresh();
        while (!arrived) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
    }
    // Both counters come from the last list delivered. The tree above holds ten browsers and 4 x 5
    // = 20 profiles, so other figures mean that a different setup was measured.
    state.counters["browsers"] = static_cast<double>(latest.size());
    state.counters["profiles"] = static_cast<double>(profileCount(latest));
}
BENCHMARK(BM_RefreshToPublished)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    // Comes before any discovery, and root stays alive until main() returns, so the files exist
    // for the whole run.
    setUpDesktop(root.path());
    // The first discovery of a process also reads the desktop folders into GIO's cache.
    QElapsedTimer timer;
    timer.start();
    const auto first = fw::getBrowsers();
    std::printf("first discovery (cold GIO cache): %.2f ms, %zu browsers, %zu profiles\n",
                static_cast<double>(timer.nsecsElapsed()) / 1e6, first.size(), profileCount(first));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
