#pragma once

#include "browsers/browser.h"
#include "intents/url_intent.h"

#include <optional>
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

// Starts the browser with the intent's link, then marks the intent seen and records its
// `opened` entry (browser and profile names) in one transaction. Store errors reach the
// caller; a browser that fails to start does not stop the recording.
void openURLInBrowser(Database& db, URLIntent& intent, const Browser& browser,
                      const std::optional<BrowserProfile>& profile);

}  // namespace fw
