#pragma once

#include "browsers/browser.h"
#include "core/subscription.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QPushButton;

namespace fw {

class BrowserList;
class BrowsersPubSubReplay;
class FavouritesStore;
class MessageBar;
struct BrowserRowAction;

// The "Open Browser" page: the installed browsers and their profiles, each to be started
// without a link ("Open") or marked as a favourite, a browser's profile manager, and a
// "Refresh" that discovers the browsers again. The program's own entry is listed without
// controls. A browser that cannot be started is said in the window's message bar.
class OpenBrowserPage : public QWidget {
    Q_OBJECT
public:
    OpenBrowserPage(BrowsersPubSubReplay& browsers, FavouritesStore& favourites,
                    MessageBar* messageBar, QWidget* parent = nullptr);
    ~OpenBrowserPage() override;

    BrowserList* browserList() const { return m_list; }
    QPushButton* refreshButton() const { return m_refresh; }

private:
    std::vector<BrowserRowAction> actionsFor(const Browser& browser,
                                             const std::optional<BrowserProfile>& profile);
    void showError(const QString& text);

    BrowsersPubSubReplay& m_browsers;
    FavouritesStore& m_favourites;
    QPointer<MessageBar> m_messageBar;
    BrowserList* m_list = nullptr;
    QPushButton* m_refresh = nullptr;
    Subscription m_statusSubscription;
};

}  // namespace fw
