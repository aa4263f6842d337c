// The link menus: their entries for every shape of browser list and favourites, and what
// choosing an entry starts and records.
#include "ui/widgets/link_menu.h"
#include "app/shell_wiring.h"
#include "browsers/browser_list.h"
#include "browsers/escape_executable.h"
#include "browsers/favourites_store.h"
#include "browsers/open_in_app.h"
#include "gui_helpers.h"
#include "intents/url_intent_store.h"
#include "store/database.h"
#include "support/test_env.h"
#include "support/test_services.h"
#include "ui/assets.h"
#include "ui/widgets/image_painter.h"
#include "ui/widgets/intent_link.h"
#include "ui/widgets/link.h"
#include "unit/browsers_fixture.h"

#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <memory>

namespace fw {
namespace {

using test::menuEntries;
using test::menuEntry;

// Tests that call this through browser() leave the key unset, and their favourites such as "C:c2"
// still match, so a favourite names a profile by its name and not by this key.
BrowserProfile profile(const QString& name, std::optional<QString> key = std::nullopt) {
    BrowserProfile made;
    made.name = name;
    made.key = std::move(key);
    return made;
}

// Profiles are numbered from 1 and take the browser's first letter in lower case: browser("C", 3)
// gets c1, c2 and c3, and browser("A", 0) gets none. Without an executable the path points below
// /nowhere, which is enough for tests that build menus and start nothing. The path goes through
// escapeExecutable() because the field holds the escaped form, not a raw path.
Browser browser(const QString& name, int profiles, const QString& executable = {}) {
    Browser made;
    made.name = name;
    made.executable =
        escapeExecutable(executable.isEmpty() ? QStringLiteral("/nowhere/") + name : executable);
    for (int i = 1; i <= profiles; ++i) {
        made.addProfile(profile(name.left(1).toLower() + QString::number(i)));
    }
    return made;
}

// The isSelf flag marks this entry as the program's own. The menu tests put it among the others to
// check that it never appears as a choice.
Browser self() {
    Browser made = browser(QStringLiteral("Forkwise"), 0);
    made.isSelf = true;
    return made;
}

// A: no profiles, B: one, C: three, D: four, and the program's own entry between them.
std::vector<Browser> fourBrowsers() {
    return {browser("A", 0), self(), browser("B", 1), browser("C", 3), browser("D", 4)};
}

// The expected text comes from the same function the menu code offers for it, so these tests check
// which entries appear and in what order, not how the two names are joined.
QString entry(const char* browserName, const char* profileName) {
    return profileEntryText(QLatin1String(browserName), QLatin1String(profileName));
}

struct Built {
    std::unique_ptr<QMenu> menu = std::make_unique<QMenu>();
    std::vector<LinkMenuChoice> chosen;
};

// Passing std::nullopt for the browsers stands for a list that has not arrived yet, while an empty
// vector is a list that arrived with nothing in it. Both are valid here and are tested separately.
std::unique_ptr<Built> build(LinkMenuKind kind, const std::optional<std::vector<Browser>>& browsers,
                             const QStringList& favourites = {}) {
    auto built = std::make_unique<Built>();
    // The callback keeps a raw pointer to the Built object. That object lives on the heap, so its
    // address stays the same when the unique_ptr is returned, and it must outlive any use of the
    // menu, which it owns itself.
    fillLinkMenu(
        *built->menu, kind, browsers, favourites,
        [raw = built.get()](const LinkMenuChoice& choice) { raw->chosen.push_back(choice); });
    return built;
}

TEST(LinkMenuTest, EntryRuleOverZeroOneThreeAndFourProfiles) {
    // The four browsers cover each side of the rule: no profiles gives the bare browser name, one
    // to three profiles give one entry each, and four collapse into a single entry with a
    // sub-menu. The program's own entry, second in the list, leaves no trace.
    const auto built = build(LinkMenuKind::full, fourBrowsers());
    QMenu& menu = *built->menu;
    EXPECT_EQ(menuEntries(menu),
              (QStringList{"Select a browser", "All Browsers", "A", entry("B", "b1"),
                           entry("C", "c1"), entry("C", "c2"), entry("C", "c3"), "D"}));
    // Headings are ordinary actions in the menu, so being disabled is what keeps them from being
    // chosen.
    EXPECT_FALSE(menuEntry(menu, "Select a browser")->isEnabled());
    EXPECT_FALSE(menuEntry(menu, "All Browsers")->isEnabled());

    // Four profiles: one entry whose sub-menu lists them.
    QMenu* sub = menuEntry(menu, "D")->menu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(menuEntries(*sub), (QStringList{"d1", "d2", "d3", "d4"}));
    // Three profiles is the largest number still listed directly, so c3 must be a plain entry with
    // no sub-menu behind it.
    EXPECT_EQ(menuEntry(menu, entry("C", "c3"))->menu(), nullptr);

    // Profile entries show the browser's icon and the profile's picture, 12 by 12, 48 high.
    auto* row = qobject_cast<QWidgetAction*>(menuEntry(menu, entry("C", "c2")))->defaultWidget();
    ASSERT_NE(row, nullptr);
    // The row is inspected through its child labels. A label with a pixmap counts as a picture and
    // one without counts as text, and the texts are compared in child order, browser first and
    // profile second.
    const QList<QLabel*> labels = row->findChildren<QLabel*>();
    QStringList texts;
    int icons = 0;
    for (const QLabel* label : labels) {
        if (!label->pixmap().isNull()) {
            ++icons;
            EXPECT_EQ(label->size(), QSize(12, 12));
        } else {
            texts.append(label->text());
        }
    }
    // The fixtures set no icon for the browser and no picture for the profile, yet both places
    // must still be filled, so that the texts of all rows line up.
    EXPECT_EQ(icons, 2);
    EXPECT_EQ(texts, (QStringList{"C", "c2"}));
    // Every entry, also the headings and the sub-menu entry the style draws, is 48 high.
    menu.adjustSize();
    for (QAction* action : menu.actions()) {
        // The action's text is added to the failure message, because the loop would otherwise not
        // tell which entry has the wrong height.
        EXPECT_EQ(menu.actionGeometry(action).height(), 48) << action->text().toStdString();
    }

    // Choosing entries hands over the browser and the profile they stand for.
    menuEntry(menu, "A")->trigger();
    // trigger() works while the menu is hidden, so three choices are recorded before it is ever
    // shown: index 0 is A, index 1 is C with c2, index 2 is D with d4. The mouse click further
    // down adds index 3.
    menuEntry(menu, entry("C", "c2"))->trigger();
    menuEntry(*sub, "d4")->trigger();
    // A click on an entry we draw ourselves chooses it and closes the menu.
    menu.popup(QPoint(0, 0));
    // The click needs a row that is really on screen, so the event loop runs until the popup has
    // shown it.
    ASSERT_TRUE(test::processEventsUntil([&] { return row->isVisible(); }));
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_FALSE(menu.isVisible());
    // Three triggers and one click make four, which also shows that the click was reported once
    // and not twice. The assertion must come before the indexing below it.
    ASSERT_EQ(built->chosen.size(), 4U);
    EXPECT_EQ(built->chosen[3].profile->name, "c2");
    EXPECT_EQ(built->chosen[0].browser.name, "A");
    // A browser without profiles is handed over with an empty profile, which is how the receiver
    // tells the two kinds of choice apart.
    EXPECT_FALSE(built->chosen[0].profile);
    EXPECT_EQ(built->chosen[1].browser.name, "C");
    EXPECT_EQ(built->chosen[1].profile->name, "c2");
    EXPECT_EQ(built->chosen[2].browser.name, "D");
    EXPECT_EQ(built->chosen[2].profile->name, "d4");
}

TEST(LinkMenuTest, PlainMenuHasNoHeadingsAndNoFavourites) {
    // Favourites that would match in a full menu are passed on purpose: the plain kind has to
    // ignore them.
    const auto built = build(LinkMenuKind::plain, fourBrowsers(), {"A:", "C:c2"});
    EXPECT_EQ(menuEntries(*built->menu), (QStringList{"A", entry("B", "b1"), entry("C", "c1"),
                                                      entry("C", "c2"), entry("C", "c3"), "D"}));
}

// A favourite is written as the browser's name, a colon and the profile's name, and with nothing
// after the colon it means the browser itself. "C" without a colon therefore matches nothing.
TEST(LinkMenuTest, FavouritesComeFirstByTheirKeys) {
    struct Case {
        const char* what;
        QStringList favourites;
        QStringList favouriteEntries;  // between "Favourites" and "All Browsers"; empty: none
    };
    // Favourites come out in the order of the browser list, not in the order they were given: with
    // D's four profiles listed before "B:b1", B still comes first. D then has four favourite
    // profiles and becomes one entry. When "C:" and "C:c3" are both given, the profile key decides
    // and C is not listed on its own.
    const std::vector<Case> cases = {
        {"none", {}, {}},
        {"a browser key lists its no-profile entry", {"A:"}, {"A"}},
        {"a browser key of a browser with profiles lists the browser alone", {"D:"}, {"D"}},
        {"a favourite profile lists the browser with that profile alone",
         {"C:c2"},
         {entry("C", "c2")}},
        {"favourite profiles follow the entry rule, in list order",
         {"D:d4", "D:d1", "D:d2", "D:d3", "B:b1"},
         {entry("B", "b1"), "D"}},
        {"browser key and profile key together list the profiles",
         {"C:", "C:c3"},
         {entry("C", "c3")}},
        {"keys match whole names, case-sensitively", {"a:", "C:C2", "C", "Gone:"}, {}},
        {"the program's own entry is no favourite", {"Forkwise:"}, {}},
    };
    // Favourites are repeated above this section, not moved out of it, so it is the same in every
    // case.
    const QStringList all = {
        "All Browsers",   "A", entry("B", "b1"), entry("C", "c1"), entry("C", "c2"),
        entry("C", "c3"), "D"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto built = build(LinkMenuKind::full, fourBrowsers(), c.favourites);
        QStringList expected{"Select a browser"};
        // The heading belongs to its entries. If no key matches, as with "Gone:", the section is
        // left out completely and no empty heading remains.
        if (!c.favouriteEntries.isEmpty()) {
            expected << "Favourites" << c.favouriteEntries;
        }
        expected << all;
        EXPECT_EQ(menuEntries(*built->menu), expected);
        // menuEntry() gives null when there is no such entry, so cases without favourites skip
        // this check.
        if (QAction* heading = menuEntry(*built->menu, "Favourites")) {
            EXPECT_FALSE(heading->isEnabled());
        }
    }
}

TEST(LinkMenuTest, FourFavouriteProfilesOpenASubMenuOfThemAlone) {
    // Five profiles with four favourites make both sections use a sub-menu while their contents
    // differ, so a sub-menu filled from the wrong set would be noticed.
    std::vector<Browser> browsers = {browser("E", 5)};
    const auto built = build(LinkMenuKind::full, browsers, {"E:e2", "E:e3", "E:e4", "E:e5"});
    const QList<QAction*> actions = built->menu->actions();
    ASSERT_EQ(menuEntries(*built->menu),
              (QStringList{"Select a browser", "Favourites", "E", "All Browsers", "E"}));
    // Two entries are both called "E", so a lookup by text could not tell them apart. By position,
    // 2 is the one under "Favourites" and 4 the one under "All Browsers".
    EXPECT_EQ(menuEntries(*actions[2]->menu()), (QStringList{"e2", "e3", "e4", "e5"}));
    EXPECT_EQ(menuEntries(*actions[4]->menu()), (QStringList{"e1", "e2", "e3", "e4", "e5"}));
}

TEST(LinkMenuTest, EmptyWhileNoListOrAnEmptyList) {
    for (LinkMenuKind kind : {LinkMenuKind::full, LinkMenuKind::plain}) {
        // A favourite is passed as well, to show that favourites alone put nothing in the menu
        // while there are no browsers to match them with.
        EXPECT_TRUE(build(kind, std::nullopt, {"A:"})->menu->actions().isEmpty());
        EXPECT_TRUE(build(kind, std::vector<Browser>{}, {"A:"})->menu->actions().isEmpty());
        // A list holding only the program itself offers nothing to choose.
        const auto onlySelf = build(kind, std::vector<Browser>{self()});
        // The loop accepts headings as long as they are disabled, and also a menu with no actions
        // at all.
        for (const QAction* action : onlySelf->menu->actions()) {
            EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        }
    }
}

QImage filled(QSize size, QColor colour) {
    // The format needs an alpha channel, because the tests below tell painted pixels from
    // untouched ones by their alpha.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

TEST(ImagePainterTest, DrawsTheImageCentredAtItsNaturalSize) {
    QImage canvas = filled({48, 48}, Qt::transparent);
    {
        // The painter lives in a block of its own so that it is finished before the canvas is
        // read.
        QPainter painter(&canvas);
        ImagePainter(filled({8, 6}, Qt::red)).paint(painter, canvas.size());
    }
    // Left (48 - 8) / 2 = 20, top (48 - 6) / 2 = 21.
    EXPECT_EQ(canvas.pixelColor(20, 21), QColor(Qt::red));
    // The opposite corner of the 8 x 6 image: 20 + 8 - 1 = 27 and 21 + 6 - 1 = 26. Red at both
    // corners fixes the position as well as the size.
    EXPECT_EQ(canvas.pixelColor(27, 26), QColor(Qt::red));
    // One pixel beyond each edge must be untouched: 19 on the left, 28 on the right, 20 above and
    // 27 below.
    EXPECT_EQ(canvas.pixelColor(19, 21).alpha(), 0);
    EXPECT_EQ(canvas.pixelColor(28, 26).alpha(), 0);
    EXPECT_EQ(canvas.pixelColor(20, 20).alpha(), 0);
    EXPECT_EQ(canvas.pixelColor(20, 27).alpha(), 0);
}

TEST(ImagePainterTest, BrowserIconFromAFileElseTheQuestionMark) {
    QTemporaryDir dir;
    const QString file = dir.filePath("browser.png");
    ASSERT_TRUE(filled({6, 6}, Qt::blue).save(file));
    Browser withIcon = browser("I", 0);
    withIcon.icon = file;
    // The icon is smaller than the requested 12 x 12 and keeps its size, leaving a transparent
    // border of (12 - 6) / 2 = 3 pixels on each side.
    const QImage drawn = browserIconPixmap(withIcon, 12).toImage();
    EXPECT_EQ(drawn.size(), QSize(12, 12));
    EXPECT_EQ(drawn.pixelColor(3, 3), QColor(Qt::blue));  // a 6 x 6 icon sits at (3, 3)
    EXPECT_EQ(drawn.pixelColor(2, 2).alpha(), 0);

    const QImage question = QImage(assetPath("question.png"))
                                .scaled(12, 12, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ASSERT_FALSE(question.isNull());
    // Three ways to have no usable icon: none set, a path to a file that does not exist, and a
    // name the icon theme does not know. Each must give the same picture as a browser that never
    // had an icon.
    for (const std::optional<QString>& missing :
         {std::optional<QString>(), std::optional<QString>(dir.filePath("none.png")),
          std::optional<QString>("no-such-theme-icon-name")}) {
        Browser without = browser("N", 0);
        without.icon = missing;
        const QImage shown = browserIconPixmap(without, 12).toImage();
        EXPECT_EQ(shown.size(), QSize(12, 12));
        // QImage treats images of different formats as unequal even if they look the same, so both
        // sides are converted to one format first.
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
                  browserIconPixmap(browser("Q", 0), 12)
                      .toImage()
                      .convertToFormat(QImage::Format_ARGB32));
        // Two blank pictures would also compare equal, so at least one pixel must really be
        // painted.
        bool painted = false;
        for (int y = 0; y < 12 && !painted; ++y) {
            for (int x = 0; x < 12 && !painted; ++x) {
                painted = shown.pixelColor(x, y).alpha() > 0;
            }
        }
        EXPECT_TRUE(painted);
    }
}

// Fake browsers that record their argv, published through a browser list of their own.
class LaunchTest : public ::testing::Test {
protected:
    // The executable is a recorder script in the fixture's directory, named after the browser in
    // lower case. Each profile's key, such as "Dir b2", differs from its name "b2", so a recorded
    // argument shows which of the two was used. The space in the key also shows that the argument
    // is passed on in one piece.
    Browser fake(const QString& name, int profiles) {
        Browser made = browser(name, profiles,
                               m_fixture.writeRecorder(m_fixture.bin() + u'/' + name.toLower()));
        made.profileArgument = QStringLiteral("--profile-directory=%s");
        for (BrowserProfile& each : made.profiles) {
            each.key = QStringLiteral("Dir ") + each.name;
        }
        return made;
    }
    // The recording starts with the program's own path, so expected lists begin with path(name).
    QStringList argv(const QString& name) { return m_fixture.recordedArgv(name.toLower()); }
    QString path(const QString& name) { return m_fixture.bin() + u'/' + name.toLower(); }

    // Intents and history entries in the store, together.
    std::int64_t storedRows() {
        // Adding both counts gives one number that changes when a row is added to either table,
        // which is what the tests that expect no record compare.
        Statement count = s.db().prepare(
            "SELECT (SELECT COUNT(*) FROM URLIntent) + (SELECT COUNT(*) FROM URLIntentAction)");
        count.step();
        return count.int64(0);
    }

    test::BrowserFixture m_fixture;
    test::TestServices s;
};

// A link with characters the shell would otherwise act on.
const QString kUrl = QStringLiteral("https://example.org/it's?a=1&b=$HOME");

TEST_F(LaunchTest, IntentLinkOpensInTheChosenProfileAndRecordsIt) {
    // Gamma has four profiles but will have one favourite, so it shows up as a direct entry under
    // "Favourites" and as a sub-menu entry under "All Browsers".
    std::vector<Browser> browsers = {fake("Alpha", 0), self(), fake("Beta", 2), fake("Gamma", 4)};
    BrowsersPubSubReplay list([browsers] { return browsers; });
    FavouritesStore favourites;
    favourites.toggleFavourite(QStringLiteral("Gamma:g3"));

    URLIntent intent(kUrl);
    ShellHooks hooks;
    // This fills in hooks.openInBrowser, so it has to run before the link below takes its copy.
    wireShellHooks(hooks, s.store, &list);
    IntentLink shown(intent, hooks.openInBrowser, nullptr, &list, &favourites);
    std::vector<URLIntent> opened;
    QObject::connect(&shown, &IntentLink::opened,
                     [&opened](const URLIntent& done) { opened.push_back(done); });
    // Nothing arrived before it is shown: an empty menu.
    EXPECT_TRUE(std::unique_ptr<QMenu>(shown.buildMenu(nullptr))->actions().isEmpty());
    shown.show();
    // buildMenu() makes a new menu from what is known at that moment, and without a parent the
    // caller owns it. Each round of polling therefore builds a menu and frees it again.
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return std::unique_ptr<QMenu>(shown.buildMenu(nullptr))->actions().size() > 3; }));

    std::unique_ptr<QMenu> menu(shown.buildMenu(nullptr));
    EXPECT_EQ(menuEntries(*menu),
              (QStringList{"Select a browser", "Favourites", entry("Gamma", "g3"), "All Browsers",
                           "Alpha", entry("Beta", "b1"), entry("Beta", "b2"), "Gamma"}));

    ASSERT_TRUE(test::chooseEntry(*menu, entry("Beta", "b2")));
    // The address arrives as one argument, with the quote, the ampersand and "$HOME" unchanged.
    EXPECT_EQ(argv("Beta"), (QStringList{path("Beta"), "--profile-directory=Dir b2", kUrl}));
    ASSERT_EQ(opened.size(), 1U);
    // The intent was never saved before, so opening it is what stores it, and its status becomes
    // seen.
    ASSERT_TRUE(opened[0].isStored());
    const auto stored = intent_store::findById(s.db(), opened[0].id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->url, kUrl);
    EXPECT_EQ(stored->status, URLIntentStatus::seen);
    auto actions = intent_store::actionsOf(s.db(), opened[0].id);
    ASSERT_EQ(actions.size(), 1U);
    EXPECT_EQ(actions[0].action, URLIntentActions::opened);
    EXPECT_EQ(actions[0].browserName, "Beta");
    EXPECT_EQ(actions[0].browserProfileName, "b2");

    // A second opening, of a browser without profiles, adds a second entry to the same intent.
    ASSERT_TRUE(test::chooseEntry(*menu, "Alpha"));
    EXPECT_EQ(argv("Alpha"), (QStringList{path("Alpha"), kUrl}));
    ASSERT_EQ(opened.size(), 2U);
    // The same id both times shows that the link keeps the stored intent after the first opening
    // and does not create another.
    EXPECT_EQ(opened[1].id, opened[0].id);
    actions = intent_store::actionsOf(s.db(), opened[0].id);
    ASSERT_EQ(actions.size(), 2U);
    EXPECT_EQ(actions[1].browserName, "Alpha");
    EXPECT_FALSE(actions[1].browserProfileName);

    // Favourites follow while it is shown.
    favourites.toggleFavourite(QStringLiteral("Gamma:g3"));
    ASSERT_TRUE(test::processEventsUntil([&] {
        return !menuEntries(*std::unique_ptr<QMenu>(shown.buildMenu(nullptr)))
                    .contains("Favourites");
    }));
}

// The apps that take a link come first, under "Apps"; choosing one starts it with the app's
// address and records the opening under its name. A link no app takes has no such section.
TEST_F(LaunchTest, IntentLinkOffersTheAppsThatTakeTheLinkAndRecordsTheOpening) {
    // The fake browser is written when the list is discovered, so the lambda needs the fixture and
    // captures this.
    BrowsersPubSubReplay list([this] { return std::vector<Browser>{fake("Alpha", 0)}; });
    FavouritesStore favourites;
    const QString meeting = QStringLiteral("https://zoom.us/j/123");
    AppChoice zoom{QStringLiteral("Zoom"),
                   QStringLiteral("Zoom Workplace"),
                   {},
                   {m_fixture.writeRecorder(m_fixture.bin() + QStringLiteral("/zoom"))},
                   QStringLiteral("zoommtg://zoom.us/join?action=join&confno=123")};
    QStringList askedFor;
    // The first function finds the apps for an address, the second starts the chosen one. They are
    // given directly here, and the link gets no function for opening browsers because no browser
    // is chosen in this test.
    IntentLink::Apps apps{
        [&](const QString& url) {
            askedFor << url;
            return url == meeting ? std::vector{zoom} : std::vector<AppChoice>{};
        },
        [this](URLIntent& intent, const AppChoice& app) { openURLInApp(s.db(), intent, app); }};
    IntentLink shown(URLIntent(meeting), {}, nullptr, &list, &favourites);
    shown.setApps(apps);
    std::vector<URLIntent> opened;
    QObject::connect(&shown, &IntentLink::opened,
                     [&opened](const URLIntent& done) { opened.push_back(done); });
    shown.show();
    // Waiting for any entry would not be enough: the apps come from a different source than the
    // browsers, so "Alpha" is the sign that the browser list has arrived.
    ASSERT_TRUE(test::processEventsUntil([&] {
        return menuEntries(*std::unique_ptr<QMenu>(shown.buildMenu(nullptr))).contains("Alpha");
    }));
    std::unique_ptr<QMenu> menu(shown.buildMenu(nullptr));
    EXPECT_EQ(menuEntries(*menu),
              (QStringList{"Apps", "Zoom Workplace", "Select a browser", "All Browsers", "Alpha"}));
    EXPECT_EQ(askedFor.last(), meeting);
    ASSERT_TRUE(test::chooseEntry(*menu, "Zoom Workplace"));
    // The app receives its own address and not the web link that was shown.
    EXPECT_EQ(argv("zoom"), (QStringList{path("zoom"), zoom.address}));
    ASSERT_EQ(opened.size(), 1U);
    ASSERT_TRUE(opened[0].isStored());
    const auto actions = intent_store::actionsOf(s.db(), opened[0].id);
    ASSERT_EQ(actions.size(), 1U);
    // The entry's display text is stored in the browser name field, so openings in apps and in
    // browsers share one kind of record.
    EXPECT_EQ(actions[0].browserName, "Zoom Workplace");
    EXPECT_EQ(intent_store::findById(s.db(), opened[0].id)->status, URLIntentStatus::seen);

    // The new link replaces the old one in the same widget. The lookup returns nothing for it, so
    // the "Apps" heading disappears while the browsers stay.
    shown.setIntent(URLIntent(QStringLiteral("https://example.org/")));
    EXPECT_EQ(menuEntries(*std::unique_ptr<QMenu>(shown.buildMenu(nullptr))),
              (QStringList{"Select a browser", "All Browsers", "Alpha"}));
}

TEST_F(LaunchTest, LinkStartsTheBrowserWithItsAddressAndRecordsNothing) {
    std::vector<Browser> browsers = {fake("Delta", 5), self()};
    BrowsersPubSubReplay list([browsers] { return browsers; });
    // Unlike IntentLink, this widget is given no hook and no favourites. Its menu is the plain
    // kind, so Delta with its five profiles is the single entry and the program itself is left
    // out.
    Link link(QStringLiteral("Home"), kUrl, nullptr, &list);
    EXPECT_EQ(link.text(), "Home");
    EXPECT_TRUE(link.font().underline());
    link.show();
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return !std::unique_ptr<QMenu>(link.buildMenu(nullptr))->actions().isEmpty(); }));

    const std::int64_t rowsBefore = storedRows();
    std::unique_ptr<QMenu> menu(link.buildMenu(nullptr));
    ASSERT_EQ(menuEntries(*menu), QStringList{"Delta"});
    QMenu* sub = menuEntry(*menu, "Delta")->menu();
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(test::chooseEntry(*sub, "d5"));
    EXPECT_EQ(argv("Delta"), (QStringList{path("Delta"), "--profile-directory=Dir d5", kUrl}));
    EXPECT_EQ(storedRows(), rowsBefore);
}

TEST_F(LaunchTest, ShellHooksOpenAgainstTheFirstListAndMenusFollowTheLatest) {
    Browser alpha = fake("Alpha", 1);
    alpha.defaultFor = QStringList{"https"};
    std::vector<std::vector<Browser>> lists = {{alpha, self()}, {fake("Omega", 0)}};
    int discoveries = 0;
    // Each discovery takes the next list: the first has Alpha, and the refresh gets Omega. A third
    // discovery would make at() throw instead of reading past the end.
    BrowsersPubSubReplay list([&lists, &discoveries] { return lists.at(discoveries++); });
    ShellHooks hooks;
    wireShellHooks(hooks, s.store, &list);
    std::vector<BrowserListSummary> summaries;
    // The subscription is kept in a local variable so that summaries keep arriving until the test
    // ends.
    Subscription watch = hooks.watchBrowserList(
        [&summaries](const BrowserListSummary& summary) { summaries.push_back(summary); });

    URLIntent early(kUrl);
    early.selectBrowserName = QStringLiteral("Alpha");
    EXPECT_FALSE(hooks.openInSelectedBrowser(early));  // no list yet
    ASSERT_TRUE(test::processEventsUntil([&] { return summaries.size() == 1; }));
    EXPECT_TRUE(summaries[0].containsSelf);
    EXPECT_EQ(summaries[0].httpsDefaultName, "Alpha");

    URLIntent withProfile(kUrl);
    withProfile.selectBrowserName = QStringLiteral("Alpha");
    // The profile is asked for by its name, a1, while the browser is started with its key, "Dir
    // a1".
    withProfile.selectBrowserProfileName = QStringLiteral("a1");
    ASSERT_TRUE(hooks.openInSelectedBrowser(withProfile));
    EXPECT_EQ(argv("Alpha"), (QStringList{path("Alpha"), "--profile-directory=Dir a1", kUrl}));
    ASSERT_TRUE(withProfile.isStored());
    auto actions = intent_store::actionsOf(s.db(), withProfile.id);
    ASSERT_EQ(actions.size(), 1U);
    EXPECT_EQ(actions[0].browserName, "Alpha");
    EXPECT_EQ(actions[0].browserProfileName, "a1");

    // A refresh: the empty list, then one without Alpha. Names still resolve against the first.
    list.refresh();
    // One refresh publishes twice, first an empty list and then the new one, so the count goes
    // from 1 to 3.
    ASSERT_TRUE(test::processEventsUntil([&] { return summaries.size() == 3; }));
    EXPECT_FALSE(summaries[1].containsSelf);
    EXPECT_FALSE(summaries[2].containsSelf);
    EXPECT_FALSE(summaries[2].httpsDefaultName);
    URLIntent again(kUrl);
    again.selectBrowserName = QStringLiteral("Alpha");
    ASSERT_TRUE(hooks.openInSelectedBrowser(again));
    // Alpha has a profile, but none was asked for, so no profile argument is passed.
    EXPECT_EQ(argv("Alpha"), (QStringList{path("Alpha"), kUrl}));

    const std::int64_t rowsBefore = storedRows();
    URLIntent unknown(kUrl);
    // Omega is in the latest list but not in the first, against which names are resolved, so the
    // call fails and must leave nothing in the store.
    unknown.selectBrowserName = QStringLiteral("Omega");
    EXPECT_FALSE(hooks.openInSelectedBrowser(unknown));
    EXPECT_FALSE(unknown.isStored());
    EXPECT_EQ(storedRows(), rowsBefore);

    // The version line's menu offers the latest list.
    QWidget anchor;
    anchor.show();
    // The call returns while the menu is open, and the menu is a child of the anchor, which is how
    // the test finds it.
    hooks.openLinkMenu(&anchor, kUrl);
    const QList<QMenu*> menus = anchor.findChildren<QMenu*>();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menuEntries(*menus[0]), QStringList{"Omega"});
    // A QPointer turns null when its object is deleted, so the end of the menu can be observed
    // without touching freed memory.
    QPointer<QMenu> popped = menus[0];
    ASSERT_TRUE(test::chooseEntry(*popped, "Omega"));
    EXPECT_EQ(argv("Omega"), (QStringList{path("Omega"), kUrl}));
    EXPECT_EQ(storedRows(), rowsBefore);
    // Once chosen from, the menu closes and goes away.
    EXPECT_TRUE(test::processEventsUntil([&] { return popped.isNull(); }));
}

}  // namespace
}  // namespace fw
