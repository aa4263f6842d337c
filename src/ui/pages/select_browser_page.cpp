/*
 * Builds a page that shows one link above a list of browsers and hands the chosen browser, with
 * its profile if any, back through the navigator. Registering the route stores a factory, which
 * unpacks the argument from a std::any and constructs the page. The list calls back into the page
 * for the actions of a row, and its "Select" action, the back button and Esc all end in the same
 * closing method. That method packs the outcome into a std::any and pops the page at most once.
 */
#include "ui/pages/select_browser_page.h"

#include "browsers/browser_list.h"
#include "browsers/favourites_store.h"
#include "models/browser_list_model.h"
#include "models/single_link_model.h"
#include "ui/navigator.h"
#include "ui/widgets/browser_list.h"
#include "ui/widgets/link_card_view.h"
#include "ui/widgets/message_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace fw {

SelectBrowserPage::SelectBrowserPage(SelectBrowserPageArguments arguments, Navigator& navigator,
                                     BrowsersPubSubReplay& browsers, FavouritesStore& favourites,
                                     QWidget* parent)
    : QWidget(parent), m_navigator(navigator), m_favourites(favourites) {
    setAccessibleName(QStringLiteral("Select a browser"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* titleBar = new QWidget(this);
    auto* title = new QHBoxLayout(titleBar);
    title->setContentsMargins(4, 4, 8, 4);
    m_back = new QToolButton(titleBar);
    m_back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    m_back->setAutoRaise(true);
    m_back->setToolTip(QStringLiteral("Back (Esc)"));
    m_back->setAccessibleName(QStringLiteral("Back"));
    connect(m_back, &QToolButton::clicked, this, [this]() { finish({}); });
    title->addWidget(m_back);
    auto* heading = new QLabel(QStringLiteral("Select a browser"), titleBar);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    title->addWidget(heading, 1);
    column->addWidget(titleBar);

    auto* cardModel = new SingleLinkModel(std::move(arguments.intent));
    m_card = new LinkCardView(cardModel, true, this);
    column->addWidget(m_card);
    // The card's model gets its browsers from the same source that feeds the list below.
    m_browsersSubscription = browsers.subscribe(
        this, [cardModel](const std::vector<Browser>& list) { cardModel->setBrowsers(list); });

    BrowserList::Options options;
    options.expandAll = true;
    options.expandFavourites = true;
    options.enterAction = QStringLiteral("select");
    options.actionsBuilder = [this](const Browser& browser,
                                    const std::optional<BrowserProfile>& profile) {
        return actionsFor(browser, profile);
    };
    m_list = new BrowserList(browsers, favourites, std::move(options), this);
    column->addWidget(m_list, 1);
    m_messageBar = new MessageBar(this);
    column->addWidget(m_messageBar);
    connect(m_list, &BrowserList::launchFailed, this, &SelectBrowserPage::showError);

    // Giving focus to the page puts it in the list, so the keyboard works there at once.
    setFocusProxy(m_list);
}

SelectBrowserPage::~SelectBrowserPage() = default;

QWidget* SelectBrowserPage::create(const std::any& argument, Navigator& navigator,
                                   BrowsersPubSubReplay& browsers, FavouritesStore& favourites) {
    // The pointer form of any_cast yields nullptr on an empty std::any or another type instead of
    // throwing. The match is exact, so an any holding a bare URLIntent is refused.
    const auto* arguments = std::any_cast<SelectBrowserPageArguments>(&argument);
    if (!arguments) {
        return nullptr;
    }
    return new SelectBrowserPage(*arguments, navigator, browsers, favourites);
}

std::vector<BrowserRowAction> SelectBrowserPage::actionsFor(
    const Browser& browser, const std::optional<BrowserProfile>& profile) {
    // Choosing the program itself would send the link straight back in.
    if (browser.isSelf) {
        return {};
    }
    std::vector<BrowserRowAction> actions;
    // A browser with two profiles gets no favourite action when asked about without a profile, but
    // gets one for each of the two. A browser without profiles gets it directly.
    if (profile || browser.profiles.empty()) {
        actions.push_back(favouriteAction(m_favourites, m_list->model()->favourites(), browser,
                                          profile,
                                          [this](const QString& error) { showError(error); }));
    }
    // Browser and profile are captured by value, so the action does not depend on the caller's
    // references when it runs later.
    actions.push_back(
        mainAction(QStringLiteral("Select"), browser, profile, [this, browser, profile]() {
            finish(BrowserAndProfileSelectResult{browser, profile});
        }));
    return actions;
}

void SelectBrowserPage::keyPressEvent(QKeyEvent* event) {
    // Esc that no control of the page took for itself leaves the page, as the back button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        finish({});
        return;
    }
    QWidget::keyPressEvent(event);
}

void SelectBrowserPage::finish(const std::any& result) {
    // A page that is not on top must not pop, as that would close whatever page covers it.
    if (m_finished || m_navigator.top() != this) {
        return;
    }
    // Set before the pop, so a second call arriving while the navigator is still closing the page
    // returns early.
    m_finished = true;
    m_navigator.pop(result);
}

void SelectBrowserPage::showError(const QString& text) {
    showErrorOn(m_messageBar, text);
}

void registerSelectBrowserRoute(Navigator& navigator, BrowsersPubSubReplay& browsers,
                                FavouritesStore& favourites) {
    // Both stores are captured by reference and used each time the route opens, so they must
    // outlive the registration.
    navigator.registerRoute(QLatin1String(SelectBrowserPage::kRoute),
                            [&browsers, &favourites](const std::any& argument, Navigator& shown) {
                                return SelectBrowserPage::create(argument, shown, browsers,
                                                                 favourites);
                            });
}

}  // namespace fw
