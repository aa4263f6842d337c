// The rule simulation result dialog: "Results", then one card per simulated link.
#include "ui/dialogs/rule_simulation_result_dialog.h"
#include "dialog_test_helpers.h"
#include "support/qt_print.h"

#include <QTextEdit>

#include <gtest/gtest.h>

namespace fw {
namespace {

// The fixture keeps one visible parent window, and its helper opens the dialog over it, runs a
// test's checks while the dialog is alive, then closes it.
class RuleSimulationResultDialogTest : public ::testing::Test {
protected:
    RuleSimulationResultDialogTest() { window.show(); }

    // Shows the dialog for `results` and hands it to `look` once it is open.
    void showAndLook(const std::vector<RuleSimulationResult>& results,
                     std::function<void(RuleSimulationResultDialog&)> look) {
        bool looked = false;
        // A QPointer turns null when its dialog is destroyed, so the wait below covers deletion as
        // well as closing.
        QPointer<QDialog> shown;
        // The answer is set up before the dialog is shown, because it applies to the next dialog
        // to open.
        answerNextDialog([&](QDialog& dialog) {
            shown = &dialog;
            look(static_cast<RuleSimulationResultDialog&>(dialog));
            looked = true;
            test::click(dialog, QStringLiteral("Close"));
        });
        RuleSimulationResultDialog::show(&window, results);
        // Both conditions are needed: `shown` is also null before the dialog opens, so without
        // `looked` the wait could end at once.
        ASSERT_TRUE(test::processEventsUntil([&]() { return looked && shown.isNull(); }));
    }

    QWidget window;
};

TEST_F(RuleSimulationResultDialogTest, AnEmptyListShowsOnlyResults) {
    showAndLook({}, [](RuleSimulationResultDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Rule Simulation Result"));
        EXPECT_EQ(test::buttonTexts(dialog), QStringList{"Close"});
        EXPECT_EQ(dialog.view()->toPlainText(), QStringLiteral("Results"));
        EXPECT_TRUE(dialog.cardTexts().isEmpty());
    });
}

TEST_F(RuleSimulationResultDialogTest, OneCardPerRecordInOrderAsPlainSelectableText) {
    const URLIntent first(QStringLiteral("https://a.example/<b>bold</b>"));
    URLIntent dismissed = first.clone();
    dismissed.status = URLIntentStatus::dismissed;
    const URLIntent second(QStringLiteral("https://b.example/"));
    URLIntent labelled = second.clone();
    labelled.labels = QStringList{"work"};
    const std::vector<RuleSimulationResult> results = {
        {first, dismissed, {.saveChanges = true}},
        {second, labelled, {.immediatelyOpen = true}},
    };
    showAndLook(results, [&](RuleSimulationResultDialog& dialog) {
        // The expected texts come from the same formatter, so this checks the number and order of
        // cards, not their wording.
        EXPECT_EQ(dialog.cardTexts(),
                  (QStringList{simulationCardText(results[0]), simulationCardText(results[1])}));
        const QString all = dialog.view()->toPlainText();
        EXPECT_TRUE(all.startsWith(QStringLiteral("Results")));
        // The link from outside is text, not markup.
        EXPECT_TRUE(all.contains(QStringLiteral("https://a.example/<b>bold</b>")));
        // A missing link gives -1, which would pass on the left side, but the check above already
        // proves the first link is there.
        EXPECT_LT(all.indexOf(QStringLiteral("https://a.example/")),
                  all.indexOf(QStringLiteral("https://b.example/")));
        EXPECT_TRUE(dialog.view()->isReadOnly());
        EXPECT_TRUE(dialog.view()->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
        EXPECT_EQ(dialog.closeButton()->accessibleName(), QStringLiteral("Close"));
    });
}

}  // namespace
}  // namespace fw
