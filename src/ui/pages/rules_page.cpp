/*
 * Shows the rules as a list of cards and turns clicks, keys, menu entries and drags into calls on
 * the rule operations, whose outcomes go back to the window's message bar. The list model drives
 * the view: a reset picks between the loading, empty and list panes, restores the current row by
 * id and puts the row widgets back. Those widgets exist once and move to the hovered or current
 * row. Editors and dialogs answer through callbacks that hold a guarded pointer to the page, so an
 * answer that comes after the page is gone does nothing.
 */
#include "ui/pages/rules_page.h"

#include "models/rule_list_model.h"
#include "models/rule_operations.h"
#include "settings/preferences.h"
#include "ui/dialogs/dialog_seam.h"
#include "ui/dialogs/multiline_text_dialog.h"
#include "ui/dialogs/notes_dialog.h"
#include "ui/dialogs/rule_simulation_result_dialog.h"
#include "ui/widgets/empty_state_message.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/rule_card_delegate.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QToolButton>

#include <utility>

namespace fw {

namespace {

// The drag of a rule row within its own list.
constexpr auto kRowMimeType = "application/x-forkwise-rule-row";

// Tries the names in order and takes the first that the icon theme has, so the preferred name goes
// first. With no match the result is a null icon, and a footer button then shows just its text.
QIcon icon(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        QIcon found = QIcon::fromTheme(QLatin1String(name));
        if (!found.isNull()) {
            return found;
        }
    }
    return {};
}

// The text doubles as the accessible name, and footerButton() finds the button by it. Auto-raise
// buttons look flat, so strong focus keeps them reachable by Tab as well as by click.
QToolButton* makeFooterButton(const QString& text, const QIcon& picture, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAccessibleName(text);
    button->setIcon(picture);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

}  // namespace

// The model and the operations must not be null: they are used here without a test. The message
// bar and the rule editor may be missing, and the methods that need them check first.
RulesPage::RulesPage(Parts parts, QWidget* parent)
    : QWidget(parent),
      m_model(parts.model),
      m_operations(parts.operations),
      m_messageBar(parts.messageBar),
      m_editRule(std::move(parts.editRule)) {
    // Reparenting hands both objects to the page, so Qt deletes them with it; the caller must not
    // delete them afterwards.
    m_model->setParent(this);
    m_operations->setParent(this);

    m_progress = new QProgressBar(this);
    // An empty range makes the bar a busy indicator, since there is no count of rules to measure
    // progress against.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(QStringLiteral("Loading rules"));
    m_progress->setMaximumWidth(240);
    auto* progressHolder = new QWidget(this);
    auto* progressColumn = new QVBoxLayout(progressHolder);
    progressColumn->addStretch();
    progressColumn->addWidget(m_progress, 0, Qt::AlignHCenter);
    progressColumn->addStretch();

    m_emptyState = EmptyStateMessage::noRulesDefined();
    QWidget* emptyHolder = m_emptyState->centredIn(this);

    m_list = new QListView(this);
    m_list->setModel(m_model);
    m_delegate = new RuleCardDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A scroll bar that is always there keeps the viewport's width, and so the cards' width, from
    // changing with the number of rules.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Drags start from a row's handle only (handleViewportEvent), never from the whole row.
    m_list->setDragEnabled(false);
    // With the view's own dragging off, the viewport has to accept drops itself, or the drag
    // events that handleViewportEvent waits for would not be delivered.
    m_list->viewport()->setAcceptDrops(true);
    // Without tracking, the view emits entered() just while a mouse button is down, and the row
    // widgets would not follow a hovering pointer.
    m_list->setMouseTracking(true);
    m_list->setAccessibleName(QStringLiteral("Rules"));
    // Two filters, as Qt sends keys and palette changes to the list but mouse, drag, context menu
    // and resize events to its viewport. A filter installed later runs earlier, so the page sees
    // viewport events before the view does.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);

    // One edit button, one menu button and one text label serve the whole list. They are children
    // of the viewport, so row rectangles can be used as their geometry without mapping, and
    // placeRowButtons moves them.
    m_rowEdit = new QPushButton(RuleCardDelegate::editText(), m_list->viewport());
    m_rowEdit->setAccessibleName(RuleCardDelegate::editText());
    m_rowMenu = new QToolButton(m_list->viewport());
    m_rowMenu->setText(RuleCardDelegate::menuText());
    m_rowMenu->setToolTip(RuleCardDelegate::menuToolTip());
    m_rowMenu->setAccessibleName(RuleCardDelegate::menuToolTip());
    m_rowText = new QLabel(m_list->viewport());
    // Plain text shows a rule that contains markup literally instead of rendering it.
    m_rowText->setTextFormat(Qt::PlainText);
    m_rowText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_rowText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label lies over the text painted in the card; an opaque background keeps the two from
    // showing through each other.
    m_rowText->setAutoFillBackground(true);
    // Its own roles: inside the view it would take the viewport's, which placeRowText leaves.
    m_rowText->setBackgroundRole(QPalette::Window);
    m_rowText->setForegroundRole(QPalette::WindowText);
    m_rowText->setCursor(Qt::IBeamCursor);
    m_rowText->installEventFilter(this);
    m_rowEdit->hide();
    m_rowMenu->hide();
    m_rowText->hide();
    // The row is resolved when the button is clicked, not when it is connected, because the same
    // button serves whichever row it stands on at that moment.
    connect(m_rowEdit, &QPushButton::clicked, this, [this]() {
        if (const auto id = idAt(m_buttonsRow)) {
            editRule(*id);
        }
    });
    connect(m_rowMenu, &QToolButton::clicked, this, [this]() {
        if (const auto id = idAt(m_buttonsRow)) {
            popupRowMenu(*id, m_rowMenu->mapToGlobal(QPoint(0, m_rowMenu->height())));
        }
    });
    m_dropLine = new QFrame(m_list->viewport());
    m_dropLine->setFrameShape(QFrame::HLine);
    m_dropLine->setLineWidth(2);
    m_dropLine->setStyleSheet(QStringLiteral("color: palette(highlight);"));
    m_dropLine->hide();

    // The pointer and the keyboard both move the row widgets: entered() reports hovering,
    // currentChanged the row reached by keys or code. The last of them wins.
    connect(m_list, &QAbstractItemView::entered, this, &RulesPage::placeRowButtons);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { placeRowButtons(current); });
    // The row stays the same here; placing it again gives the label the colours of a selected or
    // unselected card.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this]() { placeRowButtons(m_buttonsRow); });
    // Row rectangles are in viewport coordinates, so each scroll step shifts them and the widgets
    // have to be placed again.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this]() { placeRowButtons(m_buttonsRow); });
    // Every delivery replaces the whole list; the rule in use stays in use where it still is.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this]() { m_currentBeforeReset = idAt(m_list->currentIndex()); });
    // Connected after setModel, so the view has already dropped its current index when this runs.
    // The id kept before the reset is looked up anew, since the rule may now stand in another row.
    // If it is gone, the current index stays invalid and placeRowButtons hides the row widgets.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this]() {
        updateState();
        if (m_currentBeforeReset) {
            const int row = m_model->rowOf(*m_currentBeforeReset);
            if (row >= 0) {
                m_list->setCurrentIndex(m_model->index(row, 0));
            }
        }
        placeRowButtons(m_list->currentIndex());
    });
    connect(m_model, &RuleListModel::failed, this, &RulesPage::showError);

    m_stack = new QStackedLayout;
    // The order matters: updateState picks the panes by number, 0 for loading, 1 for empty and 2
    // for the list.
    m_stack->addWidget(progressHolder);
    m_stack->addWidget(emptyHolder);
    m_stack->addWidget(m_list);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(m_stack, 1);
    column->addWidget(buildFooter());

    // Anywhere in the window while the page is shown, also from the navigation list and while
    // the list is empty (then nothing of the page takes focus).
    auto* addNew = new QShortcut(QKeySequence::New, this);
    addNew->setContext(Qt::WindowShortcut);
    connect(addNew, &QShortcut::activated, this, &RulesPage::addRule);

    // The model may have been loaded before the page was built, in which case no reset would come
    // to choose the first pane.
    updateState();
    setFocusProxy(m_list);
}

RulesPage::~RulesPage() = default;

// Builds the footer row and wraps it in a scroll area, which takes ownership of it. The helper
// lambda also records each button in m_footerButtons, the list that footerButton() searches.
QWidget* RulesPage::buildFooter() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    const auto add = [&](const QString& text, const QIcon& picture,
                         const std::function<void()>& action) {
        QToolButton* button = makeFooterButton(text, picture, row);
        connect(button, &QToolButton::clicked, this, action);
        layout->addWidget(button);
        m_footerButtons.append(button);
    };
    add(QStringLiteral("Add New"), icon({"list-add-symbolic", "list-add"}),
        [this]() { addRule(); });
    add(QStringLiteral("Add From Text"), icon({"edit-paste-symbolic", "edit-paste"}),
        [this]() { addFromText(); });
    // The stretch pushes the buttons that work on the whole list to the right, away from the two
    // that add rules.
    layout->addStretch(1);
    add(QStringLiteral("Export All (Text)"), icon({"document-save-symbolic", "document-export"}),
        [this]() { exportAll(); });
    add(QStringLiteral("Simulate All"), icon({"media-playback-start-symbolic", "system-run"}),
        [this]() { simulateAll(); });

    // At least as wide as the page; narrower than its buttons, it scrolls sideways.
    auto* scroll = new QScrollArea;
    scroll->setWidget(row);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height includes the horizontal scroll bar even while it is hidden, so that the bar, once
    // it appears on a narrow page, does not cut into the buttons.
    scroll->setFixedHeight(row->sizeHint().height() +
                           scroll->horizontalScrollBar()->sizeHint().height());
    return scroll;
}

// Matches the whole visible text, case included; null when no button has it.
QToolButton* RulesPage::footerButton(const QString& text) const {
    for (QToolButton* button : m_footerButtons) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// An empty model means two different things: not loaded yet shows the progress bar, loaded without
// rows shows the empty message. Hence loaded() is tested before the row count.
void RulesPage::updateState() {
    if (!m_model->loaded()) {
        m_stack->setCurrentIndex(0);
    } else {
        m_stack->setCurrentIndex(m_model->rowCount() == 0 ? 1 : 2);
    }
}

// Menus, dialogs and callbacks carry this id instead of an index, because an index does not
// outlive a model reset while the id still names the rule.
std::optional<std::int64_t> RulesPage::idAt(const QModelIndex& index) const {
    if (!index.isValid()) {
        return std::nullopt;
    }
    return index.data(RuleIdRole).toLongLong();
}

// Goes from id to row to rule on each call, so an action started from an older menu works on the
// rule as the list has it now. Callers must handle an empty result.
std::optional<Rule> RulesPage::ruleOf(std::int64_t id) const {
    return m_model->ruleAt(m_model->rowOf(id));
}

// Makes the given row the one that carries the widgets, or hides them for an invalid index. It is
// safe to repeat for the same row, and that is how scrolling, resizing, selection and palette
// changes refresh it.
void RulesPage::placeRowButtons(const QModelIndex& row) {
    m_buttonsRow = row;
    if (!row.isValid()) {
        m_rowEdit->hide();
        m_rowMenu->hide();
        m_rowText->hide();
        return;
    }
    const RuleCardDelegate::Geometry parts =
        RuleCardDelegate::geometry(m_list->visualRect(row), m_list->fontMetrics());
    m_rowEdit->setGeometry(parts.edit);
    m_rowMenu->setGeometry(parts.menu);
    // Whether the rule has a name is passed along because it affects where the text area lies in
    // the card.
    placeRowText(row, RuleCardDelegate::textArea(parts, m_list->font(),
                                                 !row.data(RuleNameRole).toString().isEmpty()));
    // Raised in this order, the two buttons end up above the text label and stay clickable if they
    // overlap it.
    for (QWidget* part : {static_cast<QWidget*>(m_rowText), static_cast<QWidget*>(m_rowEdit),
                          static_cast<QWidget*>(m_rowMenu)}) {
        part->show();
        part->raise();
    }
}

void RulesPage::placeRowText(const QModelIndex& row, const QRect& area) {
    // In the card's colours, so that it stands where the painted text stands.
    const bool selected = m_list->selectionModel()->isSelected(row);
    const QPalette& colours = m_list->palette();
    QPalette own = m_rowText->palette();
    own.setColor(QPalette::Window, colours.color(selected ? QPalette::Highlight : QPalette::Base));
    // Selection takes precedence over the disabled look: a disabled rule that is selected gets the
    // highlighted text colour, and the greyed one just while unselected.
    own.setColor(QPalette::WindowText, selected ? colours.color(QPalette::HighlightedText)
                                       : row.data(RuleDisabledRole).toBool()
                                           ? colours.color(QPalette::Disabled, QPalette::Text)
                                           : colours.color(QPalette::Text));
    m_rowText->setPalette(own);
    m_rowText->setFont(RuleCardDelegate::textFont(m_list->font()));
    // Set again only when it changed: setting it drops a selection being made.
    const QString text = row.data(RuleTextRole).toString();
    if (m_rowText->text() != text) {
        m_rowText->setText(text);
    }
    m_rowText->setGeometry(area);
}

// Builds the menu without showing it; popupRowMenu does that. The entries keep the rule's id and a
// guarded page pointer, so a list reset while the menu is open cannot redirect an action to
// another row.
QMenu* RulesPage::buildRowMenu(std::int64_t id, QWidget* parent) {
    auto* menu = new QMenu(parent);
    const std::optional<Rule> rule = ruleOf(id);
    const QString name = rule ? rule->name.value_or(QString()).trimmed() : QString();
    menu->setAccessibleName(name.isEmpty() ? QStringLiteral("Rule actions") : name);
    const auto add = [&](const QString& text, const char* key,
                         void (RulesPage::*action)(std::int64_t)) {
        QAction* entry = menu->addAction(text);
        // The key identifies the entry apart from its label: "disable" stays the same whether the
        // entry reads "Enable" or "Disable".
        entry->setData(QLatin1String(key));
        connect(entry, &QAction::triggered, this, [page = QPointer(this), id, action]() {
            if (page) {
                (page->*action)(id);
            }
        });
    };
    const bool disabled = rule && rule->disabled;
    // Every entry is offered on every rule: "Move Up" on the first one keeps it first.
    add(QStringLiteral("Edit"), "edit", &RulesPage::editRule);
    add(disabled ? QStringLiteral("Enable") : QStringLiteral("Disable"), "disable",
        &RulesPage::toggleDisabled);
    add(QStringLiteral("Move Up"), "moveUp", &RulesPage::moveUp);
    add(QStringLiteral("Move Down"), "moveDown", &RulesPage::moveDown);
    add(QStringLiteral("Simulate"), "simulate", &RulesPage::simulateRule);
    add(QStringLiteral("Export to Text"), "export", &RulesPage::exportRule);
    add(QStringLiteral("Edit Notes"), "editNotes", &RulesPage::editNotes);
    add(QStringLiteral("Duplicate"), "duplicate", &RulesPage::duplicateRule);
    add(QStringLiteral("Delete Rule"), "delete", &RulesPage::deleteRule);
    return menu;
}

void RulesPage::popupRowMenu(std::int64_t id, const QPoint& globalPos) {
    QMenu* menu = buildRowMenu(id, this);
    // popup() returns at once, so the menu cannot live on the stack; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void RulesPage::report(const OperationOutcome& outcome) {
    showOutcomeOn(m_messageBar, outcome);
}

void RulesPage::showError(const QString& text) {
    report({OperationOutcome::Kind::failed, text});
}

// Does nothing without an editor. The editor answers later, with no rule when nothing is to be
// saved; a rule is saved without a position, which sets adding apart from editing.
void RulesPage::addRule() {
    if (!m_editRule) {
        return;
    }
    m_editRule(std::nullopt, QStringLiteral("Add "),
               [page = QPointer(this)](std::optional<Rule> rule) {
                   if (page && rule) {
                       page->report(page->m_operations->save(std::move(*rule), std::nullopt));
                   }
               });
}

void RulesPage::editRule(std::int64_t id) {
    std::optional<Rule> rule = ruleOf(id);
    if (!rule || !m_editRule) {
        return;
    }
    // Read before the rule is moved into the editor call. The position taken here goes to save()
    // along with the edited rule.
    const std::int64_t position = rule->position;
    m_editRule(std::move(rule), QStringLiteral("Edit "),
               [page = QPointer(this), position](std::optional<Rule> edited) {
                   if (page && edited) {
                       page->report(page->m_operations->save(std::move(*edited), position));
                   }
               });
}

// The copy goes to the editor first, and what the editor returns is saved with the original's
// position. An editor that returns nothing leads to no save() call.
void RulesPage::duplicateRule(std::int64_t id) {
    const std::optional<Rule> original = ruleOf(id);
    if (!original || !m_editRule) {
        return;
    }
    RuleOutcome copy = m_operations->duplicate(id);
    // Without a copy there is nothing to edit, so the outcome is reported in place of opening the
    // editor.
    if (!copy.rule) {
        report(copy.outcome);
        return;
    }
    const std::int64_t position = original->position;
    m_editRule(std::move(copy.rule), QStringLiteral("Duplicate "),
               [page = QPointer(this), position](std::optional<Rule> rule) {
                   if (page && rule) {
                       page->report(page->m_operations->save(std::move(*rule), position));
                   }
               });
}

// Asks for text and adds the rules it describes. Blank or cancelled input is dropped silently.
// After a failure the message bar offers the entered text for correction, which calls this method
// again with that text as the starting point.
void RulesPage::addFromText(const QString& initialText) {
    MultilineTextDialog::Options options;
    options.title = QStringLiteral("Add Rule From Text");
    options.hintText = QStringLiteral("Paste rule text here");
    options.initialText = initialText;
    options.actionLabel = QStringLiteral("Add");
    MultilineTextDialog::ask(this, options, [page = QPointer(this)](std::optional<QString> text) {
        if (!page || !text || text->trimmed().isEmpty()) {
            return;
        }
        const AddedRules added = page->m_operations->addFromText(*text);
        // The message with "Edit text" is for failures and needs a message bar; other outcomes, or
        // a page without a bar, take the common path through report().
        if (added.outcome.kind != OperationOutcome::Kind::failed || !page->m_messageBar) {
            page->report(added.outcome);
            return;
        }
        MessageBar::Message message;
        message.text = QStringLiteral("Error: ") + added.outcome.message;
        message.error = true;
        message.actionLabel = QStringLiteral("Edit text");
        // The text is copied into the action because the dialog's answer is gone by the time the
        // button in the message bar is pressed.
        message.action = [page, entered = *text]() {
            if (page) {
                page->addFromText(entered);
            }
        };
        page->m_messageBar->showMessage(std::move(message));
    });
}

// Shows the exported text read-only, for one rule or all of them. If the text form cannot carry
// everything, a note in the dialog lists the losses, so that nobody takes the text for a full
// backup.
void RulesPage::showRulesText(const QString& title, const std::vector<Rule>& rules) {
    const ExportedRules exported = RuleOperations::exportText(rules);
    MultilineTextDialog::Options options;
    options.title = title;
    options.hintText = QStringLiteral("Rule text");
    options.initialText = exported.text;
    options.editable = false;
    auto* dialog = new MultilineTextDialog(options, this);
    if (!exported.losses.isEmpty()) {
        auto* note = new QLabel(
            QStringLiteral("Added from this text, these will not come back as they are:\n") +
                exported.losses.join(u'\n'),
            dialog);
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        if (auto* column = qobject_cast<QBoxLayout*>(dialog->layout())) {
            column->insertWidget(1, note);
        }
    }
    // The dialog just displays text, so its result code is ignored.
    openDialog(dialog, [](int) {});
}

void RulesPage::exportAll() {
    showRulesText(QStringLiteral("Export all rules (text)"), m_model->rules());
}

// An id that no longer has a rule opens no dialog.
void RulesPage::exportRule(std::int64_t id) {
    if (const std::optional<Rule> rule = ruleOf(id)) {
        showRulesText(QStringLiteral("Export rule (text)"), {*rule});
    }
}

void RulesPage::simulateAll() {
    simulate(m_model->rules());
}

void RulesPage::simulateRule(std::int64_t id) {
    // The rule alone, to see what it does by itself.
    if (const std::optional<Rule> rule = ruleOf(id)) {
        simulate({*rule});
    }
}

// Asks for test links, then runs the rules over them and shows the results. The rules are those
// handed in when the dialog opens: edits made to the list while it is open do not affect this run.
void RulesPage::simulate(std::vector<Rule> rules) {
    MultilineTextDialog::Options options;
    options.title = QStringLiteral("List of URLs for testing");
    options.hintText = QStringLiteral("URLs here");
    options.initialText = QLatin1String(kSampleLink);
    options.actionLabel = QStringLiteral("Use Test Urls");
    // The callback owns the rules and is mutable so that it can move them on into the simulation.
    MultilineTextDialog::ask(
        this, options,
        [page = QPointer(this), rules = std::move(rules)](std::optional<QString> text) mutable {
            if (!page || !text) {
                return;
            }
            const TestLinks links = RuleOperations::testLinks(*text);
            QStringList notes;
            // The wording follows the number: 1 gives "1 of the lines is not a link and was left
            // out", 3 gives "3 of the lines are not a link and were left out".
            if (links.dropped > 0) {
                notes.append(
                    QStringLiteral("%1 of the lines %2 not a link and %3 left out")
                        .arg(links.dropped)
                        .arg(links.dropped == 1 ? QStringLiteral("is") : QStringLiteral("are"))
                        .arg(links.dropped == 1 ? QStringLiteral("was") : QStringLiteral("were")));
            }
            if (links.truncated) {
                notes.append(QStringLiteral("Only the first %1 links were tested")
                                 .arg(RuleOperations::kMaxSimulatedLinks));
            }
            if (links.links.isEmpty()) {
                notes.append(QStringLiteral("No links to test"));
            }
            // Reported before the run starts, as one message joined by "; ", so the user learns
            // what was left out even though the remaining links are still tested.
            if (!notes.isEmpty()) {
                page->report({OperationOutcome::Kind::skipped, notes.join(QLatin1String("; "))});
            }
            if (links.links.isEmpty()) {
                return;
            }
            // The results come through a callback, by which time the page may have gone; the
            // guarded pointer is tested again before anything is shown. The link cleaning setting
            // is read now, once for the run.
            page->m_operations->simulate(
                std::move(rules), links.links, linkCleaningNotifier().value(), page,
                [page](const std::vector<RuleSimulationResult>& results, const QString& error) {
                    if (!page) {
                        return;
                    }
                    // A non-empty error replaces the results: it goes to the message bar and no
                    // result dialog opens.
                    if (!error.isEmpty()) {
                        page->showError(error);
                        return;
                    }
                    RuleSimulationResultDialog::show(page, results);
                });
        });
}

// Passes the opposite of the state the rule has now, not of the label the menu was built with.
void RulesPage::toggleDisabled(std::int64_t id) {
    if (const std::optional<Rule> rule = ruleOf(id)) {
        report(m_operations->setDisabled(id, !rule->disabled));
    }
}

void RulesPage::moveUp(std::int64_t id) {
    report(m_operations->moveUp(id));
}

void RulesPage::moveDown(std::int64_t id) {
    report(m_operations->moveDown(id));
}

// A cancelled dialog returns no value and changes nothing, whereas empty text is a value and is
// passed on, so notes can be cleared.
void RulesPage::editNotes(std::int64_t id) {
    const std::optional<Rule> rule = ruleOf(id);
    if (!rule) {
        return;
    }
    NotesDialog::ask(this, rule->notes.value_or(QString()),
                     [page = QPointer(this), id](std::optional<QString> notes) {
                         if (page && notes) {
                             page->report(page->m_operations->setNotes(id, *notes));
                         }
                     });
}

// Removes the rule at once, without asking, and offers "Undo" in the message bar instead. A failed
// removal, or a page without a message bar, just reports the outcome.
void RulesPage::deleteRule(std::int64_t id) {
    RuleOutcome removed = m_operations->remove(id);
    if (!removed.rule || !m_messageBar) {
        report(removed.outcome);
        return;
    }
    const QString name = removed.rule->name.value_or(QString()).trimmed();
    MessageBar::Message message;
    message.text = name.isEmpty() ? QStringLiteral("Rule deleted")
                                  : QStringLiteral("Rule \"%1\" deleted").arg(name);
    message.actionLabel = QStringLiteral("Undo");
    // The removed rule travels whole inside the action, because by then the list no longer has it.
    // Its name was read above, before this move.
    message.action = [page = QPointer(this), rule = std::move(*removed.rule)]() {
        if (page) {
            page->report(page->m_operations->restore(rule));
        }
    };
    message.timeout = kUndoTimeout;
    m_messageBar->showMessage(std::move(message));
}

// Takes the dragged row and the gap it was dropped in, as dropIndexAt counts it with the dragged
// row still in place. The operation gets the rule's id as well as both numbers.
void RulesPage::reorder(int oldIndex, int newIndex) {
    const std::optional<Rule> rule = m_model->ruleAt(oldIndex);
    if (!rule) {
        return;
    }
    report(m_operations->reorder(rule->id, oldIndex, newIndex));
}

// Returns a gap between rows, from 0 before the first to rowCount() after the last. Over a row,
// its middle decides: if row 1 covers y 100 to 149, its centre is 124, so y 110 gives 1 and y 130
// gives 2. Off the rows, a point above the viewport gives 0 and any other gives the end.
int RulesPage::dropIndexAt(const QPoint& pos) const {
    const QModelIndex over = m_list->indexAt(pos);
    if (!over.isValid()) {
        return pos.y() < 0 ? 0 : m_model->rowCount();
    }
    const QRect rect = m_list->visualRect(over);
    return pos.y() > rect.center().y() ? over.row() + 1 : over.row();
}

// The line lies on the top edge of the row after the gap, or on the bottom edge of the last row
// when the gap is at the end. An empty list puts it at the top.
void RulesPage::showDropLine(int dropIndex) {
    const int rows = m_model->rowCount();
    int y = 0;
    if (dropIndex < rows) {
        y = m_list->visualRect(m_model->index(dropIndex, 0)).top();
    } else if (rows > 0) {
        y = m_list->visualRect(m_model->index(rows - 1, 0)).bottom();
    }
    // Three pixels high and centred on the edge: a row top at 100 gives 99 to 101. At the very top
    // it is held at 0 so that it is not cut off.
    m_dropLine->setGeometry(0, std::max(0, y - 1), m_list->viewport()->width(), 3);
    m_dropLine->show();
    m_dropLine->raise();
}

// Returns true for events the view must not see and false for those it should still handle, such
// as a press that selects a row. A drag runs through the cases in order: press on a handle, move
// past the threshold, drag moves, drop.
bool RulesPage::handleViewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex row = m_list->indexAt(mouse->position().toPoint());
            // Cleared on each press, so a press outside a handle cannot continue an earlier one.
            m_pressedRow = -1;
            if (mouse->button() == Qt::LeftButton && row.isValid() &&
                RuleCardDelegate::geometry(m_list->visualRect(row), m_list->fontMetrics())
                    .handle.contains(mouse->position().toPoint())) {
                m_pressedRow = row.row();
                m_pressPos = mouse->position().toPoint();
            }
            return false;
        }
        case QEvent::MouseButtonRelease:
            m_pressedRow = -1;
            return false;
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A small tremble of the hand stays a click; the drag begins once the pointer has
            // moved the platform's drag distance from the press.
            if (m_pressedRow < 0 || !mouse->buttons().testFlag(Qt::LeftButton) ||
                (mouse->position().toPoint() - m_pressPos).manhattanLength() <
                    QApplication::startDragDistance()) {
                return false;
            }
            // Cleared before exec(), because the release that ends the drag may not reach this
            // filter, and a later move would then start a second drag.
            const int row = std::exchange(m_pressedRow, -1);
            auto* data = new QMimeData;
            data->setData(QLatin1String(kRowMimeType), QByteArray::number(row));
            auto* drag = new QDrag(m_list->viewport());
            drag->setMimeData(data);
            const QRect rect = m_list->visualRect(m_model->index(row, 0));
            drag->setPixmap(m_list->viewport()->grab(rect));
            // Keeps the picture under the pointer at the spot where the handle was pressed.
            drag->setHotSpot(m_pressPos - rect.topLeft());
            // Blocks until the drag ends; the Drop case runs inside this call. Hiding the line
            // afterwards also covers a drag that was cancelled.
            drag->exec(Qt::MoveAction);
            m_dropLine->hide();
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // The cast holds for both cases, since QDragEnterEvent derives from QDragMoveEvent.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Both the source and the format must match: row numbers mean something just within
            // this list, so drags from elsewhere are left to the view.
            if (drag->source() != m_list->viewport() ||
                !drag->mimeData()->hasFormat(QLatin1String(kRowMimeType))) {
                return false;
            }
            drag->setDropAction(Qt::MoveAction);
            drag->accept();
            showDropLine(dropIndexAt(drag->position().toPoint()));
            return true;
        }
        case QEvent::DragLeave:
            m_dropLine->hide();
            return false;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            m_dropLine->hide();
            if (drop->source() != m_list->viewport() ||
                !drop->mimeData()->hasFormat(QLatin1String(kRowMimeType))) {
                return false;
            }
            // The payload is the row number as decimal text, written when the drag began; anything
            // that does not parse is accepted but moves nothing.
            bool ok = false;
            const int row = drop->mimeData()->data(QLatin1String(kRowMimeType)).toInt(&ok);
            drop->setDropAction(Qt::MoveAction);
            drop->accept();
            if (ok) {
                reorder(row, dropIndexAt(drop->position().toPoint()));
            }
            return true;
        }
        // Consumed even where there is no row, so a right click on the empty area opens no menu.
        case QEvent::ContextMenu: {
            const auto* menu = static_cast<QContextMenuEvent*>(event);
            if (const auto id = idAt(m_list->indexAt(menu->pos()))) {
                popupRowMenu(*id, menu->globalPos());
            }
            return true;
        }
        case QEvent::Resize:
            placeRowButtons(m_buttonsRow);
            return false;
        default:
            return false;
    }
}

// Sorts events by the object they were sent to. Returning true stops an event there; whatever is
// not handled falls through to the base class and reaches its target as usual.
bool RulesPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_rowText && event->type() == QEvent::MouseButtonPress &&
        m_buttonsRow.isValid()) {
        // Selecting text in a row makes it the row in use, as a click elsewhere on it does.
        m_list->setCurrentIndex(m_buttonsRow);
    } else if (watched == m_list->viewport()) {
        if (handleViewportEvent(event)) {
            return true;
        }
    } else if (watched == m_list && event->type() == QEvent::PaletteChange) {
        // The row's text takes the new look's card colours (the dark-mode toggle).
        placeRowButtons(m_buttonsRow);
    } else if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = m_list->currentIndex();
        const std::optional<std::int64_t> id = idAt(current);
        // The keys below act on the current row, so without one they go on to the view.
        if (id) {
            const bool menuKey =
                key->key() == Qt::Key_Menu ||
                (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
            if (menuKey) {
                // A menu opened by key has no pointer position, so it opens at the middle of the
                // row's top edge, mapped from viewport to screen coordinates.
                const QRect rect = m_list->visualRect(current);
                popupRowMenu(*id, m_list->viewport()->mapToGlobal(rect.topLeft() +
                                                                  QPoint(rect.width() / 2, 0)));
                return true;
            }
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                key->modifiers() == Qt::NoModifier) {
                editRule(*id);
                return true;
            }
            if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
                deleteRule(*id);
                return true;
            }
            if (key->modifiers() == Qt::AltModifier &&
                (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
                key->key() == Qt::Key_Up ? moveUp(*id) : moveDown(*id);
                return true;
            }
            // The whole text of the row in use, without selecting it first.
            if (key->matches(QKeySequence::Copy)) {
                // Taken from the model, so it does not depend on what is selected in the label.
                // Consuming the key keeps the view's own copy from overwriting the clipboard.
                QApplication::clipboard()->setText(current.data(RuleTextRole).toString());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace fw
