#pragma once

#include "browsers/browser.h"
#include "core/subscription.h"
#include "intents/url_intent.h"
#include "ui/page.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QObject;
class QWidget;

namespace fw {

class AskNextLink;
class MessageBar;

// What the main view needs to know of one delivered browser list.
struct BrowserListSummary {
    // The list holds the program's own registration (a browser flagged isSelf).
    bool containsSelf = false;
    // Name of the last browser in list order that is the default for "https" links, if any.
    std::optional<QString> httpsDefaultName;
    // The menu entry that starts this copy is missing or names a program that is not there:
    // an installation to mend, not a registration still to make.
    bool selfEntryBroken = false;
    // The desktop's own opener sends links elsewhere whatever the shared default says (Xfce's
    // preferred browser, Plasma's BrowserApplication).
    bool desktopOpenerElsewhere = false;
};

// Where the window, tray and main view reach into the store, the browsers module and the
// screens: the screens never open the store themselves. Each hook is optional: an empty hook
// means the feature is not there yet (nothing opens, no browser list arrives, no link is
// listed, a page shows its placeholder).
struct ShellHooks {
    // Starts `browser` (in `profile`) on the intent's link and records the opening on the
    // stored intent (storing it first when it is not). Raises what went wrong.
    std::function<void(URLIntent& intent, const Browser& browser,
                       const std::optional<BrowserProfile>& profile)>
        openInBrowser;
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
    // Builds the screen of `page`, which reports through the window's `messageBar`; nullptr
    // while that page has no screen.
    std::function<QWidget*(Page page, QWidget* parent, MessageBar& messageBar)> createPage;
    // Every pending link with a selected browser name, newest or oldest first.
    std::function<std::vector<URLIntent>(bool newestFirst)> readyPending;
    // The first of readyPending, read without listing the others.
    std::function<std::optional<URLIntent>(bool newestFirst)> firstReadyPending;
    // How many links are pending.
    std::function<std::int64_t()> pendingCount;
    // Calls `onChange` after every change to the stored links, until the subscription ends or
    // `context` is gone. Raises what keeps the store from being read.
    std::function<Subscription(QObject* context, std::function<void()> onChange)> watchLinks;
    // Ends the program ("Quit", "Terminate / Quit").
    std::function<void()> quit;
    // "Ask me next time" of the link processing, which outlives the screens; none: the tray
    // offers no such entry.
    AskNextLink* askNextLink = nullptr;
};

}  // namespace fw
