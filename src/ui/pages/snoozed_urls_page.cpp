#include "ui/pages/snoozed_urls_page.h"

#include "ui/widgets/empty_state_message.h"

#include <QKeyEvent>
#include <QMenu>

namespace fw {

SnoozedUrlsPage::SnoozedUrlsPage(Parts parts, QWidget* parent)
    : UrlPageBase(std::move(parts), EmptyStateMessage::nothingSnoozed(), parent) {
    setAccessibleName(QStringLiteral("Snoozed"));
}

void SnoozedUrlsPage::restore(std::int64_t id) {
    report(operations().cancelSnooze(id));
}

void SnoozedUrlsPage::fillRowMenu(QMenu& menu, std::int64_t id) {
    QAction* cancel =
        menu.addAction(QStringLiteral("Cancel Snooze"), this, [this, id]() { restore(id); });
    // Shown beside the entry; the list itself handles the key, on the focused row. U as in
    // "unsnooze": Delete would promise that the link goes away, while it comes back to Pending.
    // With Ctrl, as the pending list's keys: plain letters typed in the list are a search.
    cancel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    cancel->setShortcutContext(Qt::WidgetShortcut);
}

void SnoozedUrlsPage::activateRow(std::int64_t /*id*/) {
    // A snoozed link is opened from the pending list once it is back there; Enter here does
    // nothing rather than cancel a snooze unasked.
}

bool SnoozedUrlsPage::rowKey(std::int64_t id, const QKeyEvent& key) {
    if (key.key() != Qt::Key_U || key.modifiers() != Qt::ControlModifier) {
        return false;
    }
    restore(id);
    return true;
}

}  // namespace fw
