#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace fw {

// A link as a web browser reads it, so that what a rule compares is what the browser visits.
struct WebLink {
    // The text as the browser reads it: leading and trailing controls and blanks trimmed, tabs
    // and line breaks dropped and, for http, https and file, backslashes before the query taken
    // as the slashes they stand for. This is the text to hand to a browser.
    QString text;
    // `text` parsed. For http, https and file its host is the browser's: percent-decoded,
    // mapped for international names, an IPv4 address in any of its numeric forms written as
    // four decimal parts; and so is its path, with "." and ".." segments resolved.
    QUrl url;
};

// Nothing when the text is broken as a link (a bad port, a malformed host) or when a browser
// and the parser used here could read a different host out of it: a backslash, "@" or ":" that
// splits the two readings, an address no browser opens (1.2.3.4.5, 0x100000000), a name that
// international-name mapping refuses. Characters a link should have escaped (a blank, a quote,
// "{", "|", "^", a "%" not starting an escape) are taken as if they were.
std::optional<WebLink> readWebLink(const QString& text);

// The text of readWebLink(), or `text` itself when it does not read as a link.
QString linkForBrowser(const QString& text);

// `host` in the form in which a rule's host and a link's host compare, so that a punycode name
// and its Unicode form are one name: each punycode ("xn--") label decoded, each international
// label mapped as a browser maps it (to lower case, full-width letters to ASCII). Other ASCII
// labels, and labels that do not map, are kept as written, so that parts of names ("xn--bcher",
// ".example") compare too.
QString unicodeHostForm(const QString& host);

}  // namespace fw
