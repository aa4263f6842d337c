/*
 * Shows the open and select screens in a real window, works them by key presses and button clicks,
 * and checks the rows, stored favourites, results and started programs. The fixture's discover()
 * supplies the browser list, so a test sets what is found with setDiscovered() and may hold it
 * back at a semaphore. A show function builds a screen and fills `list`; tests then wait for rows
 * before they use rowOf() or focusRow(). Starting a browser runs a small script whose words come
 * back through startedWith(), while choosing one on the select screen lands in `result` and
 * `results`.
 */
#include "app/page_wiring.h"
#include "browsers/browser_list.h"
#include "browsers/escape_executable.h"
#include "browsers/favourites_store.h"
#include "models/browser_list_model.h"
#include "settings/preferences.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "support/test_services.h"
#include "ui/navigator.h"
#include "ui/pages/open_browser_page.h"
#include "ui/pages/select_browser_page.h"
#include "ui/widgets/browser_list.h"
#include "ui/widgets/browser_row_widget.h"
#include "ui/widgets/card_pictures.h"
#include "ui/widgets/link_card_view.h"
#include "ui/widgets/message_bar.h"

#include "gui_helpers.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

namespace fw {
namespace {

using ::testing::ElementsAre;

// The texts of the favourite button: the outline star while the row is not marked, the filled one
// once it is. Tests also use them to find that button on a row.
const QString kStar = QStringLiteral("\u2606");
const QString kFilledStar = QStringLiteral("\u2605");

// The browser screens over a real browser list whose discovery hands out fixture browsers (or
// fails, or waits until the test lets it finish), real favourites in a private preference
// file, and a real navigator in a window.
class BrowserScreensTest : public ::testing::Test {
public:
    // The members are already constructed when this body runs, so it has just the script and the
    // first set of browsers left to prepare.
    BrowserScreensTest() {
        // A browser program that writes the words it was started with to a file.
        QFile script(m_dir.filePath(QStringLiteral("browser")));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes to a .tmp name and then renames it, because startedWith() polls for
        // the final name and must not read half a file. printf repeats its format for each word,
        // so words with spaces stay on one line each. arg() fills in every %1 and leaves %s alone.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' "
                                    "'%1'\n")
                         .arg(startedFile())
                         .toUtf8());
        // Closing writes out the buffered text; after that the file gets the execute right it
        // needs to be started as a program.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setDiscovered(fixtureBrowsers());
    }

    // Discoveries call back into this object and use its mutex and lists, so they must have ended
    // before the members go. The gate is opened first, since waitForDone() has no time limit and
    // would hang on a discovery still waiting there. The events drained last may come from work
    // that has just ended.
    ~BrowserScreensTest() override {
        m_gate.release(1000);  // no discovery stays waiting
        BrowsersPubSubReplay::discoveryPool().waitForDone();
        CardPictures::decodePool().waitForDone();
        test::drainEvents();
    }

    QString startedFile() const { return m_dir.filePath(QStringLiteral("started")); }
    // The words the browser program was started with; empty when it was not started.
    QStringList startedWith() const {
        // The program runs as a separate process, so its file appears some time after the click or
        // key press. When the wait runs out, the empty list makes the caller's comparison fail.
        if (!test::processEventsUntil([&] { return QFile::exists(startedFile()); })) {
            return {};
        }
        QFile file(startedFile());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList words = QString::fromUtf8(file.readAll()).split(u'\n');
        // Each word ends with a line break, so the split leaves an empty piece at the end:
        // "--guest\n" gives "--guest" and "". A start without words still writes one line break
        // and yields one empty string, which differs from the empty list for no start.
        words.removeLast();
        file.close();
        // Removed so that the next call waits for a new start instead of reading this one again.
        QFile::remove(startedFile());
        return words;
    }

    // Builds a browser that starts the fixture's script. A profile counts as the guest one by its
    // exact name, so of Google Chrome's four profiles just the second gets isGuest.
    Browser named(const char* name, std::initializer_list<const char*> profiles) const {
        Browser browser;
        browser.name = QString::fromUtf8(name);
        browser.executable = escapeExecutable(m_dir.filePath(QStringLiteral("browser")));
        for (const char* profile : profiles) {
            BrowserProfile added;
            added.name = QString::fromUtf8(profile);
            added.isGuest = added.name == u"Guest Profile";
            browser.addProfile(added);
        }
        return browser;
    }

    // Five browsers, one for each case the screens treat differently: a profile manager, a guest
    // profile, no profiles at all, the program's own entry, and an executable that does not exist.
    // The tests compare rows by position, so a change of order or of profiles here changes their
    // expected lists.
    std::vector<Browser> fixtureBrowsers() const {
        Browser firefox = named("Firefox", {"Default Profile", "Main"});
        firefox.profileManagerArgument = QStringLiteral("--ProfileManager");
        firefox.defaultFor = QStringList{QStringLiteral("https")};
        Browser chrome =
            named("Google Chrome", {"Default Profile", "Guest Profile", "Person", "Work"});
        chrome.guestArgument = QStringLiteral("--guest");
        Browser self = named("Forkwise", {});
        self.isSelf = true;
        Browser broken = named("Broken", {});
        broken.executable = escapeExecutable(m_dir.filePath(QStringLiteral("no such browser")));
        return {firefox, chrome, named("Plain", {}), self, broken};
    }

    // What the next discoveries find; an error text makes them fail.
    void setDiscovered(std::vector<Browser> browsers, QString error = {}) {
        // discover() may read these on another thread. Leaving out the error clears an earlier
        // one, so a call with browsers alone makes discoveries succeed again.
        std::lock_guard lock(m_mutex);
        m_next = std::move(browsers);
        m_error = std::move(error);
    }
    // From now on each discovery waits for one release().
    void holdDiscoveries() { m_held = true; }
    // The semaphore counts, so a release given before the discovery reaches the gate is not lost.
    void release() { m_gate.release(); }

    // Waits at the gate before taking the mutex; the other way round, a held discovery would block
    // setDiscovered(). A held discovery therefore returns what is set when it is let through, not
    // what was set when it began. An error text wins over the browsers.
    std::vector<Browser> discover() {
        if (m_held) {
            m_gate.acquire();
        }
        std::lock_guard lock(m_mutex);
        if (!m_error.isEmpty()) {
            throw std::runtime_error(m_error.toStdString());
        }
        return m_next;
    }

    // Builds the open page with a message bar below it, both children of the window. Waiting until
    // the window is exposed matters for the later visibility and focus checks. A window takes one
    // layout, so closeScreens() must run before another screen is shown.
    OpenBrowserPage& showOpenPage() {
        auto* column = new QVBoxLayout(&window);
        bar = new MessageBar(&window);
        openPage = new OpenBrowserPage(browsers, favourites, bar, &window);
        column->addWidget(openPage, 1);
        column->addWidget(bar);
        window.resize(800, 700);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        list = openPage->browserList();
        return *openPage;
    }

    // The select screen, opened through its route with a link of `url`; its result lands in
    // `result` (an empty std::any when it returned none).
    SelectBrowserPage& showSelectPage(const QString& url = QStringLiteral("https://a.example/")) {
        // The label is the navigator's home page. It lies below the select page, so leaving the
        // select page brings the depth back to 0.
        navigator = new Navigator([] { return new QLabel(QStringLiteral("Home")); }, &window);
        registerSelectBrowserRoute(*navigator, browsers, favourites);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(navigator);
        window.resize(800, 700);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        URLIntent intent(url);
        // A fixed time, so that a test can compare the date on the link's card to the exact text.
        intent.created = test::localTime("2024-05-01 09:30");
        // Pushing by route name runs the registered route with its argument, as the program would,
        // instead of constructing the page here. The callback counts its calls, which lets a test
        // notice a result that is delivered twice.
        EXPECT_TRUE(navigator->pushNamed(QLatin1String(SelectBrowserPage::kRoute),
                                         SelectBrowserPageArguments{intent},
                                         [this](const std::any& returned) {
                                             result = returned;
                                             ++results;
                                         }));
        // The cast gives null when the route put some other kind of page on top.
        selectPage = qobject_cast<SelectBrowserPage*>(navigator->top());
        EXPECT_NE(selectPage, nullptr);
        list = selectPage->browserList();
        return *selectPage;
    }

    // Removes the screen shown, for the next one.
    void closeScreens() {
        // Works after either show function, as deleting a null pointer does nothing: after the
        // select screen, openPage and bar are null. The pointers are set back to null so that a
        // later call does not delete them twice.
        delete openPage;
        openPage = nullptr;
        delete navigator;
        navigator = nullptr;
        // QWidget keeps the layout it has and refuses a second one, so the old one must go before
        // the next show function makes its own. Deleting a layout does not delete the widgets it
        // arranged.
        delete window.layout();
        delete bar;
        bar = nullptr;
        test::drainEvents();
    }

    // One row is enough, so this returns at once while older rows are still there. After a
    // refresh, tests first wait for something that shows the old list is gone or the new one has
    // come.
    bool waitForList() {
        return test::processEventsUntil([&] { return list->model()->rowCount() > 0; });
    }

    // The rows a person sees (children of shown rows only), each with the controls on it.
    QStringList shownRows(const QModelIndex& parent = {}, const QString& indent = {}) const {
        // Walks the model and goes into a row's children when the view has it expanded, adding two
        // spaces for each level. A profile below a shown browser reads "  Main [☆|Select]"; a row
        // without controls ends in "[]".
        QStringList rows;
        const QAbstractItemModel& model = *list->model();
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            QStringList controls;
            for (const BrowserRowAction& action : list->actionsFor(index)) {
                controls.append(action.text);
            }
            rows.append(indent + index.data().toString() + QStringLiteral(" [") +
                        controls.join(u'|') + u']');
            if (list->view()->isExpanded(index)) {
                rows += shownRows(index, indent + QStringLiteral("  "));
            }
        }
        return rows;
    }

    // Without a profile this gives the browser's own row. Rows move when favourites change or the
    // list is refreshed, so tests look an index up again by name instead of keeping it. While
    // there is no such row the index is not valid, which the container test waits on.
    QModelIndex rowOf(const char* browser, const char* profile = nullptr) const {
        return list->model()->indexOf(
            QString::fromUtf8(browser),
            profile ? std::optional<QString>(QString::fromUtf8(profile)) : std::nullopt);
    }

    // Makes the row current with the keyboard focus on the list; the row widget stands over it.
    BrowserRowWidget& focusRow(const QModelIndex& index) {
        // The returned widget belongs to the row as it is now. After a click that changes the row,
        // tests ask list->activeRow() again instead of using this reference.
        list->view()->setFocus();
        list->view()->setCurrentIndex(index);
        EXPECT_NE(list->activeRow(), nullptr);
        return *list->activeRow();
    }

    QStringList buttonTexts(const BrowserRowWidget& row) const {
        QStringList texts;
        for (const QToolButton* button : row.buttons()) {
            texts.append(button->text());
        }
        return texts;
    }

    // Reads the preferences and not the FavouritesStore, so a check on it shows that a mark was
    // really stored. An entry reads "Firefox:Main".
    QStringList storedFavourites() const { return prefs::favourites(); }

    // Holds the script and the file it writes. As the first member it is destroyed last, after
    // everything that might still use its path.
    QTemporaryDir m_dir;
    // Guards m_next and m_error, which the test sets and discoveries read.
    std::mutex m_mutex;
    std::vector<Browser> m_next;
    QString m_error;
    // Atomic because discover() reads it before it takes the mutex.
    std::atomic<bool> m_held = false;
    // Starts with no permits, so a held discovery waits until release() gives it one.
    QSemaphore m_gate;

    // Members are constructed in this order and destroyed in reverse. The temporary home therefore
    // exists before the services, the browser list and the favourites are made, and outlives them.
    test::TempHome home;
    test::TestServices services;
    // The lambda uses the mutex, the lists and the gate through `this`, so this member has to stay
    // below them.
    BrowsersPubSubReplay browsers{[this] { return discover(); }};
    FavouritesStore favourites;
    // Declared after the browser list and the favourites, so the window and the pages in it are
    // destroyed before the objects those pages were given.
    QWidget window;
    MessageBar* bar = nullptr;
    OpenBrowserPage* openPage = nullptr;
    SelectBrowserPage* selectPage = nullptr;
    Navigator* navigator = nullptr;
    BrowserList* list = nullptr;
    std::any result;
    // How often the select screen has returned, with or without a choice.
    int results = 0;
};

TEST_F(BrowserScreensTest, EachScreenPutsItsControlsOnTheRowsThatMayUseThem) {
    struct Case {
        const char* screen;
        QStringList rows;
    };
    const std::vector<Case> cases = {
        // Profiles hidden at first; a browser with profiles is opened in one of them; the
        // program's own entry has no controls.
        {"open",
         {"Firefox [Profile Manager|Profiles]", "Google Chrome [Profiles]", "Plain [☆|Open]",
          "Forkwise []", "Broken [☆|Open]"}},
        // Everything shown; every row selects, except the program itself, whose link would
        // come straight back.
        {"select",
         {"Firefox [Select|Profile Manager|Profiles]", "  Default Profile [☆|Select]",
          "  Main [☆|Select]", "Google Chrome [Select|Profiles]", "  Default Profile [☆|Select]",
          "  Guest Profile [☆|Select]", "  Person [☆|Select]", "  Work [☆|Select]",
          "Plain [☆|Select]", "Forkwise []", "Broken [☆|Select]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        // Made into a QByteArray to compare the text; comparing two char pointers would compare
        // addresses.
        if (QByteArray(c.screen) == "open") {
            showOpenPage();
        } else {
            showSelectPage();
        }
        ASSERT_TRUE(waitForList());
        EXPECT_EQ(shownRows(), c.rows);

        // The real buttons over a row are the painted ones, named as they read.
        for (const char* browser : {"Firefox", "Plain", "Forkwise"}) {
            // The three browsers cover a row with profiles, a row without them, and the program's
            // own row, where both lists are empty but an active row must still exist.
            const QModelIndex index = rowOf(browser);
            BrowserRowWidget& row = focusRow(index);
            QStringList painted;
            for (const BrowserRowAction& action : list->actionsFor(index)) {
                painted.append(action.text);
            }
            EXPECT_EQ(buttonTexts(row), painted) << browser;
            for (const QToolButton* button : row.buttons()) {
                // A star says nothing when read aloud, so that button is named in words; the
                // others are named by their text.
                if (button->text() != kStar && button->text() != kFilledStar) {
                    EXPECT_EQ(button->accessibleName(), button->text());
                } else {
                    EXPECT_EQ(button->accessibleName(), QStringLiteral("Favourite"));
                }
            }
        }
        // Enter on the program's own row chooses nothing.
        focusRow(rowOf("Forkwise"));
        // Two checks cover both screens: a choice on the select screen would raise `results`, and
        // a start from the open screen would leave the script's file.
        QTest::keyClick(list->view(), Qt::Key_Return);
        test::drainEvents();
        EXPECT_EQ(results, 0);
        EXPECT_FALSE(QFile::exists(startedFile()));

        closeScreens();
    }
}

TEST_F(BrowserScreensTest, RowsAnnounceTheBrowserItsProfilesAndWhatTheirButtonsDo) {
    showOpenPage();
    ASSERT_TRUE(waitForList());
    const QModelIndex firefox = rowOf("Firefox");
    EXPECT_EQ(firefox.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Browser Firefox"));
    EXPECT_EQ(firefox.data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("2 profiles available"));
    EXPECT_EQ(rowOf("Plain").data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("No profiles available"));
    EXPECT_EQ(firefox.data(BrowserDefaultForTextRole).toString(),
              QStringLiteral("Default for: https"));
    EXPECT_EQ(firefox.data(BrowserProfilesTextRole).toString(),
              QStringLiteral("Profiles: Default Profile, Main"));

    BrowserRowWidget& row = focusRow(firefox);
    ASSERT_NE(row.button(QStringLiteral("Profile Manager")), nullptr);
    EXPECT_EQ(row.button(QStringLiteral("Profile Manager"))->accessibleDescription(),
              QStringLiteral("Open profile manager for Firefox"));
    EXPECT_EQ(row.button(QStringLiteral("Profiles"))->accessibleDescription(),
              QStringLiteral("Show profiles for Firefox"));
    // The click shows the profiles and turns the same button into one that hides them. The row is
    // asked for again below, because its controls may have been made anew.
    row.button(QStringLiteral("Profiles"))->click();
    EXPECT_TRUE(list->profilesShown(QStringLiteral("Firefox")));
    EXPECT_EQ(list->activeRow()->button(QStringLiteral("Profiles"))->accessibleDescription(),
              QStringLiteral("Hide profiles for Firefox"));
    // The keys are said where a person finds them.
    EXPECT_THAT(list->view()->toolTip().toStdString(), ::testing::HasSubstr("Enter: open"));
    EXPECT_THAT(list->activeRow()->button(QStringLiteral("Profiles"))->toolTip().toStdString(),
                ::testing::HasSubstr("Right/Left"));
    // Profile Manager starts the browser in its profile manager.
    list->activeRow()->button(QStringLiteral("Profile Manager"))->click();
    EXPECT_THAT(startedWith(), ElementsAre("--ProfileManager"));
}

TEST_F(BrowserScreensTest, AFavouriteProfileMovesToTheTopAndTheOthersGoUnderAllOtherProfiles) {
    showOpenPage();
    ASSERT_TRUE(waitForList());
    // The open screen starts with profiles hidden, so they are shown first to give Work a row that
    // can be focused.
    list->setProfilesShown(QStringLiteral("Google Chrome"), true);
    BrowserRowWidget& work = focusRow(rowOf("Google Chrome", "Work"));
    ASSERT_NE(work.button(kStar), nullptr);
    work.button(kStar)->click();
    // The mark reaches the rows through the event loop, so the test waits for the row itself to
    // say it is a favourite.
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return rowOf("Google Chrome", "Work").data(BrowserIsFavouriteRole).toBool(); }));
    // Row 0 is Firefox with its profiles hidden, so the three rows from 1 are Google Chrome, its
    // favourite, and the closed group that holds the other three profiles.
    EXPECT_THAT(shownRows().mid(1, 3), ElementsAre("Google Chrome [Profiles]", "  Work [★|Open]",
                                                   "  All other profiles []"));
    EXPECT_EQ(rowOf("Google Chrome").data(BrowserProfilesTextRole).toString(),
              QStringLiteral("Profiles: Work"));
    EXPECT_TRUE(rowOf("Google Chrome").data(BrowserHasFavouriteProfilesRole).toBool());
    EXPECT_THAT(storedFavourites(), ElementsAre("Google Chrome:Work"));
    // The star stays where the keyboard was, now filled.
    EXPECT_EQ(list->view()->currentIndex(), rowOf("Google Chrome", "Work"));
    ASSERT_NE(list->activeRow(), nullptr);
    EXPECT_EQ(buttonTexts(*list->activeRow()), QStringList({kFilledStar, "Open"}));

    // The others are one step away: Right on the group shows them.
    QModelIndex others = rowOf("Google Chrome", "Work").siblingAtRow(1);
    focusRow(others);
    QTest::keyClick(list->view(), Qt::Key_Right);
    // Rows 0 to 3 are Firefox, Google Chrome, Work and the group, so its profiles start at 4. They
    // are indented by four spaces, being two levels below the browser.
    EXPECT_THAT(shownRows().mid(4, 3),
                ElementsAre("    Default Profile [☆|Open]", "    Guest Profile [☆|Open]",
                            "    Person [☆|Open]"));
}

TEST_F(BrowserScreensTest, KeysOpenMarkAndShowProfilesOfTheCurrentRow) {
    showOpenPage();
    ASSERT_TRUE(waitForList());
    QTreeView& view = *list->view();
    focusRow(rowOf("Firefox"));
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_TRUE(list->profilesShown(QStringLiteral("Firefox")));
    // The first Down goes to Default Profile, the second to Main.
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.currentIndex(), rowOf("Firefox", "Main"));

    // F marks the row's profile; F again unmarks it. Each is stored.
    QTest::keyClick(&view, Qt::Key_F);
    ASSERT_TRUE(test::processEventsUntil([&] { return storedFavourites().size() == 1; }));
    EXPECT_THAT(storedFavourites(), ElementsAre("Firefox:Main"));
    // The stored list and the row's mark are waited for one after the other, as the first does not
    // prove that the rows have caught up. F toggles, so the mark should be showing before it is
    // pressed again.
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return rowOf("Firefox", "Main").data(BrowserIsFavouriteRole).toBool(); }));
    EXPECT_EQ(view.currentIndex(), rowOf("Firefox", "Main"));
    QTest::keyClick(&view, Qt::Key_F);
    ASSERT_TRUE(test::processEventsUntil([&] { return storedFavourites().isEmpty(); }));

    // Enter opens the browser in the row's profile (its own choice for a profile without a
    // folder), without a link.
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return !rowOf("Firefox", "Main").data(BrowserIsFavouriteRole).toBool(); }));
    focusRow(rowOf("Google Chrome"));
    QTest::keyClick(&view, Qt::Key_Right);
    focusRow(rowOf("Google Chrome", "Guest Profile"));
    // Guest Profile is the guest one, so the browser's guest argument is the single word expected,
    // and no link is added.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_THAT(startedWith(), ElementsAre("--guest"));

    // Left hides a browser's profiles again; the choice outlives a new browser list.
    focusRow(rowOf("Firefox"));
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_FALSE(list->profilesShown(QStringLiteral("Firefox")));
    browsers.refresh();
    // The button is disabled while a refresh runs. Waiting for disabled and then enabled spans the
    // whole refresh; waiting for enabled alone could succeed before it had begun.
    ASSERT_TRUE(test::processEventsUntil([&] { return !openPage->refreshButton()->isEnabled(); }));
    ASSERT_TRUE(test::processEventsUntil([&] { return openPage->refreshButton()->isEnabled(); }));
    ASSERT_TRUE(waitForList());
    // One browser was hidden and the other left shown, so neither "all shown" nor "all hidden"
    // after the refresh would pass.
    EXPECT_FALSE(list->profilesShown(QStringLiteral("Firefox")));
    EXPECT_TRUE(list->profilesShown(QStringLiteral("Google Chrome")));

    // Tab leads from the list to the current row's buttons.
    window.activateWindow();
    // QApplication::focusWidget() answers for the active window, so the window is made active here
    // without relying on a window manager.
    QApplication::setActiveWindow(&window);
    focusRow(rowOf("Plain"));
    ASSERT_TRUE(list->view()->hasFocus());
    QTest::keyClick(&view, Qt::Key_Tab);
    ASSERT_NE(list->activeRow(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), list->activeRow()->buttons().front());
}

// A profile's containers are rows under the browser like its profiles; while there are any,
// both screens say which add-on they need and where it is had.
TEST_F(BrowserScreensTest, ContainersAreRowsThatOpenTheirAddressAndTheScreensNameTheAddOn) {
    std::vector<Browser> withContainers = fixtureBrowsers();
    // A reference into the vector, so the profiles added below become part of withContainers.
    Browser& firefox = withContainers.front();
    BrowserProfile work;
    work.name = QStringLiteral("Work");
    work.key = QStringLiteral("/p/work");
    // The expected words further down show the result: %S gives way to the profile's key, and the
    // argument becomes two words, "--profile" and "/p/work".
    firefox.profileArgument = QStringLiteral("--profile %S");
    firefox.addProfile(work);
    // Copied from Work with its key, so the container opens in the same profile and differs by its
    // name and container.
    BrowserProfile banking = work;
    banking.name = QStringLiteral("Work \u2013 Banking container");
    banking.container = QStringLiteral("Banking");
    firefox.addProfile(banking);
    for (const char* screen : {"open", "select"}) {
        SCOPED_TRACE(screen);
        // Each pass starts from browsers without containers, so that the note is seen hidden
        // first. The first pass leaves the container list set, which would otherwise carry over to
        // the second.
        setDiscovered(fixtureBrowsers());
        browsers.refresh();
        if (QByteArray(screen) == "open") {
            showOpenPage();
        } else {
            showSelectPage();
        }
        ASSERT_TRUE(waitForList());
        QLabel* note = list->containerNote();
        EXPECT_FALSE(note->isVisible());
        setDiscovered(withContainers);
        browsers.refresh();
        // Waits for the container's own row, because the rows from before the refresh would
        // satisfy waitForList() at once.
        ASSERT_TRUE(test::processEventsUntil(
            [&] { return rowOf("Firefox", "Work \u2013 Banking container").isValid(); }));
        EXPECT_TRUE(note->isVisible());
        EXPECT_TRUE(
            note->text().contains(QStringLiteral("\u201copen url in container\u201d add-on")));
        EXPECT_TRUE(note->text().endsWith(QLatin1String(kContainerAddOnUrl)));
        EXPECT_EQ(note->accessibleName(), note->text());
        // Lets a person without a mouse select the address and copy it.
        EXPECT_TRUE(note->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        if (QByteArray(screen) == "open") {
            list->setProfilesShown(QStringLiteral("Firefox"), true);
            focusRow(rowOf("Firefox", "Work \u2013 Banking container"));
            QTest::keyClick(list->view(), Qt::Key_Return);
            // The open screen has no link to pass on, so the container address carries
            // about:blank, with its colon written as %3A.
            EXPECT_THAT(startedWith(), ElementsAre("--profile", "/p/work",
                                                   "ext+container:name=Banking&url=about%3Ablank"));
        } else {
            focusRow(rowOf("Firefox", "Work \u2013 Banking container"));
            QTest::keyClick(list->view(), Qt::Key_Return);
            // The open pass never raises `results`, so the first result of the select pass makes
            // it 1.
            ASSERT_TRUE(test::processEventsUntil([&] { return results == 1; }));
            // Given a pointer, any_cast returns null for an empty or different value instead of
            // throwing.
            const auto* chosen = std::any_cast<BrowserAndProfileSelectResult>(&result);
            ASSERT_NE(chosen, nullptr);
            ASSERT_TRUE(chosen->profile);
            EXPECT_EQ(chosen->profile->container, QStringLiteral("Banking"));
        }
        closeScreens();
    }
}

TEST_F(BrowserScreensTest, ABrowserThatCannotStartIsSaidAsAnError) {
    showOpenPage();
    ASSERT_TRUE(waitForList());
    focusRow(rowOf("Broken"));
    QTest::keyClick(list->view(), Qt::Key_Return);
    // Checked straight after the key press without running the event loop, so the failure has to
    // be reported within the key's handling.
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->isError());
    EXPECT_TRUE(bar->text().startsWith(QStringLiteral("Could not start Broken")))
        << bar->text().toStdString();
}

TEST_F(BrowserScreensTest, RefreshEmptiesTheListAtOnceAndRefillsItWhenDiscoveryEnds) {
    // Comes before the page is built, so that the first discovery is still waiting at the gate
    // while the loading state is checked.
    holdDiscoveries();
    showOpenPage();
    // Until the first list: "Loading", busy.
    EXPECT_EQ(list->stateText(), QStringLiteral("Loading"));
    EXPECT_TRUE(list->busyIndicator()->isVisible());
    EXPECT_FALSE(openPage->refreshButton()->isEnabled());
    release();
    ASSERT_TRUE(waitForList());
    ASSERT_TRUE(test::processEventsUntil([&] { return openPage->refreshButton()->isEnabled(); }));
    EXPECT_EQ(list->stateText(), QString());

    // Set before the click and before release(), since the discovery reads it once it is let
    // through.
    setDiscovered({named("Later", {})});
    QTest::mouseClick(openPage->refreshButton(), Qt::LeftButton);
    EXPECT_FALSE(openPage->refreshButton()->isEnabled());
    // The button is disabled within the click, while the emptied list arrives through the event
    // loop and has to be waited for.
    ASSERT_TRUE(test::processEventsUntil([&] { return list->model()->rowCount() == 0; }));
    EXPECT_EQ(list->stateText(), QStringLiteral("Loading"));
    // A second click while it runs starts nothing more.
    QTest::mouseClick(openPage->refreshButton(), Qt::LeftButton);
    // One permit for two clicks: a second discovery, if one had started, would be left waiting at
    // the gate.
    release();
    ASSERT_TRUE(waitForList());
    ASSERT_TRUE(test::processEventsUntil([&] { return openPage->refreshButton()->isEnabled(); }));
    EXPECT_EQ(shownRows(), QStringList({"Later [☆|Open]"}));
}

TEST_F(BrowserScreensTest, ADiscoveryThatFindsNothingOrFailsSaysSoInsteadOfLoading) {
    struct Case {
        const char* name;
        std::vector<Browser> found;
        QString error;
        QString shown;
    };
    const std::vector<Case> cases = {
        {"nothing found", {}, {}, QStringLiteral("No browsers found")},
        {"failed",
         {},
         QStringLiteral("no client list"),
         QStringLiteral("Could not list the browsers: no client list")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A list of its own for each case, so nothing found for the fixture's list can show up
        // here. It is declared before the widget that uses it and so is destroyed after it.
        BrowsersPubSubReplay own([&c]() -> std::vector<Browser> {
            if (!c.error.isEmpty()) {
                throw std::runtime_error(c.error.toStdString());
            }
            return c.found;
        });
        ::testing::internal::CaptureStderr();
        BrowserList shown(own, favourites, {});
        ASSERT_TRUE(test::processEventsUntil([&] { return shown.stateText() == c.shown; }))
            << shown.stateText().toStdString();
        // Background work and its events finish while `own` and `shown` still exist and the error
        // output is still captured. The state is then compared again, to see that nothing replaced
        // the message.
        BrowsersPubSubReplay::discoveryPool().waitForDone();
        CardPictures::decodePool().waitForDone();
        test::drainEvents();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(shown.stateText(), c.shown);
    }
}

TEST_F(BrowserScreensTest, LeavingTheSelectScreenReturnsWhatWasChosenOrNothing) {
    // The way of leaving takes the fixture as a parameter, so the table's lambdas need no captures
    // and reach the screen that is shown when they run.
    struct Case {
        const char* name;
        std::function<void(BrowserScreensTest&)> leave;
        std::optional<QString> browser;  // none: no result
        std::optional<QString> profile;
    };
    const std::vector<Case> cases = {
        {"Esc", [](BrowserScreensTest& t) { QTest::keyClick(t.list->view(), Qt::Key_Escape); },
         std::nullopt, std::nullopt},
        {"back", [](BrowserScreensTest& t) { t.selectPage->backButton()->click(); }, std::nullopt,
         std::nullopt},
        {"Select on a profile",
         [](BrowserScreensTest& t) {
             t.focusRow(t.rowOf("Google Chrome", "Work")).button(QStringLiteral("Select"))->click();
         },
         QStringLiteral("Google Chrome"), QStringLiteral("Work")},
        {"Enter on a browser without profiles",
         [](BrowserScreensTest& t) {
             t.focusRow(t.rowOf("Plain"));
             QTest::keyClick(t.list->view(), Qt::Key_Return);
         },
         QStringLiteral("Plain"), std::nullopt},
        {"Select on a browser with profiles chooses no profile",
         [](BrowserScreensTest& t) {
             t.focusRow(t.rowOf("Firefox")).button(QStringLiteral("Select"))->click();
         },
         QStringLiteral("Firefox"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outlive a pass, so they are cleared or the wait for one result would be met by the
        // previous case.
        result.reset();
        results = 0;
        showSelectPage(QStringLiteral("https://a.example/path"));
        ASSERT_TRUE(waitForList());
        // The link's card stands above the list, without controls.
        EXPECT_EQ(selectPage->card()->accessibleName(), QStringLiteral("https://a.example/path"));
        EXPECT_THAT(selectPage->card()->accessibleDescription().toStdString(),
                    ::testing::HasSubstr("Added date: 2024-05-01 09:30:00.000"));
        EXPECT_TRUE(selectPage->card()->findChildren<QAbstractButton*>().isEmpty());

        c.leave(*this);
        ASSERT_TRUE(test::processEventsUntil([&] { return results == 1; }));
        EXPECT_EQ(navigator->depth(), 0);
        if (!c.browser) {
            // Leaving without a choice gives an empty std::any, which differs from a chosen
            // browser with no profile.
            EXPECT_FALSE(result.has_value());
        } else {
            const auto* chosen = std::any_cast<BrowserAndProfileSelectResult>(&result);
            ASSERT_NE(chosen, nullptr);
            EXPECT_EQ(chosen->browser.name, *c.browser);
            EXPECT_EQ(chosen->profile ? std::optional(chosen->profile->name) : std::nullopt,
                      c.profile);
        }
        // Leaving again does nothing more.
        test::drainEvents();
        EXPECT_EQ(results, 1);
        // showSelectPage() made just the navigator and the layout, so these two are what must go
        // before the next case.
        delete navigator;
        navigator = nullptr;
        delete window.layout();
        test::drainEvents();
    }
}

TEST_F(BrowserScreensTest, TheSelectRouteNeedsItsArgumentAndTheMainWindowBuildsTheOpenPage) {
    Navigator routes([] { return new QLabel(QStringLiteral("Home")); });
    registerSelectBrowserRoute(routes, browsers, favourites);
    // Refused both without an argument and with one of the wrong type, and the depth shows that no
    // page was pushed.
    EXPECT_FALSE(routes.pushNamed(QLatin1String(SelectBrowserPage::kRoute), {}));
    EXPECT_FALSE(routes.pushNamed(QLatin1String(SelectBrowserPage::kRoute), QString()));
    EXPECT_EQ(routes.depth(), 0);

    ShellHooks hooks;
    wirePageHooks(hooks, services.services(), browsers, &favourites);
    MessageBar messageBar;
    // Created without a parent, so the unique_ptr is the owner. The message bar is declared first
    // and therefore outlives the page that was given it.
    std::unique_ptr<QWidget> page(hooks.createPage(Page::browsers, nullptr, messageBar));
    EXPECT_NE(qobject_cast<OpenBrowserPage*>(page.get()), nullptr);
}

}  // namespace
}  // namespace fw
