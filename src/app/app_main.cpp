// forkwise-app: the main instance (or, when it loses the start-up race, a forwarder).

#include "app/exit_app.h"
#include "app/forkwise_app.h"
#include "app/shell_wiring.h"
#include "app/single_instance.h"
#include "intents/link_intake.h"
#include "launcher/instance_protocol.h"
#include "rules/rule_migration.h"
#include "settings/preferences.h"

#include <QApplication>
#include <QStandardPaths>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Another process holds the main-instance lock: it is the main instance, or becomes it in a
// moment. Keep trying to hand it our arguments for a few seconds.
int forwardToMainInstance(int argc, char** argv) {
    const std::string payload =
        fw::instance::encodeArguments(std::vector<std::string>(argv + 1, argv + argc));
    const auto deadline = std::chrono::steady_clock::now() + fw::instance::kReplyTimeout;
    std::string error;
    for (;;) {
        switch (fw::instance::forward(payload, error)) {
            case fw::instance::ForwardResult::delivered:
                return 0;
            case fw::instance::ForwardResult::failed:
                std::fprintf(stderr,
                             "forkwise: could not hand the links to the running instance: %s\n",
                             error.c_str());
                return 1;
            case fw::instance::ForwardResult::noInstance:
                break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr,
                         "forkwise: another instance is starting but does not accept links\n");
            return 1;
        }
        QThread::msleep(20);
    }
}

void cmdProcessor(const QStringList& args) {
    for (const QString& arg : args) {
        fw::queueUrl(arg);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    if (!fw::instance::ensureSocketDirectory(error)) {
        std::fprintf(stderr, "forkwise: %s\n", error.c_str());
        return 1;
    }
    if (fw::instance::tryLockMainInstance(error) < 0) {
        if (!error.empty()) {
            std::fprintf(stderr, "forkwise: %s\n", error.c_str());
            return 1;
        }
        return forwardToMainInstance(argc, argv);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("forkwise"));
    QApplication::setApplicationDisplayName(QStringLiteral("Forkwise"));
    QApplication::setApplicationVersion(QStringLiteral(FW_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    fw::prefs::loadOpenMinimizedToSystemTray();
    const QStringList args = QApplication::arguments().mid(1);

    fw::SingleInstanceServer server;
    QString listenError;
    if (!server.listen(&listenError)) {
        std::fprintf(stderr, "forkwise: %s\n", listenError.toLocal8Bit().constData());
        return 1;
    }

    fw::AppHooks hooks;
    hooks.ui.quit = &fw::exitApp;
    // Rules stored before the rule language get their text once; a failure is reported and
    // the conversion runs again at the next start.
    hooks.migrateRules = [](fw::Database& db) { fw::migrateRulesIfNeeded(db); };
    fw::wireShellHooks(hooks.ui);
    fw::ForkwiseApp forkwise(std::move(hooks));
    // Started by hand (no links): later starts raise the window after queueing their links.
    const bool bringToFront = args.isEmpty();
    QObject::connect(&server, &fw::SingleInstanceServer::argumentsReceived, &forkwise,
                     [&forkwise, bringToFront](const QStringList& forwarded) {
                         cmdProcessor(forwarded);
                         if (bringToFront) {
                             forkwise.show();
                         }
                     });
    if (!fw::openMinimizedToSystemTrayNotifier().value()) {
        forkwise.show();
    }

    cmdProcessor(args);

    forkwise.initState(&server);
    return app.exec();
}
