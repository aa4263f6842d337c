/*
 * Gives tests a controlled process environment and ways to wait for work. The scoped classes save
 * a variable before changing it and put it back in their destructors, through the shared
 * currentValue() and restore() helpers. The environment belongs to the whole process, so nested
 * scopes must end in reverse order. The waiting functions run the calling thread's event loop or
 * wait on the global thread pool, so results can be checked without fixed sleeps.
 */
#include "support/test_env.h"
#include "test_config.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <ctime>
#include <memory>

#include <gtest/gtest.h>

namespace fw::test {

CtlRun runForkwisectl(const QStringList& args, const QProcessEnvironment& environment,
                      const QByteArray& input) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(FW_BIN_DIR "/forkwisectl"), args);
    process.write(input);
    // Sends end-of-file, without which a program that reads its stdin to the end would wait until
    // the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed. A program that
        // could not start ends up here too, with the default exit code of -1.
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QString copyProgramWithoutModules(const QString& program, const QString& folder) {
    QString copy = folder + u'/' + QFileInfo(program).fileName();
    // QFile::copy does not overwrite, so a file of that name already in the folder gives an empty
    // path, as a failed permission change does.
    if (!QFile::copy(program, copy) ||
        !QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner)) {
        return {};
    }
    return copy;
}

namespace {
// Keeps "unset" (nullopt) apart from "set but empty"; qgetenv alone gives an empty array for both.
std::optional<QByteArray> currentValue(const char* name) {
    return qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                           : std::nullopt;
}
void restore(const char* name, const std::optional<QByteArray>& value) {
    if (value) {
        qputenv(name, *value);
    } else {
        qunsetenv(name);
    }
}
}  // namespace

TempHome::TempHome() {
    const std::map<QByteArray, QString> values = {
        {"HOME", path()},
        {"XDG_DATA_HOME", dataHome()},
        {"XDG_CONFIG_HOME", configHome()},
        {"XDG_CACHE_HOME", path() + QStringLiteral("/cache")},
        {"XDG_RUNTIME_DIR", runtimeDir()},
    };
    for (const auto& [name, value] : values) {
        // Must come before qputenv below, or the destructor would restore the temporary value.
        m_saved[name] = currentValue(name.constData());
        QDir().mkpath(value);
        qputenv(name.constData(), value.toUtf8());
    }
    // The XDG rules want the runtime folder accessible to its owner alone, mode 0700; mkpath
    // leaves the mode to the umask.
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TempHome::~TempHome() {
    for (const auto& [name, value] : m_saved) {
        restore(name.constData(), value);
    }
}

QByteArray readFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFileBytes(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    EXPECT_EQ(file.write(data), data.size()) << path.toStdString();
}

// The name pointer is kept, not copied, so it must outlive the object, as a string literal does.
ScopedEnv::ScopedEnv(const char* name, const std::optional<QByteArray>& value)
    : m_name(name), m_saved(currentValue(name)) {
    // restore() doubles as the setter here: a value is set, nullopt unsets.
    restore(name, value);
}

ScopedEnv::~ScopedEnv() {
    restore(m_name, m_saved);
}

ScopedTimeZone::ScopedTimeZone(const char* tz) : m_saved(currentValue("TZ")) {
    qputenv("TZ", tz);
    // Makes the C library read TZ again; it has to follow the change, here and in the destructor.
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    restore("TZ", m_saved);
    tzset();
}

Micros localTime(const char* text) {
    // "2024-03-01 10:30" fails this format for want of seconds and is read by the shorter one
    // below.
    QDateTime dateTime =
        QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dateTime.isValid()) {
        dateTime =
            QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    return fromDateTime(dateTime);
}

bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    // Wakes the wait below for conditions no event announces (a file another process writes).
    QTimer poll;
    poll.start(5);
    while (!done()) {
        if (timer.elapsed() > timeout.count()) {
            // Asked once more, since the condition may have come true after the loop's own check.
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool globalPoolRunsATask(std::chrono::milliseconds timeout) {
    QThreadPool& global = *QThreadPool::globalInstance();
    // Shared with the task, which may still run after this function has timed out and returned.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    global.start([ran]() { *ran = true; });
    global.waitForDone(static_cast<int>(timeout.count()));
    // The flag decides, not waitForDone's result: that one is also false when some other task in
    // the pool is still busy.
    return *ran;
}

void drainEvents() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    // Bounded, so that something that posts itself again for ever cannot hang a test.
    for (int round = 0; round < 10000; ++round) {
        QCoreApplication::sendPostedEvents();
        // False means that nothing was handled, so the loop is idle. Otherwise another round
        // follows, for whatever the handlers posted.
        if (!dispatcher->processEvents(QEventLoop::AllEvents)) {
            QCoreApplication::sendPostedEvents();
            return;
        }
    }
}

}  // namespace fw::test
