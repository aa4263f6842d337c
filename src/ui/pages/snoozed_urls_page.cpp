#include "ui/pages/snoozed_urls_page.h"

#include "ui/widgets/empty_state_message.h"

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
    // Shown beside the entry; the list itself handles the key, on the focused row.
    cancel->setShortcut(QKeySequence(Qt::Key_Delete));
    cancel->setShortcutContext(Qt::WidgetShortcut);
}

void SnoozedUrlsPage::activateRow(std::int64_t /*id*/) {
    // A snoozed link is opened from the pending list once it is back there; Enter here does
    // nothing rather than cancel a snooze unasked.
}

void SnoozedUrlsPage::deleteRow(std::int64_t id) {
    restore(id);
}

}  // namespace fw
