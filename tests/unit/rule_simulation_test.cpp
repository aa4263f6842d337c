// The plain-sentence card of one rule simulation.
#include "rules/rule_simulation.h"
#include "support/qt_print.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

// Checks the plain text that simulationCardText builds from an initial link, a simulated link and
// the results of the rules. card() bundles the three values for it, and lines() joins the expected
// lines into one text, so a test can compare a complete card including its order. The usual path
// is to take an initial link, clone it, alter some members of the clone and see which "was … is
// now …" lines appear. The changes come first, then the save line, then the lines for the other
// results. Results left out of a call keep their defaults, which yields the "Don't save changes"
// line.
QString card(const URLIntent& initial, const URLIntent& simulated,
             const RuleResultsForUrlIntent& results = {}) {
    return simulationCardText({initial, simulated, results});
}

// Puts a line break between the texts but none after the last one, so a card that ends in a line
// break does not match.
QString lines(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts) {
        list << QString::fromUtf8(text);
    }
    return list.join(u'\n');
}

TEST(RuleSimulationTest, AnUntouchedLinkShowsTheHeadingsAndNoSave) {
    // The angle brackets have to arrive as written: the card is plain text, and escaping them as
    // for HTML would change the url line.
    const URLIntent intent(QStringLiteral("https://example.org/a?b=<c>"));
    EXPECT_EQ(card(intent, intent.clone()),
              lines({"With URL:", "https://example.org/a?b=<c>", "Changes & Actions: ",
                     "Don't save changes (No changes, or rule to prevent saving)"}));
}

TEST(RuleSimulationTest, ADismissShowsStatusAndLocalTimeAndSave) {
    // The zone is set before a time is made, so that the written and the printed time use the same
    // one on any machine. Berlin is two hours ahead of UTC in May, so a card printed in UTC would
    // show 07:30 and fail.
    test::ScopedTimeZone tz("Europe/Berlin");
    const URLIntent initial(QStringLiteral("https://example.org/"));
    URLIntent simulated = initial.clone();
    simulated.status = URLIntentStatus::dismissed;
    // The added number counts microseconds: 123456 of them appear as ".123456" after the seconds.
    // A time without a fraction is printed with three digits, ".000", as the next test shows.
    simulated.lastDismissed = test::localTime("2024-05-01 09:30:00") + 123'456;
    EXPECT_EQ(card(initial, simulated, {.saveChanges = true}),
              lines({"With URL:", "https://example.org/", "Changes & Actions: ",
                     "Status was URLIntentStatus.pending is now URLIntentStatus.dismissed",
                     "Last Dismissed was null is now 2024-05-01 09:30:00.123456", "Save changes"}));
}

TEST(RuleSimulationTest, ChangedFieldsComeInTheirOrder) {
    test::ScopedTimeZone tz("UTC");
    URLIntent initial(QStringLiteral("https://example.org/"));
    // This sets notes to an empty text, which is not the same as leaving them unset. Its line
    // therefore reads "was", nothing, "is now null", with two blanks in a row.
    initial.notes = QString();
    initial.title = QStringLiteral("Old");
    URLIntent simulated = initial.clone();
    // The members are assigned in exactly the reverse of the card's order, from the snooze time
    // back to the url, so the order of the lines can't come from the order of the changes.
    simulated.snoozedUntil = test::localTime("2024-05-02 08:00");
    simulated.notes.reset();  // an empty text and no text differ
    simulated.title = QStringLiteral("New");
    simulated.selectBrowserProfileName = QStringLiteral("Work");
    simulated.selectBrowserName = QStringLiteral("Firefox");
    simulated.lastOpened = test::localTime("2024-05-01 10:00");
    simulated.url = QStringLiteral("https://example.org/?id=1");  // a cleaned link
    // The heading keeps the initial url even though the url itself changed. The card still ends in
    // "Don't save changes", because that line follows the saveChanges result and not the presence
    // of changes.
    EXPECT_EQ(
        card(initial, simulated),
        lines({"With URL:", "https://example.org/", "Changes & Actions: ",
               "URL was https://example.org/ is now https://example.org/?id=1",
               "Last Opened Datetime was null is now 2024-05-01 10:00:00.000",
               "Browser Name was null is now Firefox", "Browser Profile Name was null is now Work",
               "Title was Old is now New", "Notes was  is now null",
               "Snoozed Until was null is now 2024-05-02 08:00:00.000",
               "Don't save changes (No changes, or rule to prevent saving)"}));
}

TEST(RuleSimulationTest, LabelLines) {
    // Labels are compared as sets but printed in list order: from (a, b) to (c, b, d) the shared b
    // drops out, leaving c, d as new and a as removed. Unlike notes, a missing list and an empty
    // one count as equal. Letter case matters, so "Work" to "work" is one removal and one
    // addition.
    const struct {
        std::optional<QStringList> before;
        std::optional<QStringList> after;
        const char* added;    // "" when no line
        const char* removed;  // "" when no line
    } cases[] = {
        {std::nullopt, QStringList{"work"}, "New Labels: (work)", ""},
        {QStringList{}, std::nullopt, "", ""},
        {QStringList{"a", "b"}, QStringList{"c", "b", "d"}, "New Labels: (c, d)",
         "Removed Labels: (a)"},
        {QStringList{"a", "b"}, std::nullopt, "", "Removed Labels: (a, b)"},
        {QStringList{"Work"}, QStringList{"work"}, "New Labels: (work)", "Removed Labels: (Work)"},
    };
    for (const auto& c : cases) {
        URLIntent initial(QStringLiteral("https://example.org/"));
        initial.labels = c.before;
        URLIntent simulated = initial.clone();
        simulated.labels = c.after;
        QStringList expected = {"With URL:", "https://example.org/", "Changes & Actions: "};
        // New labels are expected above removed ones.
        for (const char* line : {c.added, c.removed}) {
            if (*line != '\0') {
                expected << QString::fromUtf8(line);
            }
        }
        expected << QStringLiteral("Don't save changes (No changes, or rule to prevent saving)");
        EXPECT_EQ(card(initial, simulated), expected.join(u'\n')) << c.added << c.removed;
    }
}

TEST(RuleSimulationTest, LabelsBeyondFiftyAreCounted) {
    const auto labels = [](int count) {
        QStringList list;
        for (int i = 1; i <= count; ++i) {
            list << QStringLiteral("l%1").arg(i);
        }
        return list;
    };
    // Fifty labels are still listed in full. From 51 on the first fifty stay and the rest become a
    // number: 51 - 50 gives "1 more", 1000 - 50 gives "950 more".
    const QString fifty = labels(50).join(QStringLiteral(", "));
    const struct {
        int count;
        QString text;
    } cases[] = {
        {50, QStringLiteral("(") + fifty + u')'},
        {51, QStringLiteral("(") + fifty + QStringLiteral(", \u2026 and 1 more)")},
        {1000, QStringLiteral("(") + fifty + QStringLiteral(", \u2026 and 950 more)")},
    };
    for (const auto& c : cases) {
        const URLIntent bare(QStringLiteral("https://example.org/"));
        URLIntent labelled = bare.clone();
        labelled.labels = labels(c.count);
        // Comparing the same pair in both directions sends one list through the added and the
        // removed line. contains() on the split list needs a complete line to match, so extra text
        // after the closing parenthesis would fail.
        const QStringList added = card(bare, labelled).split(u'\n');
        EXPECT_TRUE(added.contains(QStringLiteral("New Labels: ") + c.text)) << c.count;
        const QStringList removed = card(labelled, bare).split(u'\n');
        EXPECT_TRUE(removed.contains(QStringLiteral("Removed Labels: ") + c.text)) << c.count;
    }
}

TEST(RuleSimulationTest, FlagsInTheirOrder) {
    // With no browser or profile chosen on the link, both are printed as "None".
    constexpr const char* kOpenAtOnce =
        "If a browser is selected; Opens it immediately (skips pending.) Selected Browser: None & "
        "Profile: None";
    URLIntent initial(QStringLiteral("https://example.org/"));
    // Setting all of these results at once shows that none hides another: both window lines
    // appear. It also shows that the save line precedes the rest.
    const RuleResultsForUrlIntent all = {.saveChanges = true,
                                         .ignoreAdd = true,
                                         .getSocialMediaCard = true,
                                         .showWindow = true,
                                         .showWindowAndTakeFocus = true,
                                         .showNotificationMessage = true,
                                         .immediatelyOpen = true,
                                         .promptOpen = true,
                                         .openInApp = QStringLiteral("Zoom")};
    EXPECT_EQ(card(initial, initial.clone(), all),
              lines({"With URL:", "https://example.org/", "Changes & Actions: ", "Save changes",
                     "Ignore add, won't be added to db or saved", "Get the social media card",
                     "Show Forkwise Window", "Show Forkwise Window and make it take focus",
                     "Shows a notification message", kOpenAtOnce, "Prompt before opening",
                     "If the app takes the link; Opens it in the app Zoom"}));

    URLIntent chosen = initial.clone();
    chosen.selectBrowserName = QStringLiteral("Chromium");
    // The browser name comes from the simulated link. endsWith is enough because no later result
    // is set, which leaves this line last on the card.
    EXPECT_TRUE(card(initial, chosen, {.immediatelyOpen = true})
                    .endsWith(QStringLiteral("Selected Browser: Chromium & Profile: None")));
}

}  // namespace
}  // namespace fw
