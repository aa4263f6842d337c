#include "app/prompt_mode.h"

#include "app/font_warm_up.h"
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

#include <QApplication>
#include <QJsonDocument>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    // Qt sees only the program name, as in the main instance.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("forkwise"));
    QApplication::setApplicationDisplayName(QStringLiteral("Forkwise"));
    applyTheme(prefs::loadDarkMode());

    OpenLinkPromptWindow window(*start, BrowsersPubSubReplay::instance(),
                                FavouritesStore::instance(),
                                {&openWith, &reportToMainInstance, &appsForLink, &openAppWith});
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window.move(screen->availableGeometry().center() - window.rect().center());
    }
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
