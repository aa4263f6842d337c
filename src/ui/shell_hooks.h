#pragma once

#include "core/subscription.h"
#include "intents/url_intent.h"
#include "ui/page.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace fw {

// What the main view needs to know of one delivered browser list.
struct BrowserListSummary {
    // The list holds the program's own registration (a browser flagged isSelf).
    bool containsSelf = false;
    // Name of the last browser in list order that is the default for "https" links, if any.
    std::optional<QString> httpsDefaultName;
};

// Where the window, tray and main view reach into the browsers module and the screens. Each is
// optional: an empty hook means the feature is not there yet (nothing opens, no browser list
// arrives, a page shows its placeholder).
struct ShellHooks {
    // Opens `intent` in its selected browser and profile (names resolved against the browser
    // list the program saw first) and records the opening. False when the selected browser
    // name matches no installed browser, so the caller may try the next intent.
    std::function<bool(URLIntent& intent)> openInSelectedBrowser;
    // Runs `then` once the browser list openInSelectedBrowser resolves names against is known
    // (at once when it is). Empty: the list is always known.
    std::function<void(std::function<void()> then)> whenBrowsersKnown;
    // Delivers a summary of the current browser list, if one is known, and of every later one.
    std::function<Subscription(std::function<void(const BrowserListSummary&)> onList)>
        watchBrowserList;
    // Offers the installed browsers in which to open `url`, as a pop-up menu at `anchor`.
    std::function<void(QWidget* anchor, const QString& url)> openLinkMenu;
    // Builds the screen of `page`; nullptr while that page has no screen.
    std::function<QWidget*(Page page, QWidget* parent)> createPage;
    // Ends the program ("Quit", "Terminate / Quit").
    std::function<void()> quit;
};

}  // namespace fw
