#pragma once

#include <QVariant>

#include "browsers/browser.h"
#include "intents/url_intent.h"

#include <QString>

#include <optional>
#include <vector>

namespace fw {

// The lines of a link's card that are worked out from its record, in local time. Every link
// list and the one card of the browser choice show them alike.
struct LinkCardOpening {
    // The browser and profile of the link's newest "opened" history entry.
    std::optional<QString> browserName;
    std::optional<QString> browserProfileName;
    bool operator==(const LinkCardOpening&) const = default;
};

// "Added date: …".
QString linkAddedText(const URLIntent& intent);
// "From: …" with the program that opened the link; empty when that is not known.
QString linkOpenerText(const URLIntent& intent);
// "Opened on: … using …", "Dismissed on: …", "Snoozed until: … (in …)"; empty while pending.
QString linkStatusText(const URLIntent& intent, const LinkCardOpening& opening);
// "Selected browser: …" with "; Profile …" when that profile is installed too; empty when the
// list is not known yet or holds no browser of the selected name.
QString linkSelectedBrowserText(const URLIntent& intent,
                                const std::optional<std::vector<Browser>>& browsers);
// The lines of the card below the link, one per line, for assistive technology.
QString linkCardDescription(const URLIntent& intent, const LinkCardOpening& opening,
                            const std::optional<std::vector<Browser>>& browsers);
// What a link's row answers for `role` (the roles of link_list_roles.h, and the display and
// accessible roles): every link model reads its rows through this.
QVariant linkCardData(const URLIntent& intent, const LinkCardOpening& opening,
                      const std::optional<std::vector<Browser>>& browsers, int role);

}  // namespace fw
