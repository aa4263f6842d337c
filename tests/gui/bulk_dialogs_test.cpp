// The bulk action dialog and the dialog that adds links by hand, answered as a person would.
#include "dialog_test_helpers.h"
#include "support/qt_print.h"
#include "ui/dialogs/add_url_dialog.h"
#include "ui/dialogs/bulk_url_action_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>

namespace fw {
namespace {

using Request = std::optional<BulkUrlActionRequest>;
using K = BulkUrlActionKind;

// Keeps a shown window as the parent of the dialogs and wraps the steps of running a bulk dialog,
// so a test supplies just the answer a person would give.
class BulkDialogsTest : public ::testing::Test {
protected:
    BulkDialogsTest() { window.show(); }

    // The first function is run on the open dialog, the second opens it and passes `done` on for
    // the result. The cast holds because ask() here opens a BulkUrlActionDialog. The result is
    // itself optional and empty after Cancel, so tests check `finished` as well, to tell a
    // cancelled dialog from one that never answered.
    test::DialogRun<Request> bulk(K kind, std::function<void(BulkUrlActionDialog&)> answer) {
        return test::runDialog<Request>(
            [answer = std::move(answer)](QDialog& dialog) {
                answer(static_cast<BulkUrlActionDialog&>(dialog));
            },
            [&](auto done) { BulkUrlActionDialog::ask(&window, kind, std::move(done)); });
    }

    QWidget window;
};

// The label whose buddy is `field`, or null.
const QLabel* labelOf(const QWidget& dialog, const QWidget* field) {
    // Goes by the buddy link and not by position, as that link is what ties a label to its field
    // in Qt.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->buddy() == field) {
            return label;
        }
    }
    return nullptr;
}

// Shortens the expected values. What is left out stays empty and means no limit or filter, so
// request(kind) alone is what an untouched form gives.
BulkUrlActionRequest request(K kind, std::optional<int> count = {},
                             std::optional<Micros> duration = {},
                             std::optional<QString> label = {}) {
    return {kind, count, duration, std::move(label)};
}

// isVisibleTo() asks whether the label would show along with the dialog, so a hidden label with
// the right text does not count. The text must match as a whole.
bool showsText(const QWidget& dialog, const QString& text) {
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&dialog) && label->text() == text) {
            return true;
        }
    }
    return false;
}

TEST_F(BulkDialogsTest, LooksAsItShouldForEachKind) {
    const struct {
        K kind;
        QString title;
        QString verb;
    } cases[] = {
        {K::openLatest, "Open LATEST URLs", "Open"},
        {K::openOldest, "Open OLDEST URLs", "Open"},
        {K::dismissLatest, "Dismiss LATEST URLs", "Dismiss"},
        {K::dismissOldest, "Dismiss OLDEST URLs", "Dismiss"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // The checks run inside the answer, while the dialog is open; afterwards just the result
        // is left to compare.
        const auto run = bulk(c.kind, [&](BulkUrlActionDialog& d) {
            EXPECT_EQ(d.windowTitle(), c.title);
            EXPECT_TRUE(showsText(d, QStringLiteral("Configure how many URLs to %1 and any "
                                                    "optional filters to narrow the selection.")
                                         .arg(c.verb.toLower())));
            EXPECT_TRUE(showsText(d, QStringLiteral("Leave blank to include all matching URLs.")));
            EXPECT_TRUE(showsText(
                d, QStringLiteral("Enable to restrict by how recently a URL was added.")));
            EXPECT_TRUE(showsText(d, QStringLiteral("Positive number")));
            EXPECT_EQ(d.recentSwitch()->text(), QStringLiteral("Limit to items added recently"));
            // The form starts with the time limit off. The amount already holds 15 and the unit
            // says minutes, but both stay disabled until the switch is clicked below.
            EXPECT_FALSE(d.recentSwitch()->isChecked());
            EXPECT_EQ(d.countField()->text(), QString());
            EXPECT_EQ(d.amountField()->text(), QStringLiteral("15"));
            EXPECT_FALSE(d.amountField()->isEnabled());
            EXPECT_FALSE(d.unitSelector()->isEnabled());
            EXPECT_EQ(d.unitSelector()->currentText(), QStringLiteral("minutes"));
            QStringList units;
            for (int i = 0; i < d.unitSelector()->count(); ++i) {
                units << d.unitSelector()->itemText(i);
            }
            // The order matters beyond its looks: the validation cases choose a unit by index, 0
            // for minutes, 1 for hours and 2 for days.
            EXPECT_EQ(units, (QStringList{"minutes", "hours", "days"}));
            d.recentSwitch()->click();
            EXPECT_TRUE(d.amountField()->isEnabled());
            EXPECT_TRUE(d.unitSelector()->isEnabled());

            // Every field has a visible label pointing at it and is named as the label reads.
            const struct {
                QWidget* field;
                QString label;
            } fields[] = {
                {d.countField(), QStringLiteral("Number to %1 (optional)").arg(c.verb.toLower())},
                {d.amountField(), QStringLiteral("Amount")},
                {d.unitSelector(), QStringLiteral("Unit")},
                {d.labelField(), QStringLiteral("Only include URLs with label (optional)")},
            };
            for (const auto& f : fields) {
                const QLabel* label = labelOf(d, f.field);
                ASSERT_NE(label, nullptr) << f.label.toStdString();
                EXPECT_EQ(label->text(), f.label);
                EXPECT_EQ(f.field->accessibleName(), f.label);
            }
            // The switch carries its own text, so it has no separate label and is checked apart
            // from the fields above.
            EXPECT_EQ(d.recentSwitch()->accessibleName(), d.recentSwitch()->text());
            EXPECT_EQ(test::buttonTexts(d), (QStringList{"Cancel", c.verb}));
            for (const QPushButton* b : d.findChildren<QPushButton*>()) {
                EXPECT_EQ(b->accessibleName(), b->text());
            }
            // Ends the run. The switch was turned on by then, yet Cancel must still give no
            // request.
            test::click(d, QStringLiteral("Cancel"));
        });
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.result, std::nullopt);
    }
}

TEST_F(BulkDialogsTest, ValidatesTheFormAndBuildsTheRequest) {
    const QString greaterThanZero = QStringLiteral("Enter a number greater than zero.");
    const QString countHint = QStringLiteral("Leave blank to include all matching URLs.");
    const QString amountHint = QStringLiteral("Positive number");
    // Durations are built from one unit, so an expected value reads as the sum it is, such as 15 *
    // minute.
    const Micros minute = bulkDuration(1, BulkDurationUnit::minutes);
    const Micros day = bulkDuration(1, BulkDurationUnit::days);
    // One filled-in form and its outcome: either a request, or the error text below the field at
    // fault. An empty error text for a refused form means that field keeps its ordinary hint.
    struct Case {
        const char* name;
        QString count;                  // typed
        std::optional<QString> amount;  // typed after switching on; none: switch stays off
        int unit = 0;
        QString label = {};
        Request expected = std::nullopt;  // none: the form is refused
        QString countError = {};
        QString amountError = {};
    };
    // The upper limits are tried at the edge and one beyond. 100 years are 36500 days, which is
    // 876000 hours or 52560000 minutes; the first two give the same duration and so the same
    // request, while 36501 days and 52560001 minutes are refused. The very long numbers check that
    // a value too big for 64 bits gets the same message and does not wrap round to a small one.
    const std::vector<Case> cases = {
        {"all blank", "", std::nullopt, 0, "", request(K::dismissOldest)},
        {"count and label, trimmed", "3", std::nullopt, 0, "  Work ",
         request(K::dismissOldest, 3, {}, QStringLiteral("Work"))},
        {"a blank label is no filter", "", std::nullopt, 0, "   ", request(K::dismissOldest)},
        {"letters cannot be typed", "1a2", std::nullopt, 0, "", request(K::dismissOldest, 12)},
        {"count 0", "0", std::nullopt, 0, "", std::nullopt, greaterThanZero},
        {"count 00", "00", std::nullopt, 0, "", std::nullopt, greaterThanZero},
        {"the largest count", "2147483647", std::nullopt, 0, "",
         request(K::dismissOldest, INT_MAX)},
        {"a count beyond int", "2147483648", std::nullopt, 0, "", std::nullopt,
         "Enter a number no larger than 2147483647."},
        {"a count beyond 64 bits", "99999999999999999999999", std::nullopt, 0, "", std::nullopt,
         "Enter a number no larger than 2147483647."},
        {"the switch's default amount", "", QStringLiteral("15"), 0, "",
         request(K::dismissOldest, {}, 15 * minute)},
        {"amount blank", "", QString(), 0, "", std::nullopt, {}, "Enter a value."},
        {"amount 0", "", QStringLiteral("0"), 1, "", std::nullopt, {}, greaterThanZero},
        {"100 years in days", "", QStringLiteral("36500"), 2, "",
         request(K::dismissOldest, {}, 36500 * day)},
        {"100 years in hours", "", QStringLiteral("876000"), 1, "",
         request(K::dismissOldest, {}, 36500 * day)},
        {"beyond 100 years in days",
         "",
         QStringLiteral("36501"),
         2,
         "",
         std::nullopt,
         {},
         "Enter at most 36500 days (100 years)."},
        {"beyond 100 years in minutes",
         "",
         QStringLiteral("52560001"),
         0,
         "",
         std::nullopt,
         {},
         "Enter at most 52560000 minutes (100 years)."},
        {"an amount far beyond 64 bits",
         "",
         QStringLiteral("123456789012345678901234567890"),
         0,
         "",
         std::nullopt,
         {},
         "Enter at most 52560000 minutes (100 years)."},
        {"both wrong at once", "0", QString(), 0, "", std::nullopt, greaterThanZero,
         "Enter a value."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied out while the dialog is open, since the hints belong to it and are compared after
        // the run.
        QString countShown;
        QString amountShown;
        const auto run = bulk(K::dismissOldest, [&](BulkUrlActionDialog& d) {
            // Typed key by key, so the field's own input rules apply: of "1a2" the letter is
            // dropped and 12 remains. Setting the text directly would pass them by.
            QTest::keyClicks(d.countField(), c.count);
            // No amount leaves the switch off; an empty one turns it on and leaves the field
            // blank, which is an error.
            if (c.amount) {
                d.recentSwitch()->click();
                // The field already holds 15, and typing would add to it: 0 would become 150.
                d.amountField()->clear();
                QTest::keyClicks(d.amountField(), *c.amount);
                d.unitSelector()->setCurrentIndex(c.unit);
            }
            QTest::keyClicks(d.labelField(), c.label);
            test::click(d, QStringLiteral("Dismiss"));
            countShown = d.countHint()->text();
            amountShown = d.amountHint()->text();
            // An accepted form has closed the dialog by now. A refused one must be cancelled, or
            // the run would not end.
            if (d.isVisible()) {  // refused: the dialog stays open
                test::click(d, QStringLiteral("Cancel"));
            }
        });
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.result, c.expected);
        // Both hints are compared for each refused form, so an error in one field must not change
        // the hint of the other.
        if (!c.expected) {
            EXPECT_EQ(countShown, c.countError.isEmpty() ? countHint : c.countError);
            EXPECT_EQ(amountShown, c.amountError.isEmpty() ? amountHint : c.amountError);
        }
    }
}

TEST_F(BulkDialogsTest, TheAmountCountsOnlyWhileTheSwitchIsOn) {
    const auto run = bulk(K::openLatest, [](BulkUrlActionDialog& d) {
        // Wrong while on; then switched off, the wrong amount no longer matters.
        d.recentSwitch()->click();
        d.amountField()->clear();
        QTest::keyClicks(d.amountField(), QStringLiteral("0"));
        // The first attempt is refused because of the 0, and the dialog stays open with the error
        // shown.
        test::click(d, QStringLiteral("Open"));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.amountHint()->text(), QStringLiteral("Enter a number greater than zero."));
        // Switching off brings the ordinary hint back at once, before the next attempt. The 0 is
        // still in the field, but the request then carries no duration.
        d.recentSwitch()->click();
        EXPECT_EQ(d.amountHint()->text(), QStringLiteral("Positive number"));
        test::click(d, QStringLiteral("Open"));
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.result, request(K::openLatest));
}

// Return and the keypad's Enter are two different keys in Qt. One is pressed in the count field
// and the other in the label field, and both must act like the action button.
TEST_F(BulkDialogsTest, EnterRunsTheActionAndEscapeCancels) {
    const auto entered = bulk(K::openOldest, [](BulkUrlActionDialog& d) {
        QTest::keyClicks(d.countField(), QStringLiteral("5"));
        QTest::keyClick(d.countField(), Qt::Key_Return);
    });
    ASSERT_TRUE(entered.finished);
    EXPECT_EQ(entered.result, (request(K::openOldest, 5)));

    const auto fromLabel = bulk(K::openOldest, [](BulkUrlActionDialog& d) {
        QTest::keyClicks(d.labelField(), QStringLiteral("x"));
        QTest::keyClick(d.labelField(), Qt::Key_Enter);
    });
    ASSERT_TRUE(fromLabel.finished);
    EXPECT_EQ(fromLabel.result, (request(K::openOldest, {}, {}, QStringLiteral("x"))));

    // A number is typed first, so the empty result shows that Escape drops what was entered.
    const auto escaped = bulk(K::openOldest, [](BulkUrlActionDialog& d) {
        QTest::keyClicks(d.countField(), QStringLiteral("5"));
        QTest::keyClick(d.countField(), Qt::Key_Escape);
    });
    ASSERT_TRUE(escaped.finished);
    EXPECT_EQ(escaped.result, std::nullopt);
}

// The dialog hands back the lines untouched: blank ones stay and spaces are not trimmed. Its
// placeholder says that invalid URLs are left out, but the result here still holds every line.
TEST_F(BulkDialogsTest, AddUrlDialogReturnsTheLinesAsTyped) {
    using Lines = std::optional<QStringList>;
    const auto field = [](QDialog& d) { return d.findChild<QPlainTextEdit*>(); };
    const struct {
        const char* name;
        std::function<void(QDialog&)> answer;
        Lines expected;
    } cases[] = {
        {"three lines, one blank",
         [&](QDialog& d) {
             EXPECT_EQ(d.windowTitle(), QStringLiteral("Add URL(s)"));
             EXPECT_EQ(field(d)->placeholderText(),
                       QStringLiteral(
                           "One URL per line - invalid URLs are left out and counted as ignored"));
             EXPECT_EQ(field(d)->accessibleName(), field(d)->placeholderText());
             EXPECT_EQ(test::buttonTexts(d), (QStringList{"Cancel", "Add"}));
             QTest::keyClicks(field(d), QStringLiteral("https://a.example/"));
             // Return within the field starts a new line and does not press Add. Pressed twice, it
             // leaves the blank second line of the expected three.
             QTest::keyClick(field(d), Qt::Key_Return);
             QTest::keyClick(field(d), Qt::Key_Return);
             QTest::keyClicks(field(d), QStringLiteral(" https://b.example/"));
             test::click(d, QStringLiteral("Add"));
         },
         QStringList{"https://a.example/", "", " https://b.example/"}},
        {"pasted with Windows line ends, Ctrl+Enter adds",
         [&](QDialog& d) {
             // Inserted as one text, as pasting does; typing could not produce the carriage
             // returns. The two lines must come back without them.
             field(d)->insertPlainText(QStringLiteral("https://a.example/\r\nhttps://b.example/"));
             QTest::keyClick(field(d), Qt::Key_Return, Qt::ControlModifier);
         },
         QStringList{"https://a.example/", "https://b.example/"}},
        {"cancelled",
         [&](QDialog& d) {
             // A line is typed first, so that the missing result comes from Cancel and not from an
             // empty field. No list at all is expected, which is not the same as an empty one.
             QTest::keyClicks(field(d), QStringLiteral("https://a.example/"));
             test::click(d, QStringLiteral("Cancel"));
         },
         std::nullopt},
        {"escape", [&](QDialog& d) { QTest::keyClick(field(d), Qt::Key_Escape); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The answers take a plain QDialog and find the text field in it, so unlike bulk() no cast
        // is needed.
        const auto run = test::runDialog<Lines>(
            c.answer, [&](auto done) { AddURLDialog::ask(&window, std::move(done)); });
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.result, c.expected);
    }
}

}  // namespace
}  // namespace fw
