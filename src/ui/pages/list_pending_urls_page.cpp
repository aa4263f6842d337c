/*
 * Shows the pending links with a footer of actions on many links and handlers for one link. Model
 * and browser changes go through a timer to a refresh of the two quick buttons. A row, key, menu
 * or footer action asks the link operations or the bulk actions to do the work, and the outcome
 * ends in a report. Work over many links goes through one slot holding the current run's cancel
 * function: filled means busy, so a second run is refused, and the end of the run empties it
 * before the buttons are refreshed.
 */
#include "ui/pages/list_pending_urls_page.h"

#include "models/link_list_roles.h"
#include "ui/dialogs/add_url_dialog.h"
#include "ui/dialogs/bulk_url_action_dialog.h"
#include "ui/log.h"
#include "ui/navigator.h"
#include "ui/pages/select_browser_page.h"
#include "ui/pages/snooze_url_page.h"
#include "ui/widgets/empty_state_message.h"
#include "ui/widgets/menu_button.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <functional>

namespace fw {

namespace {

// The footer's row of controls: as wide as the page, scrolling sideways when the page is
// narrower than the controls, and only as tall as the row (and its scroll bar while shown).
class FooterArea : public QScrollArea {
public:
    // The area takes ownership of the row. As a resizable widget the row is stretched to the full
    // width, which lets its inner stretch push buttons apart, but never goes below its minimum
    // width; past that point the horizontal bar appears. The fixed vertical policy makes the
    // height follow sizeHint().
    explicit FooterArea(QWidget* row, QWidget* parent) : QScrollArea(parent) {
        setWidget(row);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // The bar's height is added only when the row's minimum width exceeds the viewport. With a 40
    // px row needing 600 px and a 14 px bar, a 500 px viewport gives 54 and a 700 px one gives 40.
    QSize sizeHint() const override {
        const int rowHeight = widget()->sizeHint().height();
        const bool scrolls = widget()->minimumSizeHint().width() > viewport()->width();
        return {widget()->sizeHint().width(),
                rowHeight + (scrolls ? horizontalScrollBar()->sizeHint().height() : 0)};
    }
    // A minimum width of zero lets the page become narrower than its controls; otherwise the row
    // would hold the window open and scrolling would never be needed.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        // Whether the bar shows depends on the width just set.
        if (height() != sizeHint().height()) {
            // The hint depends on the current width, which the layout cannot know by itself, so it
            // is told to ask again. The comparison keeps a resize that changes nothing from
            // starting another layout pass.
            updateGeometry();
        }
    }
};

// For example "Opening", 3 and 12 give "Opening 3 of 12…". The verb is read as Latin-1.
QString countText(const char* verb, int handled, int total) {
    return QStringLiteral("%1 %2 of %3…").arg(QLatin1String(verb)).arg(handled).arg(total);
}

}  // namespace

// The base class builds the list first, since its model is connected here. The footer must exist
// before updateCandidates() runs, because that writes to the footer's buttons.
ListPendingUrlsPage::ListPendingUrlsPage(Parts parts, PendingParts pending, QWidget* parent)
    : UrlPageBase(std::move(parts), EmptyStateMessage::noUrlsWaiting(), parent),
      m_intake(pending.intake),
      m_navigator(pending.navigator),
      m_bulk(pending.bulk) {
    setAccessibleName(QStringLiteral("Pending"));
    // The page becomes the owner of the bulk actions, which must not be null.
    m_bulk->setParent(this);
    cardDelegate().setRowControls(true);

    // With an interval of zero the timer fires once control is back in the event loop. Twenty row
    // signals in one turn restart it twenty times but cause one refresh.
    m_candidateTimer = new QTimer(this);
    m_candidateTimer->setSingleShot(true);
    m_candidateTimer->setInterval(0);
    connect(m_candidateTimer, &QTimer::timeout, this, &ListPendingUrlsPage::updateCandidates);
    // The list follows the store; so do the quick actions, which read from it too.
    QAbstractItemModel* model = listView()->model();
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(model, signal, this, &ListPendingUrlsPage::scheduleCandidates);
    }
    connect(model, &QAbstractItemModel::dataChanged, this,
            &ListPendingUrlsPage::scheduleCandidates);
    connect(model, &QAbstractItemModel::modelReset, this, &ListPendingUrlsPage::scheduleCandidates);
    connect(&operations(), &LinkOperations::browsersChanged, this,
            &ListPendingUrlsPage::scheduleCandidates);

    addFooter(buildFooter());

    auto* add = new QAction(QStringLiteral("Add Custom"), this);
    add->setShortcut(QKeySequence::New);
    // Anywhere in the window while the page is shown, also from the navigation list.
    add->setShortcutContext(Qt::WindowShortcut);
    connect(add, &QAction::triggered, this, &ListPendingUrlsPage::addUrls);
    addAction(add);
    // Called directly, so the quick buttons have their state and tooltips before the first model
    // change.
    updateCandidates();
}

// Left to Qt's parent-child cleanup, the bulk actions would be destroyed only after the members of
// this class and of UrlPageBase. Deleting them here also takes them off the page's list of
// children, so they are not deleted twice.
ListPendingUrlsPage::~ListPendingUrlsPage() {
    // A run under way stops with the bulk actions, without a word; they go before the
    // operations they use.
    delete m_bulk;
}

QWidget* ListPendingUrlsPage::buildFooter() {
    auto* footer = new QWidget;
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // A run's progress, shown above the controls while it lasts.
    m_progressRow = new QWidget(footer);
    auto* progress = new QHBoxLayout(m_progressRow);
    m_progressText = new QLabel(m_progressRow);
    m_progressText->setTextFormat(Qt::PlainText);
    m_progressBar = new QProgressBar(m_progressRow);
    m_progressBar->setTextVisible(false);
    m_progressBar->setAccessibleName(QStringLiteral("Progress"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_progressRow);
    // The click only calls the stored function. The row is hidden and the controls come back in
    // endRun().
    connect(m_cancel, &QPushButton::clicked, this, [this]() {
        if (m_run) {
            m_run();
        }
    });
    progress->addWidget(m_progressText);
    progress->addWidget(m_progressBar, 1);
    progress->addWidget(m_cancel);
    m_progressRow->hide();
    column->addWidget(m_progressRow);

    // Made without a parent because FooterArea adopts it below.
    auto* row = new QWidget;
    auto* controls = new QHBoxLayout(row);
    m_addCustom = new QPushButton(QStringLiteral("Add Custom"), row);
    m_addCustom->setToolTip(QStringLiteral("Add links by hand (Ctrl+N)"));
    connect(m_addCustom, &QPushButton::clicked, this, &ListPendingUrlsPage::addUrls);
    controls->addWidget(m_addCustom);
    controls->addStretch(1);

    m_applyRules = new QPushButton(QStringLiteral("Apply Manual Rules"), row);
    connect(m_applyRules, &QPushButton::clicked, this, &ListPendingUrlsPage::applyManualRules);
    controls->addWidget(m_applyRules);
    m_openLatest = new QPushButton(QStringLiteral("Open Latest"), row);
    connect(m_openLatest, &QPushButton::clicked, this,
            [this]() { executeQuickAction(BulkUrlActionKind::openLatest); });
    controls->addWidget(m_openLatest);
    m_openOldest = new QPushButton(QStringLiteral("Open Oldest"), row);
    connect(m_openOldest, &QPushButton::clicked, this,
            [this]() { executeQuickAction(BulkUrlActionKind::openOldest); });
    controls->addWidget(m_openOldest);
    m_bulkButton = new MenuButton(row);
    m_bulkButton->setText(QStringLiteral(":"));
    m_bulkButton->setToolTip(QStringLiteral("Bulk open and dismiss options"));
    m_bulkButton->setAccessibleName(QStringLiteral("Bulk open and dismiss options"));
    m_bulkButton->setPopupMode(QToolButton::InstantPopup);
    // A tool button does not own the menu it is given, so the button is passed as the menu's
    // parent to have both go together.
    m_bulkButton->setMenu(buildBulkMenu(m_bulkButton));
    controls->addWidget(m_bulkButton);

    column->addWidget(new FooterArea(row, footer));
    return footer;
}

QMenu* ListPendingUrlsPage::buildBulkMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setAccessibleName(QStringLiteral("Bulk open and dismiss options"));
    menu->addAction(QStringLiteral("Open all ready URLs"), this,
                    &ListPendingUrlsPage::openAllSelected);
    const std::pair<const char*, BulkUrlActionKind> entries[] = {
        {"Open n latest…", BulkUrlActionKind::openLatest},
        {"Open n oldest…", BulkUrlActionKind::openOldest},
        {"Dismiss n latest…", BulkUrlActionKind::dismissLatest},
        {"Dismiss n oldest…", BulkUrlActionKind::dismissOldest},
    };
    for (const auto& [text, kind] : entries) {
        // The texts hold an ellipsis outside Latin-1, hence fromUtf8. The lambda keeps its own
        // copy of the kind, as it outlives the loop.
        menu->addAction(QString::fromUtf8(text), this,
                        [this, kind = kind]() { promptBulkAction(kind); });
    }
    return menu;
}

// A title of only spaces counts as none and leaves the address alone; " News " gives "News" with
// the address on a second line.
QString ListPendingUrlsPage::tooltipForIntent(const std::optional<URLIntent>& intent) {
    if (!intent) {
        return QStringLiteral("No eligible URLs available.");
    }
    const QString title = intent->title.value_or(QString()).trimmed();
    return title.isEmpty() ? intent->url : title + u'\n' + intent->url;
}

void ListPendingUrlsPage::scheduleCandidates() {
    m_candidateTimer->start();
}

void ListPendingUrlsPage::updateCandidates() {
    const bool idle = !m_run;
    for (const bool latest : {true, false}) {
        std::optional<URLIntent> candidate;
        // A failed read leaves the candidate empty, so that button is disabled like one with
        // nothing to open, and the loop still serves the other button.
        try {
            candidate = m_bulk->candidateForOpen(latest);
        } catch (const std::exception& error) {
            qCWarning(lcUi, "Reading the next link to open failed: %s", error.what());
        }
        QPushButton* button = latest ? m_openLatest : m_openOldest;
        // The list can change during a run and trigger this refresh; without the idle test that
        // would enable the buttons again too early.
        button->setEnabled(idle && candidate.has_value());
        // A title is text, never markup: one that would read as markup is escaped.
        const QString tip = tooltipForIntent(candidate);
        // Escaping comes before the line break is inserted, or the break itself would be escaped
        // and shown as text. The paragraph around it makes Qt read the tip as rich text and turn
        // the escapes back into characters.
        button->setToolTip(Qt::mightBeRichText(tip)
                               ? QStringLiteral("<p>") +
                                     tip.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) +
                                     QStringLiteral("</p>")
                               : tip);
        // Gets the unescaped text, so a screen reader does not read out escapes.
        button->setAccessibleDescription(tip);
    }
}

// The runs report progress and their end on later turns of the event loop, never from within
// the call that starts them, so a run is begun once its handle is there.
void ListPendingUrlsPage::beginRun(std::function<void()> cancel) {
    // From here until endRun() the page counts as busy. Callers check that the slot is empty
    // first, since a second call would overwrite the cancel function of the run under way. Adding
    // links and the actions on single rows stay available.
    m_run = std::move(cancel);
    for (QWidget* control :
         {static_cast<QWidget*>(m_applyRules), static_cast<QWidget*>(m_bulkButton),
          static_cast<QWidget*>(m_openLatest), static_cast<QWidget*>(m_openOldest)}) {
        control->setEnabled(false);
    }
    m_progressText->clear();
    // A range from 0 to 0 makes the bar show activity without a value until the first progress
    // report brings a total.
    m_progressBar->setRange(0, 0);
    m_progressRow->show();
}

void ListPendingUrlsPage::showProgress(const QString& text, int handled, int total) {
    m_progressText->setText(text);
    // A total of 0 would bring back that valueless display, so the upper end is at least 1.
    m_progressBar->setRange(0, std::max(total, 1));
    m_progressBar->setValue(handled);
}

// The slot is emptied before updateCandidates(), which reads it to decide whether the Open buttons
// may be enabled; in the other order they would stay disabled until the next change.
void ListPendingUrlsPage::endRun(const OperationOutcome& outcome) {
    m_run = nullptr;
    m_progressRow->hide();
    m_applyRules->setEnabled(true);
    m_bulkButton->setEnabled(true);
    updateCandidates();
    report(outcome);
}

void ListPendingUrlsPage::open(std::int64_t id) {
    report(operations().open(id));
}

void ListPendingUrlsPage::dismiss(std::int64_t id) {
    report(operations().dismiss(id));
}

// The link is read first so the browser page can show it; a failed read is reported and no page
// opens. The choice arrives later through the callback, which works from the id.
void ListPendingUrlsPage::chooseBrowser(std::int64_t id) {
    if (!m_navigator) {
        return;
    }
    IntentOutcome read = operations().read(id);
    if (!read.intent) {
        report(read.outcome);
        return;
    }
    m_navigator->pushNamed(
        QLatin1String(SelectBrowserPage::kRoute),
        SelectBrowserPageArguments{std::move(*read.intent)},
        [page = QPointer(this), id](const std::any& result) {
            // The pointer form of any_cast gives null instead of throwing when the result is empty
            // or of another type, so leaving without a choice changes nothing. The QPointer covers
            // a page destroyed in the meantime.
            const auto* chosen = std::any_cast<BrowserAndProfileSelectResult>(&result);
            if (!page || !chosen) {
                return;
            }
            // Only names are passed on; a browser picked without a profile gives an empty
            // optional.
            const std::optional<QString> profile =
                chosen->profile ? std::optional(chosen->profile->name) : std::nullopt;
            page->report(page->operations().selectBrowser(id, chosen->browser.name, profile));
        });
}

// Same pattern as chooseBrowser(), but the link is not read beforehand because the snooze page
// takes no link.
void ListPendingUrlsPage::snooze(std::int64_t id) {
    if (!m_navigator) {
        return;
    }
    m_navigator->pushNamed(QLatin1String(SnoozeUrlPage::kRoute), SnoozeUrlPageArguments{},
                           [page = QPointer(this), id](const std::any& result) {
                               const auto* time = std::any_cast<SnoozeTime>(&result);
                               if (page && time) {
                                   page->report(page->operations().snooze(id, *time));
                               }
                           });
}

void ListPendingUrlsPage::addUrls() {
    AddURLDialog::ask(this, [page = QPointer(this)](std::optional<QStringList> lines) {
        if (!page || !lines) {
            return;
        }
        // The qualifier is needed: inside the class the plain name finds this method, not the free
        // function.
        const AddedUrls added = fw::addUrls(page->m_intake, *lines);
        page->report(
            {added.failed() ? OperationOutcome::Kind::failed : OperationOutcome::Kind::done,
             added.message()});
    });
}

void ListPendingUrlsPage::applyManualRules() {
    if (m_run) {
        return;
    }
    // The run works on the ids listed at this moment. Its progress comes as bare numbers, so the
    // text is composed here, whereas the bulk actions supply their own text to showProgress().
    const std::shared_ptr<LinkOperations::Run> run = operations().applyRulesToAll(
        shownIds(),
        [this](int handled, int total) {
            showProgress(countText("Applying rules to", handled, total), handled, total);
        },
        std::bind_front(&ListPendingUrlsPage::endRun, this));
    // The lambda holds a shared pointer, so the run stays alive at least until endRun() empties
    // the slot.
    beginRun([run]() { run->cancel(); });
}

// Goes through runBulk() like the menu entries, so a single link also gets the progress row and is
// refused while another run is active.
void ListPendingUrlsPage::executeQuickAction(BulkUrlActionKind kind) {
    runBulk({kind, 1, std::nullopt, std::nullopt});
}

// Whether a run is active is checked by runBulk() when the answer comes, not when the dialog
// opens.
void ListPendingUrlsPage::promptBulkAction(BulkUrlActionKind kind) {
    BulkUrlActionDialog::ask(this, kind,
                             [page = QPointer(this)](std::optional<BulkUrlActionRequest> request) {
                                 if (page && request) {
                                     page->runBulk(*request);
                                 }
                             });
}

void ListPendingUrlsPage::runBulk(const BulkUrlActionRequest& request) {
    if (m_run) {
        return;
    }
    const std::shared_ptr<BulkRun> run =
        m_bulk->execute(request, std::bind_front(&ListPendingUrlsPage::showProgress, this),
                        std::bind_front(&ListPendingUrlsPage::endRun, this));
    beginRun([run]() { run->cancel(); });
}

void ListPendingUrlsPage::openAllSelected() {
    if (m_run) {
        return;
    }
    // The list as it is now, newest first; links handled meanwhile are passed over.
    const std::shared_ptr<BulkRun> run = m_bulk->openAllSelected(
        shownIds(), std::bind_front(&ListPendingUrlsPage::showProgress, this),
        std::bind_front(&ListPendingUrlsPage::endRun, this));
    beginRun([run]() { run->cancel(); });
}

// Returns a copy in row order, so rows that come or go during a run do not shift what it works on.
// An empty list gives an empty vector.
std::vector<std::int64_t> ListPendingUrlsPage::shownIds() const {
    const QAbstractItemModel& model = *listView()->model();
    std::vector<std::int64_t> ids;
    ids.reserve(static_cast<std::size_t>(model.rowCount()));
    for (int row = 0; row < model.rowCount(); ++row) {
        ids.push_back(model.index(row, 0).data(LinkIdRole).toLongLong());
    }
    return ids;
}

void ListPendingUrlsPage::activateRow(std::int64_t id) {
    open(id);
}

// The delete key dismisses the link; it does not erase it.
void ListPendingUrlsPage::deleteRow(std::int64_t id) {
    dismiss(id);
}

// The modifiers must be exactly Ctrl, so Ctrl+S snoozes while Ctrl+Shift+S is left alone.
// Returning true tells the caller the key was used.
bool ListPendingUrlsPage::rowKey(std::int64_t id, const QKeyEvent& key) {
    // With Ctrl: plain letters typed in the list are a search.
    if (key.modifiers() != Qt::ControlModifier) {
        return false;
    }
    switch (key.key()) {
        case Qt::Key_S:
            snooze(id);
            return true;
        case Qt::Key_B:
            chooseBrowser(id);
            return true;
        default:
            return false;
    }
}

void ListPendingUrlsPage::addCardActions(LinkCardWidget::Actions& actions, std::int64_t id,
                                         const QModelIndex& index) {
    // The callbacks keep the id rather than the index, because a row number can change while the
    // card is open.
    actions.chooseBrowser = [this, id]() { chooseBrowser(id); };
    actions.snooze = [this, id]() { snooze(id); };
    actions.browserChoice = cardDelegate().browserChoice(index);
}

void ListPendingUrlsPage::fillRowMenu(QMenu& menu, std::int64_t id) {
    // The entries of the page's row menu, in the order the page offers them, with their keys.
    struct Entry {
        const char* text;
        QKeySequence key;
        std::function<void()> run;
    };
    // The array is local, but each function is copied into its menu action's connection and so
    // survives the return.
    const Entry entries[] = {
        {"Open", QKeySequence(Qt::Key_Return), [this, id]() { open(id); }},
        {"Dismiss", QKeySequence(QKeySequence::Delete), [this, id]() { dismiss(id); }},
        {"Notes", {}, [this, id]() { editNotes(id); }},
        {"Edit Labels", {}, [this, id]() { editLabels(id); }},
        {"Apply Rules", {}, [this, id]() { applyRules(id); }},
        {"Apply Rules (Dry run)", {}, [this, id]() { applyRules(id, true); }},
        {"History", {}, [this, id]() { history(id); }},
        {"Load Social Media Card", {}, [this, id]() { loadCard(id); }},
    };
    for (const Entry& entry : entries) {
        QAction* action = menu.addAction(QString::fromLatin1(entry.text), this, entry.run);
        // Shown beside the entry; the list's own keys carry them out.
        action->setShortcut(entry.key);
        // With the default window-wide context, Return and Delete here could compete with the
        // list's handling of the same keys.
        action->setShortcutContext(Qt::WidgetShortcut);
    }
}

}  // namespace fw
