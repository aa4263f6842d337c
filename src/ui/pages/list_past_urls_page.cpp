/*
 * Feeds the shared link page with the rows and menu of handled links: each action takes a link id,
 * passes it to the link operations and gives the outcome to report(), which tells the user how it
 * went.
 */
#include "ui/pages/list_past_urls_page.h"

#include "ui/widgets/empty_state_message.h"

#include <QMenu>

namespace fw {

ListPastUrlsPage::ListPastUrlsPage(Parts parts, QWidget* parent)
    : UrlPageBase(std::move(parts), EmptyStateMessage::noHistory(), parent) {
    setAccessibleName(QStringLiteral("History"));
}

void ListPastUrlsPage::restore(std::int64_t id) {
    report(operations().restore(id));
}

void ListPastUrlsPage::reopen(std::int64_t id) {
    report(operations().reopen(id));
}

// Activating a row does the same as the menu's first entry.
void ListPastUrlsPage::activateRow(std::int64_t id) {
    reopen(id);
}

void ListPastUrlsPage::fillRowMenu(QMenu& menu, std::int64_t id) {
    // The entries of the page's row menu, in the order the page offers them.
    const std::pair<const char*, std::function<void()>> entries[] = {
        {"Re-open", [this, id]() { reopen(id); }},
        {"History", [this, id]() { history(id); }},
        {"Restore", [this, id]() { restore(id); }},
        {"Notes", [this, id]() { editNotes(id); }},
        {"Edit Labels", [this, id]() { editLabels(id); }},
        {"Apply Rules", [this, id]() { applyRules(id); }},
        {"Apply Rules (Dry run)", [this, id]() { applyRules(id, true); }},
        {"Load Social Media Card", [this, id]() { loadCard(id); }},
    };
    for (const auto& [text, run] : entries) {
        // Passing the page as context ties the entry to it: once the page is gone, a menu still
        // open calls nothing.
        menu.addAction(QString::fromLatin1(text), this, run);
    }
}

}  // namespace fw
