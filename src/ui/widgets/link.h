#pragma once

#include "browsers/browser.h"
#include "core/subscription.h"
#include "ui/link_label.h"

#include <optional>
#include <vector>

class QMenu;

namespace fw {

class BrowsersPubSubReplay;

// The menu of a fixed address: every browser of `browsers` and its profiles, without headings
// or favourites; choosing an entry starts that browser with `url` and records nothing. The
// menu belongs to `parent`.
QMenu* buildLinkMenu(const QString& url, const std::optional<std::vector<Browser>>& browsers,
                     QWidget* parent);

// Pops that menu up below `anchor`; it deletes itself once closed.
void popupLinkMenu(QWidget* anchor, const QString& url,
                   const std::optional<std::vector<Browser>>& browsers);

// A fixed address shown as blue underlined text; clicking it offers the installed browsers in
// which to open the address. While shown it follows the browser list.
class Link : public LinkLabel {
    Q_OBJECT
public:
    // `browsers` defaults to the process-wide browser list.
    Link(const QString& text, const QString& url, QWidget* parent = nullptr,
         BrowsersPubSubReplay* browsers = nullptr);
    ~Link() override;

    const QString& url() const { return m_url; }
    // The menu as it is now, from the latest browser list; for tests and popupMenu().
    QMenu* buildMenu(QWidget* parent);
    void popupMenu();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString m_url;
    BrowsersPubSubReplay& m_browserList;
    Subscription m_browsersSubscription;
    std::optional<std::vector<Browser>> m_browsers;
};

}  // namespace fw
