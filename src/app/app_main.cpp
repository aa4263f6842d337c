// forkwise-app: the main instance (or, when it loses the start-up race, a forwarder).

#include "app/desktop_identity.h"
#include "app/font_warm_up.h"
#include "app/forkwise_app.h"
#include "app/link_receiver.h"
#include "app/main_hooks.h"
#include "app/prompt_mode.h"
#include "app/services.h"
#include "app/single_instance.h"
#include "app/store_keeper.h"
#include "browsers/browser_list.h"
#include "browsers/browser_list_watch.h"
#include "browsers/browser_registration.h"
#include "core/console.h"
#include "intents/link_intake.h"
#include "intents/notification_event_queue.h"
#include "intents/notification_service.h"
#include "launcher/instance_protocol.h"
#include "launcher/opener.h"
#include "launcher/unique_fd.h"
#include "launcher/unix_address.h"
#include "rules/engine.h"
#include "rules/rule_results.h"
#include "settings/preferences.h"
#include "store/database.h"

#include <QApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A wait for the store's lock longer than this would freeze the window; the main instance
// retries such writes on the event loop instead.
constexpr std::chrono::milliseconds kMainInstanceBusyTimeout{50};

bool canConnect(const std::string& path, bool abstract) {
    const std::optional<fw::UnixAddress> address = fw::unixAddress(path, abstract);
    if (!address) {
        return false;
    }
    const fw::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return fd.valid() && ::connect(fd.get(), address->get(), address->size) == 0;
}

// Whether the display the environment names can be reached. Only local displays are probed;
// a remote one is left for the windowing system to try.
bool displayReachable() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) {
        std::string path = wayland;
        if (path.front() != '/') {
            const char* runtime = std::getenv("XDG_RUNTIME_DIR");
            path = std::string(runtime ? runtime : "") + "/" + path;
        }
        if (canConnect(path, false)) {
            return true;
        }
    }
    const char* x11 = std::getenv("DISPLAY");
    if (x11 && *x11) {
        const std::string display = x11;
        const std::size_t colon = display.rfind(':');
        if (colon == std::string::npos) {
            return false;
        }
        const std::string host = display.substr(0, colon);
        if (!host.empty() && host != "unix") {
            return true;
        }
        const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
        const std::string socket = "/tmp/.X11-unix/X" + number;
        return canConnect(socket, false) || canConnect(socket, true);
    }
    return false;
}

// Without a display the windowing system would abort the start, and the links with it: the
// program runs headless instead, still receiving, ruling, storing and opening links.
void runHeadlessWithoutDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if ((platform && *platform) || displayReachable()) {
        return;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::fprintf(stderr, "forkwise: no display can be opened; running without windows\n");
    std::fflush(stderr);
}

// Every later start and window holds a descriptor while it talks to the main instance: the
// usual soft limit (1,024) would let a burst of them keep real starts out. The event loop
// polls, so descriptors past 1,024 are no problem here.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// SIGTERM (a logout) and SIGINT end the program through the event loop, like "Quit".
int s_signalPipe[2] = {-1, -1};

void onQuitSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_signalPipe[1], &byte, 1);
}

void quitOnSignals() {
    if (::pipe2(s_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("forkwise: pipe");
        return;
    }
    struct sigaction action {};
    action.sa_handler = &onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    auto* notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, []() {
        char byte = 0;
        while (::read(s_signalPipe[0], &byte, 1) > 0) {
        }
        // exit(), not quit(): quit() asks the windows first, and the main window refuses to
        // close while it hides instead.
        QCoreApplication::exit(0);
    });
}

}  // namespace

int main(int argc, char** argv) {
    // Before the lock and before any forwarding: these three words are never links. A window
    // start that names no link goes on as an ordinary start without links.
    if (fw::isPromptWindowStart(argc, argv)) {
        if (const std::optional<int> code = fw::runPromptWindow(argc, argv)) {
            return *code;
        }
        argc = 1;
    }
    std::vector<std::string> rawArgs(argv + 1, argv + argc);
    // Started at login: the window stays in the tray. Not a link, so never handed on as one.
    const bool startHidden = std::erase(rawArgs, std::string(fw::kStartHiddenOption)) > 0;
    for (const std::string& arg : rawArgs) {
        if (arg == "--help" || arg == "-h" || arg == "--version") {
            // The launcher answers these; started directly, hand them to it.
            std::string launcher = argv[0];
            launcher = launcher.substr(0, launcher.rfind('/') + 1) + "forkwise";
            ::execl(launcher.c_str(), launcher.c_str(), arg.c_str(), nullptr);
            std::printf("forkwise %s\n", FW_VERSION);
            return 0;
        }
    }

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
        // Another process holds the lock: it is the main instance, or becomes it in a moment.
        return fw::instance::handOverArguments(
            rawArgs, fw::instance::kReplyTimeout,
            rawArgs.empty() ? std::nullopt : fw::opener::findOwnOpener());
    }

    raiseDescriptorLimit();
    runHeadlessWithoutDisplay();
    const std::jthread fonts = fw::warmUpFonts();
    // The one store, handed to every part that uses it. It needs no display: it opens beside
    // the application object's connection to it.
    fw::StoreHandle& store = fw::DatabaseSingleton::handle();
    store.setBusyTimeout(kMainInstanceBusyTimeout);
    std::jthread storeOpening = fw::openAhead(store);
    // Qt never sees the links: a link list must never be read as Qt's own options (-platform,
    // -stylesheet, -reverse, ...).
    fw::QtArguments qtArguments(argv[0]);
    QApplication app(qtArguments.argc, qtArguments.argv.data());
    fw::applyDesktopIdentity();
    QApplication::setApplicationVersion(QStringLiteral(FW_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    quitOnSignals();

    QStringList args;
    for (const std::string& arg : rawArgs) {
        args.append(QString::fromLocal8Bit(arg.data(), static_cast<qsizetype>(arg.size())));
    }

    fw::prefs::loadOpenMinimizedToSystemTray();
    storeOpening.join();
    // The one instance of each other service, handed to every part that uses it.
    fw::Engine engine(store);
    fw::NotificationService notifications(fw::NotificationEventQueue::_singleton());
    const fw::Services services{store,
                                engine,
                                fw::IncomingURLQueue::_singleton(),
                                fw::RuleResultsToExecuteQueue::_singleton(),
                                fw::NotificationEventQueue::_singleton(),
                                notifications};

    fw::SingleInstanceServer server;
    QString listenError;
    if (!server.listen(&listenError)) {
        std::fprintf(stderr, "forkwise: %s\n", listenError.toLocal8Bit().constData());
        return 1;
    }

    // Reading the desktop's browsers waits for the window's first paint, which it would slow
    // down; the parts that subscribe to the list meanwhile get it then.
    fw::BrowsersPubSubReplay::Hold browserDiscoveryHold(fw::BrowsersPubSubReplay::instance());
    fw::ForkwiseApp::Options options;
    options.startHidden = startHidden;
    options.startedWithLinks = !args.isEmpty();
    fw::ForkwiseApp forkwise(services, fw::mainInstanceHooks(services), options);

    // The warnings of the main view and the browser menus follow the desktop's changes (a
    // browser installed, a default chosen) without a restart.
    fw::BrowserListWatch browserWatch(fw::BrowsersPubSubReplay::instance());

    fw::LinkReceiver receiver(store, services.incoming);
    server.setArgumentsHandler(
        [&receiver](const fw::ForwardedArguments& forwarded, const fw::ReplyToSender& reply) {
            try {
                receiver.receive(forwarded, reply);
            } catch (const std::exception& error) {
                fw::consoleError(error);
                reply({false, error.what(), {}});
            }
        });
    QObject::connect(&receiver, &fw::LinkReceiver::linksReceived, &forkwise,
                     [&forkwise](bool withArguments) {
                         try {
                             forkwise.onLaterStart(withArguments);
                         } catch (const std::exception& error) {
                             fw::consoleError(error);
                         }
                     });

    std::optional<QString> opener;
    if (!args.isEmpty()) {
        if (const std::optional<std::string> found = fw::opener::findOwnOpener()) {
            opener = QString::fromStdString(*found);
        }
    }
    receiver.receiveOwn(args, opener);

    forkwise.afterStartUp([&browserDiscoveryHold]() { browserDiscoveryHold.release(); });
    forkwise.initState(&server);
    // The quick check of the store after start and its daily backup.
    fw::StoreKeeper keeper(store);
    keeper.start();
    const int code = app.exec();
    // Everything that must last is committed. Like "Quit", end without waiting for work that
    // may never finish (a browser discovery stuck on a profile file).
    std::fflush(nullptr);
    std::_Exit(code);
}
