/*
 * Shows the browsers and their profiles as a tree, with a loading page or a message in its place
 * while there are no rows. Status, favourites and browser lists arrive through three
 * subscriptions. Around each model reset the current row and the expansion are carried over by
 * name, since indexes do not survive it. Only one row at a time carries a live widget with
 * buttons: placeRow moves it to the hovered or current row. Buttons and keys both get their
 * actions from actionsFor, so they do the same things.
 */
#include "ui/widgets/browser_list.h"

#include "browsers/browser_list.h"
#include "browsers/favourites_store.h"
#include "browsers/open_browser.h"
#include "models/browser_list_model.h"
#include "ui/widgets/browser_list_delegate.h"
#include "ui/widgets/browser_row_widget.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace fw {

namespace {

// An index without this data, an invalid one included, yields the enumerator whose value is 0.
BrowserRowKind kindOf(const QModelIndex& index) {
    return static_cast<BrowserRowKind>(index.data(BrowserRowKindRole).toInt());
}

}  // namespace

// With the verb "Open", a browser "Alpha" and a profile "Work", the description is "Open Alpha
// Work" and the tooltip "Open Alpha Work (Enter)"; without a profile they end after the browser's
// name. The kind set here is what the Enter key looks for in eventFilter.
BrowserRowAction mainAction(const QString& verb, const Browser& browser,
                            const std::optional<BrowserProfile>& profile,
                            std::function<void()> run) {
    BrowserRowAction action;
    action.kind = BrowserRowAction::Kind::main;
    action.text = verb;
    action.accessibleDescription =
        verb + u' ' + browser.name + (profile ? u' ' + profile->name : QString());
    action.toolTip = action.accessibleDescription + QStringLiteral(" (Enter)");
    action.run = std::move(run);
    return action;
}

// The star's look is fixed from `favourites` when the action is built, while running it toggles
// whatever the store holds then. Without a profile the key stands for the browser itself.
BrowserRowAction favouriteAction(FavouritesStore& store, const QStringList& favourites,
                                 const Browser& browser,
                                 const std::optional<BrowserProfile>& profile,
                                 std::function<void(const QString& error)> failed) {
    const QString key = FavouritesStore::favouriteKey(
        browser.name, profile ? std::optional<QString>(profile->name) : std::nullopt);
    BrowserRowAction star;
    star.kind = BrowserRowAction::Kind::star;
    star.checked = favourites.contains(key);
    star.text = star.checked ? QStringLiteral("\u2605") : QStringLiteral("\u2606");
    star.accessibleName = QStringLiteral("Favourite");
    star.accessibleDescription = star.checked ? QStringLiteral("Remove from favourites")
                                              : QStringLiteral("Add to favourites");
    star.toolTip = star.accessibleDescription + QStringLiteral(" (F)");
    // Keeps a reference to the store, which must therefore outlive the action, but its own copy of
    // the key. A failure goes to `failed` as text instead of leaving as an exception, which must
    // not pass through Qt's event handling.
    star.run = [&store, key, failed = std::move(failed)]() {
        try {
            store.toggleFavourite(key);
        } catch (const std::exception& error) {
            if (failed) {
                failed(QString::fromUtf8(error.what()));
            }
        }
    };
    return star;
}

// Keep this in step with the code: Enter, F, Right and Left are handled in eventFilter, Tab
// follows the order set in placeRow, and Up and Down are left to the view.
QString BrowserList::keysHelp(const QString& mainAction) {
    return QStringLiteral(
               "Up/Down: move between rows; Enter: %1; F: mark or unmark as favourite; "
               "Right/Left: show/hide profiles; Tab: the row's buttons")
        .arg(mainAction);
}

BrowserList::BrowserList(BrowsersPubSubReplay& browsers, FavouritesStore& favourites,
                         Options options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_browsers(browsers),
      m_favourites(favourites),
      m_model(new BrowserListModel(this)) {
    m_view = new QTreeView(this);
    m_view->setHeaderHidden(true);
    m_view->setModel(m_model);
    // The delegate asks the same function as the live row widget, so both work from one set of
    // actions for a row.
    m_delegate = new BrowserListDelegate(
        [this](const QModelIndex& index) { return actionsFor(index); }, m_view);
    m_view->setItemDelegate(m_delegate);
    m_view->setUniformRowHeights(false);
    m_view->setAnimated(false);
    m_view->setExpandsOnDoubleClick(true);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without mouse tracking the view would emit `entered` only while a mouse button is held, and
    // the row widget would not follow the pointer.
    m_view->setMouseTracking(true);
    m_view->setAccessibleName(QStringLiteral("Browsers"));
    m_view->setToolTip(keysHelp(m_options.enterAction));
    m_view->setAccessibleDescription(m_view->toolTip());
    // Two filters are needed: key presses reach the view itself, while the pointer leaving is
    // reported to its viewport.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);

    m_loading = new QWidget(this);
    auto* loading = new QVBoxLayout(m_loading);
    loading->addStretch(1);
    auto* loadingText = new QLabel(QStringLiteral("Loading"), m_loading);
    loadingText->setAlignment(Qt::AlignCenter);
    loading->addWidget(loadingText);
    m_busy = new QProgressBar(m_loading);
    m_busy->setRange(0, 0);  // busy: no known end
    m_busy->setTextVisible(false);
    m_busy->setMaximumWidth(160);
    m_busy->setAccessibleName(QStringLiteral("Loading"));
    loading->addWidget(m_busy, 0, Qt::AlignHCenter);
    loading->addStretch(1);

    m_message = new QLabel(this);
    m_message->setAlignment(Qt::AlignCenter);
    // The message can contain an error text from outside this class; as plain text, any markup in
    // it is shown literally.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);

    // Shown while some profile has containers: opening one needs an add-on in the browser.
    m_containerNote = new QLabel(containerNoteText(), this);
    m_containerNote->setTextFormat(Qt::PlainText);
    m_containerNote->setWordWrap(true);
    m_containerNote->setContentsMargins(8, 6, 8, 6);
    // Selectable, to copy the address into the browser: opened from here it would come back.
    m_containerNote->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                             Qt::TextSelectableByKeyboard);
    m_containerNote->setAccessibleName(m_containerNote->text());
    m_containerNote->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // One of the three pages is up at a time, chosen by updateState. The container note lies
    // outside the stack, so it shows or hides independently of the page.
    m_stack = new QStackedLayout;
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_message);
    m_stack->addWidget(m_view);
    column->addLayout(m_stack, 1);
    column->addWidget(m_containerNote);
    // Focus given to the list goes to the tree, where the event filter handles the keys.
    setFocusProxy(m_view);

    connect(m_view, &QAbstractItemView::entered, this, &BrowserList::placeRow);
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { placeRow(current); });
    // Runs while the old rows can still be read, the last moment to note the current row by name.
    // Dropping the row index and widget keeps placeRow from comparing with, or clearing, a row
    // that is gone.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this]() {
        rememberCurrent();
        m_rowIndex = QPersistentModelIndex();
        m_row.clear();  // the view lets go of its index widgets with the rows
    });
    // Expansion comes before the current row: making a row current leads to placeRow, and the
    // "Profiles" button built there reads whether the row is expanded.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this]() {
        applyExpansion();
        restoreCurrent();
        updateState();
    });
    // Expanding by mouse (the arrow, a double click) is a choice as well.
    for (auto signal : {&QTreeView::expanded, &QTreeView::collapsed}) {
        // One handler serves both signals; the captured `signal` tells which of them fired.
        connect(m_view, signal, this, [this, signal](const QModelIndex& index) {
            // Expansion set by applyExpansion is not a choice. Recorded here, a default would be
            // frozen and would no longer follow a change in the favourites.
            if (m_applyingExpansion) {
                return;
            }
            const bool shown = signal == &QTreeView::expanded;
            const QString name = index.data(BrowserNameRole).toString();
            if (kindOf(index) == BrowserRowKind::browser) {
                m_shown.insert(name, shown);
                // The "Profiles" button says the other way now.
                if (QModelIndex(m_rowIndex) == index) {
                    // Forgetting the index gets past placeRow's early return for an unchanged row.
                    // The new widget then replaces the old one at the same index, and the view
                    // deletes the old one.
                    m_rowIndex = QPersistentModelIndex();
                    placeRow(index);
                }
            } else if (kindOf(index) == BrowserRowKind::otherProfiles) {
                m_othersShown.insert(name, shown);
            }
        });
    }

    // Subscribed only now that the widgets and the model's connections exist, so a callback that
    // comes at once can already use them.
    m_statusSubscription = m_browsers.subscribeStatus(
        this, [this](const DiscoveryStatus& status) { onStatus(status); });
    m_favouritesSubscription = m_favourites.subscribe(
        this, [this](const QStringList& favourites) { m_model->setFavourites(favourites); });
    m_browsersSubscription =
        m_browsers.subscribe(this, [this](const std::vector<Browser>& list) { onBrowsers(list); });
    // Picks the first page even if no callback has run yet: with no rows, no list and no error,
    // that is the loading page.
    updateState();
}

BrowserList::~BrowserList() = default;

// Null while no row carries the widget, as after a model reset until placeRow runs again.
BrowserRowWidget* BrowserList::activeRow() const {
    return m_row;
}

QString BrowserList::containerNoteText() {
    return QStringLiteral(
               "Containers open through the \u201copen url in container\u201d add-on "
               "(\u201cOpen external links in a container\u201d), which each profile with "
               "containers needs installed. Get it at:\n%1")
        .arg(QLatin1String(kContainerAddOnUrl));
}

void BrowserList::onBrowsers(const std::vector<Browser>& browsers) {
    // Set before the model changes, because updateState, which runs on a model reset, reads it to
    // tell an empty list from one that has not come yet.
    m_listKnown = true;
    const bool hasContainers = std::any_of(browsers.begin(), browsers.end(), [](const Browser& b) {
        return std::any_of(b.profiles.begin(), b.profiles.end(),
                           [](const BrowserProfile& profile) { return profile.container; });
    });
    // Worked out anew for each list, so the note goes away once no profile has a container.
    m_containerNote->setVisible(hasContainers);
    m_model->setBrowsers(browsers);
}

void BrowserList::onStatus(const DiscoveryStatus& status) {
    m_running = status.running;
    m_error = status.error;
    updateState();
}

// Read from the page on show rather than from the flags, so it matches what the user sees; empty
// while the tree is up.
QString BrowserList::stateText() const {
    if (m_stack->currentWidget() == m_view) {
        return {};
    }
    if (m_stack->currentWidget() == m_loading) {
        return QStringLiteral("Loading");
    }
    return m_message->text();
}

// Rows win over everything else: with three browsers listed, neither a new discovery nor its error
// replaces the tree. The other pages matter only for an empty model.
void BrowserList::updateState() {
    if (m_model->rowCount() > 0) {
        m_stack->setCurrentWidget(m_view);
        return;
    }
    // A running discovery hides an earlier error. When none is running, an absent list without an
    // error still counts as loading; "No browsers found" needs a list that has come and is empty.
    if (m_running || (!m_listKnown && !m_error)) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    if (m_error) {
        m_message->setText(QStringLiteral("Could not list the browsers: ") + *m_error);
        m_message->setStyleSheet(QStringLiteral("color: #b00020;"));
    } else {
        m_message->setText(QStringLiteral("No browsers found"));
        // Takes away the red that an earlier error may have left on the same label.
        m_message->setStyleSheet(QString());
    }
    m_message->setAccessibleName(m_message->text());
    m_stack->setCurrentWidget(m_message);
}

// A choice stored under the browser's name beats the default, so it survives model resets. With
// only expandFavourites on, a browser with a favourite profile opens by itself, unless `false` is
// stored for it, in which case it stays closed.
void BrowserList::applyExpansion() {
    // Held for the whole loop, since setExpanded emits the same signals as a click on the arrow.
    m_applyingExpansion = true;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex browser = m_model->index(row, 0);
        const QString name = browser.data(BrowserNameRole).toString();
        const bool byDefault =
            m_options.expandAll ||
            (m_options.expandFavourites && browser.data(BrowserHasFavouriteProfilesRole).toBool());
        m_view->setExpanded(browser, m_shown.value(name, byDefault));
        for (int child = 0; child < m_model->rowCount(browser); ++child) {
            const QModelIndex others = m_model->index(child, 0, browser);
            if (kindOf(others) == BrowserRowKind::otherProfiles) {
                // This group starts closed even with expandAll; only a stored choice opens it.
                m_view->setExpanded(others, m_othersShown.value(name, false));
            }
        }
    }
    m_applyingExpansion = false;
}

bool BrowserList::profilesShown(const QString& browserName) const {
    const QModelIndex browser = m_model->indexOf(browserName);
    return browser.isValid() && m_view->isExpanded(browser);
}

// The choice is stored even when no such browser is listed, and applyExpansion uses it if one
// turns up later. When the row does change, the expanded or collapsed signal stores the same value
// again and rebuilds the row's buttons.
void BrowserList::setProfilesShown(const QString& browserName, bool shown) {
    const QModelIndex browser = m_model->indexOf(browserName);
    m_shown.insert(browserName, shown);
    if (browser.isValid()) {
        m_view->setExpanded(browser, shown);
    }
}

// Built anew on each call, so the actions reflect the current favourites and expansion. A profile
// row gets just what the builder returns; a browser row may get "Profile Manager" and "Profiles"
// after that. The group of other profiles has no actions, which is why Enter expands it instead.
std::vector<BrowserRowAction> BrowserList::actionsFor(const QModelIndex& index) {
    const Browser* browser = m_model->browserAt(index);
    if (!browser || kindOf(index) == BrowserRowKind::otherProfiles || !m_options.actionsBuilder) {
        return {};
    }
    if (const BrowserProfile* profile = m_model->profileAt(index)) {
        return m_options.actionsBuilder(*browser, *profile);
    }
    std::vector<BrowserRowAction> actions = m_options.actionsBuilder(*browser, std::nullopt);
    if (browser->profileManagerArgument && !browser->isSelf) {
        BrowserRowAction manager;
        manager.text = QStringLiteral("Profile Manager");
        manager.accessibleDescription = QStringLiteral("Open profile manager for ") + browser->name;
        manager.toolTip = manager.accessibleDescription;
        // Holds its own copy of the browser, as the model's entry may have been replaced by the
        // time the button is pressed.
        manager.run = [this, chosen = *browser]() {
            const BrowserLaunch launch = openBrowser(chosen, std::nullopt, true);
            if (!launch.started()) {
                emit launchFailed(launch.error);
            }
        };
        actions.push_back(std::move(manager));
    }
    if (!browser->profiles.empty()) {
        // The state is fixed in both the text and the action: built while expanded, the button
        // says "Hide" and sets `false`. It is right only as long as the row is rebuilt after each
        // change, which the expanded and collapsed handler sees to.
        const bool shown = m_view->isExpanded(index);
        BrowserRowAction profiles;
        profiles.text = QStringLiteral("Profiles");
        profiles.accessibleDescription =
            (shown ? QStringLiteral("Hide profiles for ") : QStringLiteral("Show profiles for ")) +
            browser->name;
        profiles.toolTip = profiles.accessibleDescription + QStringLiteral(" (Right/Left)");
        profiles.run = [this, name = browser->name, shown]() { setProfilesShown(name, !shown); };
        actions.push_back(std::move(profiles));
    }
    return actions;
}

// Moves the live widget to `index`. The early return keeps the present widget, and any focus on
// its buttons, when the same row is entered again.
void BrowserList::placeRow(const QModelIndex& index) {
    if (index.isValid() && m_row && QModelIndex(m_rowIndex) == index) {
        return;
    }
    // The old row widget goes on a later turn (one of its buttons may be what led here); until
    // then it is hidden, so that only one is ever seen.
    if (m_row) {
        m_row->hide();
    }
    if (m_rowIndex.isValid()) {
        m_view->setIndexWidget(m_rowIndex, nullptr);
    }
    m_rowIndex = QPersistentModelIndex();
    m_row.clear();
    // An invalid index only takes the old widget away and leaves no row with one.
    if (!index.isValid()) {
        return;
    }
    // The callback runs later, when rows may have moved or gone; a plain index must not be kept
    // that long. Making the target current while it carries the widget ends in the early return
    // above, so the widget calling back is not replaced.
    const QPersistentModelIndex target = index;
    auto* row = new BrowserRowWidget(actionsFor(index), [this, target]() {
        if (target.isValid()) {
            m_view->setCurrentIndex(target);
            m_view->setFocus(Qt::MouseFocusReason);
        }
    });
    // The widget gets the height the delegate reports for this row, so that it neither spills over
    // the next row nor leaves a gap.
    QStyleOptionViewItem option;
    option.initFrom(m_view);
    option.rect = m_view->visualRect(index);
    row->setFixedHeight(m_delegate->sizeHint(option, index).height());
    m_view->setIndexWidget(index, row);
    m_rowIndex = index;
    m_row = row;
    // Tab goes from the list to this row's buttons.
    QWidget* previous = m_view;
    // For buttons A, B and C the order becomes view, A, B, C. It is set for each new widget,
    // because its buttons are new too.
    for (QToolButton* button : row->buttons()) {
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
}

// Runs the first action of this kind, or nothing if the row has none. It returns right after the
// run, which may change the model and leave `index` stale.
void BrowserList::runAction(const QModelIndex& index, BrowserRowAction::Kind kind) {
    for (const BrowserRowAction& action : actionsFor(index)) {
        if (action.kind == kind && action.run) {
            action.run();
            return;
        }
    }
}

// Keeps names instead of an index, because a reset invalidates every index, persistent ones too.
// With no current row the old key is dropped, so that restoreCurrent selects nothing.
void BrowserList::rememberCurrent() {
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid()) {
        m_currentKey.reset();
        return;
    }
    RowKey key;
    key.browser = current.data(BrowserNameRole).toString();
    // Without a profile name the key's profile stays unset, and the lookup is then made by the
    // browser's name alone.
    if (const QVariant profile = current.data(BrowserProfileNameRole); profile.isValid()) {
        key.profile = profile.toString();
    }
    key.otherProfiles = kindOf(current) == BrowserRowKind::otherProfiles;
    m_currentKey = key;
}

// Falls back step by step: if "Work" of "Alpha" was current and is gone, the row of "Alpha"
// becomes current; if that is gone as well, nothing is selected here. A vanished group of other
// profiles also falls back to its browser.
void BrowserList::restoreCurrent() {
    if (!m_currentKey) {
        return;
    }
    QModelIndex found = m_model->indexOf(m_currentKey->browser, m_currentKey->profile);
    if (m_currentKey->otherProfiles) {
        const QModelIndex browser = m_model->indexOf(m_currentKey->browser);
        found = browser;
        for (int child = 0; child < m_model->rowCount(browser); ++child) {
            const QModelIndex others = m_model->index(child, 0, browser);
            if (kindOf(others) == BrowserRowKind::otherProfiles) {
                found = others;
            }
        }
    }
    if (!found.isValid()) {
        found = m_model->indexOf(m_currentKey->browser);
    }
    if (found.isValid()) {
        m_view->setCurrentIndex(found);
    }
}

bool BrowserList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = m_view->currentIndex();
        // Keypad Enter carries the keypad modifier, so that one is ignored. With Ctrl, Shift or
        // Alt held, the key goes on to the view.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (current.isValid() && plain) {
            switch (key->key()) {
                case Qt::Key_Return:
                case Qt::Key_Enter: {
                    const std::vector<BrowserRowAction> actions = actionsFor(current);
                    const bool hasMain =
                        std::any_of(actions.begin(), actions.end(), [](const auto& action) {
                            return action.kind == BrowserRowAction::Kind::main;
                        });
                    // A row without a main action, such as the group of other profiles, opens or
                    // closes on Enter. With neither an action nor children the key does nothing,
                    // but is still consumed.
                    if (hasMain) {
                        runAction(current, BrowserRowAction::Kind::main);
                    } else if (m_model->rowCount(current) > 0) {
                        m_view->setExpanded(current, !m_view->isExpanded(current));
                    }
                    return true;
                }
                case Qt::Key_F:
                    runAction(current, BrowserRowAction::Kind::star);
                    // Consumed even when the row has no star; otherwise the view's type-ahead
                    // search would jump to a row starting with F.
                    return true;
                case Qt::Key_Right:
                case Qt::Key_Left:
                    // On a browser row the arrows count as a choice and are stored. On other rows
                    // the view handles them itself, and expanding the group that way is still
                    // recorded through its signals.
                    if (kindOf(current) == BrowserRowKind::browser) {
                        setProfilesShown(current.data(BrowserNameRole).toString(),
                                         key->key() == Qt::Key_Right);
                        return true;
                    }
                    break;
                default:
                    break;
            }
        }
    }
    // With no current row, placeRow gets an invalid index and just removes the widget. The event
    // is not consumed, so the viewport still receives it.
    if (watched == m_view->viewport() && event->type() == QEvent::Leave &&
        !m_view->viewport()->rect().contains(m_view->viewport()->mapFromGlobal(QCursor::pos()))) {
        // Entering the row widget itself also leaves the viewport; only a real exit moves the
        // row widget back to the current row.
        placeRow(m_view->currentIndex());
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace fw
