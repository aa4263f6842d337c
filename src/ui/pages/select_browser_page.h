#pragma once

#include "browsers/browser.h"
#include "core/subscription.h"
#include "intents/url_intent.h"

#include <QWidget>

#include <any>
#include <optional>

class QToolButton;

namespace fw {

class BrowserList;
class BrowsersPubSubReplay;
class FavouritesStore;
class LinkCardView;
class MessageBar;
class Navigator;
struct BrowserRowAction;

// The argument of the route "SelectBrowserPage", in its std::any.
struct SelectBrowserPageArguments {
    URLIntent intent;  // the link to choose a browser for
};

// What the route "SelectBrowserPage" returns in its std::any when a browser or profile was
// chosen; leaving the page otherwise returns an empty std::any.
struct BrowserAndProfileSelectResult {
    Browser browser;
    std::optional<BrowserProfile> profile;  // none: the browser without choosing a profile
};

// "Select a browser": the link's card, then every installed browser and profile with a
// "Select" that closes the page with it. Back and Esc close it with no result. The program's
// own entry is listed but cannot be chosen: the link would come straight back here.
class SelectBrowserPage : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kRoute = "SelectBrowserPage";

    SelectBrowserPage(SelectBrowserPageArguments arguments, Navigator& navigator,
                      BrowsersPubSubReplay& browsers, FavouritesStore& favourites,
                      QWidget* parent = nullptr);
    ~SelectBrowserPage() override;

    // The screen of the route for `argument`; nullptr unless it holds SelectBrowserPageArguments.
    static QWidget* create(const std::any& argument, Navigator& navigator,
                           BrowsersPubSubReplay& browsers, FavouritesStore& favourites);

    BrowserList* browserList() const { return m_list; }
    QToolButton* backButton() const { return m_back; }
    LinkCardView* card() const { return m_card; }
    MessageBar* messageBar() const { return m_messageBar; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<BrowserRowAction> actionsFor(const Browser& browser,
                                             const std::optional<BrowserProfile>& profile);
    // Closes the page once, with `result`.
    void finish(const std::any& result);
    void showError(const QString& text);

    Navigator& m_navigator;
    FavouritesStore& m_favourites;
    BrowserList* m_list = nullptr;
    QToolButton* m_back = nullptr;
    LinkCardView* m_card = nullptr;
    MessageBar* m_messageBar = nullptr;
    Subscription m_browsersSubscription;
    bool m_finished = false;
};

// Makes "SelectBrowserPage" open a SelectBrowserPage over `browsers` and `favourites`.
void registerSelectBrowserRoute(Navigator& navigator, BrowsersPubSubReplay& browsers,
                                FavouritesStore& favourites);

}  // namespace fw
