#pragma once

#include "core/subscription.h"
#include "ui/page.h"
#include "ui/shell_hooks.h"

#include <QWidget>

#include <map>
#include <optional>

class QLabel;
class QListWidget;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QFrame;

namespace fw {

class AlertLabel;
class LinkLabel;
class MessageBar;
class TitleBar;

// The program name, version and build number, as the version line shows them, and the name
// of the installed package.
struct AppInfo {
    QString appName;
    QString version;
    QString buildNumber;
    QString packageName;
};
// Read from the running application (name, version) and the build.
AppInfo currentAppInfo();

// The main window's content: a title bar, the page navigation on the left with status lines
// below it, and the shown page on the right. Pages are built when first shown and kept, so a
// page keeps its state while the window is hidden or another page is shown.
class MainView : public QWidget {
    Q_OBJECT
public:
    explicit MainView(ShellHooks hooks, QWidget* parent = nullptr);
    ~MainView() override;

    Page page() const { return m_page; }
    void showPage(Page page);
    // The screen (or placeholder) of `page`; nullptr until the page was first shown.
    QWidget* pageWidget(Page page) const;

    // Arrives once, shortly after creation.
    void setAppInfo(const AppInfo& info);
    void onBrowserList(const BrowserListSummary& list);

    // The parts a person looks at, for tests.
    QListWidget* navigationList() const { return m_navigation; }
    QSplitter* splitter() const { return m_splitter; }
    // The title bar is built here and may be placed by the frame around the view, above the
    // screens that cover the view (it stays while they show).
    TitleBar* titleBar() const { return m_titleBar; }
    QToolButton* menuButton() const { return m_menuButton; }
    QToolButton* closeButton() const { return m_closeButton; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* iconLabel() const { return m_icon; }
    LinkLabel* versionLine() const { return m_versionLine; }
    AlertLabel* installWarning() const { return m_installWarning; }
    AlertLabel* registerWarning() const { return m_registerWarning; }
    AlertLabel* defaultBrowserWarning() const { return m_defaultWarning; }
    // The window's message line, shared by the pages.
    MessageBar* messageBar() const { return m_messageBar; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildTitleBar();
    QWidget* buildNavigationPane();
    void updateStatusLines();
    void placeDivider();
    void onVersionLineActivated();

    ShellHooks m_hooks;
    std::optional<QString> m_appName;
    std::optional<QString> m_version;
    std::optional<QString> m_buildNumber;
    Page m_page = Page::pending;
    Subscription m_browsersSubscription;
    std::optional<QString> m_defaultBrowserName;
    std::optional<bool> m_isRegistered;
    bool m_entryBroken = false;
    bool m_openerElsewhere = false;

    bool m_dividerPlaced = false;
    std::map<Page, QWidget*> m_pages;
    TitleBar* m_titleBar = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_menuButton = nullptr;
    QToolButton* m_closeButton = nullptr;
    QSplitter* m_splitter = nullptr;
    QListWidget* m_navigation = nullptr;
    QStackedWidget* m_pageStack = nullptr;
    AlertLabel* m_installWarning = nullptr;
    AlertLabel* m_registerWarning = nullptr;
    AlertLabel* m_defaultWarning = nullptr;
    LinkLabel* m_versionLine = nullptr;
    MessageBar* m_messageBar = nullptr;
};

}  // namespace fw
