#include "app/main_hooks.h"

#include "app/exit_app.h"
#include "app/page_wiring.h"
#include "app/shell_wiring.h"
#include "browsers/browser_list.h"
#include "rules/rule_migration.h"

namespace fw {

AppHooks mainInstanceHooks(const Services& services) {
    AppHooks hooks;
    hooks.ui.quit = &exitApp;
    // Rules stored before the rule language get their text once; a failure is reported and
    // the conversion runs again at the next start.
    hooks.migrateRules = [](Database& db) { migrateRulesIfNeeded(db); };
    hooks.browsers = std::make_shared<FirstBrowserList>(BrowsersPubSubReplay::instance());
    wireShellHooks(hooks.ui, services.store, nullptr, hooks.browsers);
    wirePageHooks(hooks.ui, services, BrowsersPubSubReplay::instance());
    return hooks;
}

}  // namespace fw
