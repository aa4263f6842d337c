// The rule editor: its two views of one rule, what "Save" refuses and returns, and the browser,
// profile and snooze choices.
#include "browsers/browser_list.h"
#include "browsers/favourites_store.h"
#include "dialog_test_helpers.h"
#include "rules/rule_dsl_parser.h"
#include "support/qt_print.h"
#include "ui/alert_label.h"
#include "ui/dialogs/add_edit_rule_dialog.h"
#include "ui/dialogs/label_selector_dialog.h"
#include "ui/dialogs/opener_matcher_dialog.h"
#include "ui/dialogs/rule_form.h"
#include "ui/dialogs/url_matcher_dialog.h"
#include "ui/theme.h"
#include "ui/widgets/condition_row.h"
#include "ui/widgets/rule_text_edit.h"
#include "ui/widgets/tag_input_enum.h"
#include "ui/widgets/value_list_editor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSemaphore>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace fw {
namespace {

// These headings are also the keys by which the tests find a section's rows and its button for a
// new condition, so they have to match the form's captions to the letter.
const QString kUrls = QStringLiteral("URLs Rules (all must match):");
const QString kOpeners = QStringLiteral("Opener Rules (all must match):");
const QString kTimes = QStringLiteral("Time of Day Rules (at least one must match):");

// None of the profiles is marked as the default here, since the rule editor's tests deal with
// names and not with which profile a link opens in.
Browser browser(const QString& name, const QStringList& profiles = {}, bool self = false) {
    Browser b;
    b.name = name;
    b.isSelf = self;
    for (const QString& profile : profiles) {
        BrowserProfile entry;
        entry.name = profile;
        b.addProfile(entry);
    }
    return b;
}

// One browser with two profiles, one with none, and the application itself, which the browser box
// is expected to leave out.
std::vector<Browser> installed() {
    return {browser(QStringLiteral("Firefox"), {QStringLiteral("Work"), QStringLiteral("Home")}),
            browser(QStringLiteral("Chromium")), browser(QStringLiteral("Forkwise"), {}, true)};
}

// The text holds neither id nor position, so both are set afterwards. The values 7 and 3 differ
// from those of a new rule, so a dialog that dropped them on saving would be noticed.
Rule parsed(const QString& text, std::int64_t id = 7, std::int64_t position = 3) {
    Rule rule = parseRuleDsl(text);
    rule.id = id;
    rule.position = position;
    return rule;
}

// The rule with its text written from its stored fields, as the form leaves it.
Rule withTextFromFields(Rule rule) {
    // Tests change the fields of a rule that was parsed from text, which leaves the old text and
    // trees behind. They are cleared first so that the next call makes them anew from the fields.
    rule.conditions.reset();
    rule.actions.reset();
    rule.dsl.reset();
    rule.ensureDslAndActions();
    return rule;
}

QStringList itemTexts(const QComboBox& box) {
    QStringList texts;
    for (int i = 0; i < box.count(); ++i) {
        texts << box.itemText(i);
    }
    return texts;
}

// The stored fields and the text of a saved rule say the same.
void expectTextAgrees(const Rule& rule) {
    // A fatal failure ends this helper but not the test that called it; it is here so that the
    // text is not read when there is none.
    ASSERT_TRUE(rule.dsl.has_value());
    Rule reread = parseRuleDsl(*rule.dsl);
    // Id and position are not part of the text, so they are copied across before the comparison.
    // What remains to differ is what the text itself says.
    reread.id = rule.id;
    reread.position = rule.position;
    EXPECT_TRUE(reread.storedContentEquals(rule)) << rule.dsl->toStdString();
}

// Each dialog is built by open() on the shared browser source and favourites, changed through its
// own widgets, and read back with save(). Results therefore come from the path a user takes and
// not from calls into the form's storage.
class RuleEditorTest : public ::testing::Test {
protected:
    RuleEditorTest() {
        window.show();
        // Enough permits for browser searches to run without waiting. A test that wants to hold
        // one back first takes the permits out with gate.acquire(gate.available()).
        gate.release(1000);
    }

    // An empty optional opens the editor for a new rule. The prefix is the first part of the
    // title, as in "Add Rule". The caller owns the dialog although it has a parent, and destroys
    // it before the fixture's window goes.
    std::unique_ptr<AddEditRuleDialog> open(std::optional<Rule> rule,
                                            const QString& prefix = QStringLiteral("Edit ")) {
        auto dialog = std::make_unique<AddEditRuleDialog>(std::move(rule), prefix, browsers,
                                                          favourites, &window);
        dialog->show();
        return dialog;
    }

    // Waits for the browser list to reach the dialog's form.
    static void waitForBrowsers(AddEditRuleDialog& dialog) {
        ASSERT_TRUE(
            test::processEventsUntil([&]() { return dialog.form()->browserBox()->isEnabled(); }));
    }

    // Runs `press`, which opens a message box, and clicks its button `answer`.
    static void answerBox(const QString& answer, const std::function<void()>& press) {
        bool answered = false;
        answerNextDialog([&](QDialog& box) {
            EXPECT_TRUE(test::click(box, answer)) << answer.toStdString();
            answered = true;
        });
        press();
        ASSERT_TRUE(test::processEventsUntil([&]() { return answered; }));
        test::drainEvents();
    }

    static void setText(AddEditRuleDialog& dialog, const QString& text) {
        dialog.textEdit()->setPlainText(text);
    }

    // Returns a value, so it can only use the non-fatal EXPECT. If the dialog refuses, the message
    // under its buttons is printed and an empty rule is returned, which lets the caller's own
    // checks fail rather than crash.
    static Rule save(AddEditRuleDialog& dialog) {
        dialog.saveButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted)
            << dialog.problemLabel()->text().toStdString();
        return dialog.savedRule().value_or(Rule());
    }

    QWidget window;
    // Declared, like the list below, ahead of the browser source whose function uses both, so that
    // they are built before it and destroyed after it.
    QSemaphore gate;
    std::vector<Browser> list = installed();
    BrowsersPubSubReplay browsers{[this] {
        gate.acquire();
        return list;
    }};
    FavouritesStore favourites;
};

TEST_F(RuleEditorTest, NewRuleStartsWithOnlyManualRunTicked) {
    auto dialog = open(std::nullopt, QStringLiteral("Add "));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add Rule"));
    EXPECT_FALSE(dialog->isTextMode());
    EXPECT_TRUE(dialog->formModeButton()->isChecked());
    // A new rule is offered position 1, which is also what it is saved with below when the field
    // is left alone.
    EXPECT_EQ(dialog->form()->positionField()->text(), QStringLiteral("1"));
    QStringList ticked;
    QStringList captions;
    // The check boxes are collected from the whole form, so one that is added, dropped, renamed or
    // moved changes the list expected below. That list is meant to be updated with the form.
    for (const QCheckBox* box : dialog->form()->findChildren<QCheckBox*>()) {
        captions << box->text();
        EXPECT_EQ(box->accessibleName(), box->text());
        if (box->isChecked()) {
            ticked << box->text();
        }
    }
    EXPECT_EQ(ticked, QStringList{QStringLiteral("When rules are manually run")});
    EXPECT_EQ(captions,
              (QStringList{"Disabled", "When a URL is added", "When a URL is snoozed",
                           "When rules are manually run",
                           "Clean link (unwrap redirect links, remove tracking arguments)",
                           "Expand short link (follow a new link shortener's link)",
                           "Prefetch Social Media Card / Content Preview", "Ignore", "Dismiss",
                           "Unsnooze (if snoozed)", "Immediately Open in selected browser",
                           "Prompt before opening", "Show this window - might not take focus",
                           "Show this window and take focus", "Show a notification message",
                           "Stop processing rules for URL",
                           "Start from start for this URL (limited to 3 times)"}));
    for (const QPushButton* button : dialog->findChildren<QPushButton*>()) {
        EXPECT_EQ(button->accessibleName(), button->text());
    }

    const Rule rule = save(*dialog);
    // The dialog does not invent an id: a new rule comes back marked as not stored.
    EXPECT_EQ(rule.id, kNotStoredId);
    EXPECT_EQ(rule.position, 1);
    EXPECT_FALSE(rule.disabled);
    EXPECT_EQ(rule.triggers, std::vector<RuleTriggers>{RuleTriggers::manualRun});
    // A box left unticked is saved as no value at all, not as false.
    EXPECT_EQ(rule.dismiss, std::nullopt);
    EXPECT_EQ(rule.immediatelyOpen, std::nullopt);
    expectTextAgrees(rule);
}

TEST_F(RuleEditorTest, SaveRefusesWhatCannotBeStored) {
    Rule badRegex = parsed(QStringLiteral("when url is added\nthen dismiss"));
    // The broken pattern is put straight into the fields, because the parser refuses such a
    // pattern in text, as a later case here shows. This stands for a rule already stored with a
    // condition that cannot work.
    badRegex.urlMatches = {{URLComponent::path,
                            RuleUrlMatchOperation::regexp,
                            true,
                            std::nullopt,
                            {QStringLiteral("([a-z]")}}};
    badRegex = withTextFromFields(badRegex);
    Rule badCron = parsed(QStringLiteral("when url is added\nthen dismiss"));
    badCron.cronMatches = QStringList{QStringLiteral("* * * * * * *")};
    badCron = withTextFromFields(badCron);
    const Rule plain = parsed(QStringLiteral("when url is added\nthen dismiss"));
    // `problem` and `parseError` are compared as beginnings, so the messages may go on after them.
    // An empty `problem` means that the rule is saved, and only then does `position` count.
    const struct {
        const char* what;
        Rule rule;
        std::function<void(AddEditRuleDialog&)> edit;
        QString problem;        // under the buttons; empty when none
        QString parseError;     // under the text; empty when none
        std::int64_t position;  // when saved
    } cases[] = {
        {"empty position", plain,
         [](AddEditRuleDialog& d) { d.form()->positionField()->setText(QString()); },
         QStringLiteral("Enter a position number."), QString(), 0},
        {"letters as position", plain,
         [](AddEditRuleDialog& d) { d.form()->positionField()->setText(QStringLiteral("abc")); },
         QStringLiteral("Enter a position number."), QString(), 0},
        {"position beyond the number range", plain,
         [](AddEditRuleDialog& d) {
             // Twenty digits, where the largest 64-bit signed number has nineteen, so the text is
             // all digits and still not a position that can be held.
             d.form()->positionField()->setText(QStringLiteral("99999999999999999999"));
         },
         QStringLiteral("Enter a position number."), QString(), 0},
        {"negative position", plain,
         [](AddEditRuleDialog& d) { d.form()->positionField()->setText(QStringLiteral("-3")); },
         QString(), QString(), -3},
        {"stored pattern that does not compile",
         badRegex,
         {},
         QStringLiteral("Invalid regular expression \"([a-z]\": missing closing parenthesis"),
         QString(),
         0},
        {"stored cron expression that does not parse",
         badCron,
         {},
         QStringLiteral("Invalid cron expression \"* * * * * * *\""),
         QString(),
         0},
        {"unparsable text", plain,
         [](AddEditRuleDialog& d) {
             // The text view has to be entered before its text is set, so that saving reads the
             // text and not the form.
             d.textModeButton()->click();
             setText(d, QStringLiteral("when url is added\nthen fly"));
         },
         QStringLiteral("The rule text could not be parsed."),
         QStringLiteral("Line 2, column 1: Unknown action"), 0},
        {"pattern in the text that does not compile", plain,
         [](AddEditRuleDialog& d) {
             d.textModeButton()->click();
             setText(d, QStringLiteral("when url is added\nand path matches \"(\"\nthen dismiss"));
         },
         QStringLiteral("The rule text could not be parsed."),
         QStringLiteral("Line 2, column 1: Invalid condition"), 0},
        {"text mode, empty position", plain,
         [](AddEditRuleDialog& d) {
             // The position is emptied in the form before the switch. It is not part of the text,
             // so saving in text mode must still check the field.
             d.form()->positionField()->setText(QString());
             d.textModeButton()->click();
         },
         QStringLiteral("Enter a position number."), QString(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto dialog = open(c.rule);
        // The stored rules that are already broken have no edit, and calling an empty
        // std::function would throw.
        if (c.edit) {
            c.edit(*dialog);
        }
        dialog->saveButton()->click();
        if (c.problem.isEmpty()) {
            ASSERT_EQ(dialog->result(), QDialog::Accepted);
            // Of these cases only the negative position gets here: minus three is a valid place in
            // the order.
            EXPECT_EQ(dialog->savedRule()->position, c.position);
            continue;
        }
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        // A refusal leaves no rule behind, so a caller that reads the result without looking at
        // the dialog's outcome gets nothing half made.
        EXPECT_EQ(dialog->savedRule(), std::nullopt);
        EXPECT_FALSE(dialog->problemLabel()->isHidden());
        EXPECT_TRUE(dialog->problemLabel()->text().startsWith(c.problem))
            << dialog->problemLabel()->text().toStdString();
        // This line carries the check when no parse error is expected: each string starts with the
        // empty one, so the comparison after it passes by itself in that case.
        EXPECT_EQ(dialog->parseErrorLabel()->isHidden(), c.parseError.isEmpty());
        EXPECT_TRUE(dialog->parseErrorLabel()->text().startsWith(c.parseError))
            << dialog->parseErrorLabel()->text().toStdString();
        if (!c.parseError.isEmpty()) {
            // The text cases were written with their fault on the second line, so one number
            // serves them all.
            EXPECT_EQ(dialog->textEdit()->errorLine(), 2);
        }
    }
}

TEST_F(RuleEditorTest, TextTheFormCannotShowOpensAsTextAndSurvivesUnchanged) {
    // In each case the text says something the form has no place for, and `reason` is the part of
    // the note that must name it. All four are valid rules, so they can be saved untouched from
    // the text view.
    const struct {
        const char* what;
        QString text;
        QString reason;
    } cases[] = {
        {"or between conditions",
         QStringLiteral("// Either site\nwhen url is added and (domain is \"a.example\" or "
                        "domain is \"b.example\")\nthen dismiss"),
         QStringLiteral("conditions joined by \"or\"")},
        {"comment after a condition",
         QStringLiteral("when url is added\nand domain is \"a.example\" // the shop\nthen dismiss"),
         QStringLiteral("comments after its conditions or actions")},
        {"a line turned off",
         QStringLiteral("when url is added\nand domain is \"a.example\"\n# and path contains "
                        "\"x\"\nthen dismiss"),
         QStringLiteral("lines turned off with \"#\"")},
        {"an action given twice",
         QStringLiteral("when url is added\nthen snooze time \"9am "
                        "Today\" and snooze time \"5pm Today\""),
         QStringLiteral("an action given more than once")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Rule original = parsed(c.text);
        {
            // Saved at once: the rule comes back as it was, its condition tree included.
            auto dialog = open(original);
            EXPECT_TRUE(dialog->isTextMode());
            EXPECT_TRUE(dialog->textModeButton()->isChecked());
            // isVisibleTo() asks whether the note would show whenever its dialog does, so the
            // answer does not depend on the dialog being on the screen at that moment.
            EXPECT_TRUE(dialog->noteLabel()->isVisibleTo(dialog.get()));
            EXPECT_TRUE(dialog->noteLabel()->text().contains(c.reason))
                << dialog->noteLabel()->text().toStdString();
            EXPECT_EQ(save(*dialog), original);
        }
        {
            // Leaving the text asks first; staying changes nothing.
            auto dialog = open(original);
            answerBox(QStringLiteral("Stay in Text Mode"),
                      [&]() { dialog->formModeButton()->click(); });
            // The button of the form view was clicked, yet after staying, the text button must be
            // the checked one again and the mode unchanged.
            EXPECT_TRUE(dialog->isTextMode());
            EXPECT_TRUE(dialog->textModeButton()->isChecked());
            EXPECT_EQ(save(*dialog), original);
        }
        {
            // Dropping keeps what the form shows, with text that agrees with it.
            auto dialog = open(original);
            answerBox(QStringLiteral("Drop and Switch"),
                      [&]() { dialog->formModeButton()->click(); });
            EXPECT_FALSE(dialog->isTextMode());
            const Rule saved = save(*dialog);
            EXPECT_EQ(saved.id, original.id);
            EXPECT_EQ(saved.position, original.position);
            // Dropping does not leave the rule without a condition tree: it is made again from the
            // fields the form kept, and the text has to agree with them.
            EXPECT_TRUE(saved.conditions.has_value());
            expectTextAgrees(saved);
        }
    }
}

TEST_F(RuleEditorTest, FormToTextToFormWithoutChangesKeepsTheRule) {
    // Rules the form shows whole, among them what only the stored fields can say.
    Rule fieldsOnly = parsed(QStringLiteral("// Shop\nwhen url is added\nthen dismiss"));
    // The `false` makes the match case-sensitive, and there are two values in one condition. The
    // text can say neither, so these fields are what a careless trip through the text view would
    // lose.
    fieldsOnly.urlMatches = {{URLComponent::domain,
                              RuleUrlMatchOperation::contains,
                              false,
                              std::nullopt,
                              {QStringLiteral("Shop"), QStringLiteral("Store")}}};
    fieldsOnly.openerMatches = {{RuleUrlMatchOperation::equals, false, {QStringLiteral("Mail")}}};
    fieldsOnly.promptOpen = true;
    fieldsOnly.hasStatusMatches = {URLIntentStatus::pending};
    // Called after the last field is set, so that the stored text is the one the form would write
    // for these fields and equality can hold on saving.
    fieldsOnly = withTextFromFields(fieldsOnly);
    const Rule rules[] = {
        parsed(QStringLiteral("// Docs\n// read later\nwhen url is added and path starts with "
                              "\"/docs\"\nthen add label \"docs\" and select browser \"Firefox\" "
                              "and select browser profile \"Work\"")),
        parsed(QStringLiteral("when (url is added or rules are manually run) and label has any "
                              "of \"a, b\" and (status is \"pending\" or status is \"seen\")\n"
                              "then snooze time \"Next Tuesday\"")),
        fieldsOnly,
        parsed(QStringLiteral("when url is added and opener is \"thunderbird\" and opener "
                              "does not contain \"chat\"\nthen add label \"mail\"")),
        // Times written without a leading zero, or not read as times at all.
        parsed(QStringLiteral("when url is added and time between \"9:05\" and \"17:30\" and "
                              "path contains \"/a\"\nthen dismiss")),
        parsed(QStringLiteral("when time between \"9am\" and \"5pm\"\nthen dismiss")),
        // Every line turned off: the rule is disabled, which the form shows.
        parsed(QStringLiteral("# when url is added and domain is \"a.example\"\n# then dismiss")),
    };
    for (const Rule& original : rules) {
        SCOPED_TRACE(original.toDsl().toStdString());
        auto dialog = open(original);
        // The comparison is to cover a form that has its browsers, because one of the rules names
        // Firefox and its profile "Work", and the box has a different content while it loads.
        waitForBrowsers(*dialog);
        ASSERT_FALSE(dialog->isTextMode());
        dialog->textModeButton()->click();
        ASSERT_TRUE(dialog->isTextMode());
        dialog->formModeButton()->click();
        ASSERT_FALSE(dialog->isTextMode());
        // Saved from the text view after a full round trip. With no edit made, the original must
        // come back whole, rather than a rule read again from a text that cannot hold its fields.
        dialog->textModeButton()->click();
        EXPECT_EQ(save(*dialog), original);
    }
    // The text cannot say what only the fields hold; the note says so.
    auto dialog = open(fieldsOnly);
    dialog->textModeButton()->click();
    EXPECT_TRUE(dialog->noteLabel()->isVisibleTo(dialog.get()));
    // Four fields of the rule, four reasons: the prompt action, the case-sensitive match, the two
    // values, and the case-sensitive opener. The note has to list them together and not stop at
    // the first.
    for (const char* reason :
         {"\"Prompt before opening\"", "a case-sensitive URL condition",
          "several values in one URL condition", "a case-sensitive opener condition"}) {
        EXPECT_TRUE(dialog->noteLabel()->text().contains(QLatin1String(reason))) << reason;
    }
}

TEST_F(RuleEditorTest, EditsCarryBetweenTheViews) {
    const Rule original = parsed(QStringLiteral("// Old name\nwhen url is added\nthen dismiss"));
    auto dialog = open(original);
    dialog->form()->nameField()->setText(QStringLiteral("New name"));
    // The position has no place in the text, so this "12" must last through both switches, while
    // the text is replaced, up to the saved rule.
    dialog->form()->positionField()->setText(QStringLiteral("12"));
    dialog->form()->checkBox(QStringLiteral("Ignore"))->click();
    dialog->textModeButton()->click();
    const QString text = dialog->textEdit()->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("// New name\n"))) << text.toStdString();
    // The box was ticked in the form just before the switch, so the action must already appear in
    // the text that the switch wrote.
    EXPECT_TRUE(text.contains(QStringLiteral("ignore"))) << text.toStdString();

    // A title on the first line names the rule.
    setText(*dialog, QStringLiteral("// From the text\nwhen url is added\nthen ignore"));
    dialog->formModeButton()->click();
    ASSERT_FALSE(dialog->isTextMode());
    EXPECT_EQ(dialog->form()->nameField()->text(), QStringLiteral("From the text"));
    EXPECT_EQ(dialog->form()->positionField()->text(), QStringLiteral("12"));
    // The typed text says "then ignore" and no longer dismisses, so the box that was ticked at the
    // start must be cleared. Reading the text replaces the form's actions instead of adding to
    // them.
    EXPECT_FALSE(dialog->form()->checkBox(QStringLiteral("Dismiss"))->isChecked());

    // Edited in the form: the saved text is rewritten from the fields.
    dialog->form()->checkBox(QStringLiteral("Show a notification message"))->click();
    // Saved from the form, so this text is the form's own. The typed title, the position entered
    // earlier and the box just ticked must all be in the one rule.
    const Rule saved = save(*dialog);
    EXPECT_EQ(saved.name, QStringLiteral("From the text"));
    EXPECT_EQ(saved.position, 12);
    EXPECT_EQ(saved.showNotificationMessage, true);
    EXPECT_EQ(saved.dismiss, std::nullopt);
    expectTextAgrees(saved);

    // Turned off in the form: every line of the text is marked, and it reads back disabled.
    auto again = open(saved);
    // Disabling changes how the text is written and not which actions the rule has, so the
    // notification must still be there after saving.
    again->form()->checkBox(QStringLiteral("Disabled"))->click();
    const Rule disabled = save(*again);
    EXPECT_TRUE(disabled.disabled);
    EXPECT_EQ(disabled.showNotificationMessage, true);
    expectTextAgrees(disabled);
}

TEST_F(RuleEditorTest, TheTextKeepsTheNameAndNotesWhileTheirLinesStay) {
    // Names and notes that the title lines of the text can hardly carry, or might carry wrongly.
    // Where the text cannot hold them exactly, the note above it has to say so.
    const struct {
        const char* what;
        QString name;
        QString notes;
        QString reason;  // in the note above the text; empty when there is none
    } cases[] = {
        {"notes without a name", QString(), QStringLiteral("first line\n\n  indented"),
         QStringLiteral("notes without a name")},
        {"a name that reads like a name line", QStringLiteral("name: Work"),
         QStringLiteral("name: also in the notes"), QString()},
        {"a name with blanks at its ends", QStringLiteral(" Work "), QString(),
         QStringLiteral("blanks at the ends of the name")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto dialog = open(parsed(QStringLiteral("when url is added\nthen dismiss")));
        dialog->form()->nameField()->setText(c.name);
        dialog->form()->notesField()->setPlainText(c.notes);
        dialog->textModeButton()->click();
        EXPECT_EQ(dialog->noteLabel()->isVisibleTo(dialog.get()), !c.reason.isEmpty());
        // With no reason this passes by itself, since each string contains the empty one; the
        // visibility check above is the one that counts then.
        EXPECT_TRUE(dialog->noteLabel()->text().contains(c.reason))
            << dialog->noteLabel()->text().toStdString();

        // A change below the title lines keeps the name and notes as they were typed.
        QString text = dialog->textEdit()->toPlainText();
        // The title lines stay as they are and just the action changes, so the dialog must read
        // the text again and still keep the name and notes it was given, blanks included.
        text.replace(QStringLiteral("then dismiss"), QStringLiteral("then ignore"));
        setText(*dialog, text);
        const Rule saved = save(*dialog);
        EXPECT_EQ(saved.ignore, true);
        // A missing name and an empty one are treated alike here, because the first case leaves
        // the field empty and the saved rule may hold no name at all.
        EXPECT_EQ(saved.name.value_or(QString()), c.name);
        EXPECT_EQ(saved.notes.value_or(QString()), c.notes);
    }
}

TEST_F(RuleEditorTest, LabelsToAddRefuseWhatTheTextCannotWrite) {
    auto dialog = open(parsed(QStringLiteral("when url is added\nthen dismiss")));
    bool answered = false;
    answerNextDialog([&](QDialog& d) {
        auto& labels = static_cast<LabelSelectorDialog&>(d);
        // Labels are written between double quotes in the rule's text, so one with a quote inside
        // cannot be written there. It must be refused on entry, and not when the whole rule is
        // saved.
        labels.field()->setText(QStringLiteral("say \"hi\""));
        labels.addButton()->click();
        EXPECT_TRUE(labels.labels().isEmpty());
        EXPECT_FALSE(labels.problemLabel()->isHidden());
        EXPECT_TRUE(labels.problemLabel()->text().contains(QLatin1String("double quote")));
        EXPECT_EQ(labels.field()->text(), QStringLiteral("say \"hi\"")) << "kept to be mended";
        // A comma and blanks at both ends are allowed. They must be kept as typed, as one label
        // and not two, in the saved field and in its text.
        labels.field()->setText(QStringLiteral(" say, hi "));
        labels.addButton()->click();
        EXPECT_TRUE(labels.problemLabel()->isHidden());
        labels.saveButton()->click();
        answered = true;
    });
    QTest::keyClick(dialog->form()->addLabelsRow(), Qt::Key_Return);
    ASSERT_TRUE(test::processEventsUntil([&]() { return answered; }));
    const Rule saved = save(*dialog);
    EXPECT_EQ(saved.addLabel, QStringList{QStringLiteral(" say, hi ")});
    expectTextAgrees(saved);
}

TEST_F(RuleEditorTest, InvalidTextAsksBeforeLeavingIt) {
    const Rule original = parsed(QStringLiteral("// Keep\nwhen url is added\nthen dismiss"));
    auto dialog = open(original);
    dialog->textModeButton()->click();
    // Kept for the comparison at the end: discarding must bring back this text exactly, not an
    // empty one or the broken one.
    const QString valid = dialog->textEdit()->toPlainText();
    setText(*dialog, QStringLiteral("when url is added\nthen"));
    // The error shows as the user types, once the typing pauses.
    ASSERT_TRUE(test::processEventsUntil([&]() { return !dialog->parseErrorLabel()->isHidden(); }));
    EXPECT_EQ(dialog->textEdit()->errorLine(), 2);

    // Text that does not parse cannot fill the form, so the switch asks first. Staying leaves the
    // text and its error as they were.
    answerBox(QStringLiteral("Stay in Text Mode"), [&]() { dialog->formModeButton()->click(); });
    EXPECT_TRUE(dialog->isTextMode());
    EXPECT_FALSE(dialog->parseErrorLabel()->isHidden());

    answerBox(QStringLiteral("Discard Changes"), [&]() { dialog->formModeButton()->click(); });
    EXPECT_FALSE(dialog->isTextMode());
    EXPECT_TRUE(dialog->parseErrorLabel()->isHidden());
    dialog->textModeButton()->click();
    EXPECT_EQ(dialog->textEdit()->toPlainText(), valid);
    // Equality with the original, its stored text included, shows that the discarded edit has left
    // no trace.
    EXPECT_EQ(save(*dialog), original);
}

TEST_F(RuleEditorTest, TextErrorsShowAsErrorsAndGoOnceTheTextParses) {
    // The form cannot show the "or": leaving the text asks a second time.
    const Rule original =
        parsed(QStringLiteral("when url is added and (domain is \"a.example\" or domain is "
                              "\"b.example\")\nthen dismiss"));
    auto dialog = open(original);
    ASSERT_TRUE(dialog->isTextMode());
    setText(*dialog, QStringLiteral("when url is added\nthen fly"));
    // Saving is what brings up both messages: the parse error under the text, and the refusal
    // under the buttons.
    dialog->saveButton()->click();
    ASSERT_FALSE(dialog->problemLabel()->isHidden());
    ASSERT_FALSE(dialog->parseErrorLabel()->isHidden());
    // Taken from the current palette rather than fixed values, so the check holds under whichever
    // theme the tests run with.
    const CardColors error = errorColors(QApplication::palette());
    for (const AlertLabel* label : {dialog->parseErrorLabel(), dialog->problemLabel()}) {
        EXPECT_EQ(label->palette().color(QPalette::Window), error.background);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), error.text);
    }

    bool stayed = false;
    answerNextDialog([&](QDialog& invalid) {
        // The second answer is arranged inside the first, before "Discard Changes" is clicked,
        // because that click is what brings up the second box. Arranged from outside, it would be
        // waiting for the wrong box.
        answerNextDialog([&](QDialog& drop) {
            EXPECT_TRUE(test::click(drop, QStringLiteral("Stay in Text Mode")));
            stayed = true;
        });
        EXPECT_TRUE(test::click(invalid, QStringLiteral("Discard Changes")));
    });
    dialog->formModeButton()->click();
    ASSERT_TRUE(test::processEventsUntil([&]() { return stayed; }));
    test::drainEvents();
    EXPECT_TRUE(dialog->isTextMode());
    // Staying at the second question does not undo the first: the broken text is gone, and the
    // view holds the original text again, this time without errors.
    EXPECT_EQ(dialog->textEdit()->toPlainText(), original.toDsl());
    EXPECT_TRUE(dialog->parseErrorLabel()->isHidden());
    EXPECT_TRUE(dialog->problemLabel()->isHidden()) << dialog->problemLabel()->text().toStdString();
    EXPECT_EQ(save(*dialog), original);
}

TEST_F(RuleEditorTest, CtrlEnterSavesFromTheText) {
    auto dialog = open(parsed(QStringLiteral("when url is added\nthen dismiss")));
    dialog->activateWindow();
    // Keyboard focus goes to the active window, so the dialog has to be active before the text
    // field can take the focus for the key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    dialog->textModeButton()->click();
    setText(*dialog, QStringLiteral("when url is added\nthen ignore"));
    dialog->textEdit()->setFocus();
    QTest::keyClick(dialog->textEdit(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->savedRule()->ignore, true);
    EXPECT_EQ(dialog->savedRule()->dismiss, std::nullopt);
}

TEST_F(RuleEditorTest, ConditionRowsEditTheirOwnEntry) {
    Rule rule = parsed(QStringLiteral("when url is added\nthen dismiss"));
    const RuleUrlMatcher same{URLComponent::queryArgValue,
                              RuleUrlMatchOperation::equals,
                              true,
                              QStringLiteral("q"),
                              {QStringLiteral("x")}};
    // Two equal entries, so a dialog that looked a condition up by its value would change the
    // first whichever row was used. Only keeping track of the row gives the result expected at the
    // end.
    rule.urlMatches = {same, same};
    // Runs past midnight, from 23:05 to 7:00. Its minutes are shown without a leading zero, so the
    // row reads "23:5 to 7:0".
    rule.duringTimeOfDayMatches = {RuleTimeOfDayMatcher{{23, 5}, {7, 0}}};
    auto dialog = open(withTextFromFields(rule));
    ASSERT_FALSE(dialog->isTextMode());
    RuleForm& form = *dialog->form();
    ASSERT_EQ(form.conditionRows(kUrls).size(), 2);
    // For a query argument the title has the argument's name and its value: "q" and "x" give
    // "q=x". The kind of match goes into the subtitle.
    EXPECT_EQ(form.conditionRows(kUrls)[1]->title(), QStringLiteral("q=x"));
    EXPECT_EQ(form.conditionRows(kUrls)[1]->subtitle(),
              QStringLiteral("queryArgValue equals (case insensitive)"));
    EXPECT_EQ(form.conditionRows(kTimes)[0]->title(), QStringLiteral("23:5 to 7:0"));

    // Enter on the second of two equal rows edits the second.
    bool answered = false;
    answerNextDialog([&](QDialog& d) {
        auto& matcher = static_cast<UrlMatcherDialog&>(d);
        EXPECT_EQ(matcher.matcher(), same);
        // The entries of the box follow the order of the enumeration, so the value serves as the
        // index. A change to either order would make this choose another operation.
        matcher.operationBox()->setCurrentIndex(static_cast<int>(RuleUrlMatchOperation::contains));
        matcher.saveButton()->click();
        answered = true;
    });
    QTest::keyClick(form.conditionRows(kUrls)[1], Qt::Key_Return);
    ASSERT_TRUE(test::processEventsUntil([&]() { return answered; }));
    // Lets the form finish its changes after the dialog closes, before its rows are read again.
    test::drainEvents();

    // A new time of day, confirmed as offered, reads 9:0 to 5:0.
    answered = false;
    answerNextDialog([&](QDialog& d) {
        // Nothing is changed in this dialog, so the new row shows the times it offers by itself:
        // 9:00 to 5:00.
        static_cast<CheckedDialog&>(d).saveButton()->click();
        answered = true;
    });
    form.newConditionButton(kTimes)->click();
    ASSERT_TRUE(test::processEventsUntil([&]() { return answered; }));
    test::drainEvents();
    ASSERT_EQ(form.conditionRows(kTimes).size(), 2);
    EXPECT_EQ(form.conditionRows(kTimes)[1]->title(), QStringLiteral("9:0 to 5:0"));

    // "Remove" on the first row removes the first.
    form.conditionRows(kTimes)[0]->removeButton()->click();
    test::drainEvents();

    const Rule saved = save(*dialog);
    RuleUrlMatcher edited = same;
    edited.op = RuleUrlMatchOperation::contains;
    // The untouched entry stays first and the edited one second, which proves both that the right
    // one was changed and that the order was kept.
    EXPECT_EQ(saved.urlMatches, (std::vector<RuleUrlMatcher>{same, edited}));
    EXPECT_EQ(saved.duringTimeOfDayMatches,
              (std::vector<RuleTimeOfDayMatcher>{RuleTimeOfDayMatcher{{9, 0}, {5, 0}}}));
    ASSERT_TRUE(saved.conditions.has_value());
    expectTextAgrees(saved);
}

// The opener conditions are a list of their own, edited through their own dialog, and what the
// form holds is what the saved text says.
TEST_F(RuleEditorTest, OpenerConditionsAreAListOfTheirOwn) {
    auto dialog =
        open(parsed(QStringLiteral("when url is added and opener is \"thunderbird\"\n"
                                   "then add label \"mail\"")));
    ASSERT_FALSE(dialog->isTextMode());
    RuleForm& form = *dialog->form();
    ASSERT_EQ(form.conditionRows(kOpeners).size(), 1);
    EXPECT_EQ(form.conditionRows(kOpeners)[0]->title(), QStringLiteral("thunderbird"));
    EXPECT_EQ(form.conditionRows(kOpeners)[0]->subtitle(),
              QStringLiteral("equals (case insensitive)"));
    // The condition on the opener must not show up among the URL conditions as well.
    EXPECT_TRUE(form.conditionRows(kUrls).isEmpty());
    QPushButton* add = form.newConditionButton(kOpeners);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->accessibleName(), add->text());

    bool answered = false;
    answerNextDialog([&](QDialog& d) {
        auto& matcher = static_cast<OpenerMatcherDialog&>(d);
        EXPECT_EQ(matcher.windowTitle(), QStringLiteral("New Opener Matcher"));
        EXPECT_EQ(matcher.operationBox()->accessibleName(), QStringLiteral("Type of match"));
        EXPECT_EQ(matcher.caseInsensitiveBox()->accessibleName(),
                  matcher.caseInsensitiveBox()->text());
        matcher.operationBox()->setCurrentIndex(
            static_cast<int>(RuleUrlMatchOperation::doesNotContain));
        // A value typed into the field counts once it is added to the list, so the add button is
        // pressed before saving.
        matcher.values()->field()->setText(QStringLiteral("chat"));
        matcher.values()->addButton()->click();
        matcher.saveButton()->click();
        answered = true;
    });
    add->click();
    ASSERT_TRUE(test::processEventsUntil([&]() { return answered; }));
    test::drainEvents();
    ASSERT_EQ(form.conditionRows(kOpeners).size(), 2);

    const Rule saved = save(*dialog);
    ASSERT_TRUE(saved.openerMatches.has_value());
    ASSERT_EQ(saved.openerMatches->size(), 2u);
    EXPECT_EQ(
        saved.openerMatches->at(1),
        (RuleOpenerMatcher{RuleUrlMatchOperation::doesNotContain, true, {QStringLiteral("chat")}}));
    // The brackets round the trigger were not in the text the dialog was opened with. They show
    // that the text was written anew from the fields, with the new condition after the old one.
    EXPECT_EQ(saved.dsl, QStringLiteral("when (url is added) and opener is \"thunderbird\" and "
                                        "opener does not contain \"chat\"\n"
                                        "then add label \"mail\""));
    expectTextAgrees(saved);
}

TEST_F(RuleEditorTest, OpenInAppAndExpandShortLinkAreInTheForm) {
    auto dialog = open(parsed(QStringLiteral("when url is added\nthen open in app \"Zoom\"")));
    QLineEdit* field = dialog->form()->openInAppField();
    EXPECT_EQ(field->text(), QStringLiteral("Zoom"));
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Open in app"));
    // The blanks at both ends are dropped on saving, unlike those of a label, which are kept.
    field->setText(QStringLiteral(" Spotify "));
    QCheckBox* expand = dialog->form()->checkBox(
        QStringLiteral("Expand short link (follow a new link shortener's link)"));
    ASSERT_NE(expand, nullptr);
    EXPECT_FALSE(expand->isChecked());
    expand->click();
    Rule saved = save(*dialog);
    EXPECT_EQ(saved.openInApp, QStringLiteral("Spotify"));
    EXPECT_EQ(saved.expandShortLink, true);
    expectTextAgrees(saved);

    // Emptied, the rule names no app.
    auto again = open(saved);
    // Clearing the field must store no app at all instead of an empty name, which the text could
    // not say in the same way.
    again->form()->openInAppField()->clear();
    saved = save(*again);
    EXPECT_EQ(saved.openInApp, std::nullopt);
    expectTextAgrees(saved);
}

TEST_F(RuleEditorTest, StatusFilterAndSnoozeChoice) {
    Rule rule = parsed(QStringLiteral("when url is added\nthen snooze time \"Next Tuesday\""));
    auto dialog = open(rule);
    RuleForm& form = *dialog->form();
    // The rule's snooze time is not one the box offers, so it is listed with the mark "(unknown)"
    // and selected. Saving must give back the bare "Next Tuesday", without the mark.
    EXPECT_EQ(form.snoozeBox()->currentText(), QStringLiteral("Next Tuesday (unknown)"));
    const QStringList items = itemTexts(*form.snoozeBox());
    // The first four entries are compared exactly, including the blank at the end of "9am ".
    // Further down, one entry is checked for its presence alone, so others may be added after
    // these.
    EXPECT_EQ(items.mid(0, 4), (QStringList{"None", "In 15 minutes", "In 1 hour", "9am "}));
    EXPECT_TRUE(items.contains(QStringLiteral("5pm Next day")));

    TagInputEnum& statuses = *form.statusInput();
    EXPECT_EQ(statuses.field()->placeholderText(),
              QStringLiteral("pending, dismissed, seen, scheduled"));
    statuses.toggleButton()->click();
    // Typing a status does not yet choose it; the plus button turns it into a chip, and the chips
    // are what the rule is saved with.
    statuses.field()->setText(QStringLiteral("seen"));
    statuses.plusButton()->click();
    EXPECT_EQ(statuses.chipTexts(), QStringList{QStringLiteral("seen")});

    Rule saved = save(*dialog);
    EXPECT_EQ(saved.snoozeTime, QStringLiteral("Next Tuesday"));
    EXPECT_EQ(saved.hasStatusMatches, std::vector<URLIntentStatus>{URLIntentStatus::seen});
    expectTextAgrees(saved);

    // Taking the last status out leaves no filter at all.
    auto again = open(saved);
    again->form()->statusInput()->removeButton(QStringLiteral("seen"))->click();
    // The removal may finish through queued events, so they are run before the rule is saved.
    test::drainEvents();
    saved = save(*again);
    // An empty filter is stored as no filter, so the rule does not end up with a list of statuses
    // that has nothing in it.
    EXPECT_EQ(saved.hasStatusMatches, std::nullopt);
}

TEST_F(RuleEditorTest, BrowserChoice) {
    // The browser is set in the fields and the text is made from them, so each part below starts
    // with a rule whose text and fields agree, and it opens in the form.
    const auto withBrowser = [](const char* name, std::optional<QString> profile) {
        Rule rule = parsed(QStringLiteral("when url is added\nthen dismiss"));
        rule.selectBrowser = QString::fromUtf8(name);
        rule.selectBrowserProfile = std::move(profile);
        return withTextFromFields(rule);
    };
    {
        // Not installed: listed as such, and kept.
        auto dialog = open(withBrowser("Opera", QStringLiteral("Main")));
        waitForBrowsers(*dialog);
        QComboBox& box = *dialog->form()->browserBox();
        // The application itself is among the browsers found but is not offered, while the rule's
        // missing browser is added at the end so that the choice can still be shown.
        EXPECT_EQ(itemTexts(box),
                  (QStringList{"None", "Firefox", "Chromium", "Opera (not installed)"}));
        EXPECT_EQ(box.currentText(), QStringLiteral("Opera (not installed)"));
        const Rule saved = save(*dialog);
        // The mark "(not installed)" belongs to the box alone; the stored name and profile stay as
        // they were.
        EXPECT_EQ(saved.selectBrowser, QStringLiteral("Opera"));
        EXPECT_EQ(saved.selectBrowserProfile, QStringLiteral("Main"));
    }
    {
        // Another browser does not inherit the profile; a list delivered again keeps the
        // unsaved choice.
        auto dialog = open(withBrowser("Firefox", QStringLiteral("Work")));
        waitForBrowsers(*dialog);
        RuleForm& form = *dialog->form();
        EXPECT_TRUE(form.profileRow()->isVisibleTo(&form));
        EXPECT_EQ(form.profileBox()->currentText(), QStringLiteral("Work"));
        // Setting the index from code does not make a combo box emit activated(), which stands for
        // a choice by the user. The signal is therefore sent by hand, so that the form reacts as
        // it does to a click.
        form.browserBox()->setCurrentIndex(form.browserBox()->findText("Chromium"));
        emit form.browserBox()->activated(form.browserBox()->currentIndex());
        EXPECT_FALSE(form.profileRow()->isVisibleTo(&form));
        // Hands over the same browsers again without a search. The form fills its box anew, and
        // must keep the choice on the screen, not go back to the stored Firefox.
        browsers.publishDiscovered(installed());
        test::drainEvents();
        EXPECT_EQ(form.browserBox()->currentText(), QStringLiteral("Chromium"));
        const Rule saved = save(*dialog);
        EXPECT_EQ(saved.selectBrowser, QStringLiteral("Chromium"));
        // "Work" belongs to Firefox. Had it been kept, the rule would name a profile of a browser
        // it no longer selects.
        EXPECT_EQ(saved.selectBrowserProfile, std::nullopt);
        expectTextAgrees(saved);
    }
    {
        // While a refresh looks for browsers, the list is not yet known, not empty.
        auto dialog = open(withBrowser("Firefox", std::nullopt));
        waitForBrowsers(*dialog);
        // Takes out the permits that are left, so the refresh started next blocks inside its
        // search and the state in between can be looked at.
        gate.acquire(gate.available());
        browsers.refresh();
        test::drainEvents();
        QComboBox& box = *dialog->form()->browserBox();
        EXPECT_EQ(itemTexts(box), (QStringList{"None", "Firefox", "Chromium"}));
        EXPECT_EQ(box.currentText(), QStringLiteral("Firefox"));
        // The permits go back before the wait, since the search cannot end without one.
        gate.release(1000);
        ASSERT_TRUE(test::processEventsUntil([&]() { return !browsers.status().running; }));
        EXPECT_EQ(save(*dialog).selectBrowser, QStringLiteral("Firefox"));
    }
}

TEST_F(RuleEditorTest, BrowserListIsLoadingUntilItArrives) {
    // Done before a dialog is opened, so the first search finds no permit and the list stays
    // unknown.
    gate.acquire(gate.available());
    auto dialog =
        open(parsed(QStringLiteral("when url is added\nthen select browser \"Firefox\"")));
    test::drainEvents();
    EXPECT_FALSE(dialog->form()->browserBox()->isEnabled());
    // The stored choice is not shown as missing while the list is unknown. It appears once the
    // browsers arrive, as the last line checks.
    EXPECT_EQ(dialog->form()->browserBox()->currentText(), QStringLiteral("Loading"));
    gate.release(1000);
    waitForBrowsers(*dialog);
    EXPECT_EQ(dialog->form()->browserBox()->currentText(), QStringLiteral("Firefox"));
}

TEST_F(RuleEditorTest, FavouriteProfilesComeFirstInAMenu) {
    const auto menuTexts = [](const QMenu& menu) {
        QStringList texts;
        for (const QAction* action : menu.actions()) {
            // Separators have no text worth comparing, so they are written as "-", which lets one
            // list describe the order and the grouping of the menu.
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return texts;
    };
    auto dialog =
        open(parsed(QStringLiteral("when url is added\nthen select browser \"Firefox\"")));
    waitForBrowsers(*dialog);
    RuleForm& form = *dialog->form();
    // Without favourites the profiles are in a plain box. The button with a menu takes its place
    // as soon as one profile of this browser is a favourite.
    EXPECT_TRUE(form.profileBox()->isVisibleTo(&form));
    EXPECT_EQ(itemTexts(*form.profileBox()), (QStringList{"None", "Work", "Home"}));

    // A favourite is named by browser and profile with a colon between them, so the same profile
    // name under another browser would be a different entry.
    favourites.toggleFavourite(QStringLiteral("Firefox:Home"));
    test::drainEvents();
    EXPECT_FALSE(form.profileBox()->isVisibleTo(&form));
    EXPECT_EQ(form.profileButton()->text(), QStringLiteral("None"));
    EXPECT_EQ(form.profileButton()->toolTip(), QStringLiteral("Select browser profile"));
    // "Home" moves up as the favourite, and "Work" is not lost but goes behind the last entry,
    // past the separator.
    EXPECT_EQ(menuTexts(*form.profileButton()->menu()),
              (QStringList{"None", "Home", "-", "All other profiles"}));
    // Entry 0 is "None", so index 1 is the favourite "Home".
    form.profileButton()->menu()->actions().at(1)->trigger();
    EXPECT_EQ(form.profileButton()->text(), QStringLiteral("Home"));

    favourites.toggleFavourite(QStringLiteral("Firefox:Work"));
    test::drainEvents();
    // With both profiles as favourites nothing is left for the last entry, so it goes, and the
    // separator with it. The order is the browser's own, Work before Home, although Home was
    // marked first.
    EXPECT_EQ(menuTexts(*form.profileButton()->menu()), (QStringList{"None", "Work", "Home"}));
    favourites.toggleFavourite(QStringLiteral("Firefox:Home"));
    favourites.toggleFavourite(QStringLiteral("Firefox:Work"));
    // Both favourites were taken away again, which changes how profiles are offered. The profile
    // picked from the menu must last through that and be the one saved.
    EXPECT_EQ(save(*dialog).selectBrowserProfile, QStringLiteral("Home"));
}

}  // namespace
}  // namespace fw
