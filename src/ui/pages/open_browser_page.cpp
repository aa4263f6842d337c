/*
 * Shows the browser list with a "Refresh" button below it and supplies the actions of each row.
 * The list calls actionsFor() for a row's controls; a favourite or a launch that fails ends in
 * showError(). "Refresh" starts a new discovery, and the status subscription sets the button from
 * then on.
 */
#include "ui/pages/open_browser_page.h"

#include "browsers/browser_list.h"
#include "browsers/favourites_store.h"
#include "browsers/open_browser.h"
#include "core/console.h"
#include "models/browser_list_model.h"
#include "ui/widgets/browser_list.h"
#include "ui/widgets/message_bar.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace fw {

OpenBrowserPage::OpenBrowserPage(BrowsersPubSubReplay& browsers, FavouritesStore& favourites,
                                 MessageBar* messageBar, QWidget* parent)
    : QWidget(parent), m_browsers(browsers), m_favourites(favourites), m_messageBar(messageBar) {
    setAccessibleName(QStringLiteral("Open Browser"));
    BrowserList::Options options;
    // actionsFor() reads m_list, so the list must not call this before its constructor has
    // returned and the pointer is set.
    options.actionsBuilder = [this](const Browser& browser,
                                    const std::optional<BrowserProfile>& profile) {
        return actionsFor(browser, profile);
    };
    options.enterAction = QStringLiteral("open");
    m_list = new BrowserList(browsers, favourites, std::move(options), this);
    connect(m_list, &BrowserList::launchFailed, this, &OpenBrowserPage::showError);

    m_refresh = new QPushButton(QStringLiteral("Refresh"), this);
    m_refresh->setAccessibleName(QStringLiteral("Refresh"));
    m_refresh->setToolTip(QStringLiteral("Look for the installed browsers again"));
    connect(m_refresh, &QPushButton::clicked, this, [this]() {
        // At once, not when the status comes back: a second click must not start another.
        m_refresh->setEnabled(false);
        m_browsers.refresh();
    });
    // Follows discoveries started elsewhere as well. The button has to exist by now, because the
    // callback uses it.
    m_statusSubscription = m_browsers.subscribeStatus(
        this, [this](const DiscoveryStatus& status) { m_refresh->setEnabled(!status.running); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_list, 1);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(8, 8, 8, 8);
    footer->addStretch(1);
    footer->addWidget(m_refresh);
    footer->addStretch(1);
    column->addLayout(footer);
    setFocusProxy(m_list);

    // A failure is only logged; the page comes up and its browsers can still be opened.
    try {
        m_favourites.loadFavourites();
    } catch (const std::exception& error) {
        consoleError(error);
    }
}

OpenBrowserPage::~OpenBrowserPage() = default;

// For a browser with two profiles, the browser's own row gets no actions and each profile row gets
// both. A browser without profiles gets them on its own row.
std::vector<BrowserRowAction> OpenBrowserPage::actionsFor(
    const Browser& browser, const std::optional<BrowserProfile>& profile) {
    // A browser with profiles is opened in one of them; the program's own entry not at all.
    if (browser.isSelf || (!profile && !browser.profiles.empty())) {
        return {};
    }
    std::vector<BrowserRowAction> actions;
    actions.push_back(favouriteAction(m_favourites, m_list->model()->favourites(), browser, profile,
                                      [this](const QString& error) { showError(error); }));
    actions.push_back(
        mainAction(QStringLiteral("Open"), browser, profile, [this, browser, profile]() {
            const BrowserLaunch launch = openBrowser(browser, profile);
            if (!launch.started()) {
                showError(launch.error);
            }
        }));
    return actions;
}

void OpenBrowserPage::showError(const QString& text) {
    showErrorOn(m_messageBar, text);
}

}  // namespace fw
