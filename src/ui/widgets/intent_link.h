#pragma once

#include "browsers/browser.h"
#include "browsers/open_in_app.h"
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

// A URL intent's link text; clicking it offers the installed apps that take the link (a
// meeting, a song, a chat), the favourite browsers and profiles and then all browsers, and the
// chosen one opens the intent and records the opening. While shown it
// follows the browser list and the favourites.
class IntentLink : public LinkLabel {
    Q_OBJECT
public:
    using OpenInBrowser = decltype(ShellHooks::openInBrowser);
    // The installed apps that take a link in their own address, and how the intent is handed
    // to one of them (recording the opening; raises what went wrong). Both set, or neither:
    // then the menu has no "Apps" section.
    struct Apps {
        std::function<std::vector<AppChoice>(const QString& url)> forLink;
        std::function<void(URLIntent& intent, const AppChoice& app)> open;
    };

    // The chosen entry is opened (and recorded) through `openInBrowser` (ShellHooks). `browsers`
    // and `favourites` default to the process-wide instances.
    IntentLink(URLIntent intent, OpenInBrowser openInBrowser, QWidget* parent = nullptr,
               BrowsersPubSubReplay* browsers = nullptr, FavouritesStore* favourites = nullptr);
    ~IntentLink() override;

    const URLIntent& intent() const { return m_intent; }
    void setIntent(URLIntent intent);
    void setApps(Apps apps) { m_apps = std::move(apps); }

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
    void openApp(const AppChoice& app);
    // Runs an opening; a failure is said on the console and by openFailed.
    void report(const std::function<void()>& opening);

    URLIntent m_intent;
    OpenInBrowser m_openInBrowser;
    Apps m_apps;
    BrowsersPubSubReplay& m_browserList;
    FavouritesStore& m_favouritesStore;
    Subscription m_browsersSubscription;
    Subscription m_favouritesSubscription;
    std::optional<std::vector<Browser>> m_browsers;
    QStringList m_favourites;
};

}  // namespace fw
