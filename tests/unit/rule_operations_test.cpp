/*
 * Checks the rule operations, and the list model that shows the rules, against a real SQLite file
 * in a temporary directory. Most tests parse a rule from its text, store it directly, run one
 * operation and then read the store again, so they judge what was saved as well as the outcome
 * returned. Positions decide the evaluation order, and temporary triggers record which rules an
 * operation wrote, so a test can also see that the others were left alone. Export and the
 * splitting of test links need no stored rule. Simulation and the model deliver later, so those
 * tests process events until the result is there.
 */
#include "models/rule_operations.h"
#include "models/rule_list_model.h"
#include "rules/rule_dsl_parser.h"
#include "rules/rule_store.h"
#include "store/database.h"
#include "support/qt_print.h"
#include "support/test_env.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace fw {
namespace {

// The rule operations over a store file of their own. Every rule is named, so that the order
// and the writes read as names.
class RuleOperationsTest : public ::testing::Test {
public:
    Database& db() { return store.database(); }

    // Goes past the operations and stores the rule directly at exactly the given position, so a
    // test can set up gaps and equal positions that an operation might close. The name becomes the
    // "// name" line in front of the body.
    std::int64_t add(const QString& name, std::int64_t position,
                     const QString& body = QStringLiteral("when url is added\nthen dismiss")) {
        Rule rule = parseRuleDsl(QStringLiteral("// ") + name + u'\n' + body);
        rule.position = position;
        rule_store::store(db(), rule);
        // The id is read only after the store call, which fills it in. Adding a second rule of the
        // same name would replace the first one's id here.
        ids[name] = rule.id;
        return rule.id;
    }

    // "name@position" of every rule, in evaluation order.
    QStringList order() {
        QStringList shown;
        for (const Rule& rule : rule_store::allInOrder(db())) {
            shown.append(
                QStringLiteral("%1@%2").arg(rule.name.value_or(QString())).arg(rule.position));
        }
        return shown;
    }

    // From here on, the names of the rules written (inserted or changed) are recorded.
    void recordWrites() {
        // Temporary tables and triggers belong to one database connection. The operations' writes
        // are recorded because they go through the same connection as db().
        db().exec("CREATE TEMP TABLE written(name TEXT)");
        // An update trigger fires for each row an UPDATE touches, even when the new values equal
        // the old ones. A needless rewrite of a rule therefore shows up as a write.
        db().exec(
            "CREATE TEMP TRIGGER writtenUpdate AFTER UPDATE ON Rule "
            "BEGIN INSERT INTO written VALUES (new.name); END");
        db().exec(
            "CREATE TEMP TRIGGER writtenInsert AFTER INSERT ON Rule "
            "BEGIN INSERT INTO written VALUES (new.name); END");
    }

    // Gives each name once and in alphabetical order, so it tells which rules were written but not
    // how often or in what order. Deletions leave no entry, as there is no trigger for them.
    QStringList written() {
        Statement rows = db().prepare("SELECT DISTINCT name FROM written ORDER BY name");
        QStringList names;
        while (rows.step()) {
            names.append(rows.text(0));
        }
        return names;
    }

    Rule stored(const QString& name) { return *rule_store::findById(db(), ids.at(name)); }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // operations go before the store they refer to, and the store goes before the directory that
    // holds its file.
    QTemporaryDir dir;
    StoreHandle store{dir.path() + QStringLiteral("/db/forkwise.sqlite")};
    RuleOperations operations{store};
    std::map<QString, std::int64_t> ids;
};

// A rule from the editor: `name` at `position`, keeping the id of the rule of that name when
// there is one.
Rule edited(const QString& name, std::int64_t position, std::optional<std::int64_t> id = {}) {
    Rule rule = parseRuleDsl(QStringLiteral("// %1\nwhen url is added\nthen ignore").arg(name));
    rule.position = position;
    if (id) {
        rule.id = *id;
    }
    return rule;
}

// Runs each move from a freshly filled table and compares both the resulting positions and the set
// of rules written. The second check matters because a correct order could also be reached by
// rewriting every rule.
TEST_F(RuleOperationsTest, PositionsAfterEveryKindOfMove) {
    using Act = std::function<void(RuleOperationsTest&)>;
    struct Case {
        const char* what;
        std::vector<std::int64_t> positions;  // of rules named a, b, c, ... in that order
        Act act;
        QStringList order;
        // Alphabetical, as written() sorts by name, and not in the order of the writes.
        QStringList written;
    };
    const auto id = [](RuleOperationsTest& t, const char* name) {
        return t.ids.at(QLatin1String(name));
    };
    // A refused operation is reported with its message but does not stop the case, so the order
    // and the writes are still compared.
    const auto check = [](const OperationOutcome& outcome) {
        EXPECT_TRUE(outcome.isDone()) << outcome.message.toStdString();
    };
    // The second argument of save() is the position the rule had when it was opened, or nothing
    // for a new rule. Saving pushes down only the run of rules in the way: with 1, 2, 5 and a new
    // rule at 2, "b" goes to 3, which is free, so "c" stays at 5. Move Down takes the position
    // after the next rule: with 1, 3, 4, "a" goes to 3 + 1 = 4 and pushes "c" to 5. Dragging
    // numbers the whole list from 1 without gaps and writes only the rules whose number changes.
    const std::vector<Case> cases = {
        {"editing the rule at 4 to 2 moves the rules at 2 and 3 down",
         {1, 2, 3, 4},
         [&](auto& t) { check(t.operations.save(edited("d", 2, id(t, "d")), 4)); },
         {"a@1", "d@2", "b@3", "c@4"},
         {"b", "c", "d"}},
        {"a rule placed at 2 of 1, 2, 5 moves the rule at 2 only",
         {1, 2, 5},
         [&](auto& t) { check(t.operations.save(edited("new", 2), std::nullopt)); },
         {"a@1", "new@2", "b@3", "c@5"},
         {"b", "new"}},
        {"a new rule at 1 goes first; the run without a gap moves down",
         {1, 2, 3, 5},
         [&](auto& t) { check(t.operations.save(edited("new", 1), std::nullopt)); },
         {"new@1", "a@2", "b@3", "c@4", "d@5"},
         {"a", "b", "c", "new"}},
        {"an edit that keeps the position moves nothing else",
         {1, 2, 3},
         [&](auto& t) { check(t.operations.save(edited("b", 2, id(t, "b")), 2)); },
         {"a@1", "b@2", "c@3"},
         {"b"}},
        {"Move Up on the first rule gives it 0 and changes no other",
         {1, 2, 3},
         [&](auto& t) { check(t.operations.moveUp(id(t, "a"))); },
         {"a@0", "b@2", "c@3"},
         {"a"}},
        {"Move Up over a gap closes it and keeps the order, a second one passes",
         {1, 3},
         [&](auto& t) {
             // The first move only takes "b" from 3 to 2, right behind "a" at 1. The second finds
             // no gap left, so the two swap positions.
             check(t.operations.moveUp(id(t, "b")));
             EXPECT_EQ(t.order(), QStringList({"a@1", "b@2"}));
             check(t.operations.moveUp(id(t, "b")));
         },
         {"b@1", "a@2"},
         {"a", "b"}},
        {"Move Down with consecutive positions swaps two rules",
         {1, 2, 3},
         [&](auto& t) { check(t.operations.moveDown(id(t, "a"))); },
         {"b@1", "a@2", "c@3"},
         {"a", "b"}},
        {"Move Down over a gap passes the next rule",
         {1, 3, 4},
         [&](auto& t) { check(t.operations.moveDown(id(t, "a"))); },
         {"b@3", "a@4", "c@5"},
         {"a", "c"}},
        {"Move Down past an equal position passes that rule",
         {2, 2, 3},
         [&](auto& t) { check(t.operations.moveDown(id(t, "a"))); },
         {"b@2", "a@3", "c@4"},
         {"a", "c"}},
        {"Move Down on the last rule keeps it last",
         {1, 2},
         [&](auto& t) { check(t.operations.moveDown(id(t, "b"))); },
         {"a@1", "b@3"},
         {"b"}},
        {"dragging the first of three to the end",
         {1, 2, 3},
         [&](auto& t) { check(t.operations.reorder(id(t, "a"), 0, 3)); },
         {"b@1", "c@2", "a@3"},
         {"a", "b", "c"}},
        {"dragging the last of three to the top",
         {1, 2, 3},
         [&](auto& t) { check(t.operations.reorder(id(t, "c"), 2, 0)); },
         {"c@1", "a@2", "b@3"},
         {"a", "b", "c"}},
        {"dropping a rule where it was writes nothing",
         {1, 2, 3},
         [&](auto& t) {
             // The target row is counted before the rule is taken out of its old place. For the
             // rule in row 1, target 1 (before itself) and target 2 (after itself) are therefore
             // the same place.
             check(t.operations.reorder(id(t, "b"), 1, 1));
             check(t.operations.reorder(id(t, "b"), 1, 2));
         },
         {"a@1", "b@2", "c@3"},
         {}},
        {"dropping a rule where it was closes the gaps",
         {1, 2, 5},
         [&](auto& t) { check(t.operations.reorder(id(t, "a"), 0, 0)); },
         {"a@1", "b@2", "c@3"},
         {"c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RuleOperationsTest& t = *this;
        // All cases share one store, so each starts by emptying it. The ids go too, since they
        // belong to the deleted rules.
        t.db().exec("DELETE FROM Rule");
        t.ids.clear();
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            // The index gives the name: 0 is "a", 1 is "b", 2 is "c".
            t.add(QString(QChar(u'a' + static_cast<char16_t>(i))), c.positions[i]);
        }
        // Starts after the rules are added. Otherwise their own inserts would count as writes of
        // the operation.
        t.recordWrites();
        c.act(t);
        EXPECT_EQ(t.order(), c.order);
        EXPECT_EQ(t.written(), c.written);
        // The next case creates these under the same names, which fails while they still exist.
        // The triggers sit on Rule, so dropping the table would not remove them, and they would
        // then make the next write to Rule fail.
        t.db().exec("DROP TRIGGER writtenUpdate");
        t.db().exec("DROP TRIGGER writtenInsert");
        t.db().exec("DROP TABLE temp.written");
    }
}

TEST_F(RuleOperationsTest, ReorderRefusesAListThatChangedMeanwhile) {
    add(QStringLiteral("a"), 1);
    const std::int64_t b = add(QStringLiteral("b"), 2);
    // Shown as row 0, but the store has "a" there.
    const OperationOutcome outcome = operations.reorder(b, 0, 2);
    EXPECT_EQ(outcome.kind, OperationOutcome::Kind::skipped);
    EXPECT_EQ(order(), QStringList({"a@1", "b@2"}));
}

TEST_F(RuleOperationsTest, SavingARuleDeletedMeanwhileAddsNothing) {
    const std::int64_t gone = add(QStringLiteral("a"), 1);
    rule_store::remove(db(), gone);
    // The rule still carries the id of the deleted row. Saving must not turn that into an insert,
    // or a deleted rule would come back.
    const OperationOutcome outcome = operations.save(edited("a", 1, gone), 1);
    EXPECT_EQ(outcome.kind, OperationOutcome::Kind::skipped);
    EXPECT_TRUE(order().isEmpty());
}

TEST_F(RuleOperationsTest, AnEditThatLeftThePositionAloneKeepsWhereTheRuleIsNow) {
    const std::int64_t a = add(QStringLiteral("a"), 1);
    add(QStringLiteral("b"), 2);
    // Opened at position 1; meanwhile a rule was placed first and "a" moved to 2.
    ASSERT_TRUE(operations.save(edited("new", 1), std::nullopt).isDone());
    ASSERT_EQ(order(), QStringList({"new@1", "a@2", "b@3"}));
    // The position in the edited rule equals the one it was opened at, 1, so the user did not
    // change it and the current position 2 stays. Taking the 1 literally would put "a2" in front
    // of "new" again.
    ASSERT_TRUE(operations.save(edited("a2", 1, a), 1).isDone());
    EXPECT_EQ(order(), QStringList({"new@1", "a2@2", "b@3"}));
}

// A rule whose text holds an "or" group, a comment and a line marked with "#": the stored
// fields alone would neither say "or" nor keep the marked line out.
const QString kOrRule = QStringLiteral(
    "// Work links\n"
    "when (url is added) and (\n"
    "  domain is \"work.example\" // the intranet\n"
    "  # or domain is \"old.example\"\n"
    "  or path starts with \"/jira\")\n"
    "then add label \"work\" and select browser \"Firefox\"");

// Changing one property must not rebuild the rule from its separate fields, as that would lose the
// "or" group. Each case compares the stored rule with one parsed again from the text.
TEST_F(RuleOperationsTest, ChangesOfARuleKeepItsTextAndBehaviour) {
    struct Case {
        const char* what;
        std::function<OperationOutcome(RuleOperationsTest&, std::int64_t id)> act;
        // What the rule's text must read as afterwards, `kOrRule` with these replacements.
        std::vector<std::pair<QString, QString>> textChanges;
        // The state expected after the operation. It also decides whether the texts are compared.
        bool disabled = false;
        // The notes stored afterwards, when they were set: exactly as given.
        std::optional<QString> notes = std::nullopt;
    };
    const std::vector<Case> cases = {
        {"disabled", [](auto& t, auto id) { return t.operations.setDisabled(id, true); }, {}, true},
        {"disabled and enabled again",
         [](auto& t, auto id) {
             EXPECT_TRUE(t.operations.setDisabled(id, true).isDone());
             return t.operations.setDisabled(id, false);
         },
         {}},
        {"notes set",
         [](auto& t, auto id) {
             return t.operations.setNotes(id, QStringLiteral("  first  \n\nsecond\n"));
         },
         {},
         false,
         QStringLiteral("  first  \n\nsecond\n")},
        {"notes set and cleared",
         [](auto& t, auto id) {
             EXPECT_TRUE(t.operations.setNotes(id, QStringLiteral("a note")).isDone());
             // Notes of nothing but white space are kept as typed. They are neither trimmed nor
             // turned into missing notes.
             return t.operations.setNotes(id, QStringLiteral("  \n"));
         },
         {},
         false,
         QStringLiteral("  \n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().exec("DELETE FROM Rule");
        Rule original = parseRuleDsl(kOrRule);
        original.position = 1;
        rule_store::store(db(), original);
        const std::int64_t id = original.id;

        const OperationOutcome outcome = c.act(*this, id);
        ASSERT_TRUE(outcome.isDone()) << outcome.message.toStdString();
        const Rule after = *rule_store::findById(db(), id);
        QString text = kOrRule;
        for (const auto& [from, to] : c.textChanges) {
            text.replace(from, to);
        }
        // Parsing the text again gives an expected value that does not depend on what the store or
        // the operation did to the rule.
        Rule expected = parseRuleDsl(text);
        // Without notes in the case, the expected notes are those the parser finds in the text.
        if (c.notes) {
            expected.notes = c.notes;
        }
        EXPECT_EQ(after.disabled, c.disabled);
        ASSERT_TRUE(after.conditions.has_value()) << "the text structure was lost";
        EXPECT_EQ(after.conditions, expected.conditions);
        EXPECT_EQ(after.actions, expected.actions);
        EXPECT_EQ(after.urlMatches, original.urlMatches);
        EXPECT_EQ(after.notes, expected.notes);
        // The expected rule comes from text that is not disabled, so its text is no measure for a
        // rule that now is.
        if (!c.disabled) {
            EXPECT_EQ(after.toDsl(), expected.toDsl());
        }
    }
}

TEST_F(RuleOperationsTest, EnablingARuleDisabledInItsTextTakesEveryMarkAway) {
    Rule rule = parseRuleDsl(QStringLiteral("# // Off\n# when url is added\n# then dismiss"));
    // The rule counts as disabled because each of its lines has a "#" in front, the name line
    // included. Enabling has to take the mark off all three.
    ASSERT_TRUE(rule.disabled);
    rule.position = 1;
    rule_store::store(db(), rule);
    ASSERT_TRUE(operations.setDisabled(rule.id, false).isDone());
    EXPECT_EQ(rule_store::findById(db(), rule.id)->toDsl(),
              QStringLiteral("// Off\nwhen url is added\nthen dismiss"));
}

TEST_F(RuleOperationsTest, DuplicateKeepsTheTextAndSavesANewRule) {
    Rule original = parseRuleDsl(kOrRule);
    original.position = 1;
    rule_store::store(db(), original);
    // A neighbour right behind the original, to show that saving the copy pushes nothing down.
    add(QStringLiteral("next"), 2);

    // Only builds the copy and leaves the store alone. It has no id yet, and the caller has to
    // save it.
    RuleOutcome copy = operations.duplicate(original.id);
    ASSERT_TRUE(copy.rule.has_value()) << copy.outcome.message.toStdString();
    EXPECT_EQ(copy.rule->id, kNotStoredId);
    EXPECT_EQ(copy.rule->name, QStringLiteral("Work links Duplicated"));
    EXPECT_EQ(copy.rule->conditions, original.conditions);
    EXPECT_EQ(copy.rule->actions, original.actions);

    // Passing the original's position as the one opened at means that save() sees no change of
    // position. The copy shares position 1 with the original and "next" stays at 2. Passing
    // nothing would place it as a new rule and push the original down.
    ASSERT_TRUE(operations.save(*copy.rule, original.position).isDone());
    EXPECT_EQ(order(), QStringList({"Work links@1", "Work links Duplicated@1", "next@2"}));
    // Of the two rules at position 1, the copy comes second, so it is at index 1.
    const Rule stored = rule_store::allInOrder(db())[1];
    EXPECT_EQ(stored.conditions, original.conditions);
    EXPECT_EQ(stored.toDsl(), original.toDsl().replace(QStringLiteral("// Work links"),
                                                       QStringLiteral("// Work links Duplicated")));
}

TEST_F(RuleOperationsTest, DuplicateOfARuleWithoutANameIsNamedDuplicated) {
    Rule original = parseRuleDsl(QStringLiteral("when url is added\nthen dismiss"));
    original.position = 1;
    rule_store::store(db(), original);
    // With no name to put in front, the word stands alone, without a leading space.
    EXPECT_EQ(operations.duplicate(original.id).rule->name, QStringLiteral("Duplicated"));
}

TEST_F(RuleOperationsTest, NotesOfARuleWithoutANameAreStoredAsGivenAndTheTextIsKept) {
    // remove() changes the string it is called on, so it works on a copy of the shared constant.
    Rule original = parseRuleDsl(QString(kOrRule).remove(QStringLiteral("// Work links\n")));
    original.position = 1;
    rule_store::store(db(), original);

    // The notes hold a blank line, outer spaces and a line that looks like a field. None of it may
    // be interpreted: the notes come back unchanged and the rule still has no name.
    const QString notes = QStringLiteral("  a note\n\nname: second ");
    const OperationOutcome outcome = operations.setNotes(original.id, notes);
    ASSERT_TRUE(outcome.isDone()) << outcome.message.toStdString();
    const Rule after = *rule_store::findById(db(), original.id);
    EXPECT_EQ(after.notes, notes);
    EXPECT_EQ(after.name, std::nullopt);
    EXPECT_EQ(after.conditions, original.conditions) << "the text structure was lost";
    EXPECT_EQ(after.actions, original.actions);
}

TEST_F(RuleOperationsTest, NotesOfARuleWithoutTextAreStoredAsTyped) {
    // Built from fields instead of parsed text, so there is no text to keep. Setting notes has to
    // work on such a rule too.
    Rule rule;
    rule.triggers = {RuleTriggers::manualRun};
    rule.dismiss = true;
    rule.position = 1;
    rule_store::store(db(), rule);
    ASSERT_TRUE(operations.setNotes(rule.id, QStringLiteral(" one\n\ntwo ")).isDone());
    EXPECT_EQ(rule_store::findById(db(), rule.id)->notes, QStringLiteral(" one\n\ntwo "));
}

TEST_F(RuleOperationsTest, DeleteAndRestoreGiveBackTheSameRule) {
    Rule original = parseRuleDsl(kOrRule);
    original.position = 3;
    rule_store::store(db(), original);
    // The removed rule is handed back whole, with its id and position. This is all that restore()
    // needs, so the caller has to keep it for an undo.
    RuleOutcome removed = operations.remove(original.id);
    ASSERT_TRUE(removed.rule.has_value());
    EXPECT_FALSE(rule_store::findById(db(), original.id).has_value());

    ASSERT_TRUE(operations.restore(*removed.rule).isDone());
    const std::optional<Rule> back = rule_store::findById(db(), original.id);
    ASSERT_TRUE(back.has_value());
    // The rule returns to 3 although it is the only one. Restoring closes no gaps.
    EXPECT_EQ(back->position, 3);
    EXPECT_EQ(back->toDsl(), original.toDsl());
    EXPECT_EQ(back->conditions, original.conditions);
    // A second "Undo" adds no second copy.
    EXPECT_EQ(operations.restore(*removed.rule).kind, OperationOutcome::Kind::skipped);
    EXPECT_EQ(rule_store::all(db()).size(), 1U);
}

TEST_F(RuleOperationsTest, AddFromTextStoresEveryRuleOrNone) {
    add(QStringLiteral("old"), 4);
    // Starts after "old" is stored and runs on to the end of the test, so it covers the refused
    // and the blank texts as well.
    recordWrites();
    // Lines holding only spaces or tabs separate the rules just as empty lines do.
    const QString three = QStringLiteral(
        "// one\nwhen url is added\nthen dismiss\n   \n"
        "// two\nwhen url is added\nthen ignore\n \t \n"
        "// three\nalways\nthen show window");
    const AddedRules added = operations.addFromText(three);
    EXPECT_TRUE(added.outcome.isDone());
    EXPECT_EQ(added.added, 3);
    // New rules go behind the last one in the order of the text. With "old" at 4 they get 5, 6 and
    // 7.
    EXPECT_EQ(order(), QStringList({"old@4", "one@5", "two@6", "three@7"}));

    struct Bad {
        const char* what;
        QString text;
        QString message;
    };
    const std::vector<Bad> bad = {
        {"the second rule is malformed on line 7 of the text",
         QStringLiteral("// one\nwhen url is added\nthen dismiss\n\n// two\nwhen url is added\n"
                        "then fly away"),
         QStringLiteral("Rule 2 (\"two\"): Line 7, column 1: Unknown action \"fly away\"")},
        {"a rule without a name is named by its number",
         QStringLiteral("\n\nwhen url is added\nthen dismiss\n\n\nwhen url is added\n"),
         QStringLiteral("Rule 2: Line 8, column 1: Missing actions starting with \"then\"")},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        const AddedRules refused = operations.addFromText(b.text);
        EXPECT_EQ(refused.outcome.kind, OperationOutcome::Kind::failed);
        EXPECT_EQ(refused.outcome.message, b.message);
        EXPECT_EQ(refused.added, 0);
    }
    // Text without any rule is a success that adds nothing and has no message, unlike a malformed
    // rule.
    const AddedRules blank = operations.addFromText(QStringLiteral(" \n\t\n  "));
    EXPECT_TRUE(blank.outcome.isDone());
    EXPECT_TRUE(blank.outcome.message.isEmpty());
    EXPECT_EQ(blank.added, 0);
    EXPECT_EQ(written(), QStringList({"one", "three", "two"}));
}

TEST_F(RuleOperationsTest, ExportReadsBackOrSaysWhatIsLost) {
    Rule plain = parseRuleDsl(kOrRule);
    Rule form;  // as the form editor makes one: it can ask before opening, the text cannot
    form.name = QStringLiteral("Ask");
    form.triggers = {RuleTriggers::urlAdded};
    form.promptOpen = true;
    form.dismiss = true;
    const ExportedRules exported = RuleOperations::exportText({plain, form});
    // The blank line between the rules is what addFromText() splits at, so exported text can be
    // read in again.
    EXPECT_EQ(exported.text, plain.toDsl() + QStringLiteral("\n\n") + form.toDsl());
    EXPECT_EQ(
        exported.losses,
        QStringList({QStringLiteral("Rule 2 (\"Ask\") comes back with a different promptOpen")}));
    // The rule that came from text loses nothing, so the loss above is due to the form's rule
    // alone.
    EXPECT_TRUE(RuleOperations::exportText({plain}).losses.isEmpty());
}

TEST_F(RuleOperationsTest, TestLinksSkipBlankLinesAndWhatIsNoLink) {
    // A Windows line end leaves no "\r" on the link. Empty lines and lines of spaces are passed
    // over silently, so only "not a link" counts as dropped.
    const TestLinks links = RuleOperations::testLinks(
        QStringLiteral("https://a.example/x\r\n\n  \nnot a link\nhttp://b.example/\n"));
    EXPECT_EQ(links.links, QStringList({"https://a.example/x", "http://b.example/"}));
    EXPECT_EQ(links.dropped, 1);
    EXPECT_FALSE(links.truncated);

    QStringList many;
    // The "<=" is deliberate: it makes one link more than the limit, the smallest number that has
    // to be cut.
    for (int i = 0; i <= RuleOperations::kMaxSimulatedLinks; ++i) {
        many.append(QStringLiteral("https://example.org/%1").arg(i));
    }
    const TestLinks capped = RuleOperations::testLinks(many.join(u'\n'));
    EXPECT_EQ(capped.links.size(), RuleOperations::kMaxSimulatedLinks);
    EXPECT_TRUE(capped.truncated);
}

TEST_F(RuleOperationsTest, SimulationRunsOffTheCallersThreadAndStoresNothing) {
    Rule labels =
        parseRuleDsl(QStringLiteral("when rules are manually run and domain is \"a.example\"\n"
                                    "then add label \"seen\" and dismiss"));
    labels.position = 1;
    QObject context;
    std::optional<std::vector<RuleSimulationResult>> results;
    // The rules are handed over with the call and need not be stored, which is why the store is
    // still empty at the end.
    operations.simulate(
        {labels}, {QStringLiteral("https://a.example/"), QStringLiteral("https://b.example/")}, {},
        &context, [&](std::vector<RuleSimulationResult> found, const QString& error) {
            EXPECT_TRUE(error.isEmpty());
            results = std::move(found);
        });
    // The callback runs later, so the events have to be processed until it has filled the results.
    // They are read only after that.
    ASSERT_TRUE(test::processEventsUntil([&]() { return results.has_value(); }));
    ASSERT_EQ(results->size(), 2U);
    // Results come in the order of the links. The first matches the domain and gets the label and
    // the new status, while its initial intent still shows the state before the rules. The second
    // matches nothing and stays pending.
    EXPECT_EQ((*results)[0].simulatedIntent.labels, QStringList({"seen"}));
    EXPECT_EQ((*results)[0].simulatedIntent.status, URLIntentStatus::dismissed);
    EXPECT_EQ((*results)[0].initialIntent.status, URLIntentStatus::pending);
    EXPECT_EQ((*results)[1].simulatedIntent.status, URLIntentStatus::pending);
    EXPECT_TRUE(rule_store::all(db()).empty());
}

TEST_F(RuleOperationsTest, SimulationCleansLinksWithTheUsersOwnNames) {
    Rule clean = parseRuleDsl(QStringLiteral("when rules are manually run\nthen clean link"));
    clean.position = 1;
    // Holds one parameter of each kind: "utm_source" is a built-in name, "campaign" is removed
    // only when the user lists it, and "id" has to stay in every case.
    const QString link = QStringLiteral("https://a.example/p?campaign=x&id=1&utm_source=y");
    const struct {
        const char* what;
        std::vector<Rule> rules;
        LinkCleaningSettings cleaning;
        QString url;
    } cases[] = {
        {"the built-in names only", {clean}, {}, "https://a.example/p?campaign=x&id=1"},
        {"with the user's names",
         {clean},
         {false, {QStringLiteral("campaign")}},
         "https://a.example/p?id=1"},
        // A manual run is no new link: the cleaning before the rules is not for it.
        {"no rule cleans", {}, {true, {QStringLiteral("campaign")}}, link},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The context and the results are new for each case, so a result of the case before cannot
        // end the wait early.
        QObject context;
        std::optional<std::vector<RuleSimulationResult>> results;
        operations.simulate(c.rules, {link}, c.cleaning, &context,
                            [&](std::vector<RuleSimulationResult> found, const QString&) {
                                results = std::move(found);
                            });
        ASSERT_TRUE(test::processEventsUntil([&]() { return results.has_value(); }));
        ASSERT_EQ(results->size(), 1U);
        EXPECT_EQ(results->front().initialIntent.url, link);
        EXPECT_EQ(results->front().simulatedIntent.url, c.url);
    }
}

TEST(RuleListModelTest, FollowsTheStoreInOrder) {
    QTemporaryDir dir;
    StoreHandle store(dir.path() + QStringLiteral("/db/forkwise.sqlite"));
    RuleListModel model(store);
    // Checks the model's structure and its signals while it changes, and aborts the test run at
    // the first broken rule. Declared after the model, it is destroyed before it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The constructor does not wait for the rules. A count of 0 means an empty store only once
    // loaded() is true.
    EXPECT_FALSE(model.loaded());
    ASSERT_TRUE(test::processEventsUntil([&]() { return model.loaded(); }));
    EXPECT_EQ(model.rowCount(), 0);

    Rule second = parseRuleDsl(QStringLiteral("//   Second  \nwhen url is added\nthen dismiss"));
    second.position = 2;
    Rule first = parseRuleDsl(QStringLiteral("# when url is added\n# then ignore"));
    first.position = 1;
    // Stored in the opposite order of their positions, so the rows can come out right only by
    // position and not by time of insertion.
    rule_store::store(store.database(), second);
    rule_store::store(store.database(), first);
    // Nobody tells the model about the writes made directly to the store. It has to notice them
    // itself, which takes some turns of the event loop.
    ASSERT_TRUE(test::processEventsUntil([&]() { return model.rowCount() == 2; }));

    const QModelIndex top = model.index(0, 0);
    EXPECT_EQ(top.data(RuleIdRole).toLongLong(), first.id);
    // A rule without a name gives an empty string here.
    EXPECT_EQ(top.data(RuleNameRole).toString(), QString());
    EXPECT_TRUE(top.data(RuleDisabledRole).toBool());
    EXPECT_EQ(top.data(RulePositionRole).toLongLong(), 1);
    EXPECT_EQ(top.data(RuleTextRole).toString(),
              QStringLiteral("# when url is added\n# then ignore"));
    const QModelIndex next = model.index(1, 0);
    // The spaces around the name in the "//" line are not part of it, and the rule's text is
    // written without them too.
    EXPECT_EQ(next.data(RuleNameRole).toString(), QStringLiteral("Second"));
    // The accessible text is the name, a line break and then the rule's whole text, so the name
    // appears twice.
    EXPECT_EQ(next.data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Second\n// Second\nwhen url is added\nthen dismiss"));
    EXPECT_EQ(model.rowOf(second.id), 1);
}

}  // namespace
}  // namespace fw
