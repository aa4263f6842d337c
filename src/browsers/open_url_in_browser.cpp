/*
 * Resolves the browser and profile names stored on an intent to discovered ones, and opens an
 * intent's link, recording the opening only after the browser process exists.
 */
#include "browsers/open_url_in_browser.h"

#include "browsers/open_browser.h"
#include "intents/url_intent_store.h"

namespace fw {

SelectedBrowser loadSelectedBrowser(const URLIntent& intent, const std::vector<Browser>& browsers) {
    SelectedBrowser selected;
    if (!intent.selectBrowserName) {
        return selected;
    }
    const Browser* browser = findBrowser(browsers, *intent.selectBrowserName);
    // A name that matches no browser gives the same empty result as an intent without a name; the
    // profile name is then not looked at.
    if (!browser) {
        return selected;
    }
    selected.browser = *browser;
    if (intent.selectBrowserProfileName) {
        if (const BrowserProfile* profile =
                browser->findProfile(*intent.selectBrowserProfileName)) {
            selected.profile = *profile;
        }
    }
    return selected;
}

void openURLInBrowser(Database& db, URLIntent& intent, const Browser& browser,
                      const std::optional<BrowserProfile>& profile) {
    const BrowserLaunch launch = openBrowser(browser, profile, false, {intent.url});
    if (!launch.started()) {
        throw BrowserStartError(launch.error.toStdString());
    }
    // The browser is already running here, so an error from recordAction() reaches the caller but
    // does not undo the opening.
    intent.markSeen();
    URLIntentAction entry;
    entry.action = URLIntentActions::opened;
    entry.browserName = browser.name;
    if (profile) {
        entry.browserProfileName = profile->name;
    }
    intent_store::recordAction(db, intent, std::move(entry));
}

}  // namespace fw
