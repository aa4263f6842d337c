/*
 * Drives the rules page through real widgets, keys and dialogs, and compares what the list shows
 * with what the database holds. Most tests fill the store with add(), call show() to build the
 * page and wait for its first load, act on a row, then check storedNames() and shownNames(). The
 * two can differ for a while: the store is read straight from the database, while the list follows
 * on a later turn of the event loop, so list checks are wrapped in processEventsUntil(). Dialog
 * tests install a handler before the action that opens the dialog. The last test skips show() and
 * builds the page through the program's own wiring, with the real editor dialog.
 */
#include "ui/pages/rules_page.h"
#include "app/page_wiring.h"
#include "browsers/browser_list.h"
#include "browsers/favourites_store.h"
#include "models/rule_list_model.h"
#include "models/rule_operations.h"
#include "rules/rule_dsl_parser.h"
#include "rules/rule_store.h"
#include "support/qt_print.h"
#include "support/test_services.h"
#include "ui/dialogs/add_edit_rule_dialog.h"
#include "ui/dialogs/dialog_seam.h"
#include "ui/dialogs/multiline_text_dialog.h"
#include "ui/dialogs/rule_form.h"
#include "ui/dialogs/rule_simulation_result_dialog.h"
#include "ui/widgets/empty_state_message.h"
#include "ui/widgets/message_bar.h"

#include "dialog_test_helpers.h"
#include "gui_helpers.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace fw {
namespace {

// The Rules page over a store of its own, in a window with the window's message bar. Its
// editor is the test's: it records what it was opened with and answers with `answer`.
class RulesPageTest : public ::testing::Test {
protected:
    // The parsed position is overwritten, so the caller decides the order. The returned rule
    // carries the id it is stored under, which later lookups and edits rely on.
    Rule add(const QString& text, std::int64_t position) {
        Rule rule = parseRuleDsl(text);
        rule.position = position;
        rule_store::store(services.db(), rule);
        return rule;
    }

    RulesPage& show() {
        auto* column = new QVBoxLayout(&window);
        bar = new MessageBar(&window);
        // Stands in for the editor dialog and calls `done` before it returns, so a key press that
        // opens the editor has its result handled within the same call. The lambda captures the
        // fixture, so a test may swap `answer` between two openings.
        RulesPage::EditRule editor = [this](const std::optional<Rule>& rule, const QString& prefix,
                                            const std::function<void(std::optional<Rule>)>& done) {
            opened.emplace_back(prefix, rule);
            done(answer ? answer(rule) : std::nullopt);
        };
        page = new RulesPage(
            {new RuleListModel(services.store), new RuleOperations(services.store), bar, editor},
            &window);
        // Absent until the store's first answer, which comes on a later turn.
        EXPECT_TRUE(page->progress()->isVisibleTo(page));
        column->addWidget(page, 1);
        column->addWidget(bar);
        window.resize(900, 600);
        // Loading needs the event loop to run, so the waits below come after the progress check
        // above; returning only once the model is loaded lets tests use rows straight away.
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(test::processEventsUntil([this]() { return page->model().loaded(); }));
        return *page;
    }

    // The rules' names as the list shows them, in order.
    QStringList shownNames() const {
        // Reads through the view's own model rather than the page's, so the names come in the
        // order the view presents them.
        QStringList names;
        const QAbstractItemModel& model = *page->listView()->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            names.append(model.index(row, 0).data(RuleNameRole).toString());
        }
        return names;
    }

    // Needs no event processing, so it can be checked right after a key press or click to show
    // that the change was already written.
    QStringList storedNames() {
        QStringList names;
        for (const Rule& rule : rule_store::allInOrder(services.db())) {
            names.append(rule.name.value_or(QString()));
        }
        return names;
    }

    // Keyboard shortcuts and the row's buttons act on the current row, so a test calls this before
    // using either. The row must already be in the list, or the index is invalid and no row
    // becomes current.
    void focusRow(int row) {
        page->listView()->setFocus();
        page->listView()->setCurrentIndex(page->listView()->model()->index(row, 0));
    }

    // Declared before the window so that it is destroyed after it: the window deletes its child
    // page, whose model and operations were built on this store.
    test::TestServices services;
    QWidget window;
    // The bar and the page belong to the window through Qt's parent ownership, so the fixture
    // never deletes them.
    MessageBar* bar = nullptr;
    RulesPage* page = nullptr;
    // Left empty, it makes the editor finish without a rule, as if it had been cancelled.
    std::function<std::optional<Rule>(const std::optional<Rule>&)> answer;
    // One entry for each opening, in order: the title prefix and the rule handed in, which is
    // empty when adding.
    std::vector<std::pair<QString, std::optional<Rule>>> opened;
};

// Tests compare this text exactly with what the page shows and with what the rule prints after
// being stored, so its indentation, brackets and trailing comment must survive parsing and
// printing unchanged.
const QString kOrRule = QStringLiteral(
    "// Work\n"
    "when (url is added) and (\n"
    "  domain is \"work.example\"\n"
    "  or path starts with \"/jira\") // work tools\n"
    "then add label \"work\"");

TEST_F(RulesPageTest, ShowsTheRulesInOrderWithTheirMenuAndFooter) {
    // Stored out of order, with position 2 before 1, so the expected order can only come from the
    // positions and not from the order of insertion.
    add(QStringLiteral("// Second\nwhen url is added\nthen dismiss"), 2);
    add(kOrRule, 1);
    // A "# " before each line marks the whole rule as disabled; its menu below therefore offers
    // Enable.
    add(QStringLiteral("# // Third\n# when url is added\n# then ignore"), 3);
    show();

    EXPECT_EQ(shownNames(), QStringList({"Work", "Second", "Third"}));
    EXPECT_FALSE(page->emptyState()->isVisibleTo(page));
    const QModelIndex first = page->listView()->model()->index(0, 0);
    EXPECT_EQ(first.data(RuleTextRole).toString(), kOrRule);
    // The name is read first and then the full text, so "Work" occurs twice: once alone and once
    // in the text's own first line.
    EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Work\n") + kOrRule);

    const std::int64_t enabled = first.data(RuleIdRole).toLongLong();
    const std::int64_t disabled =
        page->listView()->model()->index(2, 0).data(RuleIdRole).toLongLong();
    const QStringList items = {"Edit",       "Disable",   "Move Up",
                               "Move Down",  "Simulate",  "Export to Text",
                               "Edit Notes", "Duplicate", "Delete Rule"};
    // Built without a parent, so the test owns the menu and must free it.
    std::unique_ptr<QMenu> menu(page->buildRowMenu(enabled, nullptr));
    EXPECT_EQ(test::menuEntries(*menu), items);
    QStringList keys;
    for (const QAction* action : menu->actions()) {
        // Each action carries a fixed key in its data, separate from its visible label, so both
        // lists have to match in the same order.
        keys.append(action->data().toString());
        EXPECT_TRUE(action->isEnabled());
    }
    EXPECT_EQ(keys, QStringList({"edit", "disable", "moveUp", "moveDown", "simulate", "export",
                                 "editNotes", "duplicate", "delete"}));
    std::unique_ptr<QMenu> disabledMenu(page->buildRowMenu(disabled, nullptr));
    EXPECT_EQ(disabledMenu->actions().at(1)->text(), QStringLiteral("Enable"));

    for (const QString text : {"Add New", "Add From Text", "Export All (Text)", "Simulate All"}) {
        const QToolButton* button = page->footerButton(text);
        ASSERT_NE(button, nullptr) << text.toStdString();
        EXPECT_EQ(button->accessibleName(), text);
        EXPECT_TRUE(button->isVisibleTo(page));
    }
    focusRow(1);
    EXPECT_TRUE(page->rowEditButton()->isVisibleTo(page));
    EXPECT_EQ(page->rowEditButton()->accessibleName(), QStringLiteral("Edit"));
    EXPECT_EQ(page->rowMenuButton()->accessibleName(), page->rowMenuButton()->toolTip());
    // The row buttons stand over the row in use.
    EXPECT_TRUE(page->listView()
                    ->visualRect(page->listView()->model()->index(1, 0))
                    .contains(page->rowEditButton()->geometry()));
}

TEST_F(RulesPageTest, TheRuleTextOfTheRowInUseCanBeSelected) {
    add(kOrRule, 1);
    add(QStringLiteral("when url is added\nthen dismiss"), 2);
    show();
    for (const int row : {0, 1}) {
        SCOPED_TRACE(row);
        focusRow(row);
        const QModelIndex index = page->listView()->model()->index(row, 0);
        QLabel& text = *page->rowTextLabel();
        ASSERT_TRUE(text.isVisibleTo(page));
        EXPECT_EQ(text.text(), index.data(RuleTextRole).toString());
        // The visual rectangle is in viewport coordinates, so this comparison holds only while the
        // label's geometry is measured from the same origin.
        EXPECT_TRUE(page->listView()->visualRect(index).contains(text.geometry()));
        EXPECT_FALSE(text.geometry().intersects(page->rowEditButton()->geometry()));
        // In the colours of the selected card it stands on.
        const QPalette& list = page->listView()->palette();
        EXPECT_EQ(text.palette().color(text.backgroundRole()), list.color(QPalette::Highlight));
        EXPECT_EQ(text.palette().color(text.foregroundRole()),
                  list.color(QPalette::HighlightedText));

        // Dragged over with the mouse, as a person selects text.
        const QPoint start(1, text.fontMetrics().height() / 2);
        QTest::mousePress(&text, Qt::LeftButton, {}, start);
        // Built by hand so that the left button is reported as held during the move; without it
        // the label would not extend the selection. The move itself is caused by no button, hence
        // NoButton before it.
        QMouseEvent move(QEvent::MouseMove, QPointF(text.width() - 2, start.y()),
                         text.mapToGlobal(QPointF(text.width() - 2, start.y())), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&text, &move);
        QTest::mouseRelease(&text, Qt::LeftButton, {}, QPoint(text.width() - 2, start.y()));
        EXPECT_TRUE(text.hasSelectedText());
        // The drag stays at the height of the first line, so it selects a leading piece of the
        // text and not the whole of a rule with several lines.
        EXPECT_TRUE(index.data(RuleTextRole).toString().startsWith(text.selectedText()))
            << text.selectedText().toStdString();
        // Pressing on the label must not make another row current.
        EXPECT_EQ(page->listView()->currentIndex().row(), row);
    }

    // The look changes while a row is in use: the text follows the card.
    QPalette dark = page->listView()->palette();
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0x7e, 0xc6));
    page->listView()->setPalette(dark);
    // Checked without running the event loop, so the label has to take the new colour as part of
    // the palette change itself.
    EXPECT_EQ(page->rowTextLabel()->palette().color(page->rowTextLabel()->backgroundRole()),
              QColor(0x3d, 0x7e, 0xc6));
}

TEST_F(RulesPageTest, AnEmptyStoreShowsNoRulesDefined) {
    show();
    EXPECT_TRUE(page->emptyState()->isVisibleTo(page));
    EXPECT_EQ(page->emptyState()->message(), QStringLiteral("No rules defined"));
    EXPECT_FALSE(page->progress()->isVisibleTo(page));
}

TEST_F(RulesPageTest, DeleteRemovesTheRuleAtOnceAndUndoPutsItBack) {
    const Rule work = add(kOrRule, 1);
    add(QStringLiteral("// Other\nwhen url is added\nthen dismiss"), 2);
    show();
    focusRow(0);
    QTest::keyClick(page->listView(), Qt::Key_Delete);

    // The rule is gone from the store when the key press returns, with no confirmation in between;
    // only the list needs a wait.
    EXPECT_EQ(storedNames(), QStringList({"Other"}));
    ASSERT_TRUE(test::processEventsUntil([&]() { return shownNames() == QStringList({"Other"}); }));
    EXPECT_EQ(bar->text(), QStringLiteral("Rule \"Work\" deleted"));
    ASSERT_TRUE(bar->actionButton()->isVisibleTo(bar));
    EXPECT_EQ(bar->actionButton()->text(), QStringLiteral("Undo"));

    bar->actionButton()->click();
    EXPECT_EQ(storedNames(), QStringList({"Work", "Other"}));
    // Looked up by the old id: undo restores the same rule, in its old place and with its text
    // intact, rather than adding a copy.
    const std::optional<Rule> back = rule_store::findById(services.db(), work.id);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->toDsl(), kOrRule);
    ASSERT_TRUE(test::processEventsUntil([&]() {
        return shownNames() == QStringList({"Work", "Other"});
    }));
}

TEST_F(RulesPageTest, KeysMoveEditAndAddRules) {
    add(QStringLiteral("// A\nwhen url is added\nthen dismiss"), 1);
    add(QStringLiteral("// B\nwhen url is added\nthen dismiss"), 2);
    add(QStringLiteral("// C\nwhen url is added\nthen dismiss"), 3);
    show();
    focusRow(0);

    QTest::keyClick(page->listView(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(storedNames(), QStringList({"B", "A", "C"}));
    ASSERT_TRUE(test::processEventsUntil([&]() {
        return shownNames() == QStringList({"B", "A", "C"});
    }));
    // The moved rule stays the one in use, so the keys move it on.
    EXPECT_EQ(page->listView()->currentIndex().row(), 1);
    // Pressed only after the list has caught up, because the key acts on the current row: A now
    // moves from row 1 to row 2.
    QTest::keyClick(page->listView(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(test::processEventsUntil([&]() {
        return shownNames() == QStringList({"B", "C", "A"});
    }));
    QTest::keyClick(page->listView(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(storedNames(), QStringList({"B", "A", "C"}));

    // Dereferences the rule it is given, so it suits editing only; it is replaced before Ctrl+N,
    // which passes none. Changing a copy keeps the id, so the store ends up with three rules and
    // not four.
    answer = [](const std::optional<Rule>& rule) {
        Rule changed = *rule;
        changed.name = QStringLiteral("A changed");
        return std::optional<Rule>(changed);
    };
    // The last move was checked in the store only. This waits until A is back from row 2 to row 1
    // in the list before Return opens it.
    ASSERT_TRUE(
        test::processEventsUntil([&]() { return page->listView()->currentIndex().row() == 1; }));
    QTest::keyClick(page->listView(), Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened[0].first, QStringLiteral("Edit "));
    EXPECT_EQ(storedNames(), QStringList({"B", "A changed", "C"}));

    answer = [](const std::optional<Rule>&) {
        Rule rule = parseRuleDsl(QStringLiteral("// New\nwhen url is added\nthen ignore"));
        // Claims the first position, so the rules already stored must make room: New comes before
        // B and the others keep their order.
        rule.position = 1;
        return std::optional<Rule>(rule);
    };
    QTest::keyClick(page->listView(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(opened.size(), 2U);
    EXPECT_EQ(opened[1].first, QStringLiteral("Add "));
    EXPECT_FALSE(opened[1].second.has_value());
    EXPECT_EQ(storedNames(), QStringList({"New", "B", "A changed", "C"}));
}

TEST_F(RulesPageTest, ADropReordersAndNumbersTheList) {
    add(QStringLiteral("// A\nwhen url is added\nthen dismiss"), 1);
    add(QStringLiteral("// B\nwhen url is added\nthen dismiss"), 2);
    // The gap between 2 and 5 shows that a drop numbers the whole list afresh: the result is 1, 2,
    // 3 and not the old numbers dealt out again.
    add(QStringLiteral("// C\nwhen url is added\nthen dismiss"), 5);
    show();
    // The first card dropped below the last one.
    page->reorder(0, 3);
    // The target 3 counts places between cards as they stood before the move, so with three rows
    // it means past C, and A ends up last.
    ASSERT_TRUE(test::processEventsUntil([&]() {
        return shownNames() == QStringList({"B", "C", "A"});
    }));
    QStringList positions;
    for (const Rule& rule : rule_store::allInOrder(services.db())) {
        positions.append(QString::number(rule.position));
    }
    EXPECT_EQ(positions, QStringList({"1", "2", "3"}));
}

TEST_F(RulesPageTest, AMalformedPasteSavesNothingAndEditTextBringsItBack) {
    add(QStringLiteral("// Kept\nwhen url is added\nthen dismiss"), 1);
    show();
    const QString pasted = QStringLiteral(
        "// One\nwhen url is added\nthen dismiss\n\n// Two\nwhen url is added\nthen fly");
    answerNextDialog([&](QDialog& dialog) {
        auto& text = static_cast<MultilineTextDialog&>(dialog);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add Rule From Text"));
        text.field()->setPlainText(pasted);
        EXPECT_TRUE(test::click(dialog, QStringLiteral("Add")));
    });
    page->footerButton(QStringLiteral("Add From Text"))->click();
    ASSERT_TRUE(test::processEventsUntil([&]() { return bar->isError(); }));
    EXPECT_EQ(bar->text(),
              QStringLiteral("Error: Rule 2 (\"Two\"): Line 7, column 1: Unknown action \"fly\""));
    // Rule One parsed well but is not stored either: a paste is saved whole or not at all.
    EXPECT_EQ(storedNames(), QStringList({"Kept"}));

    // Optional, so that a dialog reopened with empty text can be told from one that never
    // reopened.
    std::optional<QString> reopened;
    answerNextDialog([&](QDialog& dialog) {
        reopened = static_cast<MultilineTextDialog&>(dialog).text();
        dialog.reject();
    });
    bar->actionButton()->click();
    ASSERT_TRUE(test::processEventsUntil([&]() { return reopened.has_value(); }));
    EXPECT_EQ(*reopened, pasted);
}

TEST_F(RulesPageTest, SimulateRunsTheRuleAloneOnTheTestLinks) {
    add(QStringLiteral("// Label\nwhen rules are manually run\nthen add label \"one\""), 1);
    add(QStringLiteral("// Dismiss\nwhen rules are manually run\nthen dismiss"), 2);
    show();
    QStringList cards;
    answerNextDialog([&](QDialog& dialog) {
        EXPECT_EQ(static_cast<MultilineTextDialog&>(dialog).text(),
                  QStringLiteral("https://example.org/"));
        // Installed from within the first dialog's handler, before the click that leads to the
        // results, so each handler meets the dialog meant for it. It writes to `cards` in the test
        // body, which waits below until that is filled.
        answerNextDialog([&](QDialog& results) {
            cards = static_cast<RuleSimulationResultDialog&>(results).cardTexts();
            results.reject();
        });
        EXPECT_TRUE(test::click(dialog, QStringLiteral("Use Test Urls")));
    });
    std::unique_ptr<QMenu> menu(page->buildRowMenu(
        page->listView()->model()->index(0, 0).data(RuleIdRole).toLongLong(), nullptr));
    ASSERT_TRUE(test::chooseEntry(*menu, QStringLiteral("Simulate")));
    ASSERT_TRUE(test::processEventsUntil([&]() { return !cards.isEmpty(); }));
    // One test link gives one card. The label shows that the first rule ran, and the absence of a
    // status change shows that the Dismiss rule, which has the same trigger, did not.
    ASSERT_EQ(cards.size(), 1);
    EXPECT_TRUE(cards[0].contains(QLatin1String("New Labels: (one)"))) << cards[0].toStdString();
    EXPECT_FALSE(cards[0].contains(QLatin1String("Status was"))) << cards[0].toStdString();
}

TEST_F(RulesPageTest, TheProgramsPageAddsAndEditsRulesInTheEditor) {
    const Rule old = add(QStringLiteral("// Old\nwhen url is added\nthen dismiss"), 1);
    // These locals end with the test body, while the window that owns the page is a fixture member
    // and lives longer; this is why the page is deleted by hand at the end.
    BrowsersPubSubReplay browsers{[] { return std::vector<Browser>{}; }};
    FavouritesStore favourites;
    ShellHooks hooks;
    wirePageHooks(hooks, services.services(), browsers, &favourites);
    bar = new MessageBar(&window);
    auto* built = qobject_cast<RulesPage*>(hooks.createPage(Page::rules, &window, *bar));
    ASSERT_NE(built, nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // A new rule from the form: it goes first, at the form's position 1.
    answerNextDialog([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add Rule"));
        auto& editor = static_cast<AddEditRuleDialog&>(dialog);
        // Only the name is filled in; the form's starting values are enough for the rule to be
        // saved.
        editor.form()->nameField()->setText(QStringLiteral("New"));
        editor.saveButton()->click();
    });
    built->addRule();
    ASSERT_TRUE(test::processEventsUntil([&]() { return storedNames().size() == 2; }));
    EXPECT_EQ(storedNames(), QStringList({"New", "Old"}));

    // Editing keeps the rule's id: the edited rule replaces it.
    answerNextDialog([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit Rule"));
        auto& editor = static_cast<AddEditRuleDialog&>(dialog);
        editor.form()->nameField()->setText(QStringLiteral("Renamed"));
        editor.saveButton()->click();
    });
    built->editRule(old.id);
    // Waits for the names and not for a count, since an edit leaves the number of rules at two.
    ASSERT_TRUE(test::processEventsUntil([&]() {
        return storedNames() == QStringList({"New", "Renamed"});
    })) << storedNames().join(u',').toStdString()
        << " / " << bar->text().toStdString();
    // The page and its closed editors go before the browser list and favourites they follow.
    delete built;
}

}  // namespace
}  // namespace fw
