/*
 * Turns a link into the site it belongs to, and a site into a rule that opens its links in a
 * chosen browser. siteOfLink hands the host of a parsed link to registrableDomain, which asks the
 * suffix list of a module loaded on demand and falls back to the whole host. alwaysOpenRule parses
 * the very text that alwaysOpenRuleText writes, so the rule and its readable form have one source.
 * The loaded list is the only state kept between calls.
 */
#include "rules/site_rule.h"

#include "core/console.h"
#include "core/module_loader.h"
#include "intents/link_intake.h"
#include "public_suffix/public_suffix.h"
#include "rules/rule.h"
#include "rules/rule_dsl_parser.h"
#include "rules/rule_dsl_writer.h"
#include "rules/url_match.h"

#include <arpa/inet.h>

namespace fw {

namespace {

constexpr auto kModule = "forkwise-public-suffix.so";

// Loaded when a site is first asked for, once. Without it a host is its own site, as a host
// with no registrable part is: the choice then covers that host and its subdomains, narrower
// than meant but never another site's links. Said once on the console.
PublicSuffixList* publicSuffixList() {
    // A failed load is kept as null as well, so it is not tried again before the program restarts.
    static PublicSuffixList* const list = []() -> PublicSuffixList* {
        static const ModuleInterface<PublicSuffixList> module{QLatin1String(kModule)};
        if (!module.get()) {
            consoleLine(QStringLiteral("Sites are whole host names: cannot load %1: %2")
                            .arg(QLatin1String(kModule), module.error()));
        }
        return module.get();
    }();
    return list;
}

bool isIpAddress(const QString& host) {
    const QByteArray text = host.toLatin1();
    // Sized for IPv6, the larger of the two, so that one buffer serves both attempts.
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.constData(), address) == 1 ||
           inet_pton(AF_INET6, text.constData(), address) == 1;
}

}  // namespace

QString registrableDomain(const QString& host) {
    QString name = host.trimmed().toLower();
    if (name.endsWith(u'.')) {
        name.chop(1);
    }
    if (name.isEmpty()) {
        return {};
    }
    // Brackets come off for the address test only: "[::1]" is tested as "::1" and returned as
    // "[::1]".
    const QString bare =
        name.startsWith(u'[') && name.endsWith(u']') ? name.mid(1, name.size() - 2) : name;
    if (isIpAddress(bare)) {
        return name;
    }
    PublicSuffixList* list = publicSuffixList();
    const QString registrable = list ? list->registrableDomain(name) : QString();
    return registrable.isEmpty() ? name : registrable;
}

std::optional<QString> siteOfLink(const QString& link) {
    const std::optional<QUrl> url = parseLink(link);
    if (!url || url->host().isEmpty()) {
        return std::nullopt;
    }
    return registrableDomain(url_parts::domain(*url));
}

QString alwaysOpenRuleText(const QString& site, const QString& browserName,
                           const std::optional<QString>& profileName) {
    QString text = QStringLiteral("// Always open links from %1 here\n").arg(site);
    // The added dot keeps other names out: for "example.com" the second condition takes
    // "docs.example.com" but not "notexample.com"; the first takes the bare host.
    text += QStringLiteral("when url is added and (domain is %1 or domain ends with %2)\n")
                .arg(quoteDslValue(site), quoteDslValue(u'.' + site));
    text += QStringLiteral("then select browser ") + quoteDslValue(browserName);
    if (profileName && !profileName->isEmpty()) {
        text += QStringLiteral(" and select browser profile ") + quoteDslValue(*profileName);
    }
    text += QStringLiteral(" and immediately open\n");
    return text;
}

Rule alwaysOpenRule(const QString& site, const QString& browserName,
                    const std::optional<QString>& profileName) {
    return parseRuleDsl(alwaysOpenRuleText(site, browserName, profileName));
}

}  // namespace fw
