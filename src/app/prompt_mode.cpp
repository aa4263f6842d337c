#include "app/prompt_mode.h"

#include "app/desktop_color_scheme.h"
#include "app/desktop_identity.h"
#include "app/font_warm_up.h"
#include "app/prompt_input.h"
#include "browsers/browser_list.h"
#include "browsers/favourites_store.h"
#include "browsers/open_browser.h"
#include "browsers/open_in_app.h"
#include "core/console.h"
#include "intents/prompt_messages.h"
#include "launcher/instance_protocol.h"
#include "settings/preferences.h"
#include "ui/open_link_prompt_window.h"
#include "ui/theme.h"
#include "ui/window_placement.h"

#include <QApplication>
#include <QJsonDocument>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace fw {

namespace {

QString openWith(const Browser& browser, const std::optional<BrowserProfile>& profile,
                 const QString& url) {
    return openBrowser(browser, profile, false, {url}).error;
}

QString openAppWith(const AppChoice& app) {
    return openApp(app).error;
}

// Over the instance socket, with the peer checks of every other message; the main instance
// answers once it has taken the choice in.
QString reportToMainInstance(const PromptResult& result) {
    const QByteArray payload =
        QJsonDocument(promptResultMessage(result)).toJson(QJsonDocument::Compact);
    std::string error;
    instance::Reply reply;
    switch (instance::forward(payload.toStdString(), error, instance::kReplyTimeout, &reply)) {
        case instance::ForwardResult::delivered:
            return reply.ok ? QString() : QString::fromStdString(reply.error);
        case instance::ForwardResult::noInstance:
            return QStringLiteral("Forkwise is not running");
        case instance::ForwardResult::failed:
            break;
    }
    return QString::fromStdString(error);
}

}  // namespace

bool isPromptWindowStart(int argc, char** argv) {
    return argc > 1 && std::strcmp(argv[1], kPromptWindowMarker) == 0;
}

std::optional<int> runPromptWindow(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args.append(QString::fromLocal8Bit(argv[i]));
    }
    QString error;
    bool ordinaryStart = false;
    const std::optional<PromptStart> start = parsePromptArguments(args, &error, &ordinaryStart);
    if (ordinaryStart) {
        return std::nullopt;
    }
    if (!start) {
        // Never a main instance and never a forwarded link: the caller gets the reason.
        consoleLine(QStringLiteral("forkwise: not an Open Link window start: ") +
                    escapeControlCharacters(error));
        return 2;
    }
    const std::jthread fonts = warmUpFonts();
    // Qt never sees the link, as in the main instance.
    QtArguments qtArguments(argv[0]);
    QApplication app(qtArguments.argc, qtArguments.argv.data());
    applyDesktopIdentity();
    applyTheme(prefs::loadDarkMode());
    // As in the main window: the desktop's look until the user chose one.
    DesktopColorScheme desktopScheme(QDBusConnection::sessionBus());
    followDesktopColorScheme(desktopScheme);
    const Subscription theme =
        darkModeNotifier().listen([](const bool& dark) { applyTheme(dark); });

    OpenLinkPromptWindow window(*start, BrowsersPubSubReplay::instance(),
                                FavouritesStore::instance(),
                                {&openWith, &reportToMainInstance, &appsForLink, &openAppWith});
    placeNewWindow(window, start->cascade);
    const PromptInput input(STDIN_FILENO,
                            [&window](int waiting) { window.setWaitingLinks(waiting); });
    window.show();
    window.raise();
    window.activateWindow();
    const int code = app.exec();
    std::fflush(nullptr);
    // Like the main instance: a browser discovery stuck on a profile file must not hold the
    // window's process once the window is gone.
    std::_Exit(code);
}

}  // namespace fw
