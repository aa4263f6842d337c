/*
 * Asks where one link should open and hands the answer to the caller's hooks. The constructor lays
 * the prompt out as the home screen of an inner Navigator and, after the first paint, subscribes
 * to the browser list; each list that arrives rebuilds the cards in onBrowsers(). Choices of a
 * browser or an app go through open() or openInApp(), which start the program before anything is
 * reported. These and snooze() and dismiss() end in send(), which reports the result, sets
 * m_reported and closes the window. A failed start or report shows a message and leaves the window
 * open.
 */
#include "ui/open_link_prompt_window.h"

#include "browsers/browser_list.h"
#include "browsers/open_url_in_browser.h"
#include "core/console.h"
#include "intents/url_intent.h"
#include "models/browser_list_model.h"
#include "models/single_link_model.h"
#include "rules/site_rule.h"
#include "ui/first_paint.h"
#include "ui/navigator.h"
#include "ui/pages/select_browser_page.h"
#include "ui/widgets/browser_list.h"
#include "ui/widgets/image_painter.h"
#include "ui/widgets/link_card_view.h"
#include "ui/widgets/message_bar.h"
#include "ui/window_accessibility.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

namespace fw {

namespace {

constexpr int kIconSide = 48;
// Tied to Key_1 to Key_9 in keyPressEvent(): a card shows a number only if a digit key can reach
// it.
constexpr int kDigitCards = 9;
// Discovery starts by then even if the window has not painted (kept covered, or not shown).
constexpr std::chrono::seconds kDiscoveryLatest{1};

QPushButton* button(const QString& text, QWidget* parent) {
    auto* result = new QPushButton(text, parent);
    result->setAccessibleName(text);
    return result;
}

// Puts the keyboard on the browser's row once the list shows it.
void focusBrowserRow(BrowserList& list, const QString& browserName) {
    // The name is captured by value because pick may run long after this function has returned.
    auto pick = [&list, browserName]() {
        const QModelIndex row = list.model()->indexOf(browserName);
        if (row.isValid()) {
            list.view()->setCurrentIndex(row);
            list.view()->scrollTo(row);
        }
        return row.isValid();
    };
    if (pick()) {
        return;
    }
    // The slot must disconnect itself, but its handle exists only once connect() returns, so both
    // share it through this pointer. With the list as context, the connection also ends when the
    // list is destroyed.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(list.model(), &QAbstractItemModel::modelReset, &list,
                                   [pick, connection]() {
                                       // A reset that still lacks the browser keeps the connection
                                       // waiting. The first success ends it, so later refreshes do
                                       // not pull the current row away from where the user has
                                       // moved it.
                                       if (pick()) {
                                           QObject::disconnect(*connection);
                                       }
                                   });
}

}  // namespace

OpenLinkPromptWindow::OpenLinkPromptWindow(PromptStart start, BrowsersPubSubReplay& browsers,
                                           FavouritesStore& favourites, Hooks hooks,
                                           QWidget* parent)
    : QWidget(parent), m_start(std::move(start)), m_hooks(std::move(hooks)) {
    setWindowTitle(QString::fromLatin1(kTitle));
    // A question about one link, not a place to work in: tiling window managers float it
    // over the windows they tile, and screen readers announce it as a dialog.
    setWindowFlag(Qt::Dialog);
    exposeWindowsToAssistiveTechnology();
    // The close() at the end of send() must not delete the object while its methods are still
    // running.
    setAttribute(Qt::WA_DeleteOnClose, false);
    holdPaintThreadsUntilFirstPaint(this, kDiscoveryLatest);
    // The prompt is the home screen; a browser's profiles open as a page above it.
    auto* home = new QWidget(this);
    // The inner role leaves navigatorKey() to the main window's navigator.
    m_navigator = new Navigator([home]() { return home; }, this, Navigator::Role::inner);
    registerSelectBrowserRoute(*m_navigator, browsers, favourites);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_navigator);
    // The navigator asks for its home screen only when it is needed; this puts it in the stack
    // now, before it is filled below.
    m_navigator->home();
    auto* layout = new QVBoxLayout(home);

    layout->addWidget(new LinkCardView(new SingleLinkModel(intent()), false, home));

    // In full and selectable: the card shortens long links.
    m_link = new QLabel(home);
    m_link->setTextFormat(Qt::PlainText);
    m_link->setText(m_start.url);
    m_link->setWordWrap(true);
    m_link->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_link->setAccessibleName(m_start.url);
    layout->addWidget(m_link);

    auto* divider = new QFrame(home);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    // Both hooks are needed: without openApp the cards would have nothing to call. The list is
    // read once here and not changed afterwards, so the indexes captured by the cards stay valid.
    if (m_hooks.appsForLink && m_hooks.openApp) {
        m_apps = m_hooks.appsForLink(m_start.url);
    }
    if (!m_apps.empty()) {
        auto* heading = new QLabel(QStringLiteral("Apps"), home);
        heading->setAccessibleName(heading->text());
        layout->addWidget(heading);
    }
    for (std::size_t i = 0; i < m_apps.size(); ++i) {
        const AppChoice& app = m_apps[i];
        QPushButton* card = button(QStringLiteral("Open in ") + app.entryName, home);
        card->setIcon(QIcon(browserIconPixmap(
            app.icon.isEmpty() ? std::nullopt : std::optional(app.icon), kIconSide)));
        card->setIconSize(QSize(kIconSide, kIconSide));
        card->setStyleSheet(QStringLiteral("text-align: left; padding: 6px;"));
        connect(card, &QPushButton::clicked, this,
                [this, index = static_cast<int>(i)]() { openInApp(index); });
        layout->addWidget(card);
        m_appButtons.append(card);
    }

    m_browsersState = new QLabel(QStringLiteral("Looking for browsers…"), home);
    m_browsersState->setAccessibleName(m_browsersState->text());
    layout->addWidget(m_browsersState);
    // The scroll area takes all the spare height, so a long list of browsers scrolls instead of
    // pushing the buttons below out of the window.
    auto* scroll = new QScrollArea(home);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* cards = new QWidget(scroll);
    m_cards = new QVBoxLayout(cards);
    m_cards->setContentsMargins(0, 0, 0, 0);
    // This stretch stays last: onBrowsers() inserts its rows before it, which keeps a short list
    // at the top.
    m_cards->addStretch(1);
    scroll->setWidget(cards);
    layout->addWidget(scroll, 1);

    // A link with no site gives nothing to remember a choice for: the box then names the whole
    // link and stays disabled.
    const std::optional<QString> site = siteOfLink(m_start.url);
    const QString alwaysText =
        QStringLiteral("Always open links from %1 here").arg(site.value_or(m_start.url));
    m_always = new QCheckBox(alwaysText, home);
    m_always->setAccessibleName(alwaysText);
    m_always->setEnabled(site.has_value());
    layout->addWidget(m_always);

    m_waiting = new QLabel(home);
    m_waiting->setTextFormat(Qt::PlainText);
    m_waiting->setVisible(false);
    layout->addWidget(m_waiting);

    m_messageBar = new MessageBar(home);
    layout->addWidget(m_messageBar);

    auto* bar = new QHBoxLayout();
    m_openDefault = button(QStringLiteral("Open Default"), home);
    // Enabled by the first list in onBrowsers(). The Enter key does not go through this button, so
    // openDefault() checks m_browsersKnown itself.
    m_openDefault->setEnabled(false);
    m_snooze = button(QStringLiteral("Snooze"), home);
    m_dismiss = button(QStringLiteral("Dismiss"), home);
    m_openDefault->setToolTip(QStringLiteral("Enter"));
    m_snooze->setToolTip(QStringLiteral("S"));
    m_dismiss->setToolTip(QStringLiteral("D"));
    bar->addWidget(m_openDefault);
    bar->addStretch(1);
    bar->addWidget(m_snooze);
    bar->addWidget(m_dismiss);
    layout->addLayout(bar);
    connect(m_openDefault, &QPushButton::clicked, this, &OpenLinkPromptWindow::openDefault);
    connect(m_snooze, &QPushButton::clicked, this, &OpenLinkPromptWindow::snooze);
    connect(m_dismiss, &QPushButton::clicked, this, &OpenLinkPromptWindow::dismiss);

    resize(480, 520);
    // Discovery reads every browser's files on a worker thread: it starts once the window is
    // on the screen, so that it does not hold up the first paint. The cards fill in after.
    runAfterFirstPaint(
        this,
        [this, &browsers]() {
            // The list is held by reference until this runs, so it must outlive the wait for the
            // first paint.
            m_browsersSubscription = browsers.subscribe(
                this, [this](const std::vector<Browser>& list) { onBrowsers(list); });
        },
        kDiscoveryLatest);
}

OpenLinkPromptWindow::~OpenLinkPromptWindow() = default;

std::optional<BrowserProfile> OpenLinkPromptWindow::_defaultProfile(const Browser& browser) {
    // The first profile marked default wins, then the first profile of all. With A and B, B is
    // taken if only B is marked and A if neither is; a browser without profiles gives nullopt.
    for (const BrowserProfile& profile : browser.profiles) {
        if (profile.isDefault) {
            return profile;
        }
    }
    if (!browser.profiles.empty()) {
        return browser.profiles.front();
    }
    return std::nullopt;
}

void OpenLinkPromptWindow::onBrowsers(const std::vector<Browser>& browsers) {
    // A refresh publishes an empty list before the discovered one; the last list stands.
    m_browsers.clear();
    for (const Browser& browser : browsers) {
        // This program would only take the link back in.
        if (!browser.isSelf) {
            // Cards and digit keys count positions in this filtered list. If this program stands
            // between X and Y, Y gets index 1, the number 2 and the key 2.
            m_browsers.push_back(browser);
        }
    }
    // Set for an empty list too: from here on Enter gets an answer, if only the message that no
    // browser was found.
    m_browsersKnown = true;
    // Deleting a row deletes its two buttons and takes it out of the layout, so the button lists
    // must be cleared along with it.
    for (QWidget* row : std::exchange(m_cardRows, {})) {
        delete row;
    }
    m_browserButtons.clear();
    m_moreButtons.clear();
    for (std::size_t i = 0; i < m_browsers.size(); ++i) {
        const Browser& browser = m_browsers[i];
        const int index = static_cast<int>(i);
        auto* row = new QWidget(m_cards->parentWidget());
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        // Index 8 is labelled "9" and the name; index 9 and beyond show the name alone.
        const QString text = index < kDigitCards
                                 ? QStringLiteral("%1  %2").arg(index + 1).arg(browser.name)
                                 : browser.name;
        QPushButton* card = button(text, row);
        card->setIcon(QIcon(browserIconPixmap(browser, kIconSide)));
        card->setIconSize(QSize(kIconSide, kIconSide));
        card->setStyleSheet(QStringLiteral("text-align: left; padding: 6px;"));
        connect(card, &QPushButton::clicked, this, [this, index]() { openIn(index); });
        line->addWidget(card, 1);
        QPushButton* more = button(QStringLiteral("More"), row);
        more->setAccessibleDescription(
            QStringLiteral("The profiles of %1, and every other browser").arg(browser.name));
        more->setToolTip(more->accessibleDescription());
        connect(more, &QPushButton::clicked, this, [this, index]() { showProfiles(index); });
        line->addWidget(more);
        m_cards->insertWidget(index, row);
        m_cardRows.append(row);
        m_browserButtons.append(card);
        m_moreButtons.append(more);
    }
    const QString state = m_browsers.empty() ? QStringLiteral("No browser was found.") : QString();
    m_browsersState->setText(state);
    m_browsersState->setAccessibleName(state);
    m_browsersState->setVisible(!state.isEmpty());
    m_openDefault->setEnabled(true);
}

// A count of 1 gets the singular sentence and 3 gives "3 more links are waiting in Pending"; zero
// or less empties and hides the line.
void OpenLinkPromptWindow::setWaitingLinks(int count) {
    const QString text = count == 1
                             ? QStringLiteral("1 more link is waiting in Pending")
                             : QStringLiteral("%1 more links are waiting in Pending").arg(count);
    m_waiting->setText(count > 0 ? text : QString());
    m_waiting->setAccessibleName(m_waiting->text());
    m_waiting->setVisible(count > 0);
}

void OpenLinkPromptWindow::openIn(int index) {
    // A digit key can point past the last card: 7 with three browsers asks for index 6 and does
    // nothing.
    if (index < 0 || index >= static_cast<int>(m_browsers.size())) {
        return;
    }
    const Browser& browser = m_browsers[static_cast<std::size_t>(index)];
    open(browser, _defaultProfile(browser));
}

void OpenLinkPromptWindow::openInApp(int index) {
    // m_reported is tested here because send() would refuse a second answer only after the app had
    // already started.
    if (m_reported || index < 0 || index >= static_cast<int>(m_apps.size())) {
        return;
    }
    const AppChoice& app = m_apps[static_cast<std::size_t>(index)];
    if (!started(m_hooks.openApp(app))) {
        return;
    }
    // The main instance records the opening under the app's name; "Always open links from …"
    // names browsers only, so it is not taken from an app's card.
    PromptResult result;
    result.kind = PromptResult::Kind::open;
    result.browserName = app.entryName;
    send(std::move(result));
}

void OpenLinkPromptWindow::showProfiles(int index) {
    if (m_reported || index < 0 || index >= static_cast<int>(m_browsers.size()) ||
        m_navigator->depth() > 0) {
        return;
    }
    // The callback runs when the page is popped. The pointer form of any_cast gives nullptr for an
    // empty result instead of throwing.
    const bool shown = m_navigator->pushNamed(
        QLatin1String(SelectBrowserPage::kRoute), SelectBrowserPageArguments{intent()},
        [this](const std::any& result) {
            // Back (or Esc) chose nothing: the prompt is as it was.
            if (const auto* chosen = std::any_cast<BrowserAndProfileSelectResult>(&result)) {
                open(chosen->browser,
                     chosen->profile ? chosen->profile : _defaultProfile(chosen->browser));
            }
        });
    if (!shown) {
        return;
    }
    // The cast relies on registerSelectBrowserRoute() building a SelectBrowserPage for this route;
    // a successful push has just put it on top.
    auto* page = static_cast<SelectBrowserPage*>(m_navigator->top());
    page->setFocus();
    // The row is found by name, not by index: the page has its own list, which may be ordered
    // differently or still be filling.
    focusBrowserRow(*page->browserList(), m_browsers[static_cast<std::size_t>(index)].name);
}

SelectBrowserPage* OpenLinkPromptWindow::profilesPage() const {
    // currentWidget() is used because top() is not const: it may build the home screen.
    return m_navigator->depth() > 0 ? qobject_cast<SelectBrowserPage*>(m_navigator->currentWidget())
                                    : nullptr;
}

URLIntent OpenLinkPromptWindow::intent() const {
    URLIntent intent(m_start.url);
    intent.selectBrowserName = m_start.browserName;
    intent.selectBrowserProfileName = m_start.profileName;
    return intent;
}

void OpenLinkPromptWindow::openDefault() {
    if (!m_browsersKnown) {
        return;
    }
    // Tries the browser selected for this link, then the first in the list, then shows a message.
    // With nothing selected and browsers A and B, A opens with its default profile.
    const SelectedBrowser selected = loadSelectedBrowser(intent(), m_browsers);
    if (selected.browser) {
        open(*selected.browser,
             selected.profile ? selected.profile : _defaultProfile(*selected.browser));
    } else if (!m_browsers.empty()) {
        open(m_browsers.front(), _defaultProfile(m_browsers.front()));
    } else {
        m_messageBar->showMessage(
            {QStringLiteral("No browser was found to open the link in."), true});
    }
}

void OpenLinkPromptWindow::open(const Browser& browser,
                                const std::optional<BrowserProfile>& profile) {
    if (m_reported) {
        return;
    }
    // The browser starts before the choice is reported, so a failed start is never recorded as an
    // opening and another card can be tried.
    if (!started(m_hooks.open(browser, profile, m_start.url))) {
        return;
    }
    PromptResult result;
    result.kind = PromptResult::Kind::open;
    result.browserName = browser.name;
    // For a browser without profiles the profile name stays as PromptResult leaves it.
    if (profile) {
        result.profileName = profile->name;
    }
    result.always = m_always->isEnabled() && m_always->isChecked();
    send(std::move(result));
}

// The hooks return an empty string for success and otherwise the text to show, which goes to both
// the console and the message bar.
bool OpenLinkPromptWindow::started(const QString& error) {
    if (error.isEmpty()) {
        return true;
    }
    consoleLine(error);
    m_messageBar->showMessage({error, true});
    return false;
}

// Nothing is started here, so the m_reported check in send() is enough.
void OpenLinkPromptWindow::snooze() {
    PromptResult result;
    result.kind = PromptResult::Kind::snooze;
    send(std::move(result));
}

void OpenLinkPromptWindow::dismiss() {
    PromptResult result;
    result.kind = PromptResult::Kind::dismiss;
    send(std::move(result));
}

void OpenLinkPromptWindow::send(PromptResult result) {
    if (m_reported) {
        return;
    }
    // Filled in here for every kind of answer, so callers set only what differs.
    result.windowId = m_start.windowId;
    result.url = m_start.url;
    const QString error = m_hooks.report(result);
    if (!error.isEmpty()) {
        const QString text = QStringLiteral("Forkwise did not get the choice: ") + error;
        consoleLine(text);
        m_messageBar->showMessage({text, true});
        // m_reported stays false, so the user can answer again.
        return;
    }
    m_reported = true;
    close();
}

void OpenLinkPromptWindow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Keypad digits carry KeypadModifier and some layouts need Shift for digits, so both are
    // ignored: keypad 3 still opens index 2. Ctrl, Alt and Meta remain and rule the prompt's keys
    // out.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    // The prompt's keys are the prompt's: not while a page covers it.
    const bool promptKey = modifiers == Qt::NoModifier && m_navigator->depth() == 0;
    const auto handled = [&]() {
        // Tested before promptKey, which Ctrl would make false; this way the link can also be
        // copied while a page covers the prompt.
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(m_start.url);
            return true;
        }
        if (!promptKey) {
            return false;
        }
        if (key >= Qt::Key_1 && key <= Qt::Key_9) {
            // Key_1 gives index 0. A digit without a card still counts as handled.
            openIn(key - Qt::Key_1);
        } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            openDefault();
        } else if (key == Qt::Key_Escape) {
            // Esc closes the window without going through send(), unlike D, which reports a
            // dismissal first.
            close();
        } else if (key == Qt::Key_S) {
            snooze();
        } else if (key == Qt::Key_D) {
            dismiss();
        } else {
            return false;
        }
        return true;
    };
    if (handled()) {
        event->accept();
    } else {
        QWidget::keyPressEvent(event);
    }
}

}  // namespace fw
