#pragma once

#include "app/services.h"
#include "ui/shell_hooks.h"

namespace fw {

class BrowsersPubSubReplay;
class FavouritesStore;

// Plugs the pages of the main window into the store, the engine and the browser list, unless
// `hooks` already builds pages. Each page gets its own list model and operations, which live
// as long as the page. `favourites` defaults to the process-wide store.
void wirePageHooks(ShellHooks& hooks, Services services, BrowsersPubSubReplay& browsers,
                   FavouritesStore* favourites = nullptr);

}  // namespace fw
