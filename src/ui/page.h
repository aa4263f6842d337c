#pragma once

#include <QString>

#include <array>
#include <cstddef>

namespace fw {

// The main window's pages, in navigation order (stored by position nowhere; order is shown).
enum class Page { pending, history, stats, browsers, rules, snoozed, settings, about };

inline constexpr std::array<Page, 8> kPages = {Page::pending,  Page::history, Page::stats,
                                               Page::browsers, Page::rules,   Page::snoozed,
                                               Page::settings, Page::about};
// Every page once: the list ends with the last page.
static_assert(kPages.size() == static_cast<std::size_t>(Page::about) + 1);

inline QString pageTitle(Page page) {
    switch (page) {
        case Page::pending:
            return QStringLiteral("Pending");
        case Page::history:
            return QStringLiteral("History");
        case Page::stats:
            return QStringLiteral("Stats");
        case Page::browsers:
            return QStringLiteral("Open Browser");
        case Page::rules:
            return QStringLiteral("Rules");
        case Page::snoozed:
            return QStringLiteral("Snoozed");
        case Page::settings:
            return QStringLiteral("Settings");
        case Page::about:
            return QStringLiteral("About");
    }
    return {};
}

}  // namespace fw
