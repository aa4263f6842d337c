#pragma once

#include "core/clock.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

namespace fw::test {

// What one run of the real forkwisectl did.
struct CtlRun {
    int exitCode = -1;  // -1 also when it did not end within 30 s (it is then killed)
    QString out;
    QString err;
};

// Runs the built forkwisectl to its end in `environment`, with `input` on its stdin.
CtlRun runForkwisectl(
    const QStringList& args,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
    const QByteArray& input = {});

// Copies a built program into `folder` and returns the copy's path. There it has no modules
// beside it, as an installed copy whose modules are missing.
QString copyProgramWithoutModules(const QString& program, const QString& folder);

// A private HOME and XDG folders for one test; the previous environment comes back after it.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }
    QString dataHome() const { return path() + QStringLiteral("/data"); }
    QString configHome() const { return path() + QStringLiteral("/config"); }
    QString runtimeDir() const { return path() + QStringLiteral("/run"); }
    QString databaseFile() const {
        return dataHome() + QStringLiteral("/forkwise/db/forkwise.sqlite");
    }

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

// The bytes of a file, or "<missing>" when it cannot be read.
QByteArray readFileBytes(const QString& path);
// Writes a file, making its folder. Reports a failure to the running test.
void writeFileBytes(const QString& path, const QByteArray& data);

// Sets (or, with nullopt, unsets) one environment variable for one test and restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QByteArray>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_saved;
};

// Fixes the time zone for one test (TZ) and restores it.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz);
    ~ScopedTimeZone();

private:
    std::optional<QByteArray> m_saved;
};

// Fixes the clock for one test.
class ScopedClock {
public:
    explicit ScopedClock(Micros at) { Clock::setFixed(at); }
    ~ScopedClock() { Clock::setFixed(std::nullopt); }
    void set(Micros at) { Clock::setFixed(at); }
};

// Gives `pool` `threads` threads for one test and its own number back after it.
class ScopedPoolThreads {
public:
    ScopedPoolThreads(QThreadPool& pool, int threads)
        : m_pool(pool), m_saved(pool.maxThreadCount()) {
        pool.setMaxThreadCount(threads);
    }
    ~ScopedPoolThreads() { m_pool.setMaxThreadCount(m_saved); }
    ScopedPoolThreads(const ScopedPoolThreads&) = delete;
    ScopedPoolThreads& operator=(const ScopedPoolThreads&) = delete;

private:
    QThreadPool& m_pool;
    int m_saved;
};

// Whether a task started on Qt's global thread pool runs within `timeout`. Work that waits (on
// files, on other programs) must leave that pool free: Qt's raster engine splits its tall fills
// over it and waits for them, and it has a single thread on a machine with one processor.
bool globalPoolRunsATask(std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A local date-time in the current TZ, "yyyy-MM-dd HH:mm[:ss]".
Micros localTime(const char* text);

// Runs the event loop until `done` holds or the timeout passes; returns `done()`. `done` is
// asked after every batch of events, and at least every few milliseconds for what happens
// outside this process.
bool processEventsUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Runs everything already posted, and what that posts in turn, until the event loop is idle:
// what a negative check must wait for. Timers still running and events still to come from
// outside (sockets, other threads) are not waited for.
void drainEvents();

}  // namespace fw::test
