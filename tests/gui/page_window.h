#pragma once

#include "app/page_wiring.h"
#include "browsers/browser_list.h"
#include "browsers/favourites_store.h"
#include "support/test_services.h"
#include "ui/navigator.h"
#include "ui/pages/select_browser_page.h"
#include "ui/pages/snooze_url_page.h"
#include "ui/widgets/message_bar.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace fw::test {

// A page as the program builds it, over a store of its own, in a shown window with the
// window's message bar and a navigator for the browser and snooze screens its keys open.
class PageWindow {
protected:
    // Shows the window; the navigator builds the page as it shows its home.
    QWidget* showPage(Page which) {
        navigator = new Navigator(
            [this, which]() {
                auto* home = new QWidget;
                auto* column = new QVBoxLayout(home);
                bar = new MessageBar(home);
                ShellHooks hooks;
                wirePageHooks(hooks, services.services(), browsers, &favourites);
                shownPage = hooks.createPage(which, home, *bar);
                EXPECT_NE(shownPage, nullptr);
                column->addWidget(shownPage, 1);
                column->addWidget(bar);
                return home;
            },
            &window);
        registerSelectBrowserRoute(*navigator, browsers, favourites);
        navigator->registerRoute(QLatin1String(SnoozeUrlPage::kRoute), snoozeUrlRoute());
        auto* column = new QVBoxLayout(&window);
        column->addWidget(navigator);
        navigator->home();
        window.resize(900, 600);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return shownPage;
    }

    TestServices services;
    BrowsersPubSubReplay browsers{[] { return std::vector<Browser>{}; }};
    FavouritesStore favourites;
    QWidget window;
    Navigator* navigator = nullptr;
    MessageBar* bar = nullptr;
    QWidget* shownPage = nullptr;
};

}  // namespace fw::test
