/*
 * Finds installed desktop entries that can take a web link in an app's own address, and starts the
 * chosen one. appsForLink joins the converted addresses with the desktop's handler for each
 * scheme, findAppForLink picks from that result by name, and openURLInApp starts the choice and
 * records the opening. An AppChoice carries its command and address, so starting it needs no
 * second look at the desktop.
 */
#include "browsers/open_in_app.h"

#include "browsers/app_links.h"
#include "browsers/detached_process.h"
#include "browsers/gio_handler_channel.h"
#include "browsers/open_url_in_browser.h"
#include "intents/url_intent_store.h"

#include <algorithm>

namespace fw {

namespace {

// The entry the desktop hands `scheme` links to: its default handler, else the first.
std::optional<HandlerInfo> handlerOf(const QString& scheme) {
    HandlerList list = handlersOfType(QStringLiteral("x-scheme-handler/") + scheme);
    if (list.handlers.empty()) {
        return std::nullopt;
    }
    const auto chosen =
        std::find_if(list.handlers.begin(), list.handlers.end(), [&](const HandlerInfo& handler) {
            return list.defaultId && handler.desktopId == *list.defaultId;
        });
    // With no default, or one that is not in the list, the search reaches the end and the first
    // handler is taken. The empty check above is what makes front() valid.
    return chosen != list.handlers.end() ? *chosen : list.handlers.front();
}

}  // namespace

std::vector<AppChoice> appsForLink(const QString& url) {
    std::vector<AppChoice> apps;
    for (const AppAddress& address : appAddressesFor(url)) {
        const bool listed = std::any_of(
            apps.begin(), apps.end(), [&](const AppChoice& app) { return app.app == address.app; });
        if (listed) {
            continue;  // the app's first kind that takes the link is the one
        }
        std::optional<HandlerInfo> handler = handlerOf(address.scheme);
        // Nothing is added for an address without a handler, so a later address of the same app
        // can still be used.
        if (!handler) {
            continue;
        }
        apps.push_back({address.app, handler->name, handler->icon, handler->path, address.address});
    }
    return apps;
}

std::optional<AppChoice> findAppForLink(const QString& url, const QString& name) {
    for (AppChoice& app : appsForLink(url)) {
        if (app.app.compare(name, Qt::CaseInsensitive) == 0 ||
            app.entryName.compare(name, Qt::CaseInsensitive) == 0) {
            return std::move(app);
        }
    }
    return std::nullopt;
}

BrowserLaunch openApp(const AppChoice& app) {
    BrowserLaunch launch;
    QString reason;
    if (app.command.isEmpty()) {
        reason = QStringLiteral("its desktop entry has no command");
    } else if (startDetachedProcess(app.command + QStringList{app.address}, &reason)) {
        // The error is still empty here, which is what started() reads as success.
        return launch;
    }
    launch.error = QStringLiteral("Could not start %1: %2").arg(app.entryName, reason);
    return launch;
}

void openURLInApp(Database& db, URLIntent& intent, const AppChoice& app) {
    const BrowserLaunch launch = openApp(app);
    if (!launch.started()) {
        throw BrowserStartError(launch.error.toStdString());
    }
    intent.markSeen();
    URLIntentAction entry;
    entry.action = URLIntentActions::opened;
    entry.browserName = app.entryName;
    // A store error from here reaches the caller while the app is already running.
    intent_store::recordAction(db, intent, std::move(entry));
}

}  // namespace fw
