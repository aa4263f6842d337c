// The "Open Link" window: what it offers, its keys, and what it reports.

#include "browsers/browser_list.h"
#include "browsers/favourites_store.h"
#include "models/browser_list_model.h"
#include "support/test_env.h"
#include "ui/open_link_prompt_window.h"
#include "ui/pages/select_browser_page.h"
#include "ui/widgets/browser_list.h"
#include "ui/widgets/card_pictures.h"
#include "ui/widgets/message_bar.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace fw {
namespace {

// The optional index picks which profile is marked default: {"Default Profile", "Work"} with 1
// marks "Work". Without it no profile is marked, which is how the tests get a browser that has
// profiles but no default.
Browser browser(const QString& name, std::vector<QString> profiles = {},
                std::optional<int> defaultProfile = std::nullopt) {
    Browser result;
    result.name = name;
    result.executable = name.toLower();
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        BrowserProfile profile;
        profile.name = profiles[i];
        // The optional is tested before it is read, so an absent default is not dereferenced. The
        // cast keeps the comparison with the loop index unsigned.
        profile.isDefault = defaultProfile && static_cast<std::size_t>(*defaultProfile) == i;
        result.addProfile(profile);
    }
    return result;
}

// The four hooks write into the fixture's vectors and answer with its error strings, so a test
// scripts the outcome by setting members and then reads back what the window asked for. The hooks
// hold a pointer to the fixture and read the strings at call time, so an error can be changed
// while a window is open.
class PromptWindowTest : public ::testing::Test {
protected:
    // The body of this destructor runs before the members are destroyed, so a browser search still
    // using the semaphore or the browser list gets to finish first. Draining comes last, to
    // deliver what the finished work has queued for this thread.
    ~PromptWindowTest() override {
        // Permits go out before the wait. The other way round, a search still blocked in acquire()
        // would keep waitForDone() from returning, as it does after a test that calls
        // makeWindow(false) and stops there.
        release.release(100);
        BrowsersPubSubReplay::discoveryPool().waitForDone();
        CardPictures::decodePool().waitForDone();
        test::drainEvents();
    }

    // By default one permit is released and events run until Open Default is enabled, which marks
    // the arrival of the browser list. With false the search stays blocked, so a test can look at
    // the window before the browsers are known.
    std::unique_ptr<OpenLinkPromptWindow> makeWindow(bool waitForBrowsers = true) {
        auto window = std::make_unique<OpenLinkPromptWindow>(
            start, replay, favourites,
            OpenLinkPromptWindow::Hooks{
                [this](const Browser& b, const std::optional<BrowserProfile>& profile,
                       const QString& url) {
                    // The call is recorded before the error is returned, so `opened` holds
                    // attempts, failed ones included. A missing profile is recorded as a null
                    // string, which compares equal to an empty one.
                    opened.push_back({b.name, profile ? profile->name : QString(), url});
                    return openError;
                },
                [this](const PromptResult& result) {
                    // A report that is refused is recorded too, so a test that sets reportError
                    // must not read the size of `reports` as the number of choices taken.
                    reports.push_back(result);
                    return reportError;
                },
                [this](const QString& url) {
                    appsAskedFor.push_back(url);
                    return apps;
                },
                [this](const AppChoice& app) {
                    appsOpened.push_back(app.address);
                    return appError;
                }});
        window->show();
        if (waitForBrowsers) {
            release.release();
            // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
            // returning void. On a timeout the failure is noted and the window is still handed to
            // the test.
            EXPECT_TRUE(
                test::processEventsUntil([&] { return window->openDefaultButton()->isEnabled(); }));
        }
        return window;
    }

    // The defaulted comparison goes member by member, which lets a test compare the whole vector
    // of openings, order and count included, in one assertion.
    struct Opened {
        QString browser;
        QString profile;
        QString url;
        bool operator==(const Opened&) const = default;
    };

    // Window id 1, the link, and no browser or profile chosen by the rules. The window gets this
    // when it is built, so tests change it before makeWindow(). The host has a subdomain and a
    // two-part ending, so the site name offered by the check box differs from the host.
    PromptStart start{1, QStringLiteral("https://docs.example.co.uk/a?b=1"), std::nullopt,
                      std::nullopt};
    // Firefox's default is its second profile, so opening "Work" shows that the default was used
    // and not simply the first. Chromium has no default, so there "Person 1" shows the fallback to
    // the first.
    std::vector<Browser> installed{
        browser(QStringLiteral("Firefox"), {"Default Profile", "Work"}, 1),
        browser(QStringLiteral("Chromium"), {"Person 1", "Person 2"})};
    // Starts with no permits, so a browser search blocks until a test or the destructor releases
    // one.
    QSemaphore release;
    // Declared after the semaphore and the browser list that its function uses. Members are
    // destroyed in reverse order, so both still exist while this one goes away.
    BrowsersPubSubReplay replay{[this]() {
        release.acquire();
        return installed;
    }};
    FavouritesStore favourites;
    std::vector<Opened> opened;
    std::vector<PromptResult> reports;
    // An empty string from a hook means success and a non-empty one is the message of the failure,
    // so by default openings and reports succeed.
    QString openError;
    QString reportError;
    std::vector<AppChoice> apps;
    QStringList appsAskedFor;
    QStringList appsOpened;
    QString appError;
};

// An app that takes the link has a card of its own above the browsers; it opens as a browser
// card does, with the app's name reported for the history and never as a rule for the site.
TEST_F(PromptWindowTest, AnAppThatTakesTheLinkIsOfferedAndItsOpeningReported) {
    // Set before makeWindow(), since the apps are asked about this link and the list below checks
    // that the question came exactly once.
    start.url = QStringLiteral("https://zoom.us/j/123");
    apps = {{QStringLiteral("Zoom"),
             QStringLiteral("Zoom Workplace"),
             {},
             {QStringLiteral("zoom")},
             QStringLiteral("zoommtg://zoom.us/join?action=join&confno=123")}};
    // Makes the first click fail, so the same card can be tried again on the same window once the
    // error is cleared.
    appError = QStringLiteral("Could not start Zoom Workplace: no such file");
    auto window = makeWindow();
    EXPECT_EQ(appsAskedFor, QStringList{start.url});
    ASSERT_EQ(window->appButtons().size(), 1);
    QPushButton* card = window->appButtons().front();
    EXPECT_EQ(card->text(), QStringLiteral("Open in Zoom Workplace"));
    EXPECT_EQ(card->accessibleName(), card->text());

    card->click();  // fails to start: nothing is reported and the window stays
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(window->reported());

    appError.clear();
    // Ticked on purpose: the report below must still say `always` is false, because opening in an
    // app does not make a rule for the site.
    window->alwaysCheckBox()->setChecked(true);
    card->click();
    // Two entries for one successful opening: the hook records the failed first click as well.
    EXPECT_EQ(appsOpened, (QStringList{apps[0].address, apps[0].address}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, PromptResult::Kind::open);
    EXPECT_EQ(reports[0].browserName, QStringLiteral("Zoom Workplace"));
    EXPECT_FALSE(reports[0].always);
    EXPECT_EQ(reports[0].url, start.url);
    EXPECT_TRUE(window->reported());
    EXPECT_TRUE(opened.empty());  // no browser
}

TEST_F(PromptWindowTest, IsADialogForTheWindowManagerAndForAssistiveTechnology) {
    // The role and the name do not depend on the browsers, so the search is left blocked and the
    // fixture's destructor lets it go.
    auto window = makeWindow(false);
    EXPECT_EQ(window->windowType(), Qt::Dialog);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(window.get());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Dialog);
    EXPECT_EQ(face->text(QAccessible::Name), "Open Link");
}

TEST_F(PromptWindowTest, SaysHowManyMoreLinksWaitInPending) {
    auto window = makeWindow(false);
    QLabel* waiting = window->waitingLabel();
    EXPECT_FALSE(waiting->isVisible());
    // Both counts go to the same window, larger first, so the text has to be replaced and to
    // switch from plural to singular, for the eye and for the accessible name alike.
    const std::pair<int, const char*> cases[] = {
        {2, "2 more links are waiting in Pending"},
        {1, "1 more link is waiting in Pending"},
    };
    for (const auto& [count, text] : cases) {
        window->setWaitingLinks(count);
        EXPECT_TRUE(waiting->isVisible()) << count;
        EXPECT_EQ(waiting->text(), text);
        EXPECT_EQ(waiting->accessibleName(), text);
    }
    // Zero hides the label again after it has been shown, which is a different path from the label
    // that starts out hidden.
    window->setWaitingLinks(0);
    EXPECT_FALSE(waiting->isVisible());
}

TEST_F(PromptWindowTest, ShowsTheLinkInFullAndOneNumberedCardPerBrowserButNeverItself) {
    Browser self = browser(QStringLiteral("Forkwise"));
    self.isSelf = true;
    // Put first, so that a window failing to skip it would number it 1 and push Firefox to 2. The
    // expected cards therefore check the numbering as well as the omission.
    installed.insert(installed.begin(), self);
    auto window = makeWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Open Link"));
    EXPECT_EQ(window->linkLabel()->text(), start.url);
    // The flag is tested as a bit among others, since a label can allow several kinds of
    // interaction at once.
    EXPECT_TRUE(window->linkLabel()->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QStringList cards;
    for (QPushButton* card : window->browserButtons()) {
        cards.append(card->text());
        EXPECT_EQ(card->accessibleName(), card->text());
    }
    EXPECT_EQ(cards, (QStringList{"1  Firefox", "2  Chromium"}));
    // For docs.example.co.uk the offer names example.co.uk: the subdomain is dropped and the
    // two-part ending "co.uk" is kept whole.
    EXPECT_EQ(window->alwaysCheckBox()->text(),
              QStringLiteral("Always open links from example.co.uk here"));
    // The element type is spelled out because the list mixes push buttons and a check box, and a
    // braced list of different pointer types cannot be deduced.
    for (QWidget* control :
         std::initializer_list<QWidget*>{window->openDefaultButton(), window->snoozeButton(),
                                         window->dismissButton(), window->alwaysCheckBox()}) {
        // QWidget has no text() of its own, so the caption is read through the "text" property
        // that both button classes inherit.
        EXPECT_EQ(control->accessibleName(), control->property("text").toString());
    }
    EXPECT_EQ(window->openDefaultButton()->text(), QStringLiteral("Open Default"));
    EXPECT_EQ(window->snoozeButton()->text(), QStringLiteral("Snooze"));
    EXPECT_EQ(window->dismissButton()->text(), QStringLiteral("Dismiss"));
}

TEST_F(PromptWindowTest, KeysChooseAndEachChoiceIsReportedOnceThenTheWindowCloses) {
    struct Case {
        const char* name;
        std::function<void(OpenLinkPromptWindow&)> act;
        // Empty means that nothing may be reported. Whether the window then closes or stays is
        // decided in the loop from the case's name.
        std::optional<PromptResult::Kind> reported;
        std::vector<Opened> opened;
    };
    const QString url = start.url;
    const std::vector<Case> cases = {
        {"digit 1: the first card, its default profile",
         [](auto& w) { QTest::keyClick(&w, Qt::Key_1); },
         PromptResult::Kind::open,
         {{"Firefox", "Work", url}}},
        {"digit 2: a browser with no default profile opens its first",
         [](auto& w) { QTest::keyClick(&w, Qt::Key_2); },
         PromptResult::Kind::open,
         {{"Chromium", "Person 1", url}}},
        {"a digit past the cards does nothing",
         [](auto& w) { QTest::keyClick(&w, Qt::Key_3); },
         std::nullopt,
         {}},
        {"Enter: Open Default, the first browser when the rules chose none",
         [](auto& w) { QTest::keyClick(&w, Qt::Key_Return); },
         PromptResult::Kind::open,
         {{"Firefox", "Work", url}}},
        {"S snoozes",
         [](auto& w) { QTest::keyClick(&w, Qt::Key_S); },
         PromptResult::Kind::snooze,
         {}},
        {"D dismisses",
         [](auto& w) { QTest::keyClick(&w, Qt::Key_D); },
         PromptResult::Kind::dismiss,
         {}},
        {"Esc closes without a choice",
         [](auto& w) { QTest::keyClick(&w, Qt::Key_Escape); },
         std::nullopt,
         {}},
        {"a click on a card",
         [](auto& w) { w.browserButtons()[1]->click(); },
         PromptResult::Kind::open,
         {{"Chromium", "Person 1", url}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The records belong to the fixture and outlive one window, so they are emptied for each
        // case. Otherwise the count of one report would fail from the second choice on.
        opened.clear();
        reports.clear();
        auto window = makeWindow();
        c.act(*window);
        if (c.reported) {
            // A second key after the choice changes nothing.
            QTest::keyClick(window.get(), Qt::Key_D);
        }
        EXPECT_EQ(opened, c.opened);
        if (c.reported) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].kind, *c.reported);
            EXPECT_EQ(reports[0].url, url);
            EXPECT_EQ(reports[0].windowId, 1);
            // Snooze and dismiss open nothing, so they have no browser or profile to compare with
            // the report.
            if (!c.opened.empty()) {
                EXPECT_EQ(reports[0].browserName, c.opened[0].browser);
                EXPECT_EQ(reports[0].profileName, c.opened[0].profile);
            }
            EXPECT_FALSE(window->isVisible());
        } else if (c.name[0] == 'E') {
            EXPECT_TRUE(reports.empty());
            EXPECT_FALSE(window->isVisible());
        } else {
            EXPECT_TRUE(reports.empty());
            EXPECT_TRUE(window->isVisible());
        }
    }
}

TEST_F(PromptWindowTest, OpenDefaultUsesTheRulesBrowserAndProfile) {
    struct Case {
        std::optional<QString> browser;
        std::optional<QString> profile;
        Opened expected;
    };
    const QString url = start.url;
    // The fallbacks go one step at a time. A profile that is missing or unknown, as "Gone", falls
    // back to Chromium's first because Chromium has no default. A browser that is not installed
    // falls back to the first browser, Firefox, with its default "Work".
    const Case cases[] = {
        {QStringLiteral("Chromium"), QStringLiteral("Person 2"), {"Chromium", "Person 2", url}},
        {QStringLiteral("Chromium"), std::nullopt, {"Chromium", "Person 1", url}},
        {QStringLiteral("Chromium"), QStringLiteral("Gone"), {"Chromium", "Person 1", url}},
        {QStringLiteral("Not installed"), std::nullopt, {"Firefox", "Work", url}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.browser.value_or("none").toStdString());
        opened.clear();
        // Both fields are written in each round, including the empty ones, so a profile from the
        // previous case cannot leak into the next window.
        start.browserName = c.browser;
        start.profileName = c.profile;
        auto window = makeWindow();
        window->openDefaultButton()->click();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], c.expected);
    }
}

TEST_F(PromptWindowTest, OpenDefaultWaitsForTheBrowsersAndWithoutAnyReportsNothing) {
    // Emptied before the window exists; the search reads the list only after a permit is released
    // further down.
    installed.clear();
    auto window = makeWindow(false);
    EXPECT_FALSE(window->openDefaultButton()->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_TRUE(opened.empty());
    release.release();
    // The button is enabled although the list is empty: it signals that the search has ended, not
    // that a browser was found. The same key that did nothing before now produces the message.
    ASSERT_TRUE(test::processEventsUntil([&] { return window->openDefaultButton()->isEnabled(); }));
    EXPECT_EQ(window->browsersState()->text(), QStringLiteral("No browser was found."));
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(window->messageBar()->isError());
    EXPECT_EQ(window->messageBar()->text(),
              QStringLiteral("No browser was found to open the link in."));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(PromptWindowTest, ABrowserThatFailsToStartOrAnUnheardReportKeepsTheWindowOpen) {
    openError = QStringLiteral("Could not start Firefox: no such file");
    ::testing::internal::CaptureStderr();
    // Stderr is being captured from here until the last key, and the captured text is thrown away,
    // so output from the failures staged here does not clutter the test log.
    auto window = makeWindow();
    QTest::keyClick(window.get(), Qt::Key_1);
    // The opening comes before the report, so a browser that does not start leaves nothing
    // reported and the choice still open.
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->messageBar()->text(), openError);

    openError.clear();
    reportError = QStringLiteral("Forkwise is not running");
    QTest::keyClick(window.get(), Qt::Key_D);
    EXPECT_TRUE(window->isVisible());
    // The dismissal did reach the hook, but the hook answered with an error, so the window does
    // not count it as reported and accepts the same key again.
    EXPECT_FALSE(window->reported());
    EXPECT_TRUE(window->messageBar()->text().contains(reportError));

    // Once the main instance hears it, the choice is taken.
    reportError.clear();
    QTest::keyClick(window.get(), Qt::Key_D);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(window->reported());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(PromptWindowTest, AlwaysOpenIsReportedWithTheChoiceAndCtrlCCopiesTheLink) {
    auto window = makeWindow();
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), start.url);
    EXPECT_TRUE(reports.empty());

    // Focus sits on the check box, so Space ticks it. The digit that follows is sent to the same
    // widget, and must still act as the window's key for the second card.
    window->alwaysCheckBox()->setFocus();
    QTest::keyClick(window->alwaysCheckBox(), Qt::Key_Space);
    EXPECT_TRUE(window->alwaysCheckBox()->isChecked());
    QTest::keyClick(window->alwaysCheckBox(), Qt::Key_2);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].always);
    EXPECT_EQ(reports[0].browserName, QStringLiteral("Chromium"));
}

// "More" lists every browser and profile on a page above the prompt, with the keyboard on that
// card's browser. Selecting a profile there opens the link as a card does; Back or Esc returns
// to the prompt, choosing nothing.
TEST_F(PromptWindowTest, MoreListsTheProfilesAboveThePromptAndAProfileChosenThereOpens) {
    // `act` gets the page that "More" has opened and ends it in one of the ways tested. An empty
    // `opened` stands for a return to the prompt, with nothing chosen.
    struct Case {
        const char* name;
        std::function<void(PromptWindowTest&, SelectBrowserPage&)> act;
        std::vector<Opened> opened;
    };
    const QString url = start.url;
    const std::vector<Case> cases = {
        {"Enter on a profile row",
         [](PromptWindowTest&, SelectBrowserPage& page) {
             BrowserList& list = *page.browserList();
             list.view()->setCurrentIndex(
                 list.model()->indexOf(QStringLiteral("Chromium"), QStringLiteral("Person 2")));
             QTest::keyClick(list.view(), Qt::Key_Return);
         },
         {{"Chromium", "Person 2", url}}},
        {"Select on the browser's own row: its default profile, as its card",
         [](PromptWindowTest&, SelectBrowserPage& page) {
             BrowserList& list = *page.browserList();
             // No profile is named, so the index is that of the browser's own row, and the opening
             // falls back to the default "Work" as a click on the card would.
             list.view()->setCurrentIndex(list.model()->indexOf(QStringLiteral("Firefox")));
             QTest::keyClick(list.view(), Qt::Key_Return);
         },
         {{"Firefox", "Work", url}}},
        {"Esc",
         [](PromptWindowTest&, SelectBrowserPage& page) {
             QTest::keyClick(page.browserList()->view(), Qt::Key_Escape);
         },
         {}},
        {"Back",
         [](PromptWindowTest&, SelectBrowserPage& page) { page.backButton()->click(); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        reports.clear();
        auto window = makeWindow();
        for (QPushButton* more : window->moreButtons()) {
            EXPECT_EQ(more->text(), QStringLiteral("More"));
            EXPECT_EQ(more->accessibleName(), more->text());
            EXPECT_TRUE(more->focusPolicy() & Qt::TabFocus);
        }
        ASSERT_EQ(window->moreButtons().size(), 2);
        // The "More" buttons follow the order of the cards, so the second belongs to Chromium.
        // Using the second also shows that the page does not merely start on its first row.
        QTest::keyClick(window->moreButtons()[1], Qt::Key_Space);
        SelectBrowserPage* page = window->profilesPage();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisible());
        EXPECT_FALSE(window->openDefaultButton()->isVisible());
        // The keyboard lands on that card's browser once the page lists it.
        ASSERT_TRUE(test::processEventsUntil([&] {
            const QModelIndex chromium =
                page->browserList()->model()->indexOf(QStringLiteral("Chromium"));
            // The row must exist before it can be compared: until the page has its list, indexOf()
            // gives an invalid index, and an empty view's current index is invalid as well, so
            // equality alone would pass too early.
            return chromium.isValid() && page->browserList()->view()->currentIndex() == chromium;
        }));
        // The prompt's own keys do not reach through the page.
        QTest::keyClick(page, Qt::Key_D);
        // On the prompt these keys would dismiss the link and open the first card. An opening that
        // slipped through would also show up in the comparison of `opened` after the action.
        QTest::keyClick(page, Qt::Key_1);
        EXPECT_TRUE(reports.empty());

        c.act(*this, *page);
        EXPECT_EQ(opened, c.opened);
        if (c.opened.empty()) {
            EXPECT_TRUE(reports.empty());
            // Leaving the page makes the window give it up, so `page` is not used after the action
            // and the window is asked again.
            EXPECT_EQ(window->profilesPage(), nullptr);
            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(window->openDefaultButton()->isVisible());
        } else {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].kind, PromptResult::Kind::open);
            EXPECT_EQ(reports[0].browserName, c.opened[0].browser);
            EXPECT_EQ(reports[0].profileName, c.opened[0].profile);
            EXPECT_FALSE(window->isVisible());
        }
    }
}

}  // namespace
}  // namespace fw
