// The condition dialogs and the status filter: what "Save" refuses and what it returns.
#include "dialog_test_helpers.h"
#include "support/qt_print.h"
#include "ui/alert_label.h"
#include "ui/dialogs/cron_matcher_dialog.h"
#include "ui/dialogs/label_matcher_dialog.h"
#include "ui/dialogs/opener_matcher_dialog.h"
#include "ui/dialogs/time_of_day_dialog.h"
#include "ui/dialogs/url_matcher_dialog.h"
#include "ui/widgets/tag_input_enum.h"
#include "ui/widgets/value_list_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace fw {
namespace {

// Works the editor as a user does: setText() replaces whatever the field still holds, so calls
// made one after the other never run together, and the click hands the text over with its blanks.
// An empty value adds nothing, so this helper cannot put an empty entry in the list.
void add(ValueListEditor& list, const QString& value) {
    list.field()->setText(value);
    list.addButton()->click();
}

// The match is exact, letter case included, and findText() gives -1 when the box has no such
// entry. ASSERT_GE then returns from this helper alone: the calling test goes on with the old
// selection, its failure already recorded.
void choose(QComboBox& box, const QString& text) {
    const int index = box.findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box.setCurrentIndex(index);
}

// Each case builds its dialog, presses "Save" once and looks at both the dialog's result and its
// problem label, so a refusal without a reason fails as surely as a wrongly accepted condition.
TEST(MatcherDialogsTest, SaveIsRefusedWithTheReasonInTheDialog) {
    const struct {
        const char* what;
        // A factory rather than a finished dialog, so that the setup runs inside the loop under
        // SCOPED_TRACE and a failure in choose() is reported with the case's name.
        std::function<std::unique_ptr<CheckedDialog>()> make;
        // Empty: "Save" closes the dialog.
        QString problem;
    } cases[] = {
        {"URL condition without a value",
         [] { return std::make_unique<UrlMatcherDialog>(std::nullopt); },
         QStringLiteral("Add at least one value to match.")},
        {"URL pattern that does not compile",
         [] {
             // Of the two values the first compiles and the second does not. The message has to
             // name the second, so a check that stopped after the first value would fail here.
             auto d = std::make_unique<UrlMatcherDialog>(std::nullopt);
             choose(*d->operationBox(), QStringLiteral("regexp"));
             add(*d->values(), QStringLiteral("fine"));
             add(*d->values(), QStringLiteral("(unclosed"));
             return d;
         },
         QStringLiteral("Invalid regular expression \"(unclosed\": missing closing parenthesis")},
        {"a pattern that compiles",
         [] {
             auto d = std::make_unique<UrlMatcherDialog>(std::nullopt);
             choose(*d->operationBox(), QStringLiteral("regexp"));
             add(*d->values(), QStringLiteral("^docs\\."));
             return d;
         },
         QString()},
        {"query argument value without the argument's name",
         [] {
             // A name made of blanks counts as no name. The value "1" is added so that a missing
             // value cannot be the reason for the refusal.
             auto d = std::make_unique<UrlMatcherDialog>(std::nullopt);
             choose(*d->componentBox(), QStringLiteral("queryArgValue"));
             d->argNameField()->setText(QStringLiteral("  "));
             add(*d->values(), QStringLiteral("1"));
             return d;
         },
         QStringLiteral("Enter the name of the query argument.")},
        {"opener condition without a value",
         [] { return std::make_unique<OpenerMatcherDialog>(std::nullopt); },
         QStringLiteral("Add at least one value to match.")},
        {"opener pattern that does not compile",
         [] {
             auto d = std::make_unique<OpenerMatcherDialog>(std::nullopt);
             choose(*d->operationBox(), QStringLiteral("regexp"));
             add(*d->values(), QStringLiteral("(unclosed"));
             return d;
         },
         QStringLiteral("Invalid regular expression \"(unclosed\": missing closing parenthesis")},
        {"URL value with a double quote",
         [] {
             // The message puts the value between quotes without escaping the ones inside it: say
             // "hi" turns into "say "hi"".
             auto d = std::make_unique<UrlMatcherDialog>(std::nullopt);
             add(*d->values(), QStringLiteral("say \"hi\""));
             return d;
         },
         QStringLiteral("\"say \"hi\"\" holds a double quote")},
        {"URL value with a comma and blanks: written as it is",
         [] {
             // A comma and outer blanks are no obstacle in a URL value, while the label cases
             // below are refused for them.
             auto d = std::make_unique<UrlMatcherDialog>(std::nullopt);
             add(*d->values(), QStringLiteral(" a,b "));
             return d;
         },
         QString()},
        {"opener value with a double quote",
         [] {
             // The value is a single quote character, so the message starts with three in a row:
             // the opening one, the value and the closing one.
             auto d = std::make_unique<OpenerMatcherDialog>(std::nullopt);
             add(*d->values(), QStringLiteral("\""));
             return d;
         },
         QStringLiteral("\"\"\" holds a double quote")},
        {"label condition without a label",
         [] { return std::make_unique<LabelMatcherDialog>(std::nullopt); },
         QStringLiteral("Add at least one label.")},
        {"label condition with a comma in a label",
         [] {
             // "work" is acceptable, so the refusal has to come from the second label, and the
             // message quotes that one.
             auto d = std::make_unique<LabelMatcherDialog>(std::nullopt);
             add(*d->labels(), QStringLiteral("work"));
             add(*d->labels(), QStringLiteral("to,do"));
             return d;
         },
         QStringLiteral("\"to,do\" holds a comma")},
        {"label condition with a blank after a label",
         [] {
             auto d = std::make_unique<LabelMatcherDialog>(std::nullopt);
             add(*d->labels(), QStringLiteral("work "));
             return d;
         },
         QStringLiteral("\"work \": a label of a label condition cannot begin or end")},
        {"cron expression with a minute out of range",
         [] {
             // Minutes run from 0 to 59, so 61 alone makes this expression invalid; the other four
             // fields accept anything.
             auto d = std::make_unique<CronMatcherDialog>(std::nullopt);
             d->field()->setText(QStringLiteral("61 * * * *"));
             return d;
         },
         QStringLiteral("Invalid cron expression \"61 * * * *\"")},
        {"empty cron expression", [] { return std::make_unique<CronMatcherDialog>(std::nullopt); },
         QStringLiteral("Invalid cron expression \"\"")},
        {"cron expression that parses",
         [] {
             // The expression is passed in, not typed, so this also covers saving an existing
             // condition unedited. It stands for minutes 0, 15, 30 and 45 of the hours 9 to 17,
             // Monday to Friday.
             return std::make_unique<CronMatcherDialog>(QStringLiteral("*/15 9-17 * * mon-fri"));
         },
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CheckedDialog> dialog = c.make();
        dialog->saveButton()->click();
        // Empty needs a branch of its own, because startsWith() with an empty string is true for
        // any text.
        if (c.problem.isEmpty()) {
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
            // The dialog is never shown, so isVisible() would be false for the label in either
            // case. isHidden() reports the label's own state.
            EXPECT_TRUE(dialog->problemLabel()->isHidden());
        } else {
            EXPECT_NE(dialog->result(), QDialog::Accepted);
            EXPECT_FALSE(dialog->problemLabel()->isHidden());
            // Only the beginning is compared, so a message may go on with further detail after the
            // expected part.
            EXPECT_TRUE(dialog->problemLabel()->text().startsWith(c.problem))
                << dialog->problemLabel()->text().toStdString();
        }
    }
}

TEST(MatcherDialogsTest, UrlMatcherStartsAndEnds) {
    UrlMatcherDialog fresh(std::nullopt);
    EXPECT_EQ(fresh.windowTitle(), QStringLiteral("New Matcher"));
    EXPECT_EQ(fresh.componentBox()->currentText(), QStringLiteral("domain"));
    EXPECT_EQ(fresh.operationBox()->currentText(), QStringLiteral("equals"));
    EXPECT_TRUE(fresh.caseInsensitiveBox()->isChecked());
    EXPECT_TRUE(fresh.argNameField()->isHidden());
    // Both counts are fixed here: an entry added to or taken from either box needs its number
    // changed too.
    EXPECT_EQ(fresh.componentBox()->count(), 6);
    EXPECT_EQ(fresh.operationBox()->count(), 6);
    // Add takes the text as typed: nothing for an empty field, a lone blank as a value.
    add(*fresh.values(), QString());
    add(*fresh.values(), QStringLiteral(" "));
    add(*fresh.values(), QStringLiteral("example.org"));
    RuleUrlMatcher expected;
    expected.component = URLComponent::domain;
    expected.op = RuleUrlMatchOperation::equals;
    expected.caseInsensitive = true;
    // Three calls to add() leave two values, in the order they were added.
    expected.values = {QStringLiteral(" "), QStringLiteral("example.org")};
    EXPECT_EQ(fresh.matcher(), expected);

    // A query argument's name is kept only while the condition looks at a query argument.
    RuleUrlMatcher query;
    // Component, operation and letter case setting all differ from what a new dialog starts with,
    // so a dialog that ignored the matcher it was given could not return an equal one below.
    query.component = URLComponent::queryArgValue;
    query.op = RuleUrlMatchOperation::contains;
    query.caseInsensitive = false;
    query.argName = QStringLiteral("utm_source");
    query.values = {QStringLiteral("feed")};
    UrlMatcherDialog edit(query);
    EXPECT_EQ(edit.windowTitle(), QStringLiteral("Edit matcher"));
    EXPECT_FALSE(edit.argNameField()->isHidden());
    EXPECT_EQ(edit.matcher(), query);
    choose(*edit.componentBox(), QStringLiteral("path"));
    EXPECT_TRUE(edit.argNameField()->isHidden());
    EXPECT_EQ(edit.matcher().argName, std::nullopt);
}

// In each runDialog() call the first function acts on the open dialog and has to close it, while
// the second asks the question and passes on the callback that receives the answer.
TEST(MatcherDialogsTest, AnsweredThroughTheSeam) {
    QWidget window;
    window.show();
    RuleLabelMatcher given{RuleLabelMatchOperation::hasNoneOf, {QStringLiteral("work")}};
    // Cancel after editing returns nothing; the caller's matcher is its own.
    const auto cancelled = test::runDialog<std::optional<RuleLabelMatcher>>(
        [](QDialog& d) {
            // The cast is unchecked. It holds because the second function of the same call asks
            // for exactly this dialog, so the two must be changed together.
            auto& dialog = static_cast<LabelMatcherDialog&>(d);
            add(*dialog.labels(), QStringLiteral("later"));
            dialog.cancelButton()->click();
        },
        [&](auto done) { LabelMatcherDialog::ask(&window, given, std::move(done)); });
    // Checked before the result, since an empty optional would look the same whether the dialog
    // was cancelled or no answer ever came.
    ASSERT_TRUE(cancelled.finished);
    EXPECT_EQ(cancelled.result, std::nullopt);
    EXPECT_EQ(given.labels, QStringList{QStringLiteral("work")});

    const auto saved = test::runDialog<std::optional<RuleLabelMatcher>>(
        [](QDialog& d) {
            auto& dialog = static_cast<LabelMatcherDialog&>(d);
            EXPECT_EQ(dialog.operationBox()->currentText(), QStringLiteral("hasAnyOf"));
            add(*dialog.labels(), QStringLiteral("later"));
            // Ctrl+Enter in the field saves; Enter alone would add.
            QTest::keyClick(dialog.labels()->field(), Qt::Key_Return, Qt::ControlModifier);
        },
        [&](auto done) { LabelMatcherDialog::ask(&window, std::nullopt, std::move(done)); });
    ASSERT_TRUE(saved.finished);
    // The extra parentheses keep the macro from taking the commas between the braces as separators
    // of its arguments.
    EXPECT_EQ(saved.result,
              (RuleLabelMatcher{RuleLabelMatchOperation::hasAnyOf, {QStringLiteral("later")}}));

    // A new time of day runs from nine in the morning to five in the morning.
    const auto time = test::runDialog<std::optional<RuleTimeOfDayMatcher>>(
        [](QDialog& d) {
            auto& dialog = static_cast<TimeOfDayDialog&>(d);
            EXPECT_EQ(dialog.startEdit()->time(), QTime(9, 0));
            EXPECT_EQ(dialog.endEdit()->time(), QTime(5, 0));
            dialog.saveButton()->click();
        },
        [&](auto done) { TimeOfDayDialog::ask(&window, std::nullopt, std::move(done)); });
    ASSERT_TRUE(time.finished);
    // The end lies before the start and is still accepted; the two times come back in the order
    // they were given.
    EXPECT_EQ(time.result, (RuleTimeOfDayMatcher{{9, 0}, {5, 0}}));
}

// A QTime ends at 23:59, so 24:00 and 24:75 have no counterpart in the time fields. matcher() has
// to return such a time as it was given until that very field is changed: with 9:00 to 24:00,
// setting the end to 22:30 gives 9:00 to 22:30.
TEST(TimeOfDayDialogTest, KeepsWhatThePickerCannotShowUnlessItIsChanged) {
    const struct {
        const char* what;
        RuleTimeOfDayMatcher given;
        std::function<void(TimeOfDayDialog&)> edit;
        RuleTimeOfDayMatcher saved;
    } cases[] = {
        {"24:00 left alone", {{9, 0}, {24, 0}}, {}, {{9, 0}, {24, 0}}},
        {"24:75 left alone", {{24, 75}, {5, 0}}, {}, {{24, 75}, {5, 0}}},
        {"the end changed",
         {{9, 0}, {24, 0}},
         [](TimeOfDayDialog& d) { d.endEdit()->setTime(QTime(22, 30)); },
         {{9, 0}, {22, 30}}},
        {"the start changed",
         {{24, 0}, {5, 0}},
         [](TimeOfDayDialog& d) { d.startEdit()->setTime(QTime(8, 15)); },
         {{8, 15}, {5, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TimeOfDayDialog dialog(c.given);
        // An empty function marks a case without an edit, and calling it would throw.
        if (c.edit) {
            c.edit(dialog);
        }
        EXPECT_EQ(dialog.matcher(), c.saved);
    }
}

TEST(TagInputEnumTest, TakesOnlyExactNames) {
    enum class Pick { plus, enter };
    const struct {
        const char* what;
        QString typed;
        Pick pick;
        bool added;
    } cases[] = {
        {"exact name, plus button", QStringLiteral("seen"), Pick::plus, true},
        {"exact name, Enter", QStringLiteral("seen"), Pick::enter, true},
        {"other letter case", QStringLiteral("Seen"), Pick::plus, false},
        {"trailing blank, plus button trims", QStringLiteral("seen "), Pick::plus, true},
        {"trailing blank, Enter takes it as typed", QStringLiteral("seen "), Pick::enter, false},
        {"already chosen", QStringLiteral("pending"), Pick::plus, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the input, whose callback keeps a reference to it, so it is destroyed
        // after the input.
        std::vector<int> added;
        TagInputEnum input(
            QStringLiteral("Only apply to URLs with status"), QStringLiteral("pending, seen"),
            {{QStringLiteral("pending"), 0}, {QStringLiteral("seen"), 1}},
            [&added](int value) { added.push_back(value); }, [](int) {});
        // Value 0 is "pending", which is what makes the last case one of a name already chosen.
        input.setChosen({0});
        input.show();
        EXPECT_EQ(input.chipTexts(), QStringList{QStringLiteral("pending")});
        input.toggleButton()->click();
        ASSERT_TRUE(input.isOpen());
        input.field()->setText(c.typed);
        if (c.pick == Pick::plus) {
            input.plusButton()->click();
        } else {
            QTest::keyClick(input.field(), Qt::Key_Return);
        }
        // Value 1 is "seen". Comparing the whole vector also shows that the callback ran once, or
        // not at all where nothing is to be added.
        EXPECT_EQ(added, c.added ? std::vector<int>{1} : std::vector<int>{});
        // A name it knows closes the input, chosen before or not; an unknown one keeps it open.
        const bool known = c.added || c.typed == QStringLiteral("pending");
        EXPECT_EQ(input.isOpen(), !known);
        // A refused text stays in the field: "seen " with Enter is unknown, so the input remains
        // open and still holds it. "pending" adds nothing either, yet it is known and the field is
        // cleared.
        EXPECT_EQ(input.field()->text().isEmpty(), known);
    }
}

TEST(TagInputEnumTest, RemovingAsksTheOwnerAndShowsUnnamedValues) {
    std::vector<int> removed;
    TagInputEnum input(
        QStringLiteral("Status"), QString(), {{QStringLiteral("seen"), 1}}, [](int) {},
        [&removed](int value) { removed.push_back(value); });
    // Value 7 has no name in the list above, so its chip reads "?" instead of being left out.
    input.setChosen({1, 7});
    EXPECT_EQ(input.chipTexts(), (QStringList{QStringLiteral("seen"), QStringLiteral("?")}));
    input.removeButton(QStringLiteral("seen"))->click();
    // The callback gets the value, not the name on the chip. The chip remains until the owner
    // passes a new choice to setChosen().
    EXPECT_EQ(removed, std::vector<int>{1});
    // It never changes the choice itself.
    EXPECT_EQ(input.chipTexts().size(), 2);
}

}  // namespace
}  // namespace fw
