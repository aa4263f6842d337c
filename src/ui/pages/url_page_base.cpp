/*
 * Shows a link model as a flat list, with at most one live card widget laid over the hovered or
 * current row. Hovering, moving the current row, selecting and changed data all lead to placeCard,
 * which swaps the card; m_cardIndex, m_cardSelected and m_card describe that card and have to
 * change together. Keys, context menus and the pointer leaving arrive through eventFilter, which
 * hands them to the row menu, the search field or the page's virtual hooks. The link operations
 * look rows up by id when they need one, and their results go to the message bar.
 */
#include "ui/pages/url_page_base.h"

#include "models/link_list_model.h"
#include "models/link_list_roles.h"
#include "ui/dialogs/label_selector_dialog.h"
#include "ui/dialogs/notes_dialog.h"
#include "ui/dialogs/rule_simulation_result_dialog.h"
#include "ui/dialogs/url_history_dialog.h"
#include "ui/first_paint.h"
#include "ui/log.h"
#include "ui/widgets/empty_state_message.h"
#include "ui/widgets/link_card_delegate.h"
#include "ui/widgets/link_card_widget.h"
#include "ui/widgets/link_search_bar.h"
#include "ui/widgets/message_bar.h"

#include <QAbstractItemModel>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QTreeView>
#include <QVBoxLayout>

namespace fw {

// The order of the steps matters: the layout takes the search bar before the stack, so the bar
// sits on top, and updateEmptyState needs both the stack and the holder to exist.
UrlPageBase::UrlPageBase(Parts parts, EmptyStateMessage* emptyState, QWidget* parent)
    : QWidget(parent),
      m_model(parts.model),
      m_operations(parts.operations),
      m_messageBar(parts.messageBar),
      m_openInBrowser(std::move(parts.openInBrowser)),
      m_apps(std::move(parts.apps)),
      m_emptyState(emptyState) {
    // As children of the page, the model and the operations live as long as it does, so the raw
    // pointers held by the members and lambdas stay valid. Neither may be null.
    m_model->setParent(this);
    m_operations->setParent(this);

    // A flat tree view rather than a list view: with rows of different heights a list view
    // measures every row up front (100,000 records read), while a tree view scrolling by
    // rows measures only the rows on screen.
    m_list = new QTreeView(this);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setModel(m_model);
    m_delegate = new LinkCardDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view emits entered for a pointer moving with no button down only when mouse tracking is
    // on; without it, hovering would not bring up a card.
    m_list->setMouseTracking(true);
    m_list->setAccessibleName(QStringLiteral("Links"));
    // Key presses reach the list itself, while context menus and leave events reach its viewport,
    // so eventFilter has to watch both.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);

    // The empty panel joins the stack when the list is first empty: until then no layout asks
    // for its size, which would lay out its text in a font of its own before the list shows.
    m_emptyHolder = m_emptyState->centredIn(this);
    m_emptyHolder->hide();

    // The list or the empty panel, and below them the page's footer, if it has one.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Over any other model m_searchBar stays null, which eventFilter checks before it calls
    // takeTyping.
    if (auto* links = qobject_cast<LinkListModel*>(m_model)) {
        addSearchBar(*links);
    }
    m_stack = new QStackedLayout;
    m_stack->addWidget(m_list);
    // The stretch of 1 gives the spare height to the list or the empty panel; the search bar and a
    // footer keep their own height.
    m_layout->addLayout(m_stack, 1);

    connect(m_list, &QAbstractItemView::entered, this, &UrlPageBase::placeCard);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { placeCard(current); });
    // A click on the hovered row selects it: its card takes the selection's colours.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this]() { placeCard(m_cardIndex); });
    // A card stands for one state of its row: when the row changes, so does the card.
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) {
                // With the card on row 5, a change to rows 3 to 7 rebuilds it, and a change to
                // rows 8 to 9 leaves it alone.
                if (m_cardIndex.isValid() && m_cardIndex.row() >= first.row() &&
                    m_cardIndex.row() <= last.row()) {
                    // The row and its selection are the same as before, so placeCard would return
                    // early and keep the outdated card. Clearing m_cardIndex first, with the row
                    // kept in a copy, forces a new one.
                    const QModelIndex again = m_cardIndex;
                    m_cardIndex = QPersistentModelIndex();
                    placeCard(again);
                }
            });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(m_model, signal, this, &UrlPageBase::updateEmptyState);
    }
    // A reset does not announce its rows as inserted or removed, so it needs a connection of its
    // own.
    connect(m_model, &QAbstractItemModel::modelReset, this, &UrlPageBase::updateEmptyState);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &UrlPageBase::updateEmptyState);
    // The model may have been filled before the connections were made, so the first state is set
    // by hand.
    updateEmptyState();
    setFocusProxy(m_list);
    // The rest of a long list, at the start and after each new search text, is read once its
    // first screen is on show.
    if (auto* links = qobject_cast<LinkListModel*>(m_model)) {
        const auto readRestAfterPaint = [this, links]() {
            if (links->holdsFirstRowsOnly()) {
                runAfterFirstPaint(m_list->viewport(), [links]() { links->readAllIds(); });
            }
        };
        // Once for the rows the model already holds, then again after each reset.
        readRestAfterPaint();
        connect(links, &QAbstractItemModel::modelReset, this, readRestAfterPaint);
    }
}

UrlPageBase::~UrlPageBase() = default;

// Runs from the constructor before the stack joins m_layout, which is what puts the bar above the
// list.
void UrlPageBase::addSearchBar(LinkListModel& links) {
    m_searchBar = new LinkSearchBar(links, this);
    m_layout->addWidget(m_searchBar);
    auto* find = new QShortcut(QKeySequence::Find, this);
    // The shortcut works only while the focus is in this page or one of its children, so it does
    // not answer for other parts of the window.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, m_searchBar, &LinkSearchBar::focusField);
    connect(m_searchBar, &LinkSearchBar::leaveDown, this, [this]() {
        // Going down from the field keeps the current row if there is one; otherwise the first row
        // becomes current, so that the arrow keys and Enter have a row to work on. An empty list
        // only takes the focus.
        if (!m_list->currentIndex().isValid() && m_model->rowCount() > 0) {
            m_list->setCurrentIndex(m_model->index(0, 0));
        }
        m_list->setFocus(Qt::TabFocusReason);
    });
}

LinkCardWidget* UrlPageBase::activeCard() const {
    return m_card;
}

// No id comes back for an invalid index or for a row whose model gives none under LinkIdRole.
// Callers take that as "no link here" and do nothing.
std::optional<std::int64_t> UrlPageBase::idOf(const QModelIndex& index) const {
    const QVariant id = index.data(LinkIdRole);
    if (!index.isValid() || !id.isValid()) {
        return std::nullopt;
    }
    return id.toLongLong();
}

// Searches from the first row and stops at the first match; the result is an invalid index when
// the link is not among the rows, which callers must check.
QModelIndex UrlPageBase::rowOfId(std::int64_t id) const {
    const QModelIndexList found = m_model->match(
        m_model->index(0, 0), LinkIdRole, QVariant::fromValue(qint64{id}), 1, Qt::MatchExactly);
    return found.isEmpty() ? QModelIndex() : found.first();
}

void UrlPageBase::updateEmptyState() {
    const bool empty = m_model->rowCount() == 0;
    // The index is negative only until the holder has been added, so later calls do not add it
    // twice.
    if (empty && m_stack->indexOf(m_emptyHolder) < 0) {
        m_stack->addWidget(m_emptyHolder);
    }
    m_stack->setCurrentWidget(empty ? m_emptyHolder : m_list);
}

// Removes the old card, then builds one for the link on the index; an invalid index or a row
// without an id just leaves the list without a card.
void UrlPageBase::placeCard(const QModelIndex& index) {
    const bool selected = index.isValid() && m_list->selectionModel()->isSelected(index);
    // Nothing to do when the same row already has a live card drawn for the same selection state.
    // m_card turns null by itself when the view deletes the widget, and the card is then built
    // again.
    if (index.isValid() && m_card && QModelIndex(m_cardIndex) == index &&
        m_cardSelected == selected) {
        return;
    }
    // The old card goes on a later turn (one of its buttons may be what led here); until then
    // it is hidden, so that only one card is ever seen.
    if (m_card) {
        m_card->hide();
    }
    if (m_cardIndex.isValid()) {
        m_list->setIndexWidget(m_cardIndex, nullptr);
    }
    // Cleared before the early return below, so that a row without an id leaves no trace of the
    // old card.
    m_cardIndex = QPersistentModelIndex();
    m_card.clear();
    const std::optional<std::int64_t> id = idOf(index);
    if (!id) {
        return;
    }
    LinkCardWidget::Actions actions;
    actions.openInBrowser = m_openInBrowser;
    actions.apps = m_apps;
    // The id is captured, not the index: the row is looked up when the button is pressed, and if
    // the link has gone by then no menu opens. The menu's corner goes to the button's bottom left.
    actions.showMenu = [this, id = *id](QWidget* anchor) {
        const QModelIndex row = rowOfId(id);
        if (row.isValid()) {
            popupRowMenu(row, anchor->mapToGlobal(QPoint(0, anchor->height())));
        }
    };
    actions.loadCard = [this, id = *id]() { loadCard(id); };
    actions.pictures = &m_delegate->pictures();
    // Called after the shared actions are set and before they are moved into the card, so a page
    // can add to them or replace them.
    addCardActions(actions, *id, index);
    auto* card = new LinkCardWidget(index, selected, std::move(actions));
    // As tall as the painted row: the view sizes a row by its widget.
    QStyleOptionViewItem option;
    // The delegate gets the list's font and palette and the row's own rectangle, so that it
    // measures under the same conditions as the list.
    option.initFrom(m_list);
    option.rect = m_list->visualRect(index);
    card->setFixedHeight(m_delegate->sizeHint(option, index).height());
    connect(card, &LinkCardWidget::openFailed, this, [this](const QString& error) {
        report({OperationOutcome::Kind::failed, error});
    });
    m_list->setIndexWidget(index, card);
    m_cardIndex = index;
    m_cardSelected = selected;
    m_card = card;
}

QMenu* UrlPageBase::buildRowMenu(std::int64_t id, const QModelIndex& row, QWidget* parent) {
    auto* menu = new QMenu(parent);
    // The menu takes the link's URL as its name, so a screen reader says which link it acts on.
    menu->setAccessibleName(row.data(LinkUrlRole).toString());
    fillRowMenu(*menu, id);
    return menu;
}

void UrlPageBase::popupRowMenu(const QModelIndex& index, const QPoint& globalPos) {
    const std::optional<std::int64_t> id = idOf(index);
    if (!id) {
        return;
    }
    QMenu* menu = buildRowMenu(*id, index, this);
    // popup returns at once, so the menu has to outlive this call; without this attribute each
    // closed menu would stay a child of the page until the page goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void UrlPageBase::addFooter(QWidget* footer) {
    footer->setParent(this);
    m_layout->addWidget(footer);
}

void UrlPageBase::deleteRow(std::int64_t /*id*/) {}

bool UrlPageBase::rowKey(std::int64_t /*id*/, const QKeyEvent& /*key*/) {
    return false;
}

void UrlPageBase::addCardActions(LinkCardWidget::Actions& /*actions*/, std::int64_t /*id*/,
                                 const QModelIndex& /*index*/) {}

// Needs a search bar; the caller checks for one.
bool UrlPageBase::takeTyping(const QKeyEvent& key) {
    // Text typed in the list is a search: "/" asks for the field, any other printable key goes
    // into it. Space stays with the list, and keys with Ctrl or Alt are commands.
    if ((key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ||
        key.text().isEmpty() || key.key() == Qt::Key_Space || !key.text().at(0).isPrint()) {
        return false;
    }
    if (key.text() == u"/") {
        m_searchBar->focusField();
    } else {
        m_searchBar->typeInto(key);
    }
    return true;
}

std::optional<std::int64_t> UrlPageBase::currentId() const {
    return idOf(m_list->currentIndex());
}

// The order decides who gets a key: menu keys, Enter and Delete first, then the search field, then
// rowKey. On a page with a search bar, rowKey therefore sees no plain printable key but Space; a
// plain "r" is a search, while Ctrl+R reaches it.
bool UrlPageBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = m_list->currentIndex();
        const std::optional<std::int64_t> id = idOf(current);
        const bool menuKey = key->key() == Qt::Key_Menu ||
                             (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
        if (id && menuKey) {
            // The menu opens at the middle of the row's top edge: for a row 600 wide, 300 from its
            // left side.
            const QRect rect = m_list->visualRect(current);
            popupRowMenu(current, m_list->viewport()->mapToGlobal(rect.topLeft() +
                                                                  QPoint(rect.width() / 2, 0)));
            return true;
        }
        if (id && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            activateRow(*id);
            return true;
        }
        if (id && key->key() == Qt::Key_Delete) {
            deleteRow(*id);
            return true;
        }
        if (m_searchBar && takeTyping(*key)) {
            return true;
        }
        if (id && rowKey(*id, *key)) {
            return true;
        }
    }
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::ContextMenu) {
            const auto* menu = static_cast<QContextMenuEvent*>(event);
            // Below the last row indexAt gives an invalid index and no menu opens, but the event
            // still counts as handled.
            popupRowMenu(m_list->indexAt(menu->pos()), menu->globalPos());
            return true;
        }
        // Entering the card itself also leaves the viewport; only a real exit moves the card
        // back to the focused row.
        if (event->type() == QEvent::Leave &&
            !m_list->viewport()->rect().contains(
                m_list->viewport()->mapFromGlobal(QCursor::pos()))) {
            // Without the focus the list loses its card altogether, since an invalid index only
            // removes.
            placeCard(m_list->hasFocus() ? m_list->currentIndex() : QModelIndex());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UrlPageBase::report(const OperationOutcome& outcome) {
    showOutcomeOn(m_messageBar, outcome);
}

void UrlPageBase::showNotice(const QString& text) {
    if (m_messageBar) {
        m_messageBar->showMessage({text, false, {}, {}, MessageBar::kShortTimeout});
    }
}

// A dry run changes no link through applyRules: it shows the simulated result in a dialog, or
// reports the outcome when there is no result.
void UrlPageBase::applyRules(std::int64_t id, bool dry) {
    if (!dry) {
        report(m_operations->applyRules(id));
        return;
    }
    SimulationOutcome simulated = m_operations->simulate(id);
    if (!simulated.result) {
        report(simulated.outcome);
        return;
    }
    RuleSimulationResultDialog::show(this, {std::move(*simulated.result)});
}

void UrlPageBase::editLabels(std::int64_t id) {
    const QModelIndex row = rowOfId(id);
    if (!row.isValid()) {
        return;
    }
    // The answer comes through a callback, by which time the page may be gone, hence the QPointer.
    // No value leaves the labels as they are, while an empty list is a value and is passed on to
    // setLabels.
    LabelSelectorDialog::ask(this, QStringLiteral("Labels"),
                             row.data(LinkLabelsRole).toStringList(),
                             [page = QPointer(this), id](std::optional<QStringList> labels) {
                                 if (page && labels) {
                                     page->report(page->m_operations->setLabels(id, *labels));
                                 }
                             });
}

void UrlPageBase::editNotes(std::int64_t id) {
    const QModelIndex row = rowOfId(id);
    if (!row.isValid()) {
        return;
    }
    // As with labels, an empty text is an answer and is passed on to setNotes; only a missing
    // value changes nothing.
    NotesDialog::ask(this, row.data(LinkNotesRole).toString(),
                     [page = QPointer(this), id](std::optional<QString> notes) {
                         if (page && notes) {
                             page->report(page->m_operations->setNotes(id, *notes));
                         }
                     });
}

void UrlPageBase::history(std::int64_t id) {
    HistoryOutcome found = m_operations->history(id);
    if (!found.intent) {
        report(found.outcome);
        return;
    }
    UrlHistoryDialog::show(this, *found.intent, std::move(found.actions));
}

void UrlPageBase::loadCard(std::int64_t id) {
    m_operations->loadCard(id, this, [page = QPointer(this), id](const OperationOutcome& outcome) {
        // Only a failure with both the page and the message bar still there goes on to the retry
        // message. Any other outcome is reported the usual way, or dropped when the page is gone.
        if (!page || outcome.kind != OperationOutcome::Kind::failed || !page->m_messageBar) {
            if (page) {
                page->report(outcome);
            }
            return;
        }
        MessageBar::Message message;
        message.text = outcome.message;
        message.error = true;
        message.actionLabel = QStringLiteral("Try again");
        // The message can stay up longer than the page, so the button checks the page again before
        // it starts another load.
        message.action = [page, id]() {
            if (page) {
                page->loadCard(id);
            }
        };
        page->m_messageBar->showMessage(std::move(message));
    });
}

}  // namespace fw
