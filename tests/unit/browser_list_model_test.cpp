/*
 * Feeds browser lists and favourite keys to a BrowserListModel and compares the resulting rows
 * with expected text. Small helpers build the browsers and flatten the tree into indented lines,
 * so a whole grouping is checked in one comparison, while custom and accessibility roles are read
 * from single rows. The model keeps list and favourites apart: either may be set first or replaced
 * later, and the tree must follow. A model tester watches each model from before its first change.
 */
#include "models/browser_list_model.h"
#include "support/qt_print.h"

#include <QAbstractItemModelTester>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fw {
namespace {

using ::testing::ElementsAre;

// The order of the names matters: the expected outlines list profiles as they were added here, not
// as the favourites name them.
Browser browser(const char* name, std::initializer_list<const char*> profiles) {
    Browser made;
    made.name = QString::fromUtf8(name);
    for (const char* profile : profiles) {
        BrowserProfile added;
        added.name = QString::fromUtf8(profile);
        made.addProfile(added);
    }
    return made;
}

// The tree as text: one line per row, indented by depth.
QStringList outline(const QAbstractItemModel& model, const QModelIndex& parent = {},
                    const QString& indent = {}) {
    QStringList lines;
    // An invalid parent stands for the root, so the first call lists the browsers. With one
    // favourite the tree is three deep: "Chrome", then "  All other profiles", then "    Person".
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        lines.append(indent + index.data().toString());
        lines += outline(model, index, indent + QStringLiteral("  "));
    }
    return lines;
}

TEST(BrowserListModelTest, GroupsTheProfilesThatAreNotFavouritesOnlyWhenThereAreFavourites) {
    struct Case {
        const char* name;
        QStringList favourites;
        QStringList outline;
        QString profilesLine;
        bool halfStar;
    };
    // A favourite key is "browser:profile", matched exactly. "Chrome:Work" marks a profile;
    // "Chrome:" has no profile part and "chrome:Work" differs in letter case, so neither makes a
    // group or a half star.
    const std::vector<Case> cases = {
        {"no favourites: every profile under the browser",
         {},
         {"Chrome", "  Default Profile", "  Person", "  Work"},
         "Profiles: Default Profile, Person, Work",
         false},
        {"a favourite on top, the others grouped",
         {"Chrome:Work"},
         {"Chrome", "  Work", "  All other profiles", "    Default Profile", "    Person"},
         "Profiles: Work",
         true},
        {"favourites keep the browser's order",
         {"Chrome:Work", "Chrome:Default Profile"},
         {"Chrome", "  Default Profile", "  Work", "  All other profiles", "    Person"},
         "Profiles: Default Profile, Work",
         true},
        {"all favourites: no group",
         {"Chrome:Default Profile", "Chrome:Person", "Chrome:Work"},
         {"Chrome", "  Default Profile", "  Person", "  Work"},
         "Profiles: Default Profile, Person, Work",
         true},
        {"the browser's own key and other browsers' keys group nothing",
         {"Chrome:", "Other:Work", "chrome:Work"},
         {"Chrome", "  Default Profile", "  Person", "  Work"},
         "Profiles: Default Profile, Person, Work",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserListModel model;
        // Attached while the model is still empty, so it sees the changes made by both setters. In
        // Fatal mode an inconsistent model ends the test program at once.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setBrowsers(
            std::vector<Browser>{browser("Chrome", {"Default Profile", "Person", "Work"})});
        // Comes after the list on purpose: rows that already exist have to be regrouped.
        model.setFavourites(c.favourites);
        EXPECT_EQ(outline(model), c.outline);
        const QModelIndex chrome = model.index(0, 0);
        EXPECT_EQ(chrome.data(BrowserProfilesTextRole).toString(), c.profilesLine);
        EXPECT_EQ(chrome.data(BrowserHasFavouriteProfilesRole).toBool(), c.halfStar);
        // Every profile row knows its browser and profile, also inside the group.
        for (const QString& profile : {QStringLiteral("Person"), QStringLiteral("Work")}) {
            // In the second case Work sits directly under Chrome but Person is inside the group,
            // one level deeper; indexOf has to find both. The row must be valid before the
            // pointers below are dereferenced.
            const QModelIndex row = model.indexOf(QStringLiteral("Chrome"), profile);
            ASSERT_TRUE(row.isValid());
            EXPECT_EQ(model.profileAt(row)->name, profile);
            EXPECT_EQ(model.browserAt(row)->name, QStringLiteral("Chrome"));
            EXPECT_EQ(row.data(BrowserIsFavouriteRole).toBool(),
                      c.favourites.contains(QStringLiteral("Chrome:") + profile));
        }
    }
}

TEST(BrowserListModelTest, BrowserRowsSayNameDefaultProfilesAndCountForAssistiveTechnology) {
    BrowserListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);  // no list yet

    Browser firefox = browser("Firefox", {"Default Profile", "Main"});
    firefox.defaultFor = QStringList{QStringLiteral("https")};
    firefox.icon = QStringLiteral("/icons/firefox.png");
    Browser self = browser("Forkwise", {});
    self.isSelf = true;
    model.setBrowsers(std::vector<Browser>{firefox, self, browser("Solo", {"Only"})});

    struct Row {
        const char* browser;
        const char* accessibleText;
        const char* accessibleDescription;
        const char* defaultFor;
        const char* profiles;
    };
    // The rows follow the order given to setBrowsers. Forkwise has no profiles, so its profiles
    // line is empty, not a bare "Profiles:" label; the same goes for a browser that is default for
    // nothing.
    const Row rows[] = {
        {"Firefox", "Browser Firefox", "2 profiles available", "Default for: https",
         "Profiles: Default Profile, Main"},
        {"Forkwise", "Browser Forkwise", "No profiles available", "", ""},
        {"Solo", "Browser Solo", "1 profiles available", "", "Profiles: Only"},
    };
    ASSERT_EQ(model.rowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.browser);
        const QModelIndex index = model.index(i, 0);
        EXPECT_EQ(index.data().toString(), QString::fromUtf8(row.browser));
        EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(),
                  QString::fromUtf8(row.accessibleText));
        EXPECT_EQ(index.data(Qt::AccessibleDescriptionRole).toString(),
                  QString::fromUtf8(row.accessibleDescription));
        EXPECT_EQ(index.data(BrowserDefaultForTextRole).toString(),
                  QString::fromUtf8(row.defaultFor));
        EXPECT_EQ(index.data(BrowserProfilesTextRole).toString(), QString::fromUtf8(row.profiles));
    }
    EXPECT_EQ(model.index(0, 0).data(BrowserIconRole).toString(),
              QStringLiteral("/icons/firefox.png"));
    // Without an icon the role gives an invalid QVariant, which a view can tell from an empty
    // path.
    EXPECT_FALSE(model.index(1, 0).data(BrowserIconRole).isValid());
    EXPECT_TRUE(model.index(1, 0).data(BrowserIsSelfRole).toBool());
    // A browser row stands for no single profile, so callers must expect null here.
    EXPECT_EQ(model.profileAt(model.index(0, 0)), nullptr);

    // A new list replaces the rows; the favourites stay.
    model.setFavourites({QStringLiteral("Solo:Only")});
    // With the first list, Solo's one profile was the favourite and needed no group. Second is not
    // a favourite, so the group appears now, which shows that the earlier favourites were applied
    // to the new rows.
    model.setBrowsers(std::vector<Browser>{browser("Solo", {"Only", "Second"})});
    EXPECT_THAT(outline(model),
                ElementsAre("Solo", "  Only", "  All other profiles", "    Second"));
    model.setBrowsers(std::vector<Browser>{});
    EXPECT_EQ(model.rowCount(), 0);
}

}  // namespace
}  // namespace fw
