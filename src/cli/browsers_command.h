#pragma once

#include "browsers/browser.h"

#include <QStringList>
#include <QTextStream>

#include <optional>
#include <vector>

namespace fw::cli {

// `forkwisectl browsers [--json]` and
// `forkwisectl browsers open NAME [--profile P] [--profile-manager] [URL...]`.
int browsersCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// The browser called `name`, letter case aside (an exact match first). When there is none, writes
// one line naming the browsers there are and returns nothing.
const Browser* chooseBrowser(const std::vector<Browser>& browsers, const QString& name,
                             QTextStream& err);
// The profile of `browser` called `name`, letter case aside (an exact match first). When it has
// none, writes one line naming its profiles and returns nothing.
const BrowserProfile* chooseProfile(const Browser& browser, const QString& name, QTextStream& err);

// `forkwisectl register` and `forkwisectl unregister`.
int registerCommand(const QStringList& args, QTextStream& out, QTextStream& err);
int unregisterCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace fw::cli
