/*
 * Drives two pages in shown windows: the one that picks a snooze time, opened through a navigator
 * route, and the one that lists snoozed links out of a store. Both fixtures pin the time zone and
 * the clock, so the expected texts and instants are fixed. For the first page, a test opens the
 * route, acts on widgets or keys, and reads what the route's closing callback put in the fixture.
 * For the second, links are written to the store, and the checks compare the list, the stored
 * records and the message bar. The list follows the store through the event loop, so tests wait
 * before they look at it again.
 */
#include "app/page_wiring.h"
#include "browsers/browser_list.h"
#include "core/time_text.h"
#include "intents/url_intent_store.h"
#include "models/link_list_model.h"
#include "models/link_list_roles.h"
#include "rules/rule_dsl_parser.h"
#include "rules/rule_store.h"
#include "support/fake_event_clock.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "support/test_services.h"
#include "ui/alert_label.h"
#include "ui/dialogs/date_time_dialog.h"
#include "ui/dialogs/dialog_seam.h"
#include "ui/navigator.h"
#include "ui/pages/snooze_url_page.h"
#include "ui/pages/snoozed_urls_page.h"
#include "ui/widgets/empty_state_message.h"
#include "ui/widgets/link_card_widget.h"
#include "ui/widgets/link_search_bar.h"
#include "ui/widgets/message_bar.h"

#include "dialog_test_helpers.h"
#include "gui_helpers.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace fw {

// GoogleTest finds this by argument-dependent lookup when it prints a SnoozeTime from a failed
// comparison. It must stay in namespace fw itself: that lookup does not reach into the unnamed
// namespace below.
void PrintTo(const SnoozeTime& time, std::ostream* os) {
    *os << '"' << time.label.toStdString() << "\" at " << dateTimeText(time.time).toStdString();
}

namespace {

const QString kRoute = QStringLiteral("SnoozeUrlPage");

// The "SnoozeUrlPage" route of a navigator in a shown window, as the pending page opens it, in
// a time zone whose clocks go forward on 2025-03-30 at 02:00.
class SnoozeUrlPageTest : public ::testing::Test {
protected:
    // The window is shown and exposed before any page opens, because the tests check focus,
    // visibility and positions. The checks here use EXPECT, as GoogleTest's ASSERT macros do not
    // compile in a constructor.
    SnoozeUrlPageTest() {
        // The navigator is a child of the window, which deletes it. Its root is a blank widget
        // that does not count towards depth(), so the tests read depth 0 as "the route is closed".
        navigator = new Navigator([] { return new QWidget; }, &window);
        navigator->registerRoute(kRoute, snoozeUrlRoute());
        auto* column = new QVBoxLayout(&window);
        column->addWidget(navigator);
        window.resize(500, 700);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Opens the page at the clock's present; `result` is set when the route closes.
    SnoozeUrlPage& open() {
        // Several tests open the page more than once; without the reset, the result of an earlier
        // round would pass for this one's.
        result.reset();
        EXPECT_TRUE(navigator->pushNamed(kRoute, SnoozeUrlPageArguments{},
                                         [this](const std::any& r) { result = r; }));
        auto* page = qobject_cast<SnoozeUrlPage*>(navigator->top());
        EXPECT_NE(page, nullptr);
        return *page;
    }

    // The table as a person reads it: "Name | When" and one such line per row.
    static QStringList tableRows(const SnoozeUrlPage& page) {
        const QList<QPushButton*>& buttons = page.timeButtons();
        if (buttons.isEmpty()) {
            return {};
        }
        // The grid is reached through the first button's parent, so the rows are read from the
        // real layout and not from the page's own list of times.
        auto* grid = qobject_cast<QGridLayout*>(buttons.first()->parentWidget()->layout());
        QStringList rows;
        for (int row = 0; row < grid->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < 2; ++column) {
                const QLayoutItem* item = grid->itemAtPosition(row, column);
                // An empty cell is skipped, and a row without any text is dropped below, because
                // rowCount() also counts grid rows that hold nothing.
                if (!item) {
                    continue;
                }
                // A cell may be a label or a button. Any other item adds no text, including a
                // nested layout, whose widget() is null.
                if (auto* label = qobject_cast<QLabel*>(item->widget())) {
                    cells << label->text();
                } else if (auto* button = qobject_cast<QPushButton*>(item->widget())) {
                    cells << button->text();
                }
            }
            if (!cells.isEmpty()) {
                rows << cells.join(QStringLiteral(" | "));
            }
        }
        return rows;
    }

    // Gives nullopt both while the route is still open and when it closed without a SnoozeTime; a
    // test that must tell these apart looks at `result` itself. The pointer form of any_cast
    // returns null on an empty or differently typed value, where the reference form would throw.
    std::optional<SnoozeTime> chosen() const {
        const auto* time = result ? std::any_cast<SnoozeTime>(&*result) : nullptr;
        return time ? std::optional<SnoozeTime>(*time) : std::nullopt;
    }

    // Declared before the clock because members are built in this order, and the clock's starting
    // value is a local reading that needs the zone in place.
    test::ScopedTimeZone tz{"Europe/Berlin"};
    test::ScopedClock clock{test::localTime("2024-05-01 09:00")};  // a Wednesday
    QWidget window;
    Navigator* navigator = nullptr;
    // Set once the route closed: holding a SnoozeTime, or nothing.
    std::optional<std::any> result;
};

// The table keeps the order of its names, not of the times: the Monday rows (6 May) come before
// the Saturday rows (4 May).
TEST_F(SnoozeUrlPageTest, ListsTheNamedTimesLaterThanTheOpeningTime) {
    SnoozeUrlPage& page = open();
    // "9am Today" is the opening time itself: it is not offered.
    EXPECT_EQ(tableRows(page), QStringList({
                                   "Name | When",
                                   "In 15 minutes | 2024-05-01 09:15:00.000",
                                   "In 1 hour | 2024-05-01 10:00:00.000",
                                   "Midday Today | 2024-05-01 12:00:00.000",
                                   "5pm Today | 2024-05-01 17:00:00.000",
                                   "9am Tomorrow | 2024-05-02 09:00:00.000",
                                   "Midday Tomorrow | 2024-05-02 12:00:00.000",
                                   "5pm Tomorrow | 2024-05-02 17:00:00.000",
                                   "9am Monday | 2024-05-06 09:00:00.000",
                                   "Midday Monday | 2024-05-06 12:00:00.000",
                                   "5pm Monday | 2024-05-06 17:00:00.000",
                                   "9am Saturday | 2024-05-04 09:00:00.000",
                                   "Midday Saturday | 2024-05-04 12:00:00.000",
                                   "5pm Saturday | 2024-05-04 17:00:00.000",
                               }));
    EXPECT_EQ(page.accessibleName(), QStringLiteral("Snooze until"));
    EXPECT_TRUE(test::visibleLabelTexts(page).contains(QStringLiteral("Snooze until")));
    // The time buttons come first in the list of texts, so dropping that many leaves the footer's
    // two.
    EXPECT_EQ(test::buttonTexts(page).mid(page.timeButtons().size()),
              QStringList({"Cancel", "Pick own"}));
    // The footer's buttons sit at the right.
    EXPECT_GT(page.cancelButton()->x(), page.width() / 2);

    // `missing` names the times that must not be offered at that opening time; every other one
    // must be.
    struct Case {
        const char* openedAt;
        QStringList missing;
    };
    // The cases sit on the boundary. One second before 09:00 "9am Today" is still offered, while
    // at exactly 12:00 "Midday Today" is already gone, so a time must be strictly later than the
    // opening.
    const std::vector<Case> cases = {
        {"2024-05-01 08:59:59", {}},
        {"2024-05-01 12:00", {"9am Today", "Midday Today"}},
        {"2024-05-01 17:00", {"9am Today", "Midday Today", "5pm Today"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.openedAt);
        // Closes the page left open by the round before, or by the checks above in the first
        // round. The clock is set before open(), since the page offers times later than its
        // opening.
        navigator->pop();
        clock.set(test::localTime(c.openedAt));
        QStringList labels;
        for (const SnoozeTime& time : open().times()) {
            labels << time.label;
        }
        // Checks both directions at once: a name must be on the page exactly when `missing` does
        // not hold it.
        for (const SnoozeTime& time : snoozeTimes()) {
            EXPECT_EQ(labels.contains(time.label), !c.missing.contains(time.label))
                << time.label.toStdString();
        }
    }
}

TEST_F(SnoozeUrlPageTest, ChoosingARowClosesThePageWithThatTime) {
    SnoozeUrlPage& page = open();
    // Row 1 is "In 1 hour", which from the clock's 09:00 gives 10:00. The result is there as soon
    // as click() returns, without a turn of the event loop.
    page.timeButtons().at(1)->click();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(chosen(), (SnoozeTime{"In 1 hour", test::localTime("2024-05-01 10:00")}));
    EXPECT_EQ(navigator->depth(), 0);
}

TEST_F(SnoozeUrlPageTest, CancelEscAndBackCloseThePageWithNothing) {
    struct Way {
        const char* name;
        std::function<void(SnoozeUrlPage&)> leave;
    };
    const std::vector<Way> ways = {
        {"Cancel", [](SnoozeUrlPage& page) { page.cancelButton()->click(); }},
        {"the back button", [](SnoozeUrlPage& page) { page.backButton()->click(); }},
        {"Esc", [](SnoozeUrlPage& page) { QTest::keyClick(page.focusWidget(), Qt::Key_Escape); }},
        {"the keyboard's Back key",
         [](SnoozeUrlPage& page) { QTest::keyClick(page.focusWidget(), Qt::Key_Back); }},
        {"the mouse's back button",
         [](SnoozeUrlPage& page) {
             // The press alone must leave the page. It lands on a row's button, which must neither
             // swallow it nor choose its time.
             QTest::mousePress(page.timeButtons().first(), Qt::BackButton);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        SnoozeUrlPage& page = open();
        // The keyboard ways send their key to the focused widget, so the page must have given
        // focus to something on opening.
        ASSERT_NE(page.focusWidget(), nullptr);
        way.leave(page);
        // The outer optional tells that the route closed; the empty std::any inside tells that
        // nothing was chosen.
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->has_value());
        EXPECT_EQ(navigator->depth(), 0);
    }
}

// The focus order is the back button, the rows from top to bottom, Cancel, then "Pick own". Arrow
// keys and Tab walk the same order.
TEST_F(SnoozeUrlPageTest, TheKeyboardReachesEveryButtonFromTheFirstRow) {
    SnoozeUrlPage& page = open();
    const QList<QPushButton*>& rows = page.timeButtons();
    EXPECT_EQ(page.focusWidget(), rows.at(0));
    // Sends the key to whatever has focus now and returns the widget that has it afterwards, so
    // each check below starts where the last one ended.
    auto press = [&](Qt::Key key) {
        QTest::keyClick(page.focusWidget(), key);
        return page.focusWidget();
    };
    EXPECT_EQ(press(Qt::Key_Down), rows.at(1));
    EXPECT_EQ(press(Qt::Key_Up), rows.at(0));
    EXPECT_EQ(press(Qt::Key_Up), page.backButton());
    EXPECT_EQ(press(Qt::Key_Tab), rows.at(0));
    EXPECT_EQ(press(Qt::Key_Tab), rows.at(1));
    EXPECT_EQ(press(Qt::Key_Right), rows.at(2));
    EXPECT_EQ(press(Qt::Key_Backtab), rows.at(1));
    // Focus is on row 1 here. With 13 rows the loop presses Down 11 times, for i from 1 to 11, and
    // lands on row 12, the last.
    for (int i = 1; i < rows.size() - 1; ++i) {
        press(Qt::Key_Down);
    }
    EXPECT_EQ(page.focusWidget(), rows.last());
    EXPECT_EQ(press(Qt::Key_Down), page.cancelButton());
    EXPECT_EQ(press(Qt::Key_Right), page.pickOwnButton());
    EXPECT_EQ(press(Qt::Key_Left), page.cancelButton());
    // From Cancel, the first Up returns to the last row and the second reaches the one before it,
    // "Midday Saturday".
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    // Enter chooses the focused row.
    EXPECT_EQ(page.focusWidget(), rows.at(rows.size() - 2));
    QTest::keyClick(page.focusWidget(), Qt::Key_Return);
    EXPECT_EQ(chosen(), (SnoozeTime{"Midday Saturday", test::localTime("2024-05-04 12:00")}));
}

TEST_F(SnoozeUrlPageTest, TheRouteInsistsOnItsArguments) {
    // An empty std::any stands for a missing argument and 42 for one of the wrong type. Both must
    // be refused without leaving a page on the navigator.
    for (const std::any& argument : {std::any(), std::any(42)}) {
        EXPECT_FALSE(navigator->pushNamed(kRoute, argument));
        EXPECT_EQ(navigator->depth(), 0);
    }
}

// Answers the next date-time dialog with `answer`, then presses "Pick own".
void pickOwn(SnoozeUrlPage& page, const std::function<void(DateTimeDialog&)>& answer) {
    bool answered = false;
    // The answer is queued before the click, so that it is waiting when the dialog appears.
    // `answer` is copied into the handler, while `answered` is held by reference and must outlive
    // it, which the wait below sees to.
    answerNextDialog([&, answer](QDialog& dialog) {
        auto* picker = qobject_cast<DateTimeDialog*>(&dialog);
        // A failed ASSERT leaves only this lambda. `answered` then stays false, and the wait below
        // fails the test as well.
        ASSERT_NE(picker, nullptr);
        answer(*picker);
        answered = true;
    });
    page.pickOwnButton()->click();
    ASSERT_TRUE(test::processEventsUntil([&] { return answered; }));
}

// Reads the picker to the minute: 09:30:00 and 09:30:45 would both show as 09:30.
QString shown(const DateTimeDialog& picker) {
    return picker.editor()->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Sets the picker to the wall-clock reading `local` ("yyyy-MM-dd HH:mm") and presses "OK".
void confirm(DateTimeDialog& picker, const char* local) {
    const QString text = QString::fromLatin1(local);
    // For "2025-03-30 02:30", left(10) is the date and mid(11) skips the space to give "02:30".
    // Date and time are passed apart, so a reading that the clocks skip reaches the picker
    // unchanged and is not shifted by a QDateTime first.
    picker.setPicked(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")),
                     QTime::fromString(text.mid(11), QStringLiteral("HH:mm")));
    // This succeeds even when the picker refuses the time, so callers check the outcome
    // themselves.
    EXPECT_TRUE(test::click(picker, QStringLiteral("OK")));
}

TEST_F(SnoozeUrlPageTest, PickOwnStartsAtTheSameClockTimeTomorrow) {
    struct Case {
        const char* now;
        const char* start;
    };
    // The October case tells a calendar day from 24 hours: 24 hours after 14:00 on the 25th the
    // clocks would read 13:00. The March case cannot, as both ways of counting arrive at 03:30.
    const std::vector<Case> cases = {
        {"2024-05-01 09:30:45", "2024-05-02 09:30"},
        {"2024-12-31 23:59", "2025-01-01 23:59"},
        // Tomorrow's clocks skip 02:30: the first reading after it.
        {"2025-03-29 02:30", "2025-03-30 03:30"},
        // A day of 25 hours: still the same clock time.
        {"2025-10-25 14:00", "2025-10-26 14:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        clock.set(test::localTime(c.now));
        SnoozeUrlPage& page = open();
        pickOwn(page, [&](DateTimeDialog& picker) {
            EXPECT_EQ(shown(picker), QString::fromLatin1(c.start));
            EXPECT_TRUE(test::click(picker, QStringLiteral("Cancel")));
        });
        // Lets the dialog finish closing, so that a result delivered late would be caught by the
        // next check.
        test::drainEvents();
        // Cancelling the picker leaves the page open.
        EXPECT_FALSE(result.has_value());
        EXPECT_EQ(navigator->top(), &page);
        // Closes the page so that the next round opens a fresh one under its own clock.
        navigator->pop();
    }
}

TEST_F(SnoozeUrlPageTest, PickOwnRefusesTimesUpToNowAsTheClockReadsAtConfirming) {
    clock.set(test::localTime("2024-05-01 09:30"));
    SnoozeUrlPage& page = open();
    pickOwn(page, [&](DateTimeDialog& picker) {
        // The picker stood open for half an hour.
        clock.set(test::localTime("2024-05-01 10:00"));
        // 09:45 was still ahead when the picker opened at 09:30, but is past at confirming. 10:00
        // equals the present and is refused too, which makes 10:01 the earliest minute accepted.
        for (const char* refused : {"2024-04-30 12:00", "2024-05-01 09:45", "2024-05-01 10:00"}) {
            SCOPED_TRACE(refused);
            confirm(picker, refused);
            EXPECT_TRUE(picker.isVisible());
            EXPECT_TRUE(picker.problem()->isVisible());
            EXPECT_EQ(picker.problem()->text(), QStringLiteral("Pick a time later than now"));
            EXPECT_FALSE(result.has_value());
        }
        // Another reading takes the message away until the next "OK".
        picker.setPicked(QDate(2024, 5, 1), QTime(10, 1));
        // Setting a new reading is enough to hide the message; no "OK" has been pressed yet.
        EXPECT_FALSE(picker.problem()->isVisible());
        EXPECT_TRUE(test::click(picker, QStringLiteral("OK")));
    });
    // A time picked by hand carries the label "custom" in place of a row's name.
    EXPECT_EQ(chosen(), (SnoozeTime{"custom", test::localTime("2024-05-01 10:01")}));
    EXPECT_EQ(navigator->depth(), 0);
}

TEST_F(SnoozeUrlPageTest, PickOwnRefusesAClockTimeThatTheClocksSkip) {
    // The day before the change, so that 02:30 on the 30th lies ahead and can be refused only
    // because it does not exist.
    clock.set(test::localTime("2025-03-29 12:00"));
    SnoozeUrlPage& page = open();
    pickOwn(page, [&](DateTimeDialog& picker) {
        confirm(picker, "2025-03-30 02:30");
        EXPECT_TRUE(picker.isVisible());
        EXPECT_TRUE(picker.problem()->isVisible());
        EXPECT_TRUE(picker.problem()->text().startsWith(
            QStringLiteral("2025-03-30 02:30 does not exist here")))
            << picker.problem()->text().toStdString();
        EXPECT_FALSE(result.has_value());
        // The same picker is still usable after a refusal. The clocks jump from 02:00 to 03:00, so
        // 03:00 is the first reading after the gap. The expected instant is written in UTC and
        // does not depend on a local conversion.
        confirm(picker, "2025-03-30 03:00");
    });
    // 03:00 summer time is 01:00 UTC.
    EXPECT_EQ(
        chosen(),
        (SnoozeTime{"custom", fromDateTime(QDateTime(QDate(2025, 3, 30), QTime(1, 0), Qt::UTC))}));
}

// The Snoozed page as the program builds it, over a store of its own, in a window with the
// window's message bar.
class SnoozedPageTest : public ::testing::Test {
protected:
    // Writes straight to the store, past the page and its operations. The returned intent carries
    // the id under which the tests look the record up again.
    URLIntent add(const QString& url, URLIntentStatus status, Micros created,
                  std::optional<Micros> snoozedUntil = std::nullopt) {
        URLIntent intent(url);
        intent.created = created;
        intent.status = status;
        intent.snoozedUntil = snoozedUntil;
        intent_store::store(services.db(), intent);
        return intent;
    }

    // The page built by the program's wiring, or, with `model`, around that model.
    SnoozedUrlsPage& show(LinkListModel* model = nullptr) {
        // Call show() once per test: it gives the window its layout, and a widget holds only one.
        auto* column = new QVBoxLayout(&window);
        bar = new MessageBar(&window);
        // The countdown test needs a model that ticks by its own event clock, so this branch puts
        // the page together by hand around it. The other tests take the page that the program's
        // wiring creates.
        if (model) {
            auto* operations =
                new LinkOperations(services.store, services.engine, services.ruleResults, browsers,
                                   {URLIntentStatus::scheduled});
            page = new SnoozedUrlsPage({model, operations, bar, {}}, &window);
        } else {
            ShellHooks hooks;
            wirePageHooks(hooks, services.services(), browsers);
            page = qobject_cast<SnoozedUrlsPage*>(hooks.createPage(Page::snoozed, &window, *bar));
        }
        EXPECT_NE(page, nullptr);
        column->addWidget(page, 1);
        column->addWidget(bar);
        window.resize(700, 500);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return *page;
    }

    // Reads the model behind the view, so it gives what the list shows at the moment; a change in
    // the store appears only after events have been processed.
    QStringList shownUrls() const { return test::linkUrls(*page->listView()->model()); }

    // Both steps are needed: keys go to the focused view, and the view applies them to its current
    // row.
    void focusRow(int row) {
        page->listView()->setFocus();
        page->listView()->setCurrentIndex(page->listView()->model()->index(row, 0));
    }

    // Reads the record afresh at each call. The id must exist in the store, as the lookup's result
    // is dereferenced directly.
    URLIntent stored(std::int64_t id) { return *intent_store::findById(services.db(), id); }

    // Keeps only the kinds of the recorded actions, so tests can compare them without knowing the
    // other fields.
    std::vector<URLIntentActions> actionsOf(std::int64_t id) {
        std::vector<URLIntentActions> kinds;
        for (const URLIntentAction& action : intent_store::actionsOf(services.db(), id)) {
            kinds.push_back(action.action.value());
        }
        return kinds;
    }

    // Stored rules, one for each trigger, that would change any link they ran on.
    void storeRules() {
        // Counts up from 1, so the rules get positions 1, 2 and 3 in the order listed.
        int position = 0;
        for (const char* text : {"when url is unsnoozed\nthen add label \"woken\"",
                                 "when rules are manually run\nthen dismiss",
                                 "when url is added\nthen add label \"added\""}) {
            Rule rule = parseRuleDsl(QString::fromUtf8(text));
            rule.position = ++position;
            rule_store::store(services.db(), rule);
        }
    }

    test::ScopedTimeZone tz{"Europe/Berlin"};
    // Half a minute past the hour on purpose: the time left is then not a whole number of minutes,
    // which shows how the countdown text rounds.
    test::ScopedClock clock{test::localTime("2024-05-01 09:00:30")};
    // The window is declared after the services and the browsers, so it is destroyed first and
    // takes the page and the bar with it while what they were built on still exists.
    test::TestServices services;
    BrowsersPubSubReplay browsers{[] { return std::vector<Browser>{}; }};
    QWidget window;
    MessageBar* bar = nullptr;
    SnoozedUrlsPage* page = nullptr;
};

TEST_F(SnoozedPageTest, ListsSnoozedLinksSoonestToWakeFirstAndFollowsTheStore) {
    // The second link wakes at 10:00, the first at 11:00, and the third, added later, at 09:30.
    const Micros later = test::localTime("2024-05-01 10:00");
    // Stored, and created, in another order than they wake in.
    add(QStringLiteral("https://first.example/"), URLIntentStatus::scheduled, 1000,
        later + kMicrosPerMinute * 60);
    add(QStringLiteral("https://pending.example/"), URLIntentStatus::pending, 2000);
    add(QStringLiteral("https://second.example/"), URLIntentStatus::scheduled, 3000, later);
    show();
    EXPECT_EQ(shownUrls(), QStringList({"https://second.example/", "https://first.example/"}));
    // From 09:00:30 to 10:00:00 is 59 minutes and 30 seconds; the text drops the seconds and says
    // 59min.
    EXPECT_EQ(page->listView()->model()->index(0, 0).data(LinkStatusTextRole).toString(),
              QStringLiteral("Snoozed until: 2024-05-01 10:00:00.000 (in 59min)"));
    EXPECT_FALSE(page->emptyState()->isVisible());

    add(QStringLiteral("https://third.example/"), URLIntentStatus::scheduled, 500,
        later - kMicrosPerMinute * 30);
    // The link was added behind the open page, which picks it up only once events run. It then has
    // to be sorted to the top, not appended.
    ASSERT_TRUE(test::processEventsUntil([&] { return shownUrls().size() == 3; }));
    EXPECT_EQ(shownUrls().first(), QStringLiteral("https://third.example/"));
}

TEST_F(SnoozedPageTest, NothingSnoozedSaysSo) {
    // The store is not empty, so the message must depend on the links this page lists and not on
    // the store as a whole.
    add(QStringLiteral("https://pending.example/"), URLIntentStatus::pending, 2000);
    show();
    EXPECT_TRUE(page->emptyState()->isVisible());
    EXPECT_EQ(page->emptyState()->message(), QStringLiteral("Nothing Snoozed"));
}

TEST_F(SnoozedPageTest, CancelSnoozeMakesTheLinkPendingAtOnceWithoutRunningRules) {
    // The rules are there to leave a trace: had one run, the link would end up labelled or
    // dismissed, and the checks on status, labels and actions would fail.
    storeRules();
    struct Way {
        const char* name;
        std::function<void()> cancel;
    };
    const std::vector<Way> ways = {
        {"the row menu",
         [this]() {
             focusRow(0);
             QTest::keyClick(page->listView(), Qt::Key_Menu);
             // The menu does not block: keyClick() returns with it still open, and it is found as
             // the active popup.
             auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
             ASSERT_NE(menu, nullptr);
             EXPECT_EQ(test::menuEntries(*menu), QStringList{"Cancel Snooze"});
             // The menu names the key that does the same.
             EXPECT_EQ(test::menuEntry(*menu, "Cancel Snooze")->shortcut(),
                       QKeySequence(Qt::CTRL | Qt::Key_U));
             EXPECT_TRUE(test::chooseEntry(*menu, "Cancel Snooze"));
             // A popup left open would take the keys that the next way sends to the list.
             menu->close();
         }},
        {"Ctrl+U",
         [this]() {
             focusRow(0);
             // Delete would say the link goes away; it does nothing here.
             QTest::keyClick(page->listView(), Qt::Key_Delete);
             EXPECT_EQ(
                 stored(page->listView()->currentIndex().data(LinkIdRole).toLongLong()).status,
                 URLIntentStatus::scheduled);
             // A plain U is typed into the search field, as any letter is.
             QLineEdit* search = page->searchBar()->field();
             QTest::keyClick(page->listView(), Qt::Key_U);
             EXPECT_EQ(search->text(), QStringLiteral("u"));
             // The typed letter also searches. Clearing the field brings the link back through the
             // event loop, so the row can be focused again only after the wait.
             search->clear();
             ASSERT_TRUE(test::processEventsUntil([&] { return shownUrls().size() == 1; }));
             focusRow(0);
             QTest::keyClick(page->listView(), Qt::Key_U, Qt::ControlModifier);
         }},
    };
    // One page serves both ways, so the second also shows that the page still works after a
    // cancelled snooze.
    show();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Each round stores a record of its own with its own id, which is why exactly one
        // `restored` action is expected below in both rounds.
        const URLIntent snoozed =
            add(QStringLiteral("https://a.example/"), URLIntentStatus::scheduled, 1000,
                test::localTime("2024-05-02 09:00"));
        ASSERT_TRUE(test::processEventsUntil([&] { return shownUrls().size() == 1; }));
        // Takes away the message of the round before, so that the one found later belongs to this
        // round.
        bar->dismiss();
        way.cancel();
        // At once: the store has it before the event loop turns.
        const URLIntent after = stored(snoozed.id);
        EXPECT_EQ(after.status, URLIntentStatus::pending);
        EXPECT_EQ(after.snoozedUntil, std::nullopt);
        // The rule for unsnoozed links would have added the label "woken" here.
        EXPECT_EQ(after.labels, std::nullopt);
        EXPECT_EQ(actionsOf(snoozed.id), std::vector{URLIntentActions::restored});
        ASSERT_TRUE(test::processEventsUntil([&] { return shownUrls().isEmpty(); }));
        // A rule run put off to the event loop would happen now. The comparison of the whole
        // record below would then show the change.
        test::drainEvents();
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->text(), QStringLiteral("Snooze cancelled: the link is back in Pending"));
        EXPECT_FALSE(bar->isError());
        EXPECT_EQ(stored(snoozed.id), after);
    }
    EXPECT_TRUE(page->emptyState()->isVisible());
}

TEST_F(SnoozedPageTest, CancellingALinkWokenMeanwhileChangesNothing) {
    // The snooze ran out at 09:00 and the clock reads 09:00:30, but the link is still stored as
    // scheduled, so the page lists it.
    const URLIntent snoozed = add(QStringLiteral("https://a.example/"), URLIntentStatus::scheduled,
                                  1000, test::localTime("2024-05-01 09:00"));
    show();
    ASSERT_EQ(shownUrls().size(), 1);
    // The snooze expires and the program wakes the link before the page hears of it.
    URLIntent woken = stored(snoozed.id);
    // This changes only the copy in hand; recordAction() below writes it to the store along with
    // the action.
    woken.snoozeTime(std::nullopt);
    URLIntentAction restored;
    restored.action = URLIntentActions::restored;
    intent_store::recordAction(services.db(), woken, restored);
    const URLIntent before = stored(snoozed.id);

    // No events are processed between the waking and this call, so the page still acts on its
    // outdated list. The store has to decide, and the single `restored` action is the one recorded
    // above.
    page->restore(snoozed.id);
    EXPECT_EQ(stored(snoozed.id), before);
    EXPECT_EQ(actionsOf(snoozed.id), std::vector{URLIntentActions::restored});
    EXPECT_EQ(bar->text(), QStringLiteral("This link is no longer in this list"));
    EXPECT_FALSE(bar->isError());
}

TEST_F(SnoozedPageTest, TheCardCountsDownAtEveryMinute) {
    // Two clocks are in play: `clock` gives the time that the text is worked out from, and
    // `minutes` makes the ticks fire. Neither moves the other, so each step sets the time first
    // and then advances the ticks; the other way round, a tick could redraw the old text.
    test::FakeEventClock minutes;
    add(QStringLiteral("https://a.example/"), URLIntentStatus::scheduled, 1000,
        test::localTime("2024-05-01 10:00:30"));
    show(new LinkListModel(services.db(), {URLIntentStatus::scheduled},
                           LinkListModel::Order::recordOrder, nullptr, minutes));
    focusRow(0);
    // Asks for the active card at each call, since it may be absent or replaced while events run.
    // The whole label text must match, closing bracket included.
    auto cardSays = [&](const QString& text) {
        return page->activeCard() &&
               test::visibleLabelTexts(*page->activeCard())
                   .contains(QStringLiteral("Snoozed until: 2024-05-01 10:00:30.000 (in ") + text +
                             u')');
    };
    ASSERT_NE(page->activeCard(), nullptr);
    // From 09:00:30 to 10:00:30 is exactly 60 minutes, written as 1h.
    EXPECT_TRUE(cardSays(QStringLiteral("1h")))
        << test::visibleLabelTexts(*page->activeCard()).join(u'\n').toStdString();
    clock.set(test::localTime("2024-05-01 09:01:00"));
    // The next full minute is 30 seconds after 09:00:30. At 09:01:00 there are 59 minutes and 30
    // seconds left, shown as 59min.
    minutes.advance(std::chrono::seconds(30));
    EXPECT_TRUE(test::processEventsUntil([&] { return cardSays(QStringLiteral("59min")); }));
    // One minute past the wake time: a link still snoozed keeps counting, into negative minutes.
    clock.set(test::localTime("2024-05-01 10:01:30"));
    minutes.advance(std::chrono::hours(1));
    EXPECT_TRUE(test::processEventsUntil([&] { return cardSays(QStringLiteral("-1min")); }));
}

}  // namespace
}  // namespace fw
