// The Settings, Stats and About pages as the program builds them, over real preference files,
// desktop folders and stores in temporary folders.
#include "app/page_wiring.h"
#include "browsers/browser_list.h"
#include "browsers/browser_registration.h"
#include "intents/forkwise_address.h"
#include "intents/url_intent_store.h"
#include "models/link_stats.h"
#include "settings/preference_file.h"
#include "settings/preferences.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "support/test_services.h"
#include "ui/assets.h"
#include "ui/pages/about_page.h"
#include "ui/pages/settings_page.h"
#include "ui/pages/stats_page.h"
#include "ui/widgets/link.h"
#include "ui/widgets/message_bar.h"

#include "gui_helpers.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

namespace fw {
namespace {

// Sets or clears one environment variable for one test.
class ScopedEnv {
public:
    // The name is kept as a bare pointer, so it has to outlive the object; the tests here pass
    // string literals. Only a variable that was set fills m_saved, so one set to an empty value is
    // put back as empty, while one that was absent is removed again.
    ScopedEnv(const char* name, std::optional<QByteArray> value) : m_name(name) {
        if (qEnvironmentVariableIsSet(name)) {
            m_saved = qgetenv(name);
        }
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    // A ScopedEnv made inside a test body ends before the fixture's members do, so it restores the
    // value that was in force when the body made it, while the temporary folders still exist.
    ~ScopedEnv() { m_saved ? qputenv(m_name, *m_saved) : qunsetenv(m_name); }

private:
    const char* m_name;
    std::optional<QByteArray> m_saved;
};

// A file that is absent or cannot be opened gives a null string, so a check with contains() simply
// fails instead of needing an existence check first.
QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A page as the program builds it, in a window with the window's message bar. Every test has
// its own HOME and XDG folders, and a browser list whose discoveries it counts.
class InfoPagesTest : public ::testing::Test {
protected:
    // This runs after the members are built, so the preferences are loaded with the test's own
    // folders in place. The settings notifiers are reached through free functions and not through
    // the fixture; resetting and loading here keeps values of an earlier test out of this one.
    void SetUp() override {
        prefs::resetForTesting();
        prefs::loadNotificationSettings();
        prefs::loadLinkCleaningSettings();
    }

    // Call this at most once in a test: the window takes a single layout, and bar is overwritten.
    // The page becomes a child of window, so it outlives the local hooks and is deleted together
    // with the window.
    template <typename PageType>
    PageType& show(Page which) {
        ShellHooks hooks;
        wirePageHooks(hooks, services.services(), browsers);
        auto* column = new QVBoxLayout(&window);
        bar = new MessageBar(&window);
        // The cast gives null when the page built for this value of Page is not a PageType, which
        // the next check reports.
        auto* page = qobject_cast<PageType*>(hooks.createPage(which, &window, *bar));
        EXPECT_NE(page, nullptr);
        column->addWidget(page, 1);
        column->addWidget(bar);
        window.resize(700, 900);
        window.show();
        // isVisible() holds only when the parents are shown as well, so the window has to be up
        // before a test asks it of a switch or a label.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return *page;
    }

    // Discovery finds what the test says, once for every run.
    std::vector<Browser> discover() {
        // The counter is atomic because discovery runs on a worker while the test polls it.
        // nextList has no such protection, so a test fills it before it shows a page.
        ++discoveries;
        return nextList;
    }

    // Declared first, so the folders are in place before the services and the browser list are
    // built, and are removed after these have ended.
    test::TempHome home;
    // No desktop: no settings program of the real desktop is started.
    ScopedEnv desktop{"XDG_CURRENT_DESKTOP", std::nullopt};
    test::TestServices services;
    std::atomic<int> discoveries = 0;
    std::vector<Browser> nextList;
    // Its function reads discoveries and nextList, so it must stay below them: members end in
    // reverse order, and the list must be gone before what its function uses.
    BrowsersPubSubReplay browsers{[this] { return discover(); }};
    // Below services and browsers, so the window and the page in it are destroyed while both still
    // exist.
    QWidget window;
    MessageBar* bar = nullptr;
};

// Clicks a switch on its box, as a person does (the row is wider than what takes clicks).
void toggle(QCheckBox& box) {
    // Six pixels from the left edge, half way down. Without a point, QTest::mouseClick aims at the
    // middle of the widget, which in a wide row can lie beyond the part that reacts.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, box.height() / 2));
}

// A browser counts as the default here through an entry for https in defaultFor. isSelf marks the
// program's own entry, whatever its name is.
Browser browser(const char* name, bool isDefault = false, bool isSelf = false) {
    Browser b;
    b.name = QString::fromUtf8(name);
    if (isDefault) {
        b.defaultFor = QStringList{QStringLiteral("https")};
    }
    b.isSelf = isSelf;
    return b;
}

TEST_F(InfoPagesTest, SettingsThrottleSwitchShowsAndHidesTheDelay) {
    // SetUp has reset the preferences, so these are the defaults: throttling on, with 1000 ms.
    auto& page = show<SettingsPage>(Page::settings);
    EXPECT_TRUE(page.throttleSwitch()->isChecked());
    EXPECT_TRUE(page.delaySlider()->isVisible());
    EXPECT_EQ(page.delayText()->text(), "Delay between notifications: 1000 ms");

    toggle(*page.throttleSwitch());
    EXPECT_FALSE(notificationSettingsNotifier().value().debounceEnabled);
    EXPECT_FALSE(page.delaySlider()->isVisible());
    EXPECT_FALSE(page.delayText()->isVisible());
    // Loaded anew from the disk, so this shows that the click wrote the value and did not only
    // change the notifier.
    EXPECT_EQ(PreferenceFile::load(prefs::filePath()).boolean(prefs::kNotificationDebounceEnabled),
              false);

    toggle(*page.throttleSwitch());
    EXPECT_TRUE(page.delaySlider()->isVisible());
}

TEST_F(InfoPagesTest, SettingsCleanLinksIsOffByDefaultAndKeepsTheUsersNames) {
    auto& page = show<SettingsPage>(Page::settings);
    QCheckBox& clean = *page.cleanLinksSwitch();
    EXPECT_EQ(clean.text(), QStringLiteral("Clean links before rules run"));
    EXPECT_FALSE(clean.isChecked());
    toggle(clean);
    EXPECT_TRUE(linkCleaningNotifier().value().beforeRules);
    EXPECT_EQ(PreferenceFile::load(prefs::filePath()).boolean(prefs::kCleanLinksBeforeRules), true);

    QLineEdit& names = *page.extraTrackingArgumentsField();
    EXPECT_EQ(names.accessibleName(), QStringLiteral("More tracking arguments to remove"));
    names.setFocus();
    // Commas and blanks both separate names, empty pieces are dropped and a repeat is ignored: "
    // ref,, campaign_*  ref " becomes "ref" and "campaign_*", in the order of first appearance.
    QTest::keyClicks(&names, QStringLiteral(" ref,, campaign_*  ref "));
    QTest::keyClick(&names, Qt::Key_Return);
    const QStringList expected = {QStringLiteral("ref"), QStringLiteral("campaign_*")};
    EXPECT_EQ(linkCleaningNotifier().value().extraArguments, expected);
    EXPECT_EQ(PreferenceFile::load(prefs::filePath()).textList(prefs::kExtraTrackingArguments),
              expected);
    // After Return the field shows the stored list in its tidy form, joined with a comma and a
    // blank, not the text as typed.
    EXPECT_EQ(names.text(), QStringLiteral("ref, campaign_*"));
    EXPECT_TRUE(linkCleaningNotifier().value().beforeRules) << "the switch is kept";

    // Read back at the next start.
    linkCleaningNotifier().setValue({});
    // The notifier was emptied just before, so whatever it holds after this load can only have
    // come from the file.
    prefs::loadLinkCleaningSettings();
    EXPECT_EQ(linkCleaningNotifier().value(), (LinkCleaningSettings{true, expected}));
    EXPECT_TRUE(clean.isChecked());
}

TEST_F(InfoPagesTest, SettingsExpandShortLinksIsOffByDefaultAndKeepsTheUsersHosts) {
    auto& page = show<SettingsPage>(Page::settings);
    QCheckBox& expand = *page.expandShortLinksSwitch();
    EXPECT_EQ(expand.text(), QStringLiteral("Expand short links"));
    EXPECT_EQ(expand.accessibleName(), expand.text());
    EXPECT_FALSE(expand.isChecked());
    toggle(expand);
    EXPECT_TRUE(linkCleaningNotifier().value().expandShortLinks);
    // Both switches live in the same LinkCleaningSettings value, so changing one must carry the
    // other over unchanged.
    EXPECT_FALSE(linkCleaningNotifier().value().beforeRules) << "a switch of its own";
    EXPECT_EQ(PreferenceFile::load(prefs::filePath()).boolean(prefs::kExpandShortLinks), true);

    QLineEdit& hosts = *page.extraShortLinkHostsField();
    EXPECT_EQ(hosts.accessibleName(), QStringLiteral("More short-link hosts"));
    hosts.setFocus();
    // Hosts are split like the argument names but also put in lower case, so "Go.Example.com" and
    // "go.example.com" are one host and the list has two entries, not three.
    QTest::keyClicks(&hosts, QStringLiteral(" Go.Example.com,, l.example.org go.example.com "));
    QTest::keyClick(&hosts, Qt::Key_Return);
    const QStringList expected = {QStringLiteral("go.example.com"),
                                  QStringLiteral("l.example.org")};
    EXPECT_EQ(linkCleaningNotifier().value().extraShortLinkHosts, expected);
    EXPECT_EQ(PreferenceFile::load(prefs::filePath()).textList(prefs::kExtraShortLinkHosts),
              expected);
    EXPECT_EQ(hosts.text(), QStringLiteral("go.example.com, l.example.org"));

    // Read back at the next start.
    linkCleaningNotifier().setValue({});
    prefs::loadLinkCleaningSettings();
    // The fields in order are beforeRules, extraArguments, expandShortLinks and
    // extraShortLinkHosts. The first two stay at their defaults, as this test touches only the
    // last two.
    EXPECT_EQ(linkCleaningNotifier().value(), (LinkCleaningSettings{false, {}, true, expected}));
    EXPECT_TRUE(expand.isChecked());
}

TEST_F(InfoPagesTest, SettingsDelaySnapsToStepsAndIsWrittenAtEveryStep) {
    auto& page = show<SettingsPage>(Page::settings);
    QSlider& slider = *page.delaySlider();
    // Reads the file again at each call, so every check sees what is on the disk at that moment.
    auto storedDelay = []() {
        return PreferenceFile::load(prefs::filePath()).integer(prefs::kNotificationDebounceDelayMs);
    };
    // isHidden() asks about the label itself, not about its parents: it is hidden until the handle
    // is held down.
    EXPECT_TRUE(page.delayValueLabel()->isHidden());

    // Dragged: every step is written at once, and the handle carries its value.
    slider.setSliderDown(true);
    // The slider moves to the nearest step: 1130 is 130 above 1000 but only 120 below 1250, so it
    // becomes 1250. The value read back, the text, the notifier and the file must all have the
    // snapped number, not 1130.
    slider.setValue(1130);
    EXPECT_EQ(slider.value(), 1250);
    EXPECT_EQ(page.delayText()->text(), "Delay between notifications: 1250 ms");
    EXPECT_EQ(notificationSettingsNotifier().value().debounceDelay.count(), 1250);
    EXPECT_EQ(storedDelay(), 1250);
    EXPECT_TRUE(page.delayValueLabel()->isVisible());
    EXPECT_EQ(page.delayValueLabel()->text(), "1250 ms");
    slider.setValue(2000);
    EXPECT_EQ(notificationSettingsNotifier().value().debounceDelay.count(), 2000);
    EXPECT_EQ(page.delayValueLabel()->text(), "2000 ms");
    // Letting go only hides the label at the handle. The value was stored during the drag, so it
    // is still 2000 afterwards.
    slider.setSliderDown(false);
    EXPECT_FALSE(page.delayValueLabel()->isVisible());
    EXPECT_EQ(storedDelay(), 2000);

    // With the keys: to the left end, written at once.
    slider.setFocus();
    // Home jumps to the slider's minimum, 250. The handle is not held down with the keys, so the
    // label beside it stays hidden.
    QTest::keyClick(&slider, Qt::Key_Home);
    EXPECT_EQ(storedDelay(), 250);
    EXPECT_EQ(notificationSettingsNotifier().value().debounceDelay.count(), 250);
    EXPECT_EQ(page.delayText()->text(), "Delay between notifications: 250 ms");
    EXPECT_FALSE(page.delayValueLabel()->isVisible());
}

TEST_F(InfoPagesTest, SettingsNamesTheDefaultBrowserAndWhetherForkwiseIsListed) {
    // The browser found is not the default for anything, so once discovery ends the subtitle goes
    // from "loading" to "unknown" and not to "Firefox".
    nextList = {browser("Firefox")};
    auto& page = show<SettingsPage>(Page::settings);
    const QString notListed = QStringLiteral(
        "Warning this might not work as Forkwise is not an available option, consider "
        "reinstalling. Press Refresh in 'Open Browser' once done");
    // Discovery runs on a worker: its list comes later.
    EXPECT_EQ(page.registerSubtitle()->text(), "Default browser is: loading. " + notListed);
    // Waits for one word of the new text and compares the whole afterwards, so a mismatch is
    // reported with the full subtitle and not as a mere timeout.
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return page.registerSubtitle()->text().contains("unknown"); }));
    // This build tree has no menu entry to lack: it is only not registered yet.
    EXPECT_EQ(page.registerSubtitle()->text(),
              "Default browser is: unknown. Forkwise is not registered as a browser yet: press Set "
              "as default browser. Press Refresh in 'Open Browser' once done");

    // This hands a list to the subscribers without running discover(). "My Router" carries isSelf,
    // and that flag, not the name, makes the subtitle call Forkwise an available option.
    browsers.publishDiscovered(
        {browser("Firefox"), browser("Chromium", true), browser("My Router", false, true)});
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return page.registerSubtitle()->text().contains("Chromium"); }));
    EXPECT_EQ(page.registerSubtitle()->text(),
              "Default browser is: Chromium. Forkwise is an available option. Press Refresh in "
              "'Open Browser' once done");
    EXPECT_EQ(page.registerButton()->accessibleName(), "Set as default browser");
}

// A copy whose menu entry is missing or broken is told to reinstall; one that is only not
// registered yet is not.
TEST_F(InfoPagesTest, SettingsAsksToReinstallOnlyWhereTheMenuEntryIsBroken) {
    for (const bool broken : {true, false}) {
        SCOPED_TRACE(broken);
        SettingsPage::Actions actions;
        // Only this action is set, so the answer about the menu entry comes from the loop and not
        // from the real installation.
        actions.installBroken = [broken]() { return broken; };
        SettingsPage page(browsers, std::move(actions), nullptr);
        // No entry in the list has isSelf set. Forkwise is therefore not listed, which is the
        // condition for either of the two hints to appear.
        browsers.publishDiscovered({browser("Firefox", true)});
        ASSERT_TRUE(test::processEventsUntil(
            [&] { return page.registerSubtitle()->text().contains("Firefox"); }));
        // Each run must show exactly one hint: the one about reinstalling when broken is true, the
        // one about registering when it is false.
        EXPECT_EQ(page.registerSubtitle()->text().contains("consider reinstalling"), broken);
        EXPECT_EQ(page.registerSubtitle()->text().contains(
                      "Forkwise is not registered as a browser yet: press Set as default browser"),
                  !broken);
    }
}

TEST_F(InfoPagesTest, SettingsRegistrationSaysHowItEnded) {
    auto& page = show<SettingsPage>(Page::settings);
    // The first discovery has to be over before the click, so that a count of 2 later on can only
    // come from the refresh that follows a registration.
    ASSERT_TRUE(test::processEventsUntil([&] { return discoveries == 1; }));
    ASSERT_TRUE(QDir().mkpath(home.configHome() + "/chromium"));  // a browser that has run

    QTest::mouseClick(page.registerButton(), Qt::LeftButton);
    // The button is disabled within the click itself and enabled again when the registration has
    // ended, so the test uses its state to know when the message and the files can be checked.
    EXPECT_FALSE(page.registerButton()->isEnabled());
    ASSERT_TRUE(test::processEventsUntil([&] { return page.registerButton()->isEnabled(); }));
    EXPECT_FALSE(bar->isError());
    // This desktop has no page for the default browser: the message says where it is kept.
    EXPECT_TRUE(bar->text().startsWith("Forkwise is registered as a browser. "))
        << bar->text().toStdString();
    EXPECT_TRUE(bar->text().contains(home.configHome() + "/mimeapps.list"))
        << bar->text().toStdString();
    EXPECT_TRUE(fileText(home.dataHome() + "/applications/forkwise.desktop")
                    .contains("x-scheme-handler/https;"));
    EXPECT_TRUE(fileText(home.configHome() + "/mimeapps.list")
                    .contains("x-scheme-handler/https=forkwise.desktop;"));
    // The browser found may now start the extension's host.
    EXPECT_TRUE(
        fileText(home.configHome() + "/chromium/NativeMessagingHosts/org.forkwise.forkwise.json")
            .contains("forkwise-native-host"));
    // A successful registration starts a new discovery, which lets the page learn that Forkwise is
    // now listed.
    ASSERT_TRUE(test::processEventsUntil([&] { return discoveries == 2; }));

    // The applications folder cannot be made: a file is in its way.
    QFile blocker(home.path() + "/blocked");
    // A plain file named "blocked" makes the path blocked/data impossible as a folder. Unlike
    // missing write permission, this also stops a test that runs as root.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Set only now, so the first registration has used the normal data folder. The variable is
    // restored at the end of the test.
    ScopedEnv data("XDG_DATA_HOME", (home.path() + "/blocked/data").toUtf8());
    QTest::mouseClick(page.registerButton(), Qt::LeftButton);
    // The button comes back after a failure too, so the person can try again.
    ASSERT_TRUE(test::processEventsUntil([&] { return page.registerButton()->isEnabled(); }));
    EXPECT_TRUE(bar->isError());
    EXPECT_TRUE(
        bar->text().startsWith("Forkwise could not be registered as a browser: Cannot "
                               "write " +
                               home.path() + "/blocked/data/applications/forkwise.desktop"))
        << bar->text().toStdString();
    // Nothing to refresh after a failure.
    EXPECT_FALSE(browsers.status().running);
}

// A registration waiting on the desktop's tools leaves Qt's global pool free (see
// test::globalPoolRunsATask).
TEST_F(InfoPagesTest, SettingsShowsTheBookmarkletAndCopiesIt) {
    auto& page = show<SettingsPage>(Page::settings);
    QLineEdit* bookmarklet = nullptr;
    // The field is looked up by its accessible name, so the test also fails if a screen reader
    // would no longer be told what the field is.
    for (auto* field : page.findChildren<QLineEdit*>()) {
        if (field->accessibleName() == "Send to Forkwise") {
            bookmarklet = field;
        }
    }
    ASSERT_NE(bookmarklet, nullptr);
    EXPECT_EQ(bookmarklet->text(), QLatin1String(kBookmarklet));
    EXPECT_TRUE(bookmarklet->isReadOnly());
    QPushButton* copy = nullptr;
    for (auto* button : page.findChildren<QPushButton*>()) {
        if (button->accessibleName() == "Copy bookmarklet" &&
            button->text() == "Copy bookmarklet") {
            copy = button;
        }
    }
    ASSERT_NE(copy, nullptr);
    // Emptied first, so the text found afterwards must have been put there by the click.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QLatin1String(kBookmarklet));
    EXPECT_FALSE(bar->isError());
}

TEST_F(InfoPagesTest, ARegistrationThatWaitsLeavesTheGlobalPoolFree) {
    // With a single thread in the global pool, one registration blocked there would hold up every
    // other task, and the check below would fail.
    const test::ScopedPoolThreads oneThread(*QThreadPool::globalInstance(), 1);
    QSemaphore gate;
    std::atomic<bool> started = false;
    SettingsPage::Actions actions;
    // The semaphore starts at zero, so this blocks its worker until gate.release(). It captures by
    // reference; gate and started are declared above the page and so outlive it.
    actions.registerAsBrowser = [&]() {
        started = true;
        gate.acquire();
        return QStringList();
    };
    MessageBar messages;
    SettingsPage page(browsers, std::move(actions), &messages);
    page.registerButton()->click();
    // Waits until the action is really running. Otherwise the pool could be found free just
    // because the registration had not begun.
    ASSERT_TRUE(test::processEventsUntil([&] { return started.load(); }));

    // An expectation and not an assertion: a failure here must still reach gate.release(), or the
    // worker would wait for ever.
    EXPECT_TRUE(test::globalPoolRunsATask());

    gate.release();
    EXPECT_TRUE(test::processEventsUntil([&] { return page.registerButton()->isEnabled(); }));
    EXPECT_TRUE(messages.text().startsWith("Forkwise is registered as a browser"))
        << messages.text().toStdString();
}

TEST_F(InfoPagesTest, SettingsStartAtLoginWritesAndRemovesTheAutostartEntry) {
    const QString entry = home.configHome() + "/autostart/forkwise.desktop";
    auto& page = show<SettingsPage>(Page::settings);
    QCheckBox& atLogin = *page.startAtLoginSwitch();
    EXPECT_EQ(atLogin.accessibleName(), "Start Forkwise when you log in");
    EXPECT_FALSE(atLogin.isChecked());

    toggle(atLogin);
    const QString text = fileText(entry);
    // The line breaks on both sides make this match the whole Exec line, so an argument besides
    // --hidden would fail the test.
    EXPECT_TRUE(text.contains("\nExec=" + launcherPath() + " --hidden\n")) << text.toStdString();
    EXPECT_TRUE(startsAtLogin());

    toggle(atLogin);
    // Switching off deletes the file; it does not leave an entry marked as disabled.
    EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(InfoPagesTest, SettingsStartAtLoginReadsItsStateFromTheEntry) {
    struct Case {
        const char* name;
        std::optional<QByteArray> entry;
        bool expected;
    };
    // A file alone is not enough to count as on: Hidden=true or X-GNOME-Autostart-enabled=false
    // turns the entry off, while the latter key set to true leaves it on.
    const Case cases[] = {
        {"no entry", std::nullopt, false},
        {"an entry", QByteArray("[Desktop Entry]\nType=Application\nExec=forkwise --hidden\n"),
         true},
        {"switched off by the desktop",
         QByteArray("[Desktop Entry]\nType=Application\nExec=forkwise --hidden\nHidden=true\n"),
         false},
        {"switched off by GNOME's settings",
         QByteArray("[Desktop Entry]\nType=Application\nExec=forkwise --hidden\n"
                    "X-GNOME-Autostart-enabled=false\n"),
         false},
        {"switched on by GNOME's settings",
         QByteArray("[Desktop Entry]\nType=Application\nExec=forkwise --hidden\n"
                    "X-GNOME-Autostart-enabled=true\n"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = autostartFile();
        // Each case starts without a file, so one that has no entry cannot see what an earlier
        // case wrote.
        QFile::remove(path);
        if (c.entry) {
            QDir().mkpath(QFileInfo(path).path());
            // Local to this block, so its destructor closes and flushes the file before the page
            // below reads it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.entry);
        }
        // A new page for each case, with the program's real actions, because the switch takes its
        // state from the entry when the page is built.
        SettingsPage page(browsers, SettingsPage::Actions::forThisProgram(), nullptr);
        EXPECT_EQ(page.startAtLoginSwitch()->isChecked(), c.expected);
    }
}

// The texts of a page as a person reads them, top to bottom.
QStringList pageTexts(const QWidget& page) {
    return test::visibleLabelTexts(page);
}

class StatsPageTest : public InfoPagesTest {
protected:
    URLIntent add(URLIntentStatus status, std::optional<QStringList> labels = std::nullopt) {
        URLIntent intent(QStringLiteral("https://example.org/%1").arg(++m_next));
        intent.created = Clock::now();
        intent.status = status;
        intent.labels = std::move(labels);
        intent_store::store(services.db(), intent);
        return intent;
    }
    StatsPage& shown() {
        auto& page = show<StatsPage>(Page::stats);
        // The counts arrive after the page is built, so the labels must not be read before loading
        // has ended.
        EXPECT_TRUE(test::processEventsUntil([&] { return !page.isLoading(); }));
        return page;
    }

private:
    int m_next = 0;
};

TEST_F(StatsPageTest, AnEmptyStoreShowsZerosAndNoLabels) {
    const QStringList texts = pageTexts(shown());
    // Nine texts: the heading, then four pairs of a title and its number.
    EXPECT_EQ(texts.mid(0, 9), (QStringList{"Overview", "Total URLs", "0", "Pending", "0",
                                            "History (seen + dismissed)", "0", "Scheduled", "0"}));
    // With a total of zero there is nothing to take a share of, so the percentage lines are left
    // out altogether.
    EXPECT_FALSE(texts.join(u'|').contains("% of total"));
    EXPECT_TRUE(texts.contains("No labels applied yet."));
}

TEST_F(StatsPageTest, ShowsSharesOfTheTotalAndTheTopTwentyLabels) {
    // The blanks around this label are trimmed, so it counts together with the next one as "work",
    // twice.
    add(URLIntentStatus::pending, QStringList{QStringLiteral(" work ")});
    add(URLIntentStatus::dismissed, QStringList{QStringLiteral("work")});
    add(URLIntentStatus::dismissed);
    for (int i = 0; i < 20; ++i) {
        // The number is padded to two digits, "label 00" to "label 19", so sorting by text gives
        // the same order as counting.
        add(URLIntentStatus::seen,
            QStringList{QStringLiteral("label %1").arg(i, 2, 10, QChar(u'0'))});
    }
    const QStringList texts = pageTexts(shown());
    const auto from = [&](const char* text) { return texts.mid(texts.indexOf(text)); };
    // The total is 1 pending + 2 dismissed + 20 seen = 23, and the history is 20 + 2 = 22.
    EXPECT_EQ(from("Total URLs").mid(0, 6), (QStringList{"Total URLs", "23", "Pending", "1",
                                                         "History (seen + dismissed)", "22"}));
    // Shares have one decimal: 1/23 is 4.3%, 20/23 is 87.0% and 2/23 is 8.7%. Four states with
    // three texts each make the twelve, after the heading.
    EXPECT_EQ(from("Status breakdown").mid(1, 12),
              (QStringList{"Pending", "4.3% of total", "1", "Seen", "87.0% of total", "20",
                           "Dismissed", "8.7% of total", "2", "Scheduled", "0.0% of total", "0"}));
    // 21 labels: "work" twice first, then 19 of the others in order, and the closing line.
    const QStringList labels = from("Unique labels");
    EXPECT_EQ(labels.mid(0, 6), (QStringList{"Unique labels", "21", "work", "2", "label 00", "1"}));
    // Two texts for the title and count and two for "work" put "label 00" at index 4, and label n
    // at 4 + 2n. Index 40 is thus "label 18", the twentieth label shown; "label 19" is the one
    // left out.
    EXPECT_EQ(
        labels.mid(40),
        (QStringList{"label 18", "1", "Showing the top 20 labels out of 21.", "Top openers",
                     "No link has said which program opened it yet.", "Links received per day"}));
}

TEST_F(StatsPageTest, RecountsAfterADismissElsewhereAndHasTheChartAsATable) {
    URLIntent pending = add(URLIntentStatus::pending);
    StatsPage& page = shown();
    EXPECT_EQ(pageTexts(page).mid(1, 2), (QStringList{"Total URLs", "1"}));
    QTableWidget& table = *page.daysTable();
    ASSERT_EQ(table.rowCount(), kDaysShown);
    // The rows run from the oldest day to the newest, so today is the last one.
    const int today = kDaysShown - 1;
    EXPECT_EQ(table.item(today, 3)->text(), "1");  // still pending

    // As the pending page or the tray would: the page is not told, the store is changed.
    pending.dismiss();
    // dismiss() changes only the test's own object; storing it is what the page reacts to. The
    // link then moves from column 3, pending, to column 2, dismissed, in the same row.
    intent_store::store(services.db(), pending);
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return pageTexts(page).join(u'|').contains("Dismissed|100.0% of total|1"); }));
    EXPECT_EQ(table.item(today, 2)->text(), "1");
    EXPECT_EQ(table.item(today, 3)->text(), "0");

    // The chart comes from the charting module, loaded by the page; the table waits behind it.
    const QList<QWidget*> widgets = page.findChildren<QWidget*>();
    // The chart is found by its accessible name and visibility, as its class belongs to the
    // charting module. The table is excluded so that it cannot stand in for the chart.
    EXPECT_TRUE(std::any_of(widgets.begin(), widgets.end(), [&](const QWidget* widget) {
        return widget != &table && widget->isVisible() &&
               widget->accessibleName() == QStringLiteral("Links received per day");
    }));
    EXPECT_FALSE(table.isVisible());
    QTest::mouseClick(page.tableToggle(), Qt::LeftButton);
    EXPECT_TRUE(table.isVisible());
    EXPECT_EQ(page.tableToggle()->accessibleName(), page.tableToggle()->text());
}

TEST_F(StatsPageTest, SectionTitlesAreHeadingsAndEveryDayOfTheChartIsNamedInFull) {
    StatsPage& page = shown();
    QStringList headings;
    for (QLabel* label : page.findChildren<QLabel*>()) {
        // Qt owns the interface returned here, so it is not deleted.
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(access, nullptr);
        if (access->role() == QAccessible::Heading) {
            headings << access->text(QAccessible::Name);
        }
    }
    for (const char* title : {"Overview", "Status breakdown", "Labels", "Links received per day"}) {
        EXPECT_TRUE(headings.contains(QLatin1String(title))) << title;
    }

    // The day labels of the chart, as it draws them.
    const auto dayLabels = [&]() {
        QStringList texts;
        for (const QGraphicsView* view : page.findChildren<QGraphicsView*>()) {
            for (const QGraphicsItem* item : view->scene()->items()) {
                // A QGraphicsItem is not a QObject, so qobject_cast cannot be used; items that are
                // not text give null and are skipped.
                if (const auto* text = dynamic_cast<const QGraphicsTextItem*>(item)) {
                    texts << text->toPlainText();
                }
            }
        }
        return texts;
    };
    // Month and day in full, none cut short to "...": every day where there is room for it,
    // else every few days.
    static const QRegularExpression day(QStringLiteral("^\\d{1,2}/\\d{1,2}$"));
    // The chart is laid out as events run, so the labels are collected anew at each poll. Both
    // conditions must hold in the same reading: enough days named, and no text cut.
    ASSERT_TRUE(test::processEventsUntil([&]() {
        const QStringList shown = dayLabels();
        const auto named = std::count_if(shown.begin(), shown.end(), [](const QString& text) {
            // The pattern spans the whole text, so "1/..." does not count as a day. It is static,
            // which lets this lambda use it without a capture.
            return day.match(text).hasMatch();
        });
        const bool cut = std::any_of(shown.begin(), shown.end(), [](const QString& text) {
            // A shortened text may end in three full stops or in the single ellipsis character, so
            // both are looked for.
            return text.contains(QLatin1String("...")) || text.contains(QChar(0x2026));
        });
        return named >= kDaysShown / 3 && !cut;
    })) << dayLabels().join(u' ').toStdString();
}

TEST_F(InfoPagesTest, AboutNamesTheVersionAndBuildAndLinksTheHomePage) {
    {
        // The folder of the preference file may not exist yet, and opening a file does not create
        // it. The block closes the file before any page reads it.
        QDir().mkpath(QFileInfo(prefs::filePath()).path());
        QFile file(prefs::filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nhomePage=https://home.example/forkwise\n");
    }
    {
        // The program's information is asked for after the page is up.
        AboutPage early(&currentAppInfo, QString());
        // Read before any event is processed, so each of the four parts still shows its
        // placeholder. They later become "Forkwise", "forkwise", the version and the build number.
        EXPECT_EQ(early.titleLine()->text(), "About Loading Loading Loading+Loading");
    }
    auto& page = show<AboutPage>(Page::about);
    ASSERT_TRUE(
        test::processEventsUntil([&] { return !page.titleLine()->text().contains("Loading"); }));
    // FW_BUILD_NUMBER is itself a string literal, which the compiler joins to the text before it.
    EXPECT_EQ(page.titleLine()->text(),
              QStringLiteral("About Forkwise forkwise 2.3.4+" FW_BUILD_NUMBER));
    EXPECT_EQ(page.homePageLink()->url(), "https://home.example/forkwise");
    // The first text is the title checked above, so the comparison starts at the second.
    EXPECT_EQ(pageTexts(page).mid(1),
              (QStringList{"See my ", "home page",
                           " for updates, downloads and to provide feedback/bugs/suggestions"}));
}

TEST_F(InfoPagesTest, WithoutAHomePageSetTheLinkLeadsToTheReadme) {
    // SetUp has left no home page in the preferences, so the address falls back to a local file.
    // Its existence is checked too, as a well-formed address could still lead nowhere.
    const QUrl url(projectHomePage());
    EXPECT_TRUE(url.isLocalFile()) << url.toString().toStdString();
    EXPECT_TRUE(url.toLocalFile().endsWith("/README.md"));
    EXPECT_TRUE(QFileInfo::exists(url.toLocalFile())) << url.toLocalFile().toStdString();
}

}  // namespace
}  // namespace fw
