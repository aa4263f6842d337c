#pragma once

#include "browsers/browser.h"
#include "core/subscription.h"
#include "intents/url_intent.h"
#include "ui/link_label.h"
#include "ui/shell_hooks.h"

#include <QStringList>

#include <optional>
#include <vector>

class QMenu;

namespace fw {

class BrowsersPubSubReplay;
class FavouritesStore;

// A URL intent's link text; clicking it offers the favourite browsers and profiles and then
// all browsers, and the chosen one opens the intent and records the opening. While shown it
// follows the browser list and the favourites.
class IntentLink : public LinkLabel {
    Q_OBJECT
public:
    using OpenInBrowser = decltype(ShellHooks::openInBrowser);

    // The chosen entry is opened (and recorded) through `openInBrowser` (ShellHooks). `browsers`
    // and `favourites` default to the process-wide instances.
    IntentLink(URLIntent intent, OpenInBrowser openInBrowser, QWidget* parent = nullptr,
               BrowsersPubSubReplay* browsers = nullptr, FavouritesStore* favourites = nullptr);
    ~IntentLink() override;

    const URLIntent& intent() const { return m_intent; }
    void setIntent(URLIntent intent);

    // The menu as it is now, from the latest browser list and favourites; for tests and
    // popupMenu(). The menu belongs to `parent`.
    QMenu* buildMenu(QWidget* parent);
    void popupMenu();

signals:
    // The intent was opened in a browser and the opening stored.
    void opened(const URLIntent& intent);
    // Storing the opening failed; the text says why.
    void openFailed(const QString& error);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void open(const Browser& browser, const std::optional<BrowserProfile>& profile);

    URLIntent m_intent;
    OpenInBrowser m_openInBrowser;
    BrowsersPubSubReplay& m_browserList;
    FavouritesStore& m_favouritesStore;
    Subscription m_browsersSubscription;
    Subscription m_favouritesSubscription;
    std::optional<std::vector<Browser>> m_browsers;
    QStringList m_favourites;
};

}  // namespace fw
