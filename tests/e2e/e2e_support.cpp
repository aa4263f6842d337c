/*
 * Runs the real binaries as child processes in a temporary home and reads back what they left
 * there. The environment built for a child points its home, data, config, cache and runtime
 * folders into that home, so the instances of one test find each other. Long-running starts are
 * kept in a list that ends them with the home, while short runs live for one call. Stored links
 * are read straight from the database file, and a private X server serves tests that need real
 * windows.
 */
#include "e2e/e2e_support.h"

#include "launcher/instance_protocol.h"
#include "store/database.h"
#include "support/test_env.h"

#include <QFile>

#include <csignal>

namespace fw::test {

E2eHome::E2eHome() = default;

E2eHome::~E2eHome() {
    // Adopted processes are in this list too. SIGKILL also ends a program that hangs or was
    // stopped by a test.
    for (auto& process : m_processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

QProcessEnvironment E2eHome::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

QProcess* E2eHome::start(const QStringList& args) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    // A file, unlike a pipe, can be read again from its beginning while the program runs. The
    // number is the list size before the push: the first process gets 0, the next 1.
    process->setStandardErrorFile(path() +
                                  QStringLiteral("/stderr-%1.txt").arg(m_processes.size()));
    process->setProperty("stderrIndex", static_cast<qulonglong>(m_processes.size()));
    process->start(binary(QStringLiteral("forkwise")), args);
    process->waitForStarted();
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

QString E2eHome::errorOutputOf(QProcess* process) const {
    QFile file(
        path() +
        QStringLiteral("/stderr-%1.txt").arg(process->property("stderrIndex").toULongLong()));
    file.open(QIODevice::ReadOnly);
    return QString::fromLocal8Bit(file.readAll());
}

int E2eHome::run(const QStringList& args, QString* errorOutput, int timeoutMs) {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(binary(QStringLiteral("forkwise")), args);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (errorOutput) {
        *errorOutput = QString::fromLocal8Bit(process.readAllStandardError());
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int E2eHome::ctl(const QStringList& args, QByteArray* output) {
    const CtlRun run = runForkwisectl(args, environment());
    if (output) {
        *output = run.out.toUtf8();
    }
    return run.exitCode;
}

bool E2eHome::waitForMainInstance(int timeoutMs) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // The forward call runs inside the test process, so this process's own runtime folder is
    // switched while polling and put back afterwards.
    qputenv("XDG_RUNTIME_DIR", runtimeDir().toUtf8());
    // An empty argument list queues nothing; a refusal means nobody listens yet.
    const bool up = processEventsUntil(
        [] {
            std::string error;
            return instance::forward("[]", error) == instance::ForwardResult::delivered;
        },
        std::chrono::milliseconds(timeoutMs));
    qputenv("XDG_RUNTIME_DIR", runtime);
    return up;
}

QStringList E2eHome::storedUrls() {
    // A poll may come before the program has made its store; that counts as no links yet.
    if (!QFile::exists(databaseFile())) {
        return {};
    }
    Database db(databaseFile());
    Statement statement = db.prepare("SELECT url FROM URLIntent ORDER BY id");
    QStringList urls;
    while (statement.step()) {
        urls.append(statement.text(0));
    }
    return urls;
}

XDisplay::XDisplay() {
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"),
                    // No auto-repeat: on a busy machine a key held a little too long would
                    // repeat into the window that takes the keyboard next.
                    QStringLiteral("-r")});
    // With -displayfd 1 the server picks a free display and prints its number on standard output
    // once it is ready: the line "99" becomes ":99".
    if (m_server.waitForStarted() && m_server.waitForReadyRead(20000)) {
        m_display = QStringLiteral(":") + QString::fromLatin1(m_server.readLine().trimmed());
    }
}

XDisplay::~XDisplay() {
    m_server.terminate();
    m_server.waitForFinished();
}

}  // namespace fw::test
