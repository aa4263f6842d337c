#include "ui/main_view.h"

#include "core/console.h"
#include "settings/preferences.h"
#include "ui/alert_label.h"
#include "ui/assets.h"
#include "ui/link_label.h"
#include "ui/title_bar.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/message_bar.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#ifndef FW_BUILD_NUMBER
#define FW_BUILD_NUMBER "0"
#endif

namespace fw {

namespace {
constexpr int kDividerWidth = 12;

// The page list. The style's focus mark on the current row is a faint line on the selection's
// blue; this ring in the selection's text colour shows at a glance where the keyboard is.
class NavigationList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void paintEvent(QPaintEvent* event) override {
        QListWidget::paintEvent(event);
        QListWidgetItem* current = currentItem();
        if (!hasFocus() || !current) {
            return;
        }
        QPainter painter(viewport());
        painter.setPen(QPen(palette().color(QPalette::HighlightedText), 2));
        painter.drawRect(visualItemRect(current).adjusted(1, 1, -2, -2));
    }
};

const QString kLoading = QStringLiteral("Loading");
const QString kOwnName = QStringLiteral("Forkwise");
}  // namespace

AppInfo currentAppInfo() {
    QString name = QGuiApplication::applicationDisplayName();
    if (name.isEmpty()) {
        name = QCoreApplication::applicationName();
    }
    return {name, QCoreApplication::applicationVersion(), QStringLiteral(FW_BUILD_NUMBER),
            QCoreApplication::applicationName()};
}

MainView::MainView(ShellHooks hooks, QWidget* parent) : QWidget(parent), m_hooks(std::move(hooks)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTitleBar());

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setHandleWidth(kDividerWidth);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(buildNavigationPane());
    auto* pageArea = new QWidget(m_splitter);
    auto* pageColumn = new QVBoxLayout(pageArea);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    m_pageStack = new QStackedWidget(pageArea);
    pageColumn->addWidget(m_pageStack, 1);
    m_messageBar = new MessageBar(pageArea);
    pageColumn->addWidget(m_messageBar);
    m_splitter->addWidget(pageArea);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 3);
    layout->addWidget(m_splitter, 1);

    updateStatusLines();
    showPage(Page::pending);

    // The application information is read after the view is up, as it would come from a
    // service; until then the version line says "Loading".
    QTimer::singleShot(0, this, [this]() { setAppInfo(currentAppInfo()); });
    if (m_hooks.watchBrowserList) {
        m_browsersSubscription = m_hooks.watchBrowserList(
            [this](const BrowserListSummary& list) { onBrowserList(list); });
    }
}

MainView::~MainView() = default;

QWidget* MainView::buildTitleBar() {
    auto* bar = new TitleBar(this);
    m_titleBar = bar;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 4, 4);

    m_icon = new QLabel(bar);
    m_icon->setAccessibleName(QStringLiteral("Forkwise icon"));
    m_icon->setPixmap(appIconPixmap(24, devicePixelRatioF()));
    row->addWidget(m_icon);

    m_title = new QLabel(QStringLiteral("Forkwise"), bar);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    row->addWidget(m_title);
    row->addStretch(1);

    m_menuButton = new MenuButton(bar);
    m_menuButton->setText(QStringLiteral("\u22ee"));
    m_menuButton->setToolTip(QStringLiteral("Menu"));
    m_menuButton->setAccessibleName(QStringLiteral("Menu"));
    m_menuButton->setFocusPolicy(Qt::StrongFocus);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setAutoRaise(true);
    auto* menu = new QMenu(m_menuButton);
    menu->addAction(QStringLiteral("Dark Mode Toggle"), this, []() {
        try {
            prefs::setDarkMode(!darkModeNotifier().value());
        } catch (const PreferenceError& error) {
            // The theme changes all the same; only the next start will not remember it.
            consoleError(error);
        }
    });
    // Ctrl+Q is the window's (it works wherever the focus is): an action here with the same
    // keys would make the shortcut ambiguous.
    menu->addAction(QStringLiteral("Terminate / Quit"), this, [this]() {
        if (m_hooks.quit) {
            m_hooks.quit();
        }
    });
    m_menuButton->setMenu(menu);
    row->addWidget(m_menuButton);
    bar->addWindowButtons(*row);

    m_closeButton = new QToolButton(bar);
    m_closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_closeButton->setToolTip(QStringLiteral("Close"));
    m_closeButton->setAccessibleName(QStringLiteral("Close"));
    m_closeButton->setFocusPolicy(Qt::StrongFocus);
    m_closeButton->setAutoRaise(true);
    // Through the window's own close, which hides it while the tray can bring it back.
    connect(m_closeButton, &QToolButton::clicked, this, [this]() { window()->close(); });
    row->addWidget(m_closeButton);
    return bar;
}

QWidget* MainView::buildNavigationPane() {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only a stop for Tab with nothing to show for it: the list and the link inside take it.
    scroll->setFocusPolicy(Qt::NoFocus);

    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(4, 4, 4, 8);

    m_navigation = new NavigationList(content);
    m_navigation->setAccessibleName(QStringLiteral("Pages"));
    m_navigation->setTextElideMode(Qt::ElideRight);
    m_navigation->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_navigation->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_navigation->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_navigation->setFrameShape(QFrame::NoFrame);
    for (Page page : kPages) {
        m_navigation->addItem(pageTitle(page));
    }
    connect(m_navigation, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < static_cast<int>(kPages.size())) {
            showPage(kPages[row]);
        }
    });
    // A screen reader chooses an entry by selecting it, which leaves the current row where it
    // was: the shown page follows the selection as well.
    connect(m_navigation, &QListWidget::itemSelectionChanged, this, [this]() {
        const QList<QListWidgetItem*> selected = m_navigation->selectedItems();
        if (selected.size() == 1) {
            const int row = m_navigation->row(selected.front());
            if (row >= 0 && row < static_cast<int>(kPages.size())) {
                showPage(kPages[row]);
            }
        }
    });
    column->addWidget(m_navigation);
    column->addStretch(1);

    m_installWarning = new AlertLabel(
        QStringLiteral("Warning: Forkwise not installed properly, please reinstall."), content);
    m_installWarning->setVisible(false);
    column->addWidget(m_installWarning);
    m_registerWarning = new AlertLabel(
        QStringLiteral(
            "Forkwise is not registered as a browser yet: press Set as default browser in "
            "Settings"),
        content);
    m_registerWarning->setVisible(false);
    column->addWidget(m_registerWarning);
    m_defaultWarning = new AlertLabel(
        QStringLiteral("Warning: Forkwise not set as default browser. Goto 'Settings' to fix."),
        content);
    m_defaultWarning->setVisible(false);
    column->addWidget(m_defaultWarning);
    // All are mended on the Settings page.
    for (AlertLabel* warning : {m_installWarning, m_registerWarning, m_defaultWarning}) {
        warning->setActivatable(true);
        connect(warning, &AlertLabel::activated, this, [this]() { showPage(Page::settings); });
    }

    m_versionLine = new LinkLabel(content);
    m_versionLine->setWordWrap(true);
    m_versionLine->setToolTip(projectHomePage());
    connect(m_versionLine, &LinkLabel::activated, this, &MainView::onVersionLineActivated);
    column->addWidget(m_versionLine);

    scroll->setWidget(content);
    return scroll;
}

void MainView::showPage(Page page) {
    m_page = page;
    auto found = m_pages.find(page);
    if (found == m_pages.end()) {
        QWidget* screen =
            m_hooks.createPage ? m_hooks.createPage(page, m_pageStack, *m_messageBar) : nullptr;
        if (!screen) {
            auto* placeholder = new QLabel(pageTitle(page), m_pageStack);
            placeholder->setAlignment(Qt::AlignCenter);
            screen = placeholder;
        }
        m_pageStack->addWidget(screen);
        // Tab goes from the page list straight into the page, before the lines below the list.
        QWidget::setTabOrder(m_navigation, screen);
        found = m_pages.emplace(page, screen).first;
    }
    m_pageStack->setCurrentWidget(found->second);
    const int row = static_cast<int>(page);
    if (m_navigation->currentRow() != row) {
        QSignalBlocker block(m_navigation);
        m_navigation->setCurrentRow(row);
    }
}

QWidget* MainView::pageWidget(Page page) const {
    auto found = m_pages.find(page);
    return found == m_pages.end() ? nullptr : found->second;
}

void MainView::setAppInfo(const AppInfo& info) {
    m_appName = info.appName;
    m_version = info.version;
    m_buildNumber = info.buildNumber;
    updateStatusLines();
}

void MainView::onBrowserList(const BrowserListSummary& list) {
    // The default's name is kept across lists: a refresh starts with an empty list, and the
    // warning should not flicker while the new one is read.
    if (list.httpsDefaultName) {
        m_defaultBrowserName = list.httpsDefaultName;
    }
    m_isRegistered = list.containsSelf;
    m_entryBroken = list.selfEntryBroken;
    m_openerElsewhere = list.desktopOpenerElsewhere;
    updateStatusLines();
}

void MainView::updateStatusLines() {
    const bool notRegistered = m_isRegistered.has_value() && !*m_isRegistered;
    const bool knowsEnough = m_defaultBrowserName.has_value() || m_isRegistered.value_or(false);
    const bool notDefault = !m_defaultBrowserName.has_value() ||
                            !m_defaultBrowserName->startsWith(kOwnName) || m_openerElsewhere;
    m_installWarning->setVisible(m_entryBroken);
    m_registerWarning->setVisible(notRegistered && !m_entryBroken);
    m_defaultWarning->setVisible(knowsEnough && notDefault);
    m_versionLine->setText(m_appName.value_or(kLoading) + QLatin1Char(' ') +
                           m_version.value_or(kLoading) + QLatin1Char('+') +
                           m_buildNumber.value_or(kLoading));
}

void MainView::onVersionLineActivated() {
    if (m_hooks.openLinkMenu) {
        m_hooks.openLinkMenu(m_versionLine, projectHomePage());
    }
}

void MainView::placeDivider() {
    const int total = m_splitter->width() - m_splitter->handleWidth();
    if (total > 0) {
        m_splitter->setSizes({total / 4, total - total / 4});
    }
}

void MainView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Until the view is first shown the divider follows the size it gets; from then on it
    // stays where the user drags it.
    if (!m_dividerPlaced) {
        placeDivider();
    }
}

void MainView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_dividerPlaced) {
        placeDivider();
        m_dividerPlaced = true;
    }
}

}  // namespace fw
