/*
 * Tests that write rules to an SQLite database, read them back and compare, covering the fields,
 * the rule text kept beside them, list watching, a schema upgrade and a migration that adds text
 * to rules lacking it. Rules are built by hand, parsed from text or inserted as raw SQL, the last
 * to produce rows that the store itself would not write. Some tests go on to an Engine and judge
 * it by the labels it puts on a URLIntent. The migration tests touch two places, since the rules
 * sit in the database while the version that decides whether to migrate sits in the preferences.
 */
#include "rules/engine.h"
#include "rules/rule.h"
#include "rules/rule_dsl_parser.h"
#include "rules/rule_migration.h"
#include "rules/rule_store.h"
#include "settings/preferences.h"
#include "store/database.h"
#include "store/schema.h"
#include "store/statement.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace fw {
namespace {

// db is declared after home and so is destroyed first: the Database is gone before the TempHome
// that its path lies in.
class RuleStoreTest : public ::testing::Test {
protected:
    // A test that migrates leaves the preferences' database version at 2. The reset gives the next
    // test the 1 it expects; at 2 the migration would do nothing.
    void SetUp() override {
        prefs::resetForTesting();
        db = std::make_unique<Database>(home.path() + QStringLiteral("/db/forkwise.sqlite"));
    }

    // For SQL that goes around rule_store. The UTF-8 buffer is a temporary that lives until the
    // end of the full expression, so the pointer is valid only during the call.
    void exec(const QString& sql) { db->exec(sql.toUtf8().constData()); }

    test::TempHome home;
    std::unique_ptr<Database> db;
};

// Sample rule for the round trip. The optional flags alternate between true and false, so a stored
// false that came back unset, or the reverse, shows up in the comparison. The id and the dsl are
// left alone.
Rule everyField() {
    Rule rule;
    rule.name = QStringLiteral("All");
    rule.notes = QStringLiteral("line 1\nline 2");
    rule.position = 4;
    rule.disabled = true;
    rule.triggers = {RuleTriggers::manualRun, RuleTriggers::urlUnsnoozed};
    rule.labelMatches = {
        {RuleLabelMatcher{RuleLabelMatchOperation::hasNoneOf, {QStringLiteral("x")}}}};
    RuleUrlMatcher url;
    url.component = URLComponent::queryArgValue;
    url.op = RuleUrlMatchOperation::regexp;
    url.caseInsensitive = false;
    url.argName = QStringLiteral("Q");
    url.values = {QStringLiteral("a"), QStringLiteral("b")};
    rule.urlMatches = {{url}};
    RuleOpenerMatcher opener;
    opener.op = RuleUrlMatchOperation::endsWith;
    opener.caseInsensitive = false;
    // The second value is a null string. QString treats null and empty as equal, so the comparison
    // holds whichever of the two comes back.
    opener.values = {QStringLiteral("Mail"), QString()};
    RuleOpenerMatcher anyCase;
    anyCase.op = RuleUrlMatchOperation::regexp;
    // The pattern holds a backslash (it reads ^org\. at run time), which has to survive being
    // written and read.
    anyCase.values = {QStringLiteral("^org\\.")};
    rule.openerMatches = {{opener, anyCase}};
    rule.hasStatusMatches = {{URLIntentStatus::seen, URLIntentStatus::scheduled}};
    rule.duringTimeOfDayMatches = {{RuleTimeOfDayMatcher{{9, 5}, {17, 30}}}};
    rule.cronMatches = QStringList{QStringLiteral("* * * * *")};
    rule.getSocialMediaCard = true;
    rule.ignore = false;
    rule.dismiss = true;
    rule.unsnooze = false;
    rule.showWindow = true;
    rule.showWindowAndTakeFocus = false;
    rule.showNotificationMessage = true;
    rule.immediatelyOpen = false;
    rule.promptOpen = true;
    // An empty label inside the list and, for removeLabel, a list that is set but empty: neither
    // is the same as an optional left unset.
    rule.addLabel = QStringList{QStringLiteral("l1"), QString()};
    rule.removeLabel = QStringList{};
    rule.snoozeTime = QStringLiteral("In 1 hour");
    rule.selectBrowser = QStringLiteral("Firefox");
    rule.selectBrowserProfile = QStringLiteral("default-release");
    rule.stopRulesForURL = false;
    rule.restartRulesForURL = true;
    return rule;
}

// store() writes the new id into the rule it is given, which is why rule.id can be used for the
// lookup straight afterwards.
TEST_F(RuleStoreTest, EveryStoredFieldReadsBackWithoutTextStructure) {
    Rule rule = everyField();
    rule_store::store(*db, rule);
    ASSERT_GT(rule.id, 0);
    const auto back = rule_store::findById(*db, rule.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, rule);  // no dsl was given, so none comes back
    EXPECT_FALSE(back->hasTextStructure());

    // The opposite case: a rule with nothing set must come back with nothing filled in.
    Rule sparse;
    rule_store::store(*db, sparse);
    const auto sparseBack = rule_store::findById(*db, sparse.id);
    EXPECT_EQ(*sparseBack, sparse);
    // These two ask whether the optional holds a value, not what the value is. An ignore read back
    // as a stored false would fail here.
    EXPECT_FALSE(sparseBack->urlMatches);
    EXPECT_FALSE(sparseBack->ignore);
}

TEST_F(RuleStoreTest, StoredTextComesBackOnlyWhileItMatchesTheFields) {
    // The text carries things the plain match fields have no place for: a heading comment, a
    // comment after a condition and a condition line switched off with #. They can come back only
    // through the stored text.
    Rule parsed = parseRuleDsl(QStringLiteral(
        "// Work\nwhen url is added\n  and domain is \"a\" // the one\n  # and domain is \"b\"\n"
        "then ignore"));
    parsed.position = 1;
    rule_store::store(*db, parsed);
    auto back = rule_store::findById(*db, parsed.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->dsl, parsed.dsl);
    EXPECT_EQ(back->conditions, parsed.conditions);
    EXPECT_EQ(back->actions, parsed.actions);
    EXPECT_EQ(back->toDsl(), parsed.toDsl());

    // The form changed a field without touching the text: the text no longer stands.
    Rule edited = *back;
    // edited still carries the copied dsl, which says ignore, while its fields now say dismiss.
    // The fields win, and toDsl() then writes its text from them.
    edited.ignore.reset();
    edited.dismiss = true;
    rule_store::store(*db, edited);
    back = rule_store::findById(*db, parsed.id);
    EXPECT_FALSE(back->hasTextStructure());
    EXPECT_EQ(back->dismiss, true);
    EXPECT_TRUE(back->toDsl().contains(QStringLiteral("then dismiss")));

    // Text that does not parse is dropped on reading in the same way: the rule is still found, and
    // no error reaches the caller.
    exec(QStringLiteral("UPDATE Rule SET dsl='not a rule' WHERE id=%1").arg(parsed.id));
    back = rule_store::findById(*db, parsed.id);
    EXPECT_FALSE(back->hasTextStructure());
}

TEST_F(RuleStoreTest, BadIndexesAndMissingPartsReadAsDocumented) {
    // Written as raw SQL because the row needs indexes out of range, missing keys, a string among
    // numbers and a column that is not JSON.
    exec(QStringLiteral(
        "INSERT INTO Rule (id, position, triggers, hasStatusMatches, urlMatches, labelMatches, "
        "duringTimeOfDayMatches, addLabel, cronMatches) VALUES (5, 2, '[2, 9, -1, \"x\"]', '[3, "
        "4]', "
        "'[{\"component\": 6, \"op\": 17}, {\"component\": 5, \"op\": 5, \"caseInsensitive\": "
        "true, "
        "\"values\": [\"v\"], \"argName\": \"a\"}]', '[{\"op\": 4}]', "
        "'[{}, {\"startTime\": {\"hour\": 7}}]', 'not json', NULL)"));
    const auto rule = rule_store::findById(*db, 5);
    ASSERT_TRUE(rule);
    // Index 2 reads as manualRun. 9, -1 and the string each turn into urlAdded instead of being
    // dropped, so four entries stay four.
    EXPECT_EQ(rule->triggers, (std::vector{RuleTriggers::manualRun, RuleTriggers::urlAdded,
                                           RuleTriggers::urlAdded, RuleTriggers::urlAdded}));
    EXPECT_EQ(rule->hasStatusMatches,
              (std::vector{URLIntentStatus::scheduled, URLIntentStatus::pending}));
    ASSERT_EQ(rule->urlMatches->size(), 2u);
    // Component 6 and op 17 name nothing, so they read as fullUrl and equals. The matcher keeps
    // its place in the list, with no values and no argument name.
    const RuleUrlMatcher& bad = rule->urlMatches->at(0);
    EXPECT_EQ(bad.component, URLComponent::fullUrl);
    EXPECT_EQ(bad.op, RuleUrlMatchOperation::equals);
    EXPECT_FALSE(bad.caseInsensitive);
    EXPECT_TRUE(bad.values.isEmpty());
    EXPECT_FALSE(bad.argName);
    EXPECT_EQ(rule->urlMatches->at(1).argName, QStringLiteral("a"));
    EXPECT_EQ(rule->labelMatches->front().op, RuleLabelMatchOperation::hasAllOf);
    EXPECT_TRUE(rule->labelMatches->front().labels.isEmpty());
    // Missing parts of a time count as zero: an empty object gives 00:00 to 00:00, and a start
    // with only hour 7 gives 07:00 to 00:00.
    EXPECT_EQ(rule->duringTimeOfDayMatches->at(0), (RuleTimeOfDayMatcher{{0, 0}, {0, 0}}));
    EXPECT_EQ(rule->duringTimeOfDayMatches->at(1), (RuleTimeOfDayMatcher{{7, 0}, {0, 0}}));
    // Text that is not JSON and SQL NULL end the same way, as an unset field and not as an empty
    // list.
    EXPECT_FALSE(rule->addLabel);
    EXPECT_FALSE(rule->cronMatches);
}

// Position 3 is stored twice, and both rules must be listed. Which of the two comes first is not
// checked.
TEST_F(RuleStoreTest, AllInOrderSortsByPositionAndListsEqualPositions) {
    for (int position : {3, 1, 3, 2}) {
        Rule rule;
        rule.position = position;
        rule.name = QString::number(position);
        rule_store::store(*db, rule);
    }
    std::vector<std::int64_t> positions;
    for (const Rule& rule : rule_store::allInOrder(*db)) {
        positions.push_back(rule.position);
    }
    EXPECT_EQ(positions, (std::vector<std::int64_t>{1, 2, 3, 3}));
    EXPECT_EQ(rule_store::maxPosition(*db), 3);
}

TEST_F(RuleStoreTest, WatchDeliversTheListAgainAfterAChange) {
    // The callback writes to sizes by reference, so sizes is declared before the subscription and
    // outlives it.
    std::vector<std::size_t> sizes;
    QObject context;
    Subscription subscription = rule_store::watchAllInOrder(
        *db, &context, [&sizes](const std::vector<Rule>& rules) { sizes.push_back(rules.size()); });
    // The first delivery happens inside the watch call, before any event is processed. The one
    // after the change needs the event loop.
    ASSERT_EQ(sizes, std::vector<std::size_t>{0});
    Rule rule;
    rule_store::store(*db, rule);
    EXPECT_TRUE(test::processEventsUntil([&sizes]() { return sizes.size() == 2; }));
    EXPECT_EQ(sizes.back(), 1u);
}

// A long list replaced in the store is compiled off the user-interface thread: the event loop
// goes on meanwhile, and every run sees the whole old list or the whole new one, never a part.
TEST_F(RuleStoreTest, AnEngineSwapsInALongChangedListWhileTheLoopRuns) {
    // Replaces the whole table in one write. Every rule in a list adds the same label, so a run
    // that saw parts of two lists would give two labels instead of one.
    const auto storeRules = [this](const QString& label, std::int64_t count) {
        db->write([&]() {
            db->exec("DELETE FROM Rule");
            for (std::int64_t i = 0; i < count; ++i) {
                Rule rule = parseRuleDsl(
                    QStringLiteral("when url is added and domain ends with \"%1.example\"\n"
                                   "then add label \"%2\"")
                        .arg(i % 2 == 0 ? QStringLiteral("a") : QStringLiteral("b"), label));
                rule.position = i + 1;
                rule_store::put(*db, rule);
            }
        });
    };
    Engine engine;
    const auto labelsNow = [&engine]() {
        URLIntent intent(QStringLiteral("https://www.a.example/"));
        engine.runRules(intent, {RuleTriggers::urlAdded});
        return intent.labels.value_or(QStringList());
    };
    const std::int64_t count = Engine::kCompileInBackgroundFrom + 200;
    storeRules(QStringLiteral("old"), count);
    engine.watch(*db);
    // No events have been processed yet, so watch() must have the first list ready when it
    // returns, even one this long.
    ASSERT_EQ(labelsNow(), QStringList{QStringLiteral("old")});

    storeRules(QStringLiteral("new"), count);
    // Stays unset until the timer has fired, which the wait below needs to tell apart from a run
    // that gave no labels.
    std::optional<QStringList> whileCompiling;
    // Fires from the event loop started below, when the second list is stored but not yet swapped
    // in: the run still gives the old label while isCompiling() is true.
    QTimer::singleShot(0, [&]() {
        whileCompiling = labelsNow();
        EXPECT_TRUE(engine.isCompiling());
        // Another change meanwhile is read once the compile is done: the latest list wins.
        storeRules(QStringLiteral("newest"), count + 1);
    });
    ASSERT_TRUE(test::processEventsUntil(
        [&]() { return whileCompiling && labelsNow() == QStringList{QStringLiteral("newest")}; }));
    EXPECT_EQ(whileCompiling, QStringList{QStringLiteral("old")});
    EXPECT_FALSE(engine.isCompiling());

    // A short list is swapped in with the change, as before.
    storeRules(QStringLiteral("short"), 3);
    // Handling the queued events is enough here; unlike above, there is no wait for a condition to
    // come true.
    test::drainEvents();
    EXPECT_EQ(labelsNow(), QStringList{QStringLiteral("short")});
}

// Takes a store of the current schema back to version 5: no rule conditions on the opener, no
// rule action that opens an app or expands a short link.
constexpr const char* kWithoutOpenerConditions =
    "ALTER TABLE Rule DROP COLUMN openInApp; ALTER TABLE Rule DROP COLUMN expandShortLink; "
    "ALTER TABLE Rule DROP COLUMN openerMatches; PRAGMA user_version = 5";

TEST(RuleStoreUpgrade, AFileOfVersion5KeepsItsRulesWhichHaveNoOpenerConditions) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/forkwise.sqlite");
    {
        // The file is created with the current schema and then cut back to version 5. The block
        // closes this connection before the file is opened again.
        Database db(file);
        db.exec(kWithoutOpenerConditions);
        // A rule as that version wrote it, its text included.
        db.exec(
            "INSERT INTO Rule (id, name, position, triggers, urlMatches, cleanLink, dsl) VALUES "
            "(3, 'Mail', 1, '[0]', '[{\"caseInsensitive\":true,\"component\":2,\"op\":1,"
            "\"values\":[\"mail\"]}]', 1, "
            "'// Mail\nwhen (url is added) and domain contains \"mail\"\nthen clean link')");
    }
    // Opening the file is what upgrades it: user_version was set to 5 above and is the current
    // version at once.
    Database db(file);
    Statement version = db.prepare("PRAGMA user_version");
    ASSERT_TRUE(version.step());
    EXPECT_EQ(version.int64(0), currentSchemaVersion());

    std::optional<Rule> rule = rule_store::findById(db, 3);
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(rule->name, QStringLiteral("Mail"));
    EXPECT_EQ(rule->cleanLink, true);
    ASSERT_TRUE(rule->urlMatches.has_value());
    EXPECT_EQ(rule->urlMatches->front().values, QStringList{QStringLiteral("mail")});
    // The row was written without this column, so the field reads as unset, not as an empty list.
    EXPECT_EQ(rule->openerMatches, std::nullopt);
    // Its text still says what its fields say, so it comes back as written.
    EXPECT_TRUE(rule->dsl.has_value());

    // The new field is written and read back.
    RuleOpenerMatcher opener;
    opener.op = RuleUrlMatchOperation::equals;
    opener.values = {QStringLiteral("thunderbird")};
    rule->openerMatches = {{opener}};
    // The old text knows nothing of the opener and would contradict the fields, so it is cleared
    // before storing.
    rule->dsl.reset();
    rule_store::store(db, *rule);
    EXPECT_EQ(rule_store::findById(db, 3)->openerMatches, rule->openerMatches);
}

// ---- Legacy conversion --------------------------------------------------------------------------

TEST(RuleLegacyConversion, BuildsTheTreeActionsAndText) {
    Rule rule;
    RuleUrlMatcher url;
    url.component = URLComponent::domain;
    url.op = RuleUrlMatchOperation::equals;
    url.values = {QStringLiteral("a")};
    // The same matcher twice: each entry gets its own leaf, and duplicates are not merged.
    rule.urlMatches = {{url, url}};
    rule.hasStatusMatches = {{URLIntentStatus::seen}};
    rule.duringTimeOfDayMatches = {{RuleTimeOfDayMatcher{{9, 5}, {17, 30}}}};
    rule.cronMatches = QStringList{QStringLiteral("0 9 * * *")};
    rule.addLabel = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    rule.dismiss = true;
    rule.promptOpen = true;
    // Builds conditions, actions and dsl from the plain fields set above.
    rule.ensureDslAndActions();

    ASSERT_TRUE(rule.conditions);
    EXPECT_EQ(rule.conditions->op, QStringLiteral("and"));
    std::vector<QString> types;
    for (const RuleCondition& leaf : rule.conditions->children) {
        types.push_back(*leaf.type);
        EXPECT_FALSE(leaf.disabled);
        EXPECT_FALSE(leaf.comment);
    }
    // Leaves follow a fixed order by kind: URL matches, status, time of day, cron. That puts the
    // time window at index 3 below.
    EXPECT_EQ(types,
              (std::vector<QString>{QStringLiteral("urlMatch"), QStringLiteral("urlMatch"),
                                    QStringLiteral("statusMatch"), QStringLiteral("timeOfDayMatch"),
                                    QStringLiteral("cronMatch")}));
    // Hours and minutes are padded to two digits, so {9, 5} becomes 09:05.
    EXPECT_EQ(rule.conditions->children[3].params.value(QStringLiteral("start")).toString(),
              QStringLiteral("09:05"));
    EXPECT_EQ(rule.conditions->children[3].params.value(QStringLiteral("end")).toString(),
              QStringLiteral("17:30"));
    ASSERT_TRUE(rule.actions);
    // Dismiss gives one action and each of the two labels gives its own, which makes three.
    // promptOpen is set as well but adds none.
    ASSERT_EQ(rule.actions->size(), 3u);
    EXPECT_EQ(rule.actions->at(0).type, QStringLiteral("dismiss"));
    EXPECT_EQ(rule.actions->at(1).value(), QStringLiteral("a"));
    EXPECT_EQ(rule.actions->at(2).value(), QStringLiteral("b"));
    EXPECT_EQ(rule.dsl, rule.toDsl());
    EXPECT_EQ(*rule.dsl,
              QStringLiteral("when domain is \"a\" and domain is \"a\" and status is \"seen\" and "
                             "time between \"09:05\" and \"17:30\" and cron is \"0 9 * * *\"\n"
                             "then dismiss and add label \"a\" and add label \"b\""));
}

TEST(RuleLegacyConversion, LeavesAParsedRuleAloneAndFillsAnAlwaysRule) {
    Rule parsed = parseRuleDsl(QStringLiteral("when domain is \"a\"\nthen ignore"));
    const Rule before = parsed;
    parsed.ensureDslAndActions();
    EXPECT_EQ(parsed, before);

    Rule always = parseRuleDsl(QStringLiteral("always\nthen do nothing"));
    always.ensureDslAndActions();
    ASSERT_TRUE(always.conditions);
    // A rule that always applies has a condition tree that is present but empty: a group without
    // children.
    EXPECT_TRUE(always.conditions->isGroup());
    EXPECT_TRUE(always.conditions->children.empty());
    EXPECT_EQ(always.dsl, QStringLiteral("always\nthen do nothing"));
}

TEST_F(RuleStoreTest, MigrationRunsOnceAndStoresTheText) {
    Rule legacy;
    legacy.triggers = {RuleTriggers::urlAdded};
    RuleUrlMatcher url;
    url.component = URLComponent::domain;
    url.values = {QStringLiteral("example.org")};
    legacy.urlMatches = {{url}};
    legacy.immediatelyOpen = true;
    legacy.position = 1;
    rule_store::store(*db, legacy);
    EXPECT_EQ(prefs::databaseVersion(), 1);

    migrateRulesIfNeeded(*db);
    EXPECT_EQ(prefs::databaseVersion(), 2);
    const auto back = rule_store::findById(*db, legacy.id);
    // The migrated rule now has a text and legacy has none, so the comparison must be one that
    // leaves the text out.
    EXPECT_TRUE(back->storedContentEquals(legacy));
    // The trigger becomes a condition of its own, in parentheses and joined with and to the URL
    // condition.
    EXPECT_EQ(back->dsl, QStringLiteral("when (url is added) and domain contains \"example.org\"\n"
                                        "then immediately open"));

    // Version 2: nothing is read or written, even a table that cannot be read.
    exec(QStringLiteral("ALTER TABLE Rule RENAME TO RuleAside"));
    EXPECT_NO_THROW(migrateRulesIfNeeded(*db));
}

// The migrated text is what the engine evaluates from then on: it must keep the legacy meaning,
// in which several statuses, windows or cron expressions mean any of them.
TEST_F(RuleStoreTest, AMigratedRuleKeepsItsLegacyMeaning) {
    // The clock is fixed at 10:30, outside the window from 6 to 7 but inside the one from 10 to
    // 11. Of the cron expressions, the first matches only at midnight on 1 January and the second
    // every minute. The rule applies only if one match in each list is enough.
    test::ScopedTimeZone tz{"Europe/Berlin"};
    test::ScopedClock clock{test::localTime("2024-03-13 10:30:00")};
    Rule legacy;
    legacy.name = QStringLiteral("Waiting links");
    legacy.triggers = {RuleTriggers::manualRun};
    legacy.hasStatusMatches = {{URLIntentStatus::pending, URLIntentStatus::scheduled}};
    legacy.duringTimeOfDayMatches = {
        {RuleTimeOfDayMatcher{{6, 0}, {7, 0}}, RuleTimeOfDayMatcher{{10, 0}, {11, 0}}}};
    legacy.cronMatches = QStringList{QStringLiteral("0 0 1 1 *"), QStringLiteral("* * * * *")};
    legacy.addLabel = QStringList{QStringLiteral("hit")};
    legacy.position = 1;
    rule_store::store(*db, legacy);

    migrateRulesIfNeeded(*db);
    const std::vector<Rule> rules = rule_store::allInOrder(*db);
    ASSERT_EQ(rules.size(), 1u);
    ASSERT_TRUE(rules.front().conditions) << "the stored text is read back as the tree";
    EXPECT_TRUE(rules.front().storedContentEquals(legacy));

    Engine engine;
    engine.setRules(rules);
    for (const URLIntentStatus status :
         {URLIntentStatus::pending, URLIntentStatus::scheduled, URLIntentStatus::seen}) {
        URLIntent intent(QStringLiteral("https://example.org/"));
        intent.status = status;
        engine.runRules(intent, {RuleTriggers::manualRun});
        // Pending and scheduled links get the label. For seen no rule applies, and the labels stay
        // unset rather than becoming an empty list.
        EXPECT_EQ(intent.labels.has_value(), status != URLIntentStatus::seen)
            << code(status).toStdString() << "\n"
            << rules.front().dsl.value_or(QString()).toStdString();
    }
}

// The version moves on even when there is nothing to convert, and no rule is created along the
// way.
TEST_F(RuleStoreTest, MigrationWithNoRulesOnlySetsTheVersion) {
    migrateRulesIfNeeded(*db);
    EXPECT_EQ(prefs::databaseVersion(), 2);
    EXPECT_TRUE(rule_store::all(*db).empty());
}

TEST_F(RuleStoreTest, AFailedMigrationLeavesStoreAndVersionForTheNextStart) {
    Rule first;
    first.dismiss = true;
    Rule second;
    second.ignore = true;
    rule_store::store(*db, first);
    rule_store::store(*db, second);
    // The second write of the transaction fails.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Rule WHEN NEW.id = %1 "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END")
             .arg(second.id));
    EXPECT_THROW(migrateRulesIfNeeded(*db), StoreError);
    EXPECT_EQ(prefs::databaseVersion(), 1);
    // ABORT by itself undoes only the statement that failed. That the first rule has no text
    // either shows that the migration rolls back as a whole.
    EXPECT_FALSE(rule_store::findById(*db, first.id)->dsl);

    exec(QStringLiteral("DROP TRIGGER refuse"));
    // With the trigger gone the same call succeeds, because the version was still 1. A rule
    // without conditions gets the text always.
    migrateRulesIfNeeded(*db);
    EXPECT_EQ(prefs::databaseVersion(), 2);
    EXPECT_EQ(rule_store::findById(*db, first.id)->dsl, QStringLiteral("always\nthen dismiss"));
}

}  // namespace
}  // namespace fw
