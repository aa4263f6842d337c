// The label list dialog: its own copy, Add and Remove by mouse and keyboard, Save and Cancel.
#include "ui/dialogs/label_selector_dialog.h"
#include "dialog_test_helpers.h"
#include "support/qt_print.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace fw {
namespace {

using Labels = std::optional<QStringList>;

LabelSelectorDialog& selector(QDialog& dialog) {
    // Unchecked, so it may only be used on a dialog opened by LabelSelectorDialog::ask(), as run()
    // does.
    return static_cast<LabelSelectorDialog&>(dialog);
}

void type(LabelSelectorDialog& dialog, const QString& text) {
    // setText replaces whatever the field held, so no earlier text gets into the label.
    dialog.field()->setText(text);
    dialog.addButton()->click();
}

void selectRow(LabelSelectorDialog& dialog, int row) {
    // Makes the row current without a click, which is enough for Remove to become enabled.
    dialog.list()->setCurrentIndex(dialog.list()->model()->index(row, 0));
}

class LabelSelectorDialogTest : public ::testing::Test {
protected:
    LabelSelectorDialogTest() { window.show(); }

    test::DialogRun<Labels> run(const QString& title, const Labels& labels,
                                std::function<void(LabelSelectorDialog&)> answer) {
        // The first function plays the person at the open dialog, the second opens it. In what
        // comes back, finished tells whether an answer was given at all, and an empty optional in
        // result means that the dialog was cancelled.
        return test::runDialog<Labels>(
            [answer = std::move(answer)](QDialog& d) { answer(selector(d)); },
            [&](auto done) { LabelSelectorDialog::ask(&window, title, labels, std::move(done)); });
    }

    QWidget window;
};

TEST_F(LabelSelectorDialogTest, ShowsTheLabelsAsOneListWithAccessibleButtons) {
    const auto result =
        run(QStringLiteral("Labels to Add"), QStringList{"work", "<b>later</b>"},
            [](LabelSelectorDialog& d) {
                EXPECT_EQ(d.windowTitle(), QStringLiteral("Labels to Add"));
                // The tags must come back as they were given: a label is plain text, not markup.
                EXPECT_EQ(d.labels(), (QStringList{"work", "<b>later</b>"}));
                EXPECT_EQ(d.list()->model()->rowCount(), 2);
                EXPECT_EQ(test::buttonTexts(d), (QStringList{"Remove", "Add", "Cancel", "Save"}));
                for (const QPushButton* b : d.findChildren<QPushButton*>()) {
                    EXPECT_EQ(b->accessibleName(), b->text());
                }
                // Nothing chosen yet: nothing to remove.
                EXPECT_FALSE(d.removeButton()->isEnabled());
                selectRow(d, 1);
                EXPECT_TRUE(d.removeButton()->isEnabled());
                d.saveButton()->click();
            });
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.result, (QStringList{"work", "<b>later</b>"}));
}

TEST_F(LabelSelectorDialogTest, EditsAndResults) {
    const struct {
        const char* what;
        // No list at all is accepted and edited like an empty one. Saving it gives an empty list
        // and not an empty optional, so the caller can tell saving nothing from cancelling.
        Labels labels;
        std::function<void(LabelSelectorDialog&)> answer;
        Labels expected;
    } cases[] = {
        {"no labels, saved at once", std::nullopt,
         [](LabelSelectorDialog& d) { d.saveButton()->click(); }, QStringList{}},
        {"Add with an empty field adds nothing; a single blank is a label", QStringList{"a"},
         [](LabelSelectorDialog& d) {
             // Only a truly empty text is refused. Nothing is trimmed, so " " is added, and a
             // second "a" is kept beside the first.
             type(d, QString());
             type(d, QStringLiteral(" "));
             type(d, QStringLiteral("a"));  // repeats are allowed
             EXPECT_TRUE(d.field()->text().isEmpty());
             d.saveButton()->click();
         },
         QStringList{"a", " ", "a"}},
        {"Enter in the field adds and does not save", QStringList{},
         [](LabelSelectorDialog& d) {
             d.field()->setFocus();
             QTest::keyClicks(d.field(), QStringLiteral("work"));
             QTest::keyClick(d.field(), Qt::Key_Return);
             // Return in a dialog commonly presses its default button; here it must only add, so
             // the dialog has to be still open.
             EXPECT_TRUE(d.isVisible());
             QTest::keyClicks(d.field(), QStringLiteral("later"));
             QTest::keyClick(d.field(), Qt::Key_Enter);
             QTest::keyClick(d.field(), Qt::Key_Return);  // empty: nothing
             EXPECT_TRUE(d.isVisible());
             // With Ctrl held, Return saves and closes, which is how this case ends without a
             // click.
             QTest::keyClick(d.field(), Qt::Key_Return, Qt::ControlModifier);
         },
         QStringList{"work", "later"}},
        {"Remove takes the chosen row, Delete the next one", QStringList{"a", "b", "c", "d"},
         [](LabelSelectorDialog& d) {
             // Row 1 is "b". Once it is gone the choice rests on "c", now in row 1, so Delete
             // removes that one and "a" and "d" remain.
             selectRow(d, 1);
             d.removeButton()->click();
             EXPECT_EQ(d.labels(), (QStringList{"a", "c", "d"}));
             d.list()->setFocus();
             QTest::keyClick(d.list(), Qt::Key_Delete);
             d.saveButton()->click();
         },
         QStringList{"a", "d"}},
        {"Tab into the list and Delete removes the first label", QStringList{"a", "b"},
         [](LabelSelectorDialog& d) {
             // The dialog must be the active window for the list to really get the focus. Arriving
             // there by Tab chooses the first row, so Delete has something to remove.
             d.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
             d.list()->setFocus(Qt::TabFocusReason);
             QTest::keyClick(d.list(), Qt::Key_Delete);
             d.saveButton()->click();
         },
         QStringList{"b"}},
        {"Cancel after adding and removing", QStringList{"a", "b"},
         [](LabelSelectorDialog& d) {
             type(d, QStringLiteral("c"));
             selectRow(d, 0);
             d.removeButton()->click();
             // The edits did take effect in the dialog, so the empty result shows that Cancel
             // threw them away.
             EXPECT_EQ(d.labels(), (QStringList{"b", "c"}));
             d.cancelButton()->click();
         },
         std::nullopt},
        {"Escape", QStringList{"a"},
         [](LabelSelectorDialog& d) {
             // The added label is dropped along with the dialog: Escape gives the same result as
             // Cancel.
             type(d, QStringLiteral("c"));
             QTest::keyClick(d.field(), Qt::Key_Escape);
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result = run(QStringLiteral("Labels"), c.labels, c.answer);
        ASSERT_TRUE(result.finished) << c.what;
        EXPECT_EQ(result.result, c.expected) << c.what;
    }
}

TEST_F(LabelSelectorDialogTest, TheCallersListIsACopy) {
    const QStringList mine = {"a", "b"};
    Labels labels = mine;
    const auto result = run(QStringLiteral("Labels to Remove"), labels, [](LabelSelectorDialog& d) {
        type(d, QStringLiteral("c"));
        selectRow(d, 0);
        d.removeButton()->click();
        d.saveButton()->click();
    });
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.result, (QStringList{"b", "c"}));
    // The dialog returned "b" and "c", yet the list passed in still has "a" and "b": the edits
    // reach the caller only through the result.
    EXPECT_EQ(labels, mine);
}

}  // namespace
}  // namespace fw
