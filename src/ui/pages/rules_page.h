#pragma once

#include "models/operation_outcome.h"
#include "rules/rule.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QFrame;
class QLabel;
class QListView;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace fw {

class EmptyStateMessage;
class MessageBar;
class RuleCardDelegate;
class RuleListModel;
class RuleOperations;

// The "Rules" page: every rule in evaluation order, each a card with its title and text, a drag
// handle, "Edit" and a menu; a footer adds rules (in the editor or from pasted text), exports
// them all as text and simulates them on test links. Operations name rules by id, never by row:
// the list may have changed by the time a dialog returns.
class RulesPage : public QWidget {
    Q_OBJECT
public:
    // Opens the rule editor on `rule` (none: a new rule) under the title prefix ("Add ",
    // "Edit ", "Duplicate "); `done` gets the rule to store, or nothing when the editor was
    // cancelled.
    using EditRule = std::function<void(std::optional<Rule> rule, QString titlePrefix,
                                        std::function<void(std::optional<Rule>)> done)>;

    struct Parts {
        RuleListModel* model = nullptr;        // the page takes it over
        RuleOperations* operations = nullptr;  // the page takes it over
        MessageBar* messageBar = nullptr;      // the window's; outlives the page
        EditRule editRule;
    };

    // How long "Undo" is offered after a rule was deleted.
    static constexpr std::chrono::milliseconds kUndoTimeout{4000};
    // The link the test-link dialog starts with.
    static constexpr auto kSampleLink = "https://example.org/";

    explicit RulesPage(Parts parts, QWidget* parent = nullptr);
    ~RulesPage() override;

    // Replaces the editor the page opens rules in.
    void setEditRule(EditRule editRule) { m_editRule = std::move(editRule); }

    // The footer's actions.
    void addRule();
    void addFromText(const QString& initialText = {});
    void exportAll();
    void simulateAll();

    // The row actions, by rule id.
    void editRule(std::int64_t id);
    void toggleDisabled(std::int64_t id);
    void moveUp(std::int64_t id);
    void moveDown(std::int64_t id);
    void simulateRule(std::int64_t id);
    void exportRule(std::int64_t id);
    void editNotes(std::int64_t id);
    void duplicateRule(std::int64_t id);
    void deleteRule(std::int64_t id);
    // A drop of the row `oldIndex` before the row `newIndex` (the row count: at the end).
    void reorder(int oldIndex, int newIndex);

    // The menu of the rule `id`, owned by `parent`; for the menu button, the menu keys and tests.
    QMenu* buildRowMenu(std::int64_t id, QWidget* parent);

    QListView* listView() const { return m_list; }
    RuleListModel& model() const { return *m_model; }
    QProgressBar* progress() const { return m_progress; }
    EmptyStateMessage* emptyState() const { return m_emptyState; }
    // The one set of real row buttons, standing over the row in use.
    QPushButton* rowEditButton() const { return m_rowEdit; }
    QToolButton* rowMenuButton() const { return m_rowMenu; }
    // The rule text of the row in use as selectable text, over the painted one.
    QLabel* rowTextLabel() const { return m_rowText; }
    QToolButton* footerButton(const QString& text) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildFooter();
    void updateState();
    // Moves the row buttons and the row's text over `row` (hidden when invalid).
    void placeRowButtons(const QModelIndex& row);
    void placeRowText(const QModelIndex& row, const QRect& area);
    std::optional<std::int64_t> idAt(const QModelIndex& index) const;
    std::optional<Rule> ruleOf(std::int64_t id) const;
    void popupRowMenu(std::int64_t id, const QPoint& globalPos);
    // Asks for test links and shows what `rules` would do to them.
    void simulate(std::vector<Rule> rules);
    void showRulesText(const QString& title, const std::vector<Rule>& rules);
    void report(const OperationOutcome& outcome);
    void showError(const QString& text);
    // The drag of a row from its handle.
    bool handleViewportEvent(QEvent* event);
    int dropIndexAt(const QPoint& pos) const;
    void showDropLine(int dropIndex);

    RuleListModel* m_model;
    RuleOperations* m_operations;
    QPointer<MessageBar> m_messageBar;
    EditRule m_editRule;
    QStackedLayout* m_stack = nullptr;
    QProgressBar* m_progress = nullptr;
    EmptyStateMessage* m_emptyState = nullptr;
    QListView* m_list = nullptr;
    RuleCardDelegate* m_delegate = nullptr;
    QPushButton* m_rowEdit = nullptr;
    QToolButton* m_rowMenu = nullptr;
    QLabel* m_rowText = nullptr;
    QPersistentModelIndex m_buttonsRow;
    QFrame* m_dropLine = nullptr;
    QList<QToolButton*> m_footerButtons;
    // The row pressed on its handle and where, until the drag starts or the button is released.
    int m_pressedRow = -1;
    QPoint m_pressPos;
    // The rule current before the list was replaced, to keep it current after.
    std::optional<std::int64_t> m_currentBeforeReset;
};

}  // namespace fw
