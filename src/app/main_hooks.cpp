#include "app/main_hooks.h"

#include "app/exit_app.h"
#include "app/shell_wiring.h"
#include "browsers/browser_list.h"
#include "rules/rule_migration.h"

namespace fw {

AppHooks mainInstanceHooks(StoreHandle& store) {
    AppHooks hooks;
    hooks.ui.quit = &exitApp;
    // Rules stored before the rule language get their text once; a failure is reported and
    // the conversion runs again at the next start.
    hooks.migrateRules = [](Database& db) { migrateRulesIfNeeded(db); };
    hooks.browsers = std::make_shared<FirstBrowserList>(BrowsersPubSubReplay::instance());
    wireShellHooks(hooks.ui, store, nullptr, hooks.browsers);
    return hooks;
}

}  // namespace fw
