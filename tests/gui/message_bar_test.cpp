// The window's message bar and the panel of an empty list.
#include "ui/widgets/message_bar.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "ui/widgets/empty_state_message.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace fw {
namespace {

using namespace std::chrono_literals;

// The window is a plain member and owns the bar as its child, so the bar pointer needs no delete
// and is valid for the whole test.
class MessageBarTest : public ::testing::Test {
protected:
    MessageBarTest() {
        bar = new MessageBar(&window);
        window.resize(500, 100);
        // The window has to be shown, since isVisible() is false for a child of a hidden window.
        // The bar exists before this call and would appear along with the window unless it were
        // explicitly hidden, which the first test checks.
        window.show();
    }

    QWidget window;
    MessageBar* bar = nullptr;
};

TEST_F(MessageBarTest, ShowsOutsideTextAsPlainTextWithACloseSymbol) {
    EXPECT_FALSE(bar->isVisible());
    bar->showMessage({.text = QStringLiteral("Error: <b>boom</b> & more")});
    EXPECT_TRUE(bar->isVisible());
    const QLabel* text = bar->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Error: <b>boom</b> & more"));
    // Without the fixed format a QLabel guesses from the text and could render the tags as markup.
    // text() returns the same string either way, so the format needs its own check.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_FALSE(bar->actionButton()->isVisible());
    EXPECT_EQ(bar->closeButton()->accessibleName(), QStringLiteral("Close"));

    // The spy records only signals sent after its creation, so it has to come before the click.
    QSignalSpy dismissed(bar, &MessageBar::dismissed);
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(dismissed.count(), 1);
}

// Shows notice, error, notice in turn and compares the window colour, so an error's colour can
// neither be missing nor leak into the next message.
TEST_F(MessageBarTest, ErrorsHaveTheirOwnColour) {
    bar->showMessage({.text = QStringLiteral("Saved")});
    // Taken from a real notice instead of a fixed value, so the test holds whatever the platform's
    // palette is.
    const QColor notice = bar->palette().color(QPalette::Window);
    bar->showMessage({.text = QStringLiteral("Error: x"), .error = true});
    EXPECT_TRUE(bar->isError());
    EXPECT_EQ(bar->palette().color(QPalette::Window), QColor(0x8b, 0x00, 0x00));
    EXPECT_NE(notice, bar->palette().color(QPalette::Window));
    // The colour belongs to the message: the next plain notice drops it.
    bar->showMessage({.text = QStringLiteral("Saved")});
    EXPECT_EQ(bar->palette().color(QPalette::Window), notice);
}

// The action calls showMessage() while the click on its own button is still being handled.
// Anything the bar does after the action returns, such as hiding or clearing itself, would wipe
// out the new message and fail the checks below.
TEST_F(MessageBarTest, TheActionRunsOnceAndMayShowTheNextMessage) {
    int runs = 0;
    bar->showMessage({.text = QStringLiteral("Error: timeout"),
                      .error = true,
                      .actionLabel = QStringLiteral("Try again"),
                      .action = [&]() {
                          ++runs;
                          bar->showMessage(
                              {.text = QStringLiteral("Error: timeout again"), .error = true});
                      }});
    ASSERT_TRUE(bar->actionButton()->isVisible());
    EXPECT_EQ(bar->actionButton()->text(), QStringLiteral("Try again"));
    EXPECT_EQ(bar->actionButton()->accessibleName(), QStringLiteral("Try again"));
    QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->text(), QStringLiteral("Error: timeout again"));
    // The second message brings no action, so the first one's button must be gone and cannot run
    // the action again.
    EXPECT_FALSE(bar->actionButton()->isVisible());
}

TEST_F(MessageBarTest, ATimedMessageHidesItself) {
    bar->showMessage({.text = QStringLiteral("first"), .timeout = 60s});
    // The later message's own, shorter timeout counts, not the first's.
    bar->showMessage(
        {.text = QStringLiteral("Can't open because no browser is selected"), .timeout = 50ms});
    // Timers fire only from the event loop, which has not run since the message was shown, so this
    // check cannot lose a race against the 50 ms.
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(test::processEventsUntil([&]() { return !bar->isVisible(); }));
}

TEST(EmptyStateMessageTest, ShowsItsMessageCentredUnderItsSymbol) {
    QPixmap symbol(64, 64);
    symbol.fill(Qt::darkGray);
    EmptyStateMessage panel(QStringLiteral("No <i>history</i>"), QIcon(symbol));
    panel.show();
    EXPECT_EQ(panel.message(), QStringLiteral("No <i>history</i>"));
    EXPECT_EQ(panel.messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(panel.messageLabel()->alignment().testFlag(Qt::AlignHCenter));
    ASSERT_TRUE(panel.iconLabel()->isVisible());
    // The 64 pixel symbol must come out at 32. The size is device independent, so the check also
    // holds on a scaled screen, where 32 units at a ratio of 2 are 64 pixels.
    EXPECT_EQ(panel.iconLabel()->pixmap().deviceIndependentSize(), QSizeF(32, 32));
    // Positions are settled by the layout, which is why the panel is shown before they are
    // compared.
    EXPECT_LT(panel.iconLabel()->geometry().bottom(), panel.messageLabel()->geometry().top());
    EXPECT_EQ(panel.accessibleName(), QStringLiteral("No <i>history</i>"));

    // With a null icon the label must be hidden, not left as an empty gap above the text.
    EmptyStateMessage bare(QStringLiteral("No rules defined"), QIcon());
    bare.show();
    EXPECT_FALSE(bare.iconLabel()->isVisible());
}

TEST(EmptyStateMessageTest, ReadsTheIconThemeOnlyWhenFirstShown) {
    // A theme of one symbol, found under the second name the panel asks for.
    QTemporaryDir themes;
    ASSERT_TRUE(themes.isValid());
    const QString theme = themes.path() + QStringLiteral("/fw-test");
    ASSERT_TRUE(QDir().mkpath(theme + QStringLiteral("/32x32/status")));
    QFile index(theme + QStringLiteral("/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // The folder must be listed under Directories and have a section of its own, or the lookup
    // would not find the symbol in it.
    index.write(
        "[Icon Theme]\nName=fw-test\nDirectories=32x32/status\n\n"
        "[32x32/status]\nSize=32\nType=Fixed\n");
    // Closing writes out the buffer, so the theme file is complete before Qt reads it.
    index.close();
    QPixmap symbol(32, 32);
    symbol.fill(Qt::darkGray);
    ASSERT_TRUE(symbol.save(theme + QStringLiteral("/32x32/status/fw-symbol.png")));
    // Theme name and search paths belong to the whole process, so the old values are kept to be
    // put back for the tests that follow.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("fw-test"));

    EmptyStateMessage panel(QStringLiteral("No URLs waiting"),
                            QStringList{QStringLiteral("fw-missing"), QStringLiteral("fw-symbol")});
    // No pixmap yet: the constructor has only kept the names. The lookup comes with show(), where
    // "fw-missing" fails and "fw-symbol" is found.
    EXPECT_TRUE(panel.iconLabel()->pixmap().isNull());
    panel.show();
    EXPECT_TRUE(panel.iconLabel()->isVisible());
    EXPECT_EQ(panel.iconLabel()->pixmap().deviceIndependentSize(), QSizeF(32, 32));

    EmptyStateMessage unknown(QStringLiteral("No history"),
                              QStringList{QStringLiteral("fw-missing")});
    unknown.show();
    EXPECT_FALSE(unknown.iconLabel()->isVisible());

    // Only EXPECT checks stand between the change and this point, because a failing ASSERT would
    // return early and leave the test theme set.
    QIcon::setThemeName(themeName);
    QIcon::setThemeSearchPaths(searchPaths);
}

TEST(EmptyStateMessageTest, TheListsHaveTheirMessages) {
    const struct {
        // Plain pointers to the static makers, so one loop can check each of them.
        EmptyStateMessage* (*make)(QWidget*);
        const char* message;
    } cases[] = {
        {&EmptyStateMessage::noUrlsWaiting, "No URLs waiting"},
        {&EmptyStateMessage::noHistory, "No history"},
        {&EmptyStateMessage::nothingSnoozed, "Nothing Snoozed"},
        {&EmptyStateMessage::noRulesDefined, "No rules defined"},
    };
    for (const auto& c : cases) {
        // Made without a parent, the panel has no owner, so the unique_ptr has to delete it.
        std::unique_ptr<EmptyStateMessage> panel(c.make(nullptr));
        EXPECT_EQ(panel->message(), QString::fromLatin1(c.message));
    }
}

}  // namespace
}  // namespace fw
