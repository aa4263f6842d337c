/*
 * Turns a link's text into a popup menu of apps and browsers and reports how the chosen opening
 * went. A click runs popupMenu() and buildMenu(); the chosen entry reaches open() or openApp(),
 * whose callback runs inside report() and ends in one of two signals. Subscriptions taken on show
 * and cancelled on hide fill the lists the menu is built from.
 */
#include "ui/widgets/intent_link.h"

#include "browsers/browser_list.h"
#include "browsers/favourites_store.h"
#include "core/console.h"
#include "ui/widgets/link_menu.h"

#include <QMenu>

namespace fw {

IntentLink::IntentLink(URLIntent intent, OpenInBrowser openInBrowser, QWidget* parent,
                       BrowsersPubSubReplay* browsers, FavouritesStore* favourites)
    : LinkLabel(parent),
      m_openInBrowser(std::move(openInBrowser)),
      m_browserList(browsers ? *browsers : BrowsersPubSubReplay::instance()),
      m_favouritesStore(favourites ? *favourites : FavouritesStore::instance()) {
    setIntent(std::move(intent));
    connect(this, &LinkLabel::activated, this, &IntentLink::popupMenu);
}

IntentLink::~IntentLink() = default;

void IntentLink::setIntent(URLIntent intent) {
    m_intent = std::move(intent);
    setText(m_intent.url);
}

QMenu* IntentLink::buildMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    if (m_apps.forLink && m_apps.open) {
        try {
            addAppEntries(*menu, m_apps.forLink(m_intent.url),
                          [this](const AppChoice& app) { openApp(app); });
        } catch (const std::exception& error) {
            consoleLine(QString::fromUtf8(error.what()));  // the browsers are still offered
        }
    }
    // m_browsers holds no value until a list has arrived, and is passed on that way, distinct from
    // an empty list.
    fillLinkMenu(*menu, LinkMenuKind::full, m_browsers, m_favourites,
                 [this](const LinkMenuChoice& choice) { open(choice.browser, choice.profile); });
    return menu;
}

void IntentLink::popupMenu() {
    QMenu* menu = buildMenu(this);
    // Each click builds a new menu owned by this widget; without this, closed menus would pile up
    // until the widget is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(rect().bottomLeft()));
}

void IntentLink::open(const Browser& browser, const std::optional<BrowserProfile>& profile) {
    if (!m_openInBrowser) {
        return;  // nothing to open with yet
    }
    report([&]() { m_openInBrowser(m_intent, browser, profile); });
}

void IntentLink::openApp(const AppChoice& app) {
    // The callback takes m_intent by non-const reference, so opened carries whatever it changed.
    report([&]() { m_apps.open(m_intent, app); });
}

void IntentLink::report(const std::function<void()>& opening) {
    try {
        opening();
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        consoleLine(text);
        emit openFailed(text);
        return;
    }
    emit opened(m_intent);
}

void IntentLink::showEvent(QShowEvent* event) {
    LinkLabel::showEvent(event);
    // A repeated show keeps an active subscription instead of replacing it.
    if (!m_browsersSubscription.active()) {
        m_browsersSubscription = m_browserList.subscribe(
            this, [this](const std::vector<Browser>& browsers) { m_browsers = browsers; });
    }
    if (!m_favouritesSubscription.active()) {
        m_favouritesSubscription = m_favouritesStore.subscribe(
            this, [this](const QStringList& favourites) { m_favourites = favourites; });
    }
}

void IntentLink::hideEvent(QHideEvent* event) {
    LinkLabel::hideEvent(event);
    // The last received lists stay in the members, so buildMenu() can still use them while hidden.
    m_browsersSubscription.cancel();
    m_favouritesSubscription.cancel();
}

}  // namespace fw
