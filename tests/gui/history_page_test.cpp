/*
 * Tests the history list end to end: links are written straight into an intent store, the page
 * lists them through its model, and key presses or page calls act on them. The fixture holds the
 * store, the browser list, the window and pointers to the page and its message bar; both pointers
 * are null until show() has run, so every test calls it before using them. Store changes reach the
 * page through the event loop, so tests wait with processEventsUntil before checking the list.
 * Dialog answers are registered before the call that opens the dialog.
 */
#include "app/page_wiring.h"
#include "browsers/browser_list.h"
#include "intents/url_intent_store.h"
#include "models/link_list_roles.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "support/test_services.h"
#include "ui/dialogs/dialog_seam.h"
#include "ui/dialogs/url_history_dialog.h"
#include "ui/pages/list_past_urls_page.h"
#include "ui/widgets/empty_state_message.h"
#include "ui/widgets/label_chip.h"
#include "ui/widgets/link_card_widget.h"
#include "ui/widgets/message_bar.h"

#include "gui_helpers.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace fw {
namespace {

// The History page as the program builds it, over a store of its own, in a window with the
// window's message bar.
class HistoryPageTest : public ::testing::Test {
protected:
    // Takes the creation time from the caller instead of the clock, so the test fixes the order of
    // the list. The returned copy carries the id for later lookups, and storing that copy again
    // updates its row instead of adding a second one.
    URLIntent add(const QString& url, URLIntentStatus status, Micros created) {
        URLIntent intent(url);
        intent.created = created;
        intent.status = status;
        intent_store::store(services.db(), intent);
        return intent;
    }

    // Call it once per test: it gives the window its layout and sets page and bar. The bar is made
    // first because the page is created with a reference to it, and the window owns both.
    ListPastUrlsPage& show() {
        ShellHooks hooks;
        wirePageHooks(hooks, services.services(), browsers);
        auto* column = new QVBoxLayout(&window);
        bar = new MessageBar(&window);
        page = qobject_cast<ListPastUrlsPage*>(hooks.createPage(Page::history, &window, *bar));
        EXPECT_NE(page, nullptr);
        column->addWidget(page, 1);
        column->addWidget(bar);
        window.resize(700, 500);
        window.show();
        // Focus, key clicks and the first paint need a window that is really on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return *page;
    }

    // Reads the view's model, not the store, so rows the page has not loaded yet are missing.
    QStringList shownUrls() const { return test::linkUrls(*page->listView()->model()); }

    // The row menu of the current row, opened with `key` as a person would.
    QMenu* openMenuWith(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        // The popup is looked up as soon as the key click returns, so the menu must open without
        // blocking. The result is null when no popup opened or when it is not a QMenu.
        QTest::keyClick(page->listView(), key, modifiers);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // Reads a fresh copy, so it shows what was saved and not what the page holds. The id must be
    // in the store, because the result is dereferenced directly.
    URLIntent stored(std::int64_t id) { return *intent_store::findById(services.db(), id); }

    // Members are destroyed in reverse order: the window goes first and takes the page with it
    // while the browser list and the store still exist. Keep services and browsers above window.
    test::TestServices services;
    // Discovery finds nothing, so a test that needs a browser publishes one itself.
    BrowsersPubSubReplay browsers{[] { return std::vector<Browser>{}; }};
    QWidget window;
    MessageBar* bar = nullptr;
    ListPastUrlsPage* page = nullptr;
};

TEST_F(HistoryPageTest, ListsOpenedAndDismissedLinksLastActedOnFirstAndFollowsTheStore) {
    URLIntent a = add(QStringLiteral("https://a.example/"), URLIntentStatus::seen, 1000);
    // Pending links do not belong to the history, so this one stays out although it is newer than
    // the first.
    add(QStringLiteral("https://pending.example/"), URLIntentStatus::pending, 2000);
    add(QStringLiteral("https://b.example/"), URLIntentStatus::dismissed, 3000);
    show();
    EXPECT_EQ(shownUrls(), QStringList({QStringLiteral("https://b.example/"),
                                        QStringLiteral("https://a.example/")}));
    EXPECT_FALSE(page->emptyState()->isVisible());

    URLIntent later = add(QStringLiteral("https://c.example/"), URLIntentStatus::seen, 4000);
    ASSERT_TRUE(test::processEventsUntil([&] { return shownUrls().size() == 3; }));
    EXPECT_EQ(shownUrls().first(), QStringLiteral("https://c.example/"));

    // Opening the oldest link again takes it to the top, above links received after it.
    a.lastOpened = 5000;
    // With lastOpened at 5000 this link passes the one created at 4000, though its own creation
    // time is still 1000. The other two keep their order.
    intent_store::store(services.db(), a);
    ASSERT_TRUE(
        test::processEventsUntil([&] { return shownUrls().first() == "https://a.example/"; }));
    EXPECT_EQ(shownUrls(), QStringList({QStringLiteral("https://a.example/"),
                                        QStringLiteral("https://c.example/"),
                                        QStringLiteral("https://b.example/")}));
}

TEST_F(HistoryPageTest, AnEmptyHistorySaysSo) {
    // The store is not empty here: the message depends on the listed rows, and a pending link is
    // not one of them.
    add(QStringLiteral("https://pending.example/"), URLIntentStatus::pending, 2000);
    show();
    EXPECT_TRUE(page->emptyState()->isVisible());
    EXPECT_EQ(page->emptyState()->message(), QStringLiteral("No history"));
}

TEST_F(HistoryPageTest, TheMenuKeysOpenTheRowMenuWithThePagesEntries) {
    add(QStringLiteral("https://a.example/"), URLIntentStatus::seen, 1000);
    show();
    page->listView()->setFocus();
    page->listView()->setCurrentIndex(page->listView()->model()->index(0, 0));
    const QStringList expected = {QStringLiteral("Re-open"),
                                  QStringLiteral("History"),
                                  QStringLiteral("Restore"),
                                  QStringLiteral("Notes"),
                                  QStringLiteral("Edit Labels"),
                                  QStringLiteral("Apply Rules"),
                                  QStringLiteral("Apply Rules (Dry run)"),
                                  QStringLiteral("Load Social Media Card")};
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers{}},
          std::pair{Qt::Key_F10, Qt::KeyboardModifiers{Qt::ShiftModifier}}}) {
        QMenu* menu = openMenuWith(key, modifiers);
        ASSERT_NE(menu, nullptr) << key;
        EXPECT_EQ(test::menuEntries(*menu), expected);
        // Close this menu before the next key, or the next pass could find it as the active popup.
        menu->close();
        test::drainEvents();
    }
}

TEST_F(HistoryPageTest, OneCardWidgetStandsOverTheFocusedRowOnly) {
    for (int i = 0; i < 30; ++i) {
        // Creation times rise with i and the newest comes first, so link i lands in row 29 - i:
        // link 27 in row 2, link 0 in row 29.
        URLIntent link =
            add(QStringLiteral("https://%1.example/").arg(i), URLIntentStatus::seen, 1000 + i);
        if (i == 27) {  // the third row
            link.labels = QStringList{QStringLiteral("work")};
            intent_store::store(services.db(), link);
        }
    }
    show();
    QTreeView& list = *page->listView();
    // The rows below the first screen follow its first paint.
    ASSERT_TRUE(test::processEventsUntil([&] { return list.model()->rowCount() == 30; }));
    list.setFocus();
    list.setCurrentIndex(list.model()->index(0, 0));
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.currentIndex().row(), 2);
    // Hidden cards may exist anywhere in the window; just one may be visible.
    int shownCards = 0;
    for (const LinkCardWidget* card : window.findChildren<LinkCardWidget*>()) {
        shownCards += card->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(shownCards, 1);
    ASSERT_NE(page->activeCard(), nullptr);
    EXPECT_EQ(page->activeCard()->accessibleName(), QStringLiteral("https://27.example/"));
    // The card reads as the painted row: the link in the link colour, or in the selection's
    // text colour on the selected row.
    const QPalette& colours = list.palette();
    // Fetches the card and its link on each call, so the same check works again after the
    // selection changes.
    auto linkColour = [&]() {
        const IntentLink& link = *page->activeCard()->link();
        return link.palette().color(link.foregroundRole());
    };
    EXPECT_EQ(linkColour(), colours.color(QPalette::HighlightedText));
    // A label chip stays readable on the selected row.
    auto* chip = page->activeCard()->findChild<LabelChip*>();
    ASSERT_NE(chip, nullptr);
    // 4.5 is the WCAG AA minimum for normal text; black on white gives (1 + 0.05) / (0 + 0.05) =
    // 21.
    EXPECT_GE(test::contrast(chip->palette().color(QPalette::Text),
                             chip->palette().color(QPalette::AlternateBase)),
              4.5);
    // This clears the selection but not the current index, so the card stays on row 2 and its link
    // changes colour.
    list.selectionModel()->clearSelection();
    EXPECT_EQ(linkColour(), colours.color(QPalette::Link));
    QTest::keyClick(&list, Qt::Key_End);
    EXPECT_EQ(list.currentIndex().row(), 29);
    QTest::keyClick(&list, Qt::Key_Home);
    EXPECT_EQ(list.currentIndex().row(), 0);
}

TEST_F(HistoryPageTest, RestoreMovesTheLinkBackToPendingWithARestoredEntry) {
    const URLIntent seen = add(QStringLiteral("https://a.example/"), URLIntentStatus::seen, 1000);
    show();
    page->restore(seen.id);
    ASSERT_TRUE(test::processEventsUntil([&] { return shownUrls().isEmpty(); }));
    EXPECT_EQ(stored(seen.id).status, URLIntentStatus::pending);
    // The newest action is last, so back() is the restore; the assertion keeps back() off an empty
    // list.
    const std::vector<URLIntentAction> actions = intent_store::actionsOf(services.db(), seen.id);
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.back().action, URLIntentActions::restored);
    EXPECT_TRUE(page->emptyState()->isVisible());
}

TEST_F(HistoryPageTest, EnterOnALinkWithoutABrowserSaysSoForAMoment) {
    add(QStringLiteral("https://a.example/"), URLIntentStatus::dismissed, 1000);
    show();
    page->listView()->setFocus();
    page->listView()->setCurrentIndex(page->listView()->model()->index(0, 0));
    QTest::keyClick(page->listView(), Qt::Key_Return);
    EXPECT_EQ(bar->text(), QStringLiteral("Can't open because no browser is selected"));
    EXPECT_TRUE(bar->isVisible());
    // A notice, not an error: it goes by itself.
    EXPECT_FALSE(bar->isError());
    // Three times the bar's own timeout leaves room for a slow run.
    EXPECT_TRUE(
        test::processEventsUntil([&] { return !bar->isVisible(); }, MessageBar::kShortTimeout * 3));
}

TEST_F(HistoryPageTest, ReopeningADismissedLinkKeepsItDismissedAndItsHistorySaysSo) {
    const QString record = services.folder() + QStringLiteral("/opened");
    const Browser recorder = test::recordingBrowser(services.folder(), record);
    browsers.publishDiscovered({recorder});
    URLIntent dismissed(QStringLiteral("https://a.example/"));
    // Built by hand because the link must also name its browser, and that name has to match the
    // published one.
    dismissed.status = URLIntentStatus::dismissed;
    dismissed.selectBrowserName = recorder.name;
    intent_store::store(services.db(), dismissed);
    show();
    page->listView()->setFocus();
    page->listView()->setCurrentIndex(page->listView()->model()->index(0, 0));
    QTest::keyClick(page->listView(), Qt::Key_Return);
    // The browser script creates the record file, so its existence proves that the program was
    // started.
    ASSERT_TRUE(test::processEventsUntil([&] { return QFile::exists(record); }));
    EXPECT_EQ(stored(dismissed.id).status, URLIntentStatus::dismissed);

    QStringList rows;
    // A failed assertion here leaves only the lambda; rows then stays empty and the wait below
    // fails the test.
    answerNextDialog([&](QDialog& dialog) {
        auto* history = qobject_cast<UrlHistoryDialog*>(&dialog);
        ASSERT_NE(history, nullptr);
        const QAbstractItemModel& table = *history->table()->model();
        for (int row = 0; row < table.rowCount(); ++row) {
            rows.append(table.index(row, UrlHistoryModel::Action).data().toString() + u' ' +
                        table.index(row, UrlHistoryModel::Browser).data().toString());
        }
        dialog.reject();
    });
    page->history(dismissed.id);
    ASSERT_TRUE(test::processEventsUntil([&] { return !rows.isEmpty(); }));
    // One row only: the link was stored as dismissed directly, which records no action, so the
    // re-opening is the whole history.
    EXPECT_EQ(rows, QStringList{QStringLiteral("URLIntentActions.opened Recorder")});
}

TEST_F(HistoryPageTest, ACardThatCannotBeLoadedSaysWhyAndOffersToTryAgain) {
    // Nothing listens on port 1 of the loopback address: the fetch fails at once.
    const URLIntent seen =
        add(QStringLiteral("http://127.0.0.1:1/page"), URLIntentStatus::seen, 1000);
    show();
    page->loadCard(seen.id);
    ASSERT_TRUE(test::processEventsUntil([&] { return bar->isVisible(); }));
    EXPECT_TRUE(bar->text().startsWith(QStringLiteral("Error: "))) << bar->text().toStdString();
    EXPECT_TRUE(bar->isError());
    ASSERT_TRUE(bar->actionButton()->isVisible());
    EXPECT_EQ(bar->actionButton()->text(), QStringLiteral("Try again"));
    // A failed fetch must leave the stored link without a title.
    EXPECT_EQ(stored(seen.id).title, std::nullopt);

    // Trying again closes the message, fails the same way and says so again.
    bar->actionButton()->click();
    // The old message has to be gone at this point, or the next wait would succeed on it at once
    // and prove nothing about the second attempt.
    EXPECT_FALSE(bar->isVisible());
    ASSERT_TRUE(test::processEventsUntil([&] { return bar->isVisible(); }));
    EXPECT_TRUE(bar->text().startsWith(QStringLiteral("Error: ")));
}

TEST_F(HistoryPageTest, NotesAreAskedForAndStoredByIdEvenAfterTheRowMoved) {
    const URLIntent seen = add(QStringLiteral("https://a.example/"), URLIntentStatus::seen, 1000);
    show();
    bool answered = false;
    answerNextDialog([&](QDialog& dialog) {
        // Meanwhile a newer link arrives above it.
        add(QStringLiteral("https://newer.example/"), URLIntentStatus::seen, 2000);
        auto* field = dialog.findChild<QPlainTextEdit*>();
        ASSERT_NE(field, nullptr);
        field->setPlainText(QStringLiteral("read later "));
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Save")) {
                button->click();
            }
        }
        // Reached only when the text field was found, so the first wait below fails if the dialog
        // has none.
        answered = true;
    });
    page->editNotes(seen.id);
    ASSERT_TRUE(test::processEventsUntil([&] { return answered; }));
    ASSERT_TRUE(test::processEventsUntil([&] { return stored(seen.id).notes.has_value(); }));
    // The trailing space survives: notes are stored as typed, without trimming.
    EXPECT_EQ(stored(seen.id).notes, QStringLiteral("read later "));
}

}  // namespace
}  // namespace fw
