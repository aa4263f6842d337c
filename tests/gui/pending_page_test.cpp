/*
 * Works the list of waiting links by keys, clicks and results handed to the navigator, then checks
 * the outcome in the list's model, the message bar and the store. Most tests store their links and
 * publish their browsers first and then call show(), which sets the page pointer the other helpers
 * depend on. What the page writes to the store is often checked right after the key, while changes
 * to the list and its buttons arrive through the event loop and are waited for. Row numbers follow
 * the creation times, with row 0 the newest link.
 */
#include "app/page_wiring.h"
#include "browsers/browser_list.h"
#include "browsers/favourites_store.h"
#include "intents/intake_store.h"
#include "intents/url_intent_store.h"
#include "models/link_list_model.h"
#include "models/link_list_roles.h"
#include "support/test_services.h"
#include "ui/dialogs/dialog_seam.h"
#include "ui/navigator.h"
#include "ui/pages/list_pending_urls_page.h"
#include "ui/pages/select_browser_page.h"
#include "ui/pages/snooze_url_page.h"
#include "ui/widgets/empty_state_message.h"
#include "ui/widgets/link_card_widget.h"
#include "ui/widgets/message_bar.h"

#include "dialog_test_helpers.h"
#include "gui_helpers.h"
#include "page_window.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace fw {
namespace {

// The Pending page as the program builds it, over a store of its own, in a window with the
// window's message bar and a navigator for the browser and snooze screens.
class PendingPageTest : public ::testing::Test, protected test::PageWindow {
protected:
    // The creation time is in microseconds and decides the link's row. The intent is returned
    // after it was stored, so its id can be passed to stored(); later changes by the page do not
    // reach this copy.
    URLIntent add(const QString& url, Micros created, std::optional<QString> browser = std::nullopt,
                  URLIntentStatus status = URLIntentStatus::pending) {
        URLIntent intent(url);
        intent.created = created;
        intent.status = status;
        intent.selectBrowserName = std::move(browser);
        intent_store::store(services.db(), intent);
        return intent;
    }

    // Has to come before focusRow() and shownUrls(), which use the page it sets. Call it once per
    // test, as showPage() puts a new navigator and layout into the window.
    ListPendingUrlsPage& show() {
        page = qobject_cast<ListPendingUrlsPage*>(showPage(Page::pending));
        EXPECT_NE(page, nullptr);
        return *page;
    }

    // Reads the model rather than the painted rows, so links scrolled out of view count as well,
    // but only once they have been loaded.
    QStringList shownUrls() const { return test::linkUrls(*page->listView()->model()); }

    // Keys act on the current row, so a test calls this before pressing one. The row is looked up
    // in the model as it stands now: after a link has left the list, the same number means another
    // link.
    void focusRow(int row) {
        page->listView()->setFocus();
        page->listView()->setCurrentIndex(page->listView()->model()->index(row, 0));
    }

    // Reads the link from the store again, so it shows what the page has written. The id must
    // belong to a stored link, as the result is dereferenced.
    URLIntent stored(std::int64_t id) { return *intent_store::findById(services.db(), id); }

    ListPendingUrlsPage* page = nullptr;
};

TEST_F(PendingPageTest, ListsPendingLinksNewestFirstEachWithItsBrowserAndSnoozeButtons) {
    add(QStringLiteral("https://a.example/old"), 1000);
    // Created between the other two, so it would appear in the middle of the list if its status
    // did not keep it out.
    add(QStringLiteral("https://a.example/seen"), 2000, std::nullopt, URLIntentStatus::seen);
    add(QStringLiteral("https://a.example/new"), 3000);
    show();
    EXPECT_EQ(shownUrls(), (QStringList{"https://a.example/new", "https://a.example/old"}));
    focusRow(0);
    ASSERT_NE(page->activeCard(), nullptr);
    ASSERT_NE(page->activeCard()->browserButton(), nullptr);
    EXPECT_EQ(page->activeCard()->browserButton()->text(), QStringLiteral("Select"));
    EXPECT_EQ(page->activeCard()->browserButton()->accessibleName(), QStringLiteral("Select"));
    EXPECT_EQ(page->activeCard()->snoozeButton()->text(), QStringLiteral("Snooze"));

    // Dismissed from the keyboard, one after the other, down to the empty panel; each time
    // the message bar says so.
    QTest::keyClick(page->listView(), Qt::Key_Delete);
    EXPECT_EQ(bar->text(), QStringLiteral("Dismissed 1 URL"));
    EXPECT_FALSE(bar->isError());
    // The dismissed link must be gone before row 0 is focused again, or the second Delete could
    // hit the same link.
    ASSERT_TRUE(test::processEventsUntil([&] { return shownUrls().size() == 1; }));
    focusRow(0);
    QTest::keyClick(page->listView(), Qt::Key_Delete);
    ASSERT_TRUE(test::processEventsUntil([&] { return page->emptyState()->isVisible(); }));
    EXPECT_TRUE(test::visibleLabelTexts(*page).contains(QStringLiteral("No URLs waiting")));
    intent_store::Filter filter;
    filter.statuses = {URLIntentStatus::dismissed};
    const std::vector<URLIntent> dismissed = intent_store::find(services.db(), filter);
    // Dismissing keeps the links in the store under another status. The link already seen is not
    // among them, or there would be three.
    EXPECT_EQ(dismissed.size(), 2U);
}

TEST_F(PendingPageTest, ALongListPaintsItsFirstScreenThenHoldsEveryLink) {
    // Fifty more than one page, so a single read cannot bring in the whole list.
    const int links = LinkListModel::kPageSize + 50;
    services.db().write([&]() {
        for (int i = 1; i <= links; ++i) {
            // Link 1 gets the earliest time, so it ends up in the last row, which is where End has
            // to arrive.
            add(QStringLiteral("https://a.example/%1").arg(i), Micros{i} * 1000);
        }
    });
    show();
    // The rest is read after the list's first paint; End then reaches the oldest link.
    ASSERT_TRUE(test::processEventsUntil([&] { return shownUrls().size() == links; }));
    focusRow(0);
    QTest::keyClick(page->listView(), Qt::Key_End);
    EXPECT_EQ(page->listView()->currentIndex().data(LinkUrlRole).toString(),
              QStringLiteral("https://a.example/1"));
}

TEST_F(PendingPageTest, TheQuickActionsOfferOnlyLinksWhoseSelectedBrowserIsInstalled) {
    const QString record = services.folder() + QStringLiteral("/opened");
    const Browser recorder = test::recordingBrowser(services.folder(), record);
    browsers.publishDiscovered({recorder});
    // Neither link can be opened, each for its own reason: this one names a browser that was not
    // published, the next one names none.
    const URLIntent gone = add(QStringLiteral("https://a.example/gone"), 1000, "Uninstalled");
    const URLIntent none = add(QStringLiteral("https://a.example/none"), 2000);
    show();
    for (QPushButton* button : {page->openLatestButton(), page->openOldestButton()}) {
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->toolTip(), QStringLiteral("No eligible URLs available."));
    }

    // Created between the two others, so it is neither the newest nor the oldest link. Both
    // buttons can become enabled only if they pass over links that cannot be opened.
    URLIntent titled = add(QStringLiteral("https://a.example/ready"), 1500, recorder.name);
    titled.title = QStringLiteral("  A <b>ready</b> link ");
    // Stores the same intent a second time, now with its title; it keeps its id, so this updates
    // the link.
    intent_store::store(services.db(), titled);
    ASSERT_TRUE(test::processEventsUntil([&] { return page->openLatestButton()->isEnabled(); }));
    EXPECT_TRUE(page->openOldestButton()->isEnabled());
    // The title is trimmed and shown as text, never as markup.
    EXPECT_EQ(page->openLatestButton()->accessibleDescription(),
              QStringLiteral("A <b>ready</b> link\nhttps://a.example/ready"));
    // Qt shows a tooltip as rich text when it looks like markup, so the title's tags must not get
    // there unescaped. The accessible description above is plain text and keeps them.
    EXPECT_FALSE(page->openLatestButton()->toolTip().contains(QStringLiteral("<b>")));

    page->openLatestButton()->click();
    // While it runs, no second quick or bulk action can start.
    EXPECT_TRUE(page->running());
    EXPECT_FALSE(page->openOldestButton()->isEnabled());
    EXPECT_FALSE(page->bulkMenuButton()->isEnabled());
    ASSERT_TRUE(test::processEventsUntil([&] { return !page->running(); }));
    EXPECT_EQ(bar->text(), QStringLiteral("Opened 1 URL successfully."));
    EXPECT_EQ(stored(titled.id).status, URLIntentStatus::seen);
    EXPECT_EQ(stored(gone.id).status, URLIntentStatus::pending);
    EXPECT_EQ(stored(none.id).status, URLIntentStatus::pending);
    // Waits for content, not just for the file, because the file can exist before the browser has
    // written the address. A new QFileInfo each time avoids a remembered size.
    ASSERT_TRUE(test::processEventsUntil([&] { return QFileInfo(record).size() > 0; }));
    QFile opened(record);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll().trimmed(), QByteArray("https://a.example/ready"));
    // Nothing left to open: the buttons say so again.
    ASSERT_TRUE(test::processEventsUntil([&] { return !page->openLatestButton()->isEnabled(); }));
}

TEST_F(PendingPageTest, EnterOpensInTheSelectedBrowserOrSaysWhyItCannot) {
    const QString record = services.folder() + QStringLiteral("/opened");
    const Browser recorder = test::recordingBrowser(services.folder(), record);
    browsers.publishDiscovered({recorder});
    const URLIntent missing = add(QStringLiteral("https://a.example/missing"), 1000, "Gone");
    const URLIntent none = add(QStringLiteral("https://a.example/none"), 2000);
    const URLIntent ready = add(QStringLiteral("https://a.example/ready"), 3000, recorder.name);
    show();

    struct Case {
        int row;
        QString message;
        bool error;
    };
    // Rows count from the newest: "ready" (3000) is row 0, "none" (2000) row 1 and "missing"
    // (1000) row 2. A missing browser is reported as an error, a link without a selected browser
    // as a plain message.
    const Case cases[] = {
        {2, QStringLiteral("Can't open because the browser \"Gone\" is not installed"), true},
        {1, QStringLiteral("Can't open because no browser is selected"), false},
    };
    for (const Case& c : cases) {
        focusRow(c.row);
        QTest::keyClick(page->listView(), Qt::Key_Return);
        EXPECT_EQ(bar->text(), c.message);
        EXPECT_EQ(bar->isError(), c.error) << c.message.toStdString();
    }
    EXPECT_EQ(stored(missing.id).status, URLIntentStatus::pending);
    EXPECT_EQ(stored(none.id).status, URLIntentStatus::pending);

    // Opened last, because it then stops being pending and leaves the list, which would shift the
    // rows used above.
    focusRow(0);
    QTest::keyClick(page->listView(), Qt::Key_Return);
    // Checked without waiting: the link is marked as seen by the time the key has been handled,
    // whether or not the browser has done its part.
    EXPECT_EQ(stored(ready.id).status, URLIntentStatus::seen);
    // The browser runs by itself; its record comes when it gets to it.
    EXPECT_TRUE(test::processEventsUntil([&] { return QFile::exists(record); }));
}

TEST_F(PendingPageTest, TheRowMenuListsTheEntriesWithTheirKeys) {
    add(QStringLiteral("https://a.example/"), 1000);
    show();
    focusRow(0);
    QTest::keyClick(page->listView(), Qt::Key_Menu);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    // An entry with a key becomes its text, a blank and the key, as in "Dismiss Del"; one without
    // stays bare, as in "Notes". A separator would show up as an empty string, so the comparison
    // also rules those out.
    for (QAction* action : menu->actions()) {
        entries.append(action->text() + (action->shortcut().isEmpty()
                                             ? QString()
                                             : u' ' + action->shortcut().toString()));
    }
    menu->close();
    EXPECT_EQ(entries,
              (QStringList{"Open Return", "Dismiss Del", "Notes", "Edit Labels", "Apply Rules",
                           "Apply Rules (Dry run)", "History", "Load Social Media Card"}));
}

TEST_F(PendingPageTest, CtrlBChoosesTheBrowserAndProfileOnTheBrowserScreen) {
    Browser chooser;
    chooser.name = QStringLiteral("Chooser");
    chooser.executable = QStringLiteral("/bin/true");
    chooser.icon = QStringLiteral("/nonexistent/icon.png");
    BrowserProfile work;
    work.name = QStringLiteral("Work");
    chooser.addProfile(work);
    browsers.publishDiscovered({chooser});
    const URLIntent link = add(QStringLiteral("https://a.example/"), 1000);
    show();
    focusRow(0);
    QTest::keyClick(page->listView(), Qt::Key_B, Qt::ControlModifier);
    ASSERT_NE(qobject_cast<SelectBrowserPage*>(navigator->top()), nullptr);
    // Takes the place of a choice made on the browser screen: the result goes back to the page,
    // which writes browser and profile to the link.
    navigator->pop(BrowserAndProfileSelectResult{chooser, work});
    ASSERT_EQ(navigator->top(), navigator->home());
    const URLIntent chosen = stored(link.id);
    EXPECT_EQ(chosen.selectBrowserName, QStringLiteral("Chooser"));
    EXPECT_EQ(chosen.selectBrowserProfileName, QStringLiteral("Work"));
    // The card's browser button now shows the icon above the profile's name.
    focusRow(0);
    // The card is tested for null first, since there may be none for a moment while the list takes
    // in the change.
    ASSERT_TRUE(test::processEventsUntil([&] {
        return page->activeCard() && page->activeCard()->browserButton()->text() == "Work";
    }));

    // Leaving the screen without choosing changes nothing.
    QTest::keyClick(page->listView(), Qt::Key_B, Qt::ControlModifier);
    ASSERT_NE(navigator->top(), navigator->home());
    QTest::keyClick(navigator->top(), Qt::Key_Escape);
    ASSERT_EQ(navigator->top(), navigator->home());
    EXPECT_EQ(stored(link.id).selectBrowserProfileName, QStringLiteral("Work"));
    // The keyboard is back on the list, so the next key acts on the link again.
    EXPECT_EQ(QApplication::focusWidget(), page->listView());
}

TEST_F(PendingPageTest, CtrlSSnoozesTheLinkUntilTheChosenTime) {
    const URLIntent link = add(QStringLiteral("https://a.example/"), 1000);
    show();
    focusRow(0);
    QTest::keyClick(page->listView(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_NE(navigator->top(), navigator->home());
    // Esc returns nothing: the link stays.
    QTest::keyClick(navigator->top(), Qt::Key_Escape);
    ASSERT_EQ(navigator->top(), navigator->home());
    EXPECT_EQ(stored(link.id).status, URLIntentStatus::pending);

    focusRow(0);
    QTest::keyClick(page->listView(), Qt::Key_S, Qt::ControlModifier);
    // The time is a point in time, not a duration: now plus 90 minutes, in microseconds. It is
    // kept in a variable so that the stored value can be compared with it exactly.
    const SnoozeTime time{QStringLiteral("custom"), Clock::now() + kMicrosPerMinute * 90};
    navigator->pop(time);
    const URLIntent snoozed = stored(link.id);
    EXPECT_EQ(snoozed.status, URLIntentStatus::scheduled);
    EXPECT_EQ(snoozed.snoozedUntil, time.time);
    // A scheduled link is no longer pending, so the list ends up empty.
    ASSERT_TRUE(test::processEventsUntil([&] { return shownUrls().isEmpty(); }));
}

TEST_F(PendingPageTest, AddCustomTakesEachLineTrimmedAndSaysHowManyWereIgnored) {
    show();
    // Set up before the key is pressed, so that the answer is ready when Ctrl+N opens the dialog.
    answerNextDialog([](QDialog& dialog) {
        auto* text = dialog.findChild<QPlainTextEdit*>();
        ASSERT_NE(text, nullptr);
        // Four lines: a link with blanks and a carriage return around it, an empty line, a text
        // that is no link, and a second link. The empty line is not counted, which gives two added
        // and one ignored.
        text->setPlainText(
            QStringLiteral("  https://a.example/one \r\n\nnot a link\nhttps://a.example/two"));
        ASSERT_TRUE(test::click(dialog, QStringLiteral("Add")));
    });
    // Sent to the window rather than the list, so the shortcut has to work without a link being
    // focused.
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(test::processEventsUntil([&] { return !bar->text().isEmpty(); }));
    EXPECT_EQ(bar->text(), QStringLiteral("Added 2 URLs (1 ignored)"));
    QStringList queued;
    for (const IntakeRecord& record : intake_store::all(services.db())) {
        queued.append(record.url);
    }
    // The links are queued in the intake store, in the order of their lines and without the
    // surrounding blanks.
    EXPECT_EQ(queued, (QStringList{"https://a.example/one", "https://a.example/two"}));
}

}  // namespace
}  // namespace fw
