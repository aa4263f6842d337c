#include "app/page_wiring.h"

#include "browsers/favourites_store.h"
#include "browsers/open_in_app.h"
#include "core/console.h"
#include "intents/url_intent_store.h"
#include "models/bulk_url_actions.h"
#include "models/link_list_model.h"
#include "models/link_operations.h"
#include "models/link_stats.h"
#include "models/rule_list_model.h"
#include "models/rule_operations.h"
#include "store/database.h"
#include "ui/assets.h"
#include "ui/dialogs/add_edit_rule_dialog.h"
#include "ui/main_view.h"
#include "ui/navigator.h"
#include "ui/pages/about_page.h"
#include "ui/pages/list_past_urls_page.h"
#include "ui/pages/list_pending_urls_page.h"
#include "ui/pages/open_browser_page.h"
#include "ui/pages/rules_page.h"
#include "ui/pages/settings_page.h"
#include "ui/pages/snoozed_urls_page.h"
#include "ui/pages/stats_page.h"
#include "ui/widgets/link_card_delegate.h"
#include "ui/widgets/message_bar.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <stdexcept>

namespace fw {

namespace {

// Opens the link of a card from its browser menu, by the id of the stored record, so that what
// changed on the record since the card was drawn is kept.
IntentLink::OpenInBrowser openById(LinkOperations* operations) {
    // Only the id of `intent` is used, so changes made to the card's copy are not written by this
    // call. An outcome that is not done becomes an exception carrying the operation's message,
    // because this signature has no result through which the card could learn of it.
    return [operations](URLIntent& intent, const Browser& browser,
                        const std::optional<BrowserProfile>& profile) {
        const OperationOutcome outcome = operations->openIn(intent.id, browser, profile);
        if (!outcome.isDone()) {
            throw std::runtime_error(outcome.message.toStdString());
        }
    };
}

// The link menu's apps: the opening re-reads the record by id, as openById does, so that what
// changed on it since the card was drawn is kept.
IntentLink::Apps appsOfLinks(StoreHandle& store) {
    return {appsForLink, [&store](URLIntent& intent, const AppChoice& app) {
                Database& db = store.database();
                URLIntent current = intent;
                if (intent.isStored()) {
                    std::optional<URLIntent> found = intent_store::findById(db, intent.id);
                    if (!found) {
                        throw std::runtime_error("The link is no longer stored");
                    }
                    current = std::move(*found);
                }
                openURLInApp(db, current, app);
                intent = std::move(current);
            }};
}

// The rows a list can show on the tallest screen: all the rows its first paint needs.
int firstScreenRows() {
    int tallest = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        tallest = std::max(tallest, screen->availableGeometry().height());
    }
    return std::min(LinkCardDelegate::rowsToFill(tallest), LinkListModel::kFirstScreenRows);
}

// The list model and the operations of a page showing the links of `statuses`; the model
// follows the browser list the operations receive.
UrlPageBase::Parts linkPageParts(const Services& services, BrowsersPubSubReplay& browsers,
                                 const std::vector<URLIntentStatus>& statuses,
                                 LinkListModel::Order order, MessageBar& messageBar) {
    // The page reads the rest of its list after its first screen is painted.
    auto* model =
        new LinkListModel(services.store.database(), statuses, order, nullptr, EventClock::system(),
                          LinkListModel::Start::firstScreen, firstScreenRows());
    auto* operations = new LinkOperations(services.store, services.engine, services.ruleResults,
                                          browsers, statuses, nullptr);
    QObject::connect(operations, &LinkOperations::browsersChanged, model, [model, operations]() {
        if (operations->browsers()) {
            model->setBrowsers(*operations->browsers());
        }
    });
    if (operations->browsers()) {
        model->setBrowsers(*operations->browsers());
    }
    return {model, operations, &messageBar, openById(operations), appsOfLinks(services.store)};
}

QWidget* createHistoryPage(const Services& services, BrowsersPubSubReplay& browsers,
                           QWidget* parent, MessageBar& messageBar) {
    return new ListPastUrlsPage(
        linkPageParts(services, browsers, {URLIntentStatus::seen, URLIntentStatus::dismissed},
                      LinkListModel::Order::lastActionFirst, messageBar),
        parent);
}

QWidget* createPendingPage(const Services& services, BrowsersPubSubReplay& browsers,
                           QWidget* parent, MessageBar& messageBar) {
    UrlPageBase::Parts parts = linkPageParts(services, browsers, {URLIntentStatus::pending},
                                             LinkListModel::Order::newestCreatedFirst, messageBar);
    // Bulk actions run through the page's own operations object. It is taken from `parts` before
    // they are moved below; the move hands over the parts and leaves the object itself where it
    // is, so the reference inside `bulk` stays good.
    auto* bulk = new BulkUrlActions(services.store, *parts.operations);
    // The page lives inside the main window, below its navigator.
    ListPendingUrlsPage::PendingParts pending{LinkIntake(services.store, services.incoming),
                                              navigatorKey(), bulk};
    return new ListPendingUrlsPage(std::move(parts), pending, parent);
}

QWidget* createSnoozedPage(Services services, BrowsersPubSubReplay& browsers, QWidget* parent,
                           MessageBar& messageBar) {
    const std::vector<URLIntentStatus> statuses = {URLIntentStatus::scheduled};
    // The model gets no browser list: the cards of this page name no selected browser. The
    // page reads the rest of its list after its first screen is painted.
    auto* model = new LinkListModel(
        services.store.database(), statuses, LinkListModel::Order::soonestWakeFirst, nullptr,
        EventClock::system(), LinkListModel::Start::firstScreen, firstScreenRows());
    auto* operations = new LinkOperations(services.store, services.engine, services.ruleResults,
                                          browsers, statuses, nullptr);
    return new SnoozedUrlsPage(
        {model, operations, &messageBar, openById(operations), appsOfLinks(services.store)},
        parent);
}

QWidget* createRulesPage(const Services& services, BrowsersPubSubReplay& browsers,
                         FavouritesStore& favourites, QWidget* parent, MessageBar& messageBar) {
    auto* model = new RuleListModel(services.store);
    auto* operations = new RuleOperations(services.store);
    auto* page = new RulesPage({model, operations, &messageBar, {}}, parent);
    // Set after construction because the callback needs the page itself. The page pointer is
    // captured by value, while the browser list and the favourites are captured by reference and
    // must outlive the page.
    page->setEditRule(
        [page, &browsers, &favourites](std::optional<Rule> rule, const QString& titlePrefix,
                                       const std::function<void(std::optional<Rule>)>& done) {
            AddEditRuleDialog::ask(page, std::move(rule), titlePrefix, browsers, favourites, done);
        });
    return page;
}

}  // namespace

void wirePageHooks(ShellHooks& hooks, Services services, BrowsersPubSubReplay& browsers,
                   FavouritesStore* favourites) {
    // A page factory set earlier wins as a whole: the two are not mixed page by page, and the
    // process-wide favourites are not even asked for.
    if (hooks.createPage) {
        return;
    }
    FavouritesStore& favouritesStore = favourites ? *favourites : FavouritesStore::instance();
    // Copying `services` copies its references and not the services behind them, so the function
    // stays usable after this call returns and still works on the shared objects.
    hooks.createPage = [services, &browsers, &favouritesStore](Page page, QWidget* parent,
                                                               MessageBar& messageBar) -> QWidget* {
        // The builders run inside the try because they reach for the database while they construct
        // their models, and that is where a store that cannot be opened shows itself.
        try {
            switch (page) {
                case Page::history:
                    return createHistoryPage(services, browsers, parent, messageBar);
                case Page::pending:
                    return createPendingPage(services, browsers, parent, messageBar);
                case Page::snoozed:
                    return createSnoozedPage(services, browsers, parent, messageBar);
                case Page::rules:
                    return createRulesPage(services, browsers, favouritesStore, parent, messageBar);
                // No store is handed to this page, nor to the settings and about pages below, so
                // their builders do not ask for the database.
                case Page::browsers:
                    return new OpenBrowserPage(browsers, favouritesStore, &messageBar, parent);
                case Page::stats:
                    return new StatsPage(new LinkStatsSource(services.store.database()),
                                         &messageBar, parent);
                case Page::settings:
                    return new SettingsPage(browsers, SettingsPage::Actions::forThisProgram(),
                                            &messageBar, parent);
                case Page::about:
                    return new AboutPage(&currentAppInfo, projectHomePage(), parent, &browsers);
                // A Page value without a builder gives the same null as a failed one, but without
                // a console line.
                default:
                    return nullptr;
            }
        } catch (const std::exception& error) {
            // The store cannot be read: the page shows its placeholder, the status line why.
            consoleError(error);
            return nullptr;
        }
    };
}

}  // namespace fw
