/*
 * Builds the text of the browser help topic as one string, filling in the bookmarklet's address
 * and the folder of the extension.
 */
#include "cli/browser_help.h"

#include "intents/forkwise_address.h"

namespace fw::cli {

// The folder is put into the text as given, without a look at the disk. The result ends with a
// newline, so it can be written out as it is.
QString browserHelp(const QString& extensionFolder) {
    // Adjacent literals join into one, and only "\n" ends a printed line, so a piece without it
    // needs its trailing space. Both places are filled by a single arg call: a "%1" inside the
    // first inserted text stays as it is, where a second chained call would replace it. For the
    // same reason a percent sign followed by a digit cannot be added to this text as plain words.
    return QStringLiteral(
               "usage: forkwisectl help browser\n"
               "Sending links to Forkwise from inside a browser.\n"
               "A link clicked inside a browser opens in that browser. These hand it to "
               "Forkwise's rules\n"
               "instead, as if another program had opened it (the browser is its opener):\n"
               "\n"
               "The forkwise: address\n"
               "  forkwise:open?url=LINK   LINK, percent-encoded, goes to the rules\n"
               "  forkwise:ask?url=LINK    the \"Open Link\" window asks where to open LINK\n"
               "  `forkwisectl register` makes Forkwise the handler of these addresses; the "
               "browser asks\n"
               "  once whether it may open them with Forkwise.\n"
               "\n"
               "The bookmarklet \"Send to Forkwise\"\n"
               "  Add a bookmark (in the bookmarks bar, say) named Send to Forkwise whose "
               "address is:\n"
               "    %1\n"
               "  Choosing it sends the page shown to Forkwise.\n"
               "\n"
               "The extension\n"
               "  One folder holds it for the Chromium family and Firefox:\n"
               "    %2\n"
               "  Chromium, Chrome, Brave, Edge, Vivaldi: open chrome://extensions, turn on "
               "Developer mode,\n"
               "  press \"Load unpacked\" and choose the folder.\n"
               "  Firefox: open about:debugging#/runtime/this-firefox, press \"Load Temporary "
               "Add-on…\" and\n"
               "  choose manifest.json in the folder (it stays until Firefox quits).\n"
               "  It adds \"Open link with Forkwise\" to the menu of links, \"Send this tab to "
               "Forkwise\" to\n"
               "  the menu of pages (and of tabs in Firefox) and to its toolbar button, and an "
               "option to send\n"
               "  every link to the hosts it lists (all meeting links, say) instead of opening "
               "it. It hands\n"
               "  links to forkwise-native-host, which `forkwisectl register` announces to the "
               "browsers it\n"
               "  finds; run it again after a browser's first start.\n")
        .arg(QLatin1String(kBookmarklet), extensionFolder);
}

}  // namespace fw::cli
