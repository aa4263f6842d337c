#include "app/page_wiring.h"

#include "browsers/favourites_store.h"
#include "core/console.h"
#include "models/link_list_model.h"
#include "models/link_operations.h"
#include "store/database.h"
#include "ui/pages/list_past_urls_page.h"
#include "ui/pages/open_browser_page.h"

#include <stdexcept>

namespace fw {

namespace {

// Opens the link of a card from its browser menu, by the id of the stored record, so that what
// changed on the record since the card was drawn is kept.
IntentLink::OpenInBrowser openById(LinkOperations* operations) {
    return [operations](URLIntent& intent, const Browser& browser,
                        const std::optional<BrowserProfile>& profile) {
        const OperationOutcome outcome = operations->openIn(intent.id, browser, profile);
        if (!outcome.isDone()) {
            throw std::runtime_error(outcome.message.toStdString());
        }
    };
}

QWidget* createHistoryPage(Services services, BrowsersPubSubReplay& browsers, QWidget* parent,
                           MessageBar& messageBar) {
    const std::vector<URLIntentStatus> statuses = {URLIntentStatus::seen,
                                                   URLIntentStatus::dismissed};
    Database& db = services.store.database();
    auto* model =
        new LinkListModel(db, statuses, LinkListModel::Order::newestCreatedFirst, nullptr);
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
    return new ListPastUrlsPage({model, operations, &messageBar, openById(operations)}, parent);
}

}  // namespace

void wirePageHooks(ShellHooks& hooks, Services services, BrowsersPubSubReplay& browsers,
                   FavouritesStore* favourites) {
    if (hooks.createPage) {
        return;
    }
    FavouritesStore& favouritesStore = favourites ? *favourites : FavouritesStore::instance();
    hooks.createPage = [services, &browsers, &favouritesStore](Page page, QWidget* parent,
                                                               MessageBar& messageBar) -> QWidget* {
        try {
            switch (page) {
                case Page::history:
                    return createHistoryPage(services, browsers, parent, messageBar);
                case Page::browsers:
                    return new OpenBrowserPage(browsers, favouritesStore, &messageBar, parent);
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
