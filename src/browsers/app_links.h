#pragma once

#include <QString>

#include <span>
#include <vector>

namespace fw {

// One kind of web link that an app takes in its own address: a meeting, a song, a chat. The
// web link is matched as a whole by `pattern` (a regular expression, letter case ignored);
// `address` is the app's address for it, where "{n}" stands for the pattern's n-th capture
// and a part in "[...]" is left out unless every capture it names was found.
struct AppLinkKind {
    const char* app;      // the app's name in the rule language and the menus ("Zoom")
    const char* scheme;   // the app's own scheme; its desktop entry handles x-scheme-handler/…
    const char* pattern;  // over the whole web link
    const char* address;  // the app's address
};

// Every kind, in the order the menus offer them.
std::span<const AppLinkKind> appLinkKinds();

// What one kind makes of a web link.
struct AppAddress {
    QString app;
    QString scheme;
    QString address;
};

// The app addresses of `url`, one per kind that takes it, in table order; none for a link no
// kind takes (or one that is not http or https).
std::vector<AppAddress> appAddressesFor(const QString& url);

}  // namespace fw
