#include "app/page_wiring.h"
#include "browsers/browser_list.h"
#include "browsers/favourites_store.h"
#include "intents/url_intent_store.h"
#include "support/test_env.h"
#include "support/test_services.h"
#include "ui/navigator.h"
#include "ui/pages/snooze_url_page.h"
#include "ui/pages/url_page_base.h"
#include "ui/widgets/link_search_bar.h"
#include "ui/widgets/message_bar.h"

#include "gui_helpers.h"
#include "page_window.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace fw {
namespace {

// The Pending, History and Snoozed pages as the program builds them, each with its search field,
// in a window with a navigator for the screens a key could open.
class LinkSearchPageTest : public ::testing::TestWithParam<Page>, protected test::PageWindow {
protected:
    URLIntentStatus pageStatus() const {
        switch (GetParam()) {
            case Page::history:
                return URLIntentStatus::dismissed;
            case Page::snoozed:
                return URLIntentStatus::scheduled;
            default:
                return URLIntentStatus::pending;
        }
    }

    void add(const QString& url, Micros created, std::optional<URLIntentStatus> status = {}) {
        URLIntent intent(url);
        intent.created = created;
        intent.status = status.value_or(pageStatus());
        intent.snoozedUntil = created;
        intent_store::store(services.db(), intent);
    }

    void show() {
        page = qobject_cast<UrlPageBase*>(showPage(GetParam()));
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->searchBar(), nullptr);
    }

    QStringList shownUrls() const { return test::linkUrls(*page->listView()->model()); }
    QLineEdit* field() const { return page->searchBar()->field(); }
    QLabel* count() const { return page->searchBar()->countLabel(); }

    // Types `text` a key at a time into whatever has the keyboard, as a person does.
    static void type(const QString& text) {
        for (const QChar c : text) {
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
        }
    }

    void focusList() {
        page->listView()->setFocus();
        page->listView()->setCurrentIndex(page->listView()->model()->index(0, 0));
        ASSERT_EQ(QApplication::focusWidget(), page->listView());
    }

    UrlPageBase* page = nullptr;
};

TEST_P(LinkSearchPageTest, TypingInTheListSearchesItAndEscShowsItAllAgain) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    add(QStringLiteral("https://shop.example/kettle"), 1000);
    add(QStringLiteral("https://news.example/"), 2000);
    add(QStringLiteral("https://shop.example/pans"), 3000);
    // Not in this list, though it matches.
    add(QStringLiteral("https://shop.example/elsewhere"), 4000,
        pageStatus() == URLIntentStatus::pending ? URLIntentStatus::seen
                                                 : URLIntentStatus::pending);
    show();
    EXPECT_EQ(field()->placeholderText(), QStringLiteral("Search links"));
    EXPECT_EQ(field()->accessibleName(), field()->placeholderText());
    EXPECT_FALSE(count()->isVisible());
    const QStringList all = shownUrls();
    ASSERT_EQ(all.size(), 3);

    // The letters of a link typed in the list go to the field, "s" of "https" included: none of
    // them acts on the current row.
    focusList();
    type(QStringLiteral("https://SHOP.exa"));
    EXPECT_EQ(navigator->top(), navigator->home());
    EXPECT_EQ(QApplication::focusWidget(), field());
    EXPECT_EQ(field()->text(), QStringLiteral("https://SHOP.exa"));
    QStringList shop = shownUrls();
    shop.sort();
    EXPECT_EQ(shop, (QStringList{"https://shop.example/kettle", "https://shop.example/pans"}));
    EXPECT_TRUE(count()->isVisible());
    EXPECT_EQ(count()->text(), QStringLiteral("2 of 3"));
    EXPECT_EQ(count()->accessibleName(), count()->text());

    // Live as it is typed, and as the store changes.
    type(QStringLiteral(" ket"));
    EXPECT_EQ(shownUrls(), QStringList{"https://shop.example/kettle"});
    EXPECT_EQ(count()->text(), QStringLiteral("1 of 3"));
    add(QStringLiteral("https://shop.example/kettles"), 5000);
    add(QStringLiteral("https://other.example/"), 6000);
    ASSERT_TRUE(test::processEventsUntil([&] { return shownUrls().size() == 2; }));
    ASSERT_TRUE(test::processEventsUntil([&] { return count()->text() == "2 of 5"; }));

    // Down takes the keyboard to the list; Esc in the field clears it.
    QTest::keyClick(field(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), page->listView());
    EXPECT_TRUE(page->listView()->currentIndex().isValid());
    field()->setFocus();
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(field()->text(), QString());
    EXPECT_EQ(shownUrls().size(), 5);
    EXPECT_FALSE(count()->isVisible());

    // Ctrl+F and "/" ask for the field without typing in it.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_F, Qt::ControlModifier}, std::pair{Qt::Key_Slash, Qt::NoModifier}}) {
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        focusList();
        QTest::keyClick(page->listView(), key, modifiers);
        EXPECT_EQ(QApplication::focusWidget(), field());
        EXPECT_EQ(field()->text(), QString());
    }
    // A search that finds nothing says so in its count; thousands are grouped.
    services.db().write([&] {
        for (int i = 0; i < 1000; ++i) {
            add(QStringLiteral("https://many.example/%1").arg(i), 10000 + i);
        }
    });
    ASSERT_TRUE(test::processEventsUntil([&] { return shownUrls().size() == 1005; }));
    type(QStringLiteral("nowhere"));
    EXPECT_TRUE(shownUrls().isEmpty());
    EXPECT_EQ(count()->text(), QStringLiteral("0 of 1,005"));
    // A search that matches more than a screen shows its first screen, then all of it.
    QTest::keyClick(field(), Qt::Key_Escape);
    type(QStringLiteral("many"));
    ASSERT_TRUE(test::processEventsUntil([&] { return shownUrls().size() == 1000; }));
    EXPECT_EQ(count()->text(), QStringLiteral("1,000 of 1,005"));
}

INSTANTIATE_TEST_SUITE_P(Pages, LinkSearchPageTest,
                         ::testing::Values(Page::pending, Page::history, Page::snoozed),
                         [](const auto& info) { return pageTitle(info.param).toStdString(); });

}  // namespace
}  // namespace fw
