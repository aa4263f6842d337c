// Idle memory of the main instance with 100,000 stored links and its window hidden, next to a
// minimal Qt Widgets program with a tray icon and a hidden window (resident set after settling).

#include "intents/url_intent_store.h"
#include "store/database.h"

#include "bench_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

long residentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

long idleResident(const QString& program) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, {});
    process.waitForStarted();
    QThread::sleep(4);  // start-up done, watches and discovery settled
    const long kib = residentKiB(process.processId());
    process.kill();
    process.waitForFinished();
    return kib;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString bin = QCoreApplication::applicationDirPath();
    fw::bench::BenchHome home;

    {
        fw::Database db(home.folder("XDG_DATA_HOME") +
                        QStringLiteral("/forkwise/db/forkwise.sqlite"));
        db.write([&]() {
            for (int i = 0; i < 100'000; ++i) {
                fw::URLIntent intent(QStringLiteral("https://example.org/articles/%1").arg(i));
                intent.status = static_cast<fw::URLIntentStatus>(i % 4);
                fw::intent_store::put(db, intent);
            }
        });
    }
    // Window hidden: the program starts minimised to the tray.
    QSettings(home.folder("XDG_CONFIG_HOME") + QStringLiteral("/forkwise/forkwise.conf"),
              QSettings::IniFormat)
        .setValue(QStringLiteral("openMinimizedToSystemTray"), true);

    const long floor = idleResident(bin + QStringLiteral("/bench_minimal_tray"));
    const long forkwise = idleResident(bin + QStringLiteral("/forkwise-app"));
    if (floor <= 0 || forkwise <= 0) {
        std::fprintf(stderr, "could not read the resident set\n");
        return 1;
    }
    std::printf("minimal tray program, window hidden:         %6.1f MiB\n", floor / 1024.0);
    std::printf("forkwise, 100,000 links, window hidden:      %6.1f MiB\n", forkwise / 1024.0);
    std::printf("ratio: %.2fx (goal <= 1.5x)\n", static_cast<double>(forkwise) / floor);
    return 0;
}
