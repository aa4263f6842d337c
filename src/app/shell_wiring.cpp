/*
 * Fills a ShellHooks with closures over the store handle and the browser list, which the shell
 * then calls without handling either itself. The browser hooks are set unconditionally, while the
 * store hooks are set only where still empty. Closures that use the store hold it by reference and
 * take its Database at each call. Opening in the selected browser and waiting for the first list
 * share one FirstBrowserList, kept alive by their shared pointer.
 */
#include "app/shell_wiring.h"

#include "browsers/browser_list.h"
#include "browsers/browser_registration.h"
#include "browsers/open_url_in_browser.h"
#include "intents/url_intent_store.h"
#include "store/database.h"
#include "store/watch.h"
#include "ui/widgets/link.h"

namespace fw {

BrowserListSummary summarizeBrowserList(const std::vector<Browser>& browsers) {
    BrowserListSummary summary;
    for (const Browser& browser : browsers) {
        // With several https defaults in the list, the last one's name stays; with none, the name
        // is left as constructed.
        if (browser.defaultFor && browser.defaultFor->contains(QStringLiteral("https"))) {
            summary.httpsDefaultName = browser.name;
        }
        if (browser.isSelf) {
            summary.containsSelf = true;
        }
    }
    return summary;
}

namespace {

// The latest browser list, for the link menus.
struct LatestBrowserList {
    std::optional<std::vector<Browser>> browsers;
    Subscription subscription;
};

}  // namespace

void wireShellHooks(ShellHooks& hooks, StoreHandle& store, BrowsersPubSubReplay* browsers,
                    std::shared_ptr<FirstBrowserList> first) {
    // The watch hook keeps a reference to this list, so a list passed in must outlive the hooks.
    BrowsersPubSubReplay& list = browsers ? *browsers : BrowsersPubSubReplay::instance();

    // The store handle outlives the shell; the Database is taken at each use, as it may open
    // only after the shell is built.
    hooks.openInBrowser = [&store](URLIntent& intent, const Browser& browser,
                                   const std::optional<BrowserProfile>& profile) {
        openURLInBrowser(store.database(), intent, browser, profile);
    };

    if (!first) {
        first = std::make_shared<FirstBrowserList>(list);
    }
    // False means nothing was opened: either no list has arrived yet or the intent's selection
    // resolves to no browser.
    hooks.openInSelectedBrowser = [first, &store](URLIntent& intent) {
        if (!first->browsers()) {
            return false;  // nothing to resolve the name against yet
        }
        const SelectedBrowser selected = loadSelectedBrowser(intent, *first->browsers());
        if (!selected.browser) {
            return false;
        }
        openURLInBrowser(store.database(), intent, *selected.browser, selected.profile);
        return true;
    };

    hooks.whenBrowsersKnown = [first](std::function<void()> then) {
        first->use([then = std::move(then)](const std::vector<Browser>&) { then(); });
    };

    hooks.watchBrowserList = [&list](std::function<void(const BrowserListSummary&)> onList) {
        return list.subscribe(nullptr,
                              [onList = std::move(onList)](const std::vector<Browser>& browsers) {
                                  BrowserListSummary summary = summarizeBrowserList(browsers);
                                  // Asked anew for each list delivered, since neither answer can
                                  // be read from the list itself.
                                  summary.selfEntryBroken = selfEntryBroken(launcherPath());
                                  summary.desktopOpenerElsewhere = desktopOpenerGoesElsewhere();
                                  onList(summary);
                              });
    };

    // The menu hook's closure owns this state and, through it, the subscription. The callback
    // holds only a weak pointer, as a strong one would let the state keep itself alive through its
    // own subscription.
    auto latest = std::make_shared<LatestBrowserList>();
    latest->subscription = list.subscribe(
        nullptr, [weak = std::weak_ptr(latest)](const std::vector<Browser>& browsers) {
            if (auto held = weak.lock()) {
                held->browsers = browsers;
            }
        });
    hooks.openLinkMenu = [latest](QWidget* anchor, const QString& url) {
        // Still nullopt before the first list, which the menu can tell apart from a list that came
        // empty.
        popupLinkMenu(anchor, url, latest->browsers);
    };
}

void wireStoreHooks(ShellHooks& hooks, StoreHandle& store) {
    // A hook set beforehand, such as a test's own, is kept; a second call therefore changes
    // nothing.
    if (!hooks.readyPending) {
        hooks.readyPending = [&store](bool newestFirst) {
            return intent_store::readyPending(store.database(), newestFirst);
        };
    }
    if (!hooks.firstReadyPending) {
        hooks.firstReadyPending = [&store](bool newestFirst) {
            return intent_store::firstPendingWithBrowser(store.database(), newestFirst);
        };
    }
    if (!hooks.pendingCount) {
        hooks.pendingCount = [&store]() {
            return intent_store::countByStatus(store.database(), URLIntentStatus::pending);
        };
    }
    if (!hooks.watchLinks) {
        hooks.watchLinks = [&store](QObject* context, std::function<void()> onChange) {
            return watchLazy(store.database(), {QStringLiteral("URLIntent")}, context,
                             std::move(onChange));
        };
    }
}

}  // namespace fw
