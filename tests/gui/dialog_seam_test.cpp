// Dialogs open without blocking, report once, delete themselves, and can be answered by tests.
#include "ui/dialogs/dialog_seam.h"
#include "dialog_test_helpers.h"
#include "support/qt_print.h"
#include "support/test_env.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace fw {
namespace {

// Follows one dialog through its life: shown at once, answered later from the event loop,
// reported, then deleted.
TEST(DialogSeamTest, OpensWindowModalAndReportsOnceThenDeletesItself) {
    QWidget window;
    window.show();
    // QPointer turns null when the dialog is destroyed, which is how the test sees the deletion.
    QPointer<QDialog> dialog = new QDialog(&window);
    bool answeredWhileShown = false;
    // Starts as true so that the later EXPECT_FALSE also fails if the answer does not run at all.
    bool answeredInsideOpen = true;
    bool opening = true;
    answerNextDialog([&](QDialog& shown) {
        // `opening` stays true until openDialog() has returned, so this records whether the answer
        // ran too early.
        answeredInsideOpen = opening;
        answeredWhileShown = shown.isVisible() && &shown == dialog.data();
        shown.accept();
        shown.accept();  // a second close reports nothing more
    });
    // A list and not a single value, so a second report would show up as an extra element.
    std::vector<int> results;
    openDialog(dialog, [&](int result) { results.push_back(result); });
    opening = false;
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(results.empty());

    // Waits for the deletion, the last step, so a late second report has had its chance to arrive.
    ASSERT_TRUE(test::processEventsUntil([&]() { return dialog.isNull(); }));
    EXPECT_FALSE(answeredInsideOpen);
    EXPECT_TRUE(answeredWhileShown);
    EXPECT_EQ(results, std::vector<int>{QDialog::Accepted});
}

TEST(DialogSeamTest, AnAnswerIsForTheNextDialogOnly) {
    QWidget window;
    int answers = 0;
    answerNextDialog([&](QDialog& shown) {
        ++answers;
        shown.reject();
    });
    std::optional<int> first;
    openDialog(new QDialog(&window), [&](int result) { first = result; });
    ASSERT_TRUE(test::processEventsUntil([&]() { return first.has_value(); }));
    EXPECT_EQ(*first, QDialog::Rejected);

    QPointer<QDialog> second = new QDialog(&window);
    bool secondFinished = false;
    openDialog(second, [&](int) { secondFinished = true; });
    // Gives a leftover answer the chance to run; the count must still be 1.
    test::drainEvents();
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(secondFinished);
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());
    second->reject();
    // Checked without running the event loop, so reject() has to report before it returns.
    EXPECT_TRUE(secondFinished);
}

TEST(DialogSeamTest, AnExceptionFromTheHandlerStaysInside) {
    QWidget window;
    QPointer<QDialog> dialog = new QDialog(&window);
    answerNextDialog([](QDialog& shown) { shown.accept(); });
    // Qt does not support exceptions passing through its event loop, so the throw has to be caught
    // around the handler.
    openDialog(dialog, [](int) { throw std::runtime_error("store is gone"); });
    // Reaching the end without terminate is the point; the dialog still goes away.
    EXPECT_TRUE(test::processEventsUntil([&]() { return dialog.isNull(); }));
}

}  // namespace
}  // namespace fw
