#pragma once

#include "browsers/browser.h"
#include "browsers/browser_list.h"
#include "ui/shell_hooks.h"

#include <memory>
#include <optional>
#include <vector>

namespace fw {

class BrowsersPubSubReplay;
class StoreHandle;

// Plugs the shell's browser hooks into the browsers module: the browser list summary for the
// main view, the link menu of a fixed address, and opening an intent in a browser or in its
// selected browser (recorded in `store`). `browsers` defaults to the process-wide browser list;
// `first` is the first-list cache to open from (made here when not given).
void wireShellHooks(ShellHooks& hooks, StoreHandle& store, BrowsersPubSubReplay* browsers = nullptr,
                    std::shared_ptr<FirstBrowserList> first = nullptr);

// Plugs the hooks that read stored links into `store`, where they are still empty.
void wireStoreHooks(ShellHooks& hooks, StoreHandle& store);

// What the main view needs of one browser list.
BrowserListSummary summarizeBrowserList(const std::vector<Browser>& browsers);

}  // namespace fw
