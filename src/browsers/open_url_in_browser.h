#pragma once

#include "browsers/browser.h"
#include "intents/url_intent.h"

#include <optional>
#include <stdexcept>
#include <vector>

namespace fw {

class Database;

// The browser and profile an intent's stored names resolve to in a list of discovered
// browsers; never stored.
struct SelectedBrowser {
    std::optional<Browser> browser;
    std::optional<BrowserProfile> profile;
};

// The first browser named `selectBrowserName` and, when the intent names a profile, that
// browser's first profile of that name (none when it has no such profile).
SelectedBrowser loadSelectedBrowser(const URLIntent& intent, const std::vector<Browser>& browsers);

// The browser of an opening could not be started; what() is BrowserLaunch::error.
class BrowserStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Starts the browser with the intent's link; once it has started, marks the intent seen and
// records its `opened` entry (browser and profile names) in one transaction. Throws
// BrowserStartError, with the intent and the store untouched, when the browser cannot be
// started; store errors reach the caller too.
void openURLInBrowser(Database& db, URLIntent& intent, const Browser& browser,
                      const std::optional<BrowserProfile>& profile);

}  // namespace fw
