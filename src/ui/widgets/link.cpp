/*
 * Offers the browsers for a fixed address in a popup menu and starts the chosen one. The free
 * functions do the work for a given browser list; Link adds a clickable label and keeps that list
 * current by subscribing on show and cancelling on hide.
 */
#include "ui/widgets/link.h"

#include "browsers/browser_list.h"
#include "browsers/open_browser.h"
#include "core/console.h"
#include "ui/widgets/link_menu.h"

#include <QCursor>
#include <QMenu>

namespace fw {

QMenu* buildLinkMenu(const QString& url, const std::optional<std::vector<Browser>>& browsers,
                     QWidget* parent) {
    auto* menu = new QMenu(parent);
    // The address is captured by value because the menu outlives this call. The empty braces pass
    // no favourites.
    fillLinkMenu(*menu, LinkMenuKind::plain, browsers, {}, [url](const LinkMenuChoice& choice) {
        const BrowserLaunch launch = openBrowser(choice.browser, choice.profile, false, {url});
        if (!launch.started()) {
            consoleLine(launch.error);
        }
    });
    return menu;
}

void popupLinkMenu(QWidget* anchor, const QString& url,
                   const std::optional<std::vector<Browser>>& browsers) {
    QMenu* menu = buildLinkMenu(url, browsers, anchor);
    // Without an anchor the menu has no parent, so this attribute is what frees it after closing;
    // with one, it keeps closed menus from piling up under the anchor.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(anchor ? anchor->mapToGlobal(anchor->rect().bottomLeft()) : QCursor::pos());
}

Link::Link(const QString& text, const QString& url, QWidget* parent, BrowsersPubSubReplay* browsers)
    : LinkLabel(parent),
      m_url(url),
      m_browserList(browsers ? *browsers : BrowsersPubSubReplay::instance()) {
    setText(text);
    setToolTip(url);
    connect(this, &LinkLabel::activated, this, &Link::popupMenu);
}

Link::~Link() = default;

QMenu* Link::buildMenu(QWidget* parent) {
    return buildLinkMenu(m_url, m_browsers, parent);
}

void Link::popupMenu() {
    popupLinkMenu(this, m_url, m_browsers);
}

void Link::showEvent(QShowEvent* event) {
    LinkLabel::showEvent(event);
    // Guards against a second subscription when show events repeat without a hide between them.
    if (!m_browsersSubscription.active()) {
        m_browsersSubscription = m_browserList.subscribe(
            this, [this](const std::vector<Browser>& browsers) { m_browsers = browsers; });
    }
}

void Link::hideEvent(QHideEvent* event) {
    LinkLabel::hideEvent(event);
    m_browsersSubscription.cancel();
}

}  // namespace fw
