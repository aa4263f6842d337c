#pragma once

#include <QString>

#include <optional>

namespace fw {

class Rule;

// The part of a host that one owner registers, by the public suffix list: "docs.example.co.uk"
// is "example.co.uk", not "co.uk". A host that is an IP address, or has no registrable part
// (a bare public suffix, a name without dots), is the site itself; so is every host when the
// public-suffix module cannot be loaded. Lower case, Unicode; empty for an empty host.
QString registrableDomain(const QString& host);

// The site a link is remembered by: the registrable domain of its host; nothing when the text
// does not read as a link with a host.
std::optional<QString> siteOfLink(const QString& link);

// The rule that opens every link of `site` and its subdomains at once in the browser (and
// profile), in the rule language, so that the user can read and change it on the Rules page.
QString alwaysOpenRuleText(const QString& site, const QString& browserName,
                           const std::optional<QString>& profileName);

// The rule of alwaysOpenRuleText, read back. Throws RuleDslParsingException when a name cannot
// be written in the rule language (it holds a double quote or a line break).
Rule alwaysOpenRule(const QString& site, const QString& browserName,
                    const std::optional<QString>& profileName);

}  // namespace fw
