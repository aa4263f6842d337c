#pragma once

#include "browsers/open_browser.h"
#include "intents/url_intent.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace fw {

class Database;

// An installed app that takes a link in its own address (app_links.h).
struct AppChoice {
    QString app;          // the app's name in the conversion table ("Zoom")
    QString entryName;    // the installed desktop entry's name, as menus and history show it
    QString icon;         // icon file or theme icon name; empty when the entry names none
    QStringList command;  // the entry's Exec words without field codes
    QString address;      // the app's address for the link, which it is started with
};

// The apps that take `url`: per app of the conversion table, in its order, the first kind that
// converts the link, when an installed desktop entry handles the kind's scheme (the desktop's
// default handler of it, else the first). None for a link no app takes. Reads the desktop's
// entries (GIO) only for a link some kind converts.
std::vector<AppChoice> appsForLink(const QString& url);
// The app among appsForLink(url) called `name`, the table's name or its entry's, letter case
// aside.
std::optional<AppChoice> findAppForLink(const QString& url, const QString& name);

// Starts the app without waiting for it and without a shell: its command words, then the
// address as one more word.
[[nodiscard]] BrowserLaunch openApp(const AppChoice& app);

// Starts the app with the intent's link in the app's address; once it has started, marks the
// intent seen and records its `opened` entry (the entry's name as the browser) in one
// transaction. Throws BrowserStartError, with the intent and the store untouched, when the app
// cannot be started.
void openURLInApp(Database& db, URLIntent& intent, const AppChoice& app);

}  // namespace fw
