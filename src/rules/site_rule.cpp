/*
 * Reduces a link to the domain its owner registers, and writes the rule that sends such a domain
 * to one browser. A link goes through parseLink and url_parts::domain to registrableDomain, which
 * asks libpsl and falls back on the whole host. The site then goes into rule text, and
 * alwaysOpenRule parses that same text, so the rule and what the user reads cannot differ.
 */
#include "rules/site_rule.h"

#include "intents/link_intake.h"
#include "rules/rule.h"
#include "rules/rule_dsl_parser.h"
#include "rules/rule_dsl_writer.h"
#include "rules/url_match.h"

#include <arpa/inet.h>
#include <libpsl.h>

namespace fw {

namespace {

// The newest list on the machine (the publicsuffix package's file, or the one built into the
// library when that is newer). Loaded once; libpsl's lookups are read-only and thread-safe.
const psl_ctx_t* suffixList() {
    static const psl_ctx_t* list = []() -> const psl_ctx_t* {
        if (const psl_ctx_t* latest = psl_latest(nullptr)) {
            return latest;
        }
        return psl_builtin();
    }();
    return list;
}

bool isIpAddress(const QString& host) {
    const QByteArray text = host.toLatin1();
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
    // inet_pton knows "::1" but not "[::1]", so only the test sees the bare form.
    const QString bare =
        name.startsWith(u'[') && name.endsWith(u']') ? name.mid(1, name.size() - 2) : name;
    if (isIpAddress(bare)) {
        return name;
    }
    const psl_ctx_t* list = suffixList();
    if (!list) {
        return name;
    }
    const QByteArray utf8 = name.toUtf8();
    const char* registrable = psl_registrable_domain(list, utf8.constData());
    if (!registrable || !*registrable) {
        return name;
    }
    // The result points into utf8, so it is copied while that still lives.
    return QString::fromUtf8(registrable);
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
    // The dot in the second test matters: ".example.com" takes in "docs.example.com" but not
    // "notexample.com".
    text += QStringLiteral("when url is added and (domain is %1 or domain ends with %2)\n")
                .arg(quoteDslValue(site), quoteDslValue(u'.' + site));
    text += QStringLiteral("then select browser ") + quoteDslValue(browserName);
    // An empty profile name counts as none.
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
