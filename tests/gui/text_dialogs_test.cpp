// The notes dialog and the multi-line text dialog, answered as a person would.
#include "dialog_test_helpers.h"
#include "support/qt_print.h"
#include "ui/dialogs/multiline_text_dialog.h"
#include "ui/dialogs/notes_dialog.h"

#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace fw {
namespace {

using Text = std::optional<QString>;

// The fixture parents every dialog to one shown window. A test hands `runDialog` two functions:
// one that answers the open dialog, and one that starts it and passes on `done`. The run then
// holds `finished` and an optional text. Both are needed, because nullopt is a valid outcome (the
// dialog was left without saving), so `finished` is asserted before the result is compared.
class TextDialogsTest : public ::testing::Test {
protected:
    TextDialogsTest() { window.show(); }

    // The answer runs against the open dialog and has to end it by a button or a key; its outcome
    // then arrives through `done` and becomes the run's result.
    test::DialogRun<Text> notes(const QString& initial, std::function<void(QDialog&)> answer) {
        return test::runDialog<Text>(std::move(answer), [&](auto done) {
            NotesDialog::ask(&window, initial, std::move(done));
        });
    }

    QWidget window;
};

// The search goes through all descendants and takes the first match. The result is dereferenced
// unchecked, so the dialog must contain a plain text field.
QPlainTextEdit& fieldOf(QDialog& dialog) {
    return *dialog.findChild<QPlainTextEdit*>();
}

TEST_F(TextDialogsTest, NotesDialogLooksAsItShould) {
    const auto run = notes(QStringLiteral("x"), [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Notes"));
        EXPECT_EQ(fieldOf(dialog).placeholderText(), QStringLiteral("Add your notes here"));
        EXPECT_FALSE(fieldOf(dialog).isReadOnly());
        // List equality depends on order, so this pins Cancel before Save as well as the two
        // texts.
        EXPECT_EQ(test::buttonTexts(dialog), (QStringList{"Cancel", "Save"}));
        for (const QPushButton* b : dialog.findChildren<QPushButton*>()) {
            EXPECT_EQ(b->accessibleName(), b->text());
        }
        test::click(dialog, QStringLiteral("Cancel"));
    });
    // If the callback had not run, the comparison below would say nothing about Cancel.
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.result, std::nullopt);
}

TEST_F(TextDialogsTest, NotesDialogResults) {
    // A text with Windows line ends, a no-break space and outer blanks; the field's document
    // would normalise the first two.
    const QString odd = QStringLiteral("  a\r\nb\u00a0c \n");
    // Each case opens a fresh dialog. Since the field would alter `odd`, the first case passes
    // only if an unedited text comes back as it was given, not as the field holds it.
    const struct {
        const char* what;
        QString initial;
        std::function<void(QDialog&)> answer;
        Text expected;
    } cases[] = {
        {"unchanged and saved", odd, [](QDialog& d) { test::click(d, QStringLiteral("Save")); },
         odd},
        {"emptied and saved", QStringLiteral("old"),
         [](QDialog& d) {
             // Saving an emptied field gives a text that is empty, not nullopt, so removing notes
             // stays distinct from cancelling. QString compares null and empty as equal, so either
             // form matches.
             fieldOf(d).clear();
             test::click(d, QStringLiteral("Save"));
         },
         QString()},
        {"typed, untrimmed", QString(),
         [](QDialog& d) {
             // Real key events are sent, and the blanks on both sides must survive: nothing is
             // trimmed on saving.
             QTest::keyClicks(&fieldOf(d), QStringLiteral("  new note "));
             test::click(d, QStringLiteral("Save"));
         },
         QStringLiteral("  new note ")},
        {"Ctrl+Enter saves", QStringLiteral("keep"),
         [](QDialog& d) {
             fieldOf(d).setFocus();
             // End puts the cursor behind "keep", so the typed "!" yields "keep!" and not "!keep".
             QTest::keyClick(&fieldOf(d), Qt::Key_End);
             QTest::keyClicks(&fieldOf(d), QStringLiteral("!"));
             // Without Ctrl, Return in a plain text field starts a new line; the modifier is what
             // makes it save.
             QTest::keyClick(&fieldOf(d), Qt::Key_Return, Qt::ControlModifier);
         },
         QStringLiteral("keep!")},
        {"cancelled after typing", QStringLiteral("old"),
         [](QDialog& d) {
             // The changed field must be dropped: the result is nullopt, neither "new" nor "old".
             fieldOf(d).setPlainText(QStringLiteral("new"));
             test::click(d, QStringLiteral("Cancel"));
         },
         std::nullopt},
        {"Escape", QStringLiteral("old"),
         [](QDialog& d) { QTest::keyClick(&fieldOf(d), Qt::Key_Escape); }, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto run = notes(c.initial, c.answer);
        // `what` names the failing row. An unfinished run ends the whole test here, and later rows
        // are not tried.
        ASSERT_TRUE(run.finished) << c.what;
        EXPECT_EQ(run.result, c.expected) << c.what;
    }
}

TEST_F(TextDialogsTest, MultilineTextDialogReadOnlyOffersOnlyClose) {
    const auto run = test::runDialog<Text>(
        [](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Export rule (text)"));
            QPlainTextEdit& field = fieldOf(dialog);
            EXPECT_TRUE(field.isReadOnly());
            EXPECT_EQ(field.placeholderText(), QStringLiteral("Rule text"));
            EXPECT_EQ(field.toPlainText(), QStringLiteral("when url is added\nthen dismiss"));
            // Still selectable and copyable, also from the keyboard.
            EXPECT_TRUE(field.textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
            EXPECT_TRUE(field.textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
            field.selectAll();
            // The first line has 17 characters, the line break counts as one and the second line
            // has 12, which makes 30. The whole text is therefore selected, although the field is
            // read-only.
            EXPECT_EQ(field.textCursor().selectedText().size(), 30);
            // The caller passes the action label "Add" below, yet with `editable` false no button
            // carries it, so the dialog can only end without a text.
            EXPECT_EQ(test::buttonTexts(dialog), QStringList{"Close"});
            test::click(dialog, QStringLiteral("Close"));
        },
        [&](auto done) {
            MultilineTextDialog::ask(
                &window,
                {.title = QStringLiteral("Export rule (text)"),
                 .hintText = QStringLiteral("Rule text"),
                 .initialText = QStringLiteral("when url is added\nthen dismiss"),
                 .actionLabel = QStringLiteral("Add"),
                 .editable = false},
                std::move(done));
        });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.result, std::nullopt);
}

TEST_F(TextDialogsTest, MultilineTextDialogEditableReturnsTheFieldOnItsAction) {
    const auto run = test::runDialog<Text>(
        [](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("List of URLs for testing"));
            EXPECT_EQ(test::buttonTexts(dialog), (QStringList{"Cancel", "Use Test Urls"}));
            // Appending starts a new paragraph, which reads back as a line feed between the two
            // addresses in the expected result.
            fieldOf(dialog).appendPlainText(QStringLiteral("https://b.example/"));
            test::click(dialog, QStringLiteral("Use Test Urls"));
        },
        [&](auto done) {
            MultilineTextDialog::ask(&window,
                                     {.title = QStringLiteral("List of URLs for testing"),
                                      .hintText = QStringLiteral("URLs here"),
                                      .initialText = QStringLiteral("https://a.example/"),
                                      .actionLabel = QStringLiteral("Use Test Urls"),
                                      .editable = true},
                                     std::move(done));
        });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.result, QStringLiteral("https://a.example/\nhttps://b.example/"));
}

}  // namespace
}  // namespace fw
