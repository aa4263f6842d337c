/*
 * Turns a web link into the addresses apps take, driven by one table of patterns and address
 * templates. A link is tried against every row, and each row that matches has its captures filled
 * into its template, so results keep the table's order. Two rows may share an app name when they
 * cover different forms of its links.
 */
#include "browsers/app_links.h"

#include <QRegularExpression>

#include <array>

namespace fw {

namespace {

// A host and its subdomains: "(?:[\w-]+\.)*zoom\.us".
#define FW_SUBDOMAINS "(?:[a-z0-9-]+\\.)*"
// The end of a path segment: the rest of the link may follow.
#define FW_REST "(?:[/?#].*)?$"

constexpr std::array kKinds = {
    // Meetings.
    AppLinkKind{"Zoom", "zoommtg",
                "^https://" FW_SUBDOMAINS "zoom\\.us/j/(\\d+)/?(?:\\?(?:.*&)?pwd=([^&#]+))?.*$",
                "zoommtg://zoom.us/join?action=join&confno={1}[&pwd={2}]"},
    AppLinkKind{
        "Microsoft Teams", "msteams",
        "^https://teams\\.microsoft\\.com/(l/(?:meetup-join|channel|chat|message|team)/.*)$",
        "msteams:/{1}"},
    AppLinkKind{"Jitsi Meet", "jitsi-meet", "^https://meet\\.jit\\.si/([A-Za-z0-9_-]+)" FW_REST,
                "jitsi-meet://meet.jit.si/{1}"},
    // Music.
    AppLinkKind{"Spotify", "spotify",
                "^https://open\\.spotify\\.com/(?:intl-[a-z-]+/)?"
                "(track|album|artist|playlist|episode|show)/([A-Za-z0-9]+)" FW_REST,
                "spotify:{1}:{2}"},
    // Chat.
    AppLinkKind{"Slack", "slack",
                "^https://app\\.slack\\.com/client/(T[A-Z0-9]+)/([CDG][A-Z0-9]+)" FW_REST,
                "slack://channel?team={1}&id={2}"},
    AppLinkKind{"Discord", "discord",
                "^https://(?:ptb\\.|canary\\.)?discord(?:app)?\\.com/(channels/(?:@me|\\d+)"
                "(?:/\\d+){0,2})" FW_REST,
                "discord://-/{1}"},
    AppLinkKind{"Discord", "discord",
                "^https://(?:discord\\.gg|discord(?:app)?\\.com/invite)/([A-Za-z0-9-]+)" FW_REST,
                "discord://-/invite/{1}"},
    AppLinkKind{"Telegram", "tg", "^https://t\\.me/(?:joinchat/|\\+)([A-Za-z0-9_-]+)" FW_REST,
                "tg://join?invite={1}"},
    AppLinkKind{
        "Telegram", "tg",
        "^https://t\\.me/(?!joinchat(?:[/?#]|$))([A-Za-z][A-Za-z0-9_]{3,})/?(\\d+)?" FW_REST,
        "tg://resolve?domain={1}[&post={2}]"},
    AppLinkKind{"WhatsApp", "whatsapp", "^https://wa\\.me/(\\d+)" FW_REST,
                "whatsapp://send?phone={1}"},
    AppLinkKind{"Signal", "sgnl", "^https://signal\\.me/(#.+)$", "sgnl://signal.me/{1}"},
};

#undef FW_SUBDOMAINS
#undef FW_REST

// The address of `kind` for a link its pattern matched.
QString fillAddress(const QString& address, const QRegularExpressionMatch& match) {
    // Text inside brackets is gathered apart and joined to the result only at the closing bracket.
    // A Zoom link ending in /j/123?pwd=ab gives "confno=123&pwd=ab"; without the password the
    // second capture is empty and the result ends at "confno=123".
    QString filled;
    QString optional;
    bool inOptional = false;
    bool optionalComplete = true;
    for (qsizetype i = 0; i < address.size(); ++i) {
        const QChar c = address[i];
        QString& out = inOptional ? optional : filled;
        if (c == u'[') {
            inOptional = true;
            optional.clear();
            optionalComplete = true;
        } else if (c == u']') {
            if (optionalComplete) {
                filled += optional;
            }
            inOptional = false;
        } else if (c == u'{') {
            // For "{1}" with the brace at index 5, end is 7 and the digit is read from index 6.
            // Setting i to end lets the loop step past the closing brace, which every template
            // must have. Captured text is not scanned again, so brackets in a link stay plain
            // text.
            const qsizetype end = address.indexOf(u'}', i);
            const int group = QStringView(address).mid(i + 1, end - i - 1).toInt();
            const QString captured = match.captured(group);
            // A group that took no part in the match also reads as empty. Outside brackets this
            // drops nothing, since the flag is set anew at each opening bracket.
            if (captured.isEmpty()) {
                optionalComplete = false;
            }
            out += captured;
            i = end;
        } else {
            out += c;
        }
    }
    return filled;
}

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const AppLinkKind> appLinkKinds() {
    return kKinds;
}

std::vector<AppAddress> appAddressesFor(const QString& url) {
    // Compiled once, at the first call, in table order: the same index then serves patterns and
    // kKinds. Ignoring case affects only the matching; captures keep the link's own letters.
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> compiled;
        compiled.reserve(std::size(kKinds));
        for (const AppLinkKind& kind : kKinds) {
            compiled.emplace_back(QString::fromLatin1(kind.pattern),
                                  QRegularExpression::CaseInsensitiveOption |
                                      QRegularExpression::DotMatchesEverythingOption);
        }
        return compiled;
    }();
    std::vector<AppAddress> found;
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        const QRegularExpressionMatch match = patterns[i].match(url);
        if (match.hasMatch()) {
            found.push_back({QString::fromLatin1(kKinds[i].app),
                             QString::fromLatin1(kKinds[i].scheme),
                             fillAddress(QString::fromLatin1(kKinds[i].address), match)});
        }
    }
    return found;
}

}  // namespace fw
