#pragma once

#include "browsers/browser.h"
#include "ui/shell_hooks.h"

#include <memory>
#include <optional>
#include <vector>

namespace fw {

class BrowsersPubSubReplay;

// The browser list the program received first. Names of intents opened at once or from the
// tray resolve against this list for the whole run, also after the list was refreshed.
class FirstBrowserList {
public:
    explicit FirstBrowserList(BrowsersPubSubReplay& browsers);

    // Empty until the first list arrives.
    const std::optional<std::vector<Browser>>& browsers() const { return m_browsers; }

private:
    std::optional<std::vector<Browser>> m_browsers;
    Subscription m_subscription;
};

// Plugs the shell's browser hooks into the browsers module: the browser list summary for the
// main view, the link menu of a fixed address, and opening an intent in its selected browser
// (recorded in the store). `browsers` defaults to the process-wide browser list.
void wireShellHooks(ShellHooks& hooks, BrowsersPubSubReplay* browsers = nullptr);

// What the main view needs of one browser list.
BrowserListSummary summarizeBrowserList(const std::vector<Browser>& browsers);

}  // namespace fw
