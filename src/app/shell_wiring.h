#pragma once

#include "browsers/browser.h"
#include "browsers/browser_list.h"
#include "ui/shell_hooks.h"

#include <memory>
#include <optional>
#include <vector>

namespace fw {

class BrowsersPubSubReplay;

// Plugs the shell's browser hooks into the browsers module: the browser list summary for the
// main view, the link menu of a fixed address, and opening an intent in its selected browser
// (recorded in the store). `browsers` defaults to the process-wide browser list; `first` is the
// first-list cache to open from (made here when not given).
void wireShellHooks(ShellHooks& hooks, BrowsersPubSubReplay* browsers = nullptr,
                    std::shared_ptr<FirstBrowserList> first = nullptr);

// What the main view needs of one browser list.
BrowserListSummary summarizeBrowserList(const std::vector<Browser>& browsers);

}  // namespace fw
