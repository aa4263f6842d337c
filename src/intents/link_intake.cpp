#include "intents/link_intake.h"

#include "core/clock.h"
#include "core/console.h"
#include "intents/forkwise_address.h"
#include "intents/intake_store.h"
#include "store/database.h"

#include <QUrl>

#include <arpa/inet.h>

#include <algorithm>

namespace fw {

namespace {

bool isHexDigit(QChar c) {
    return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A "%" that does not start an escape stands for itself, as in a browser. Escaping only those
// keeps the escapes that are there: the parser's own repair would escape every "%" of the part.
QString escapeLonePercents(const QString& text) {
    if (!text.contains(u'%')) {
        return text;
    }
    QString out;
    out.reserve(text.size() + 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool escape = text[i] == u'%' && i + 2 < text.size() && isHexDigit(text[i + 1]) &&
                            isHexDigit(text[i + 2]);
        if (text[i] == u'%' && !escape) {
            out += QLatin1String("%25");
        } else {
            out += text[i];
        }
    }
    return out;
}

// A host whose last label is a number is an IPv4 address to a browser, and one that is no
// address (999.999.999.999, 1.2.3.4.5, name.123) cannot be opened. Valid forms such as 127.1
// have already been rewritten by the parser as four decimal parts.
bool isBrokenAddress(const QString& host) {
    if (host.contains(u':')) {
        return false;  // IPv6, checked by the parser
    }
    QStringView name(host);
    if (name.endsWith(u'.')) {
        name.chop(1);
    }
    const QStringView last = name.mid(name.lastIndexOf(u'.') + 1);
    const bool hex = last.startsWith(u"0x", Qt::CaseInsensitive);
    const QStringView digits = hex ? last.mid(2) : last;
    const bool endsInNumber =
        (hex || !last.isEmpty()) && std::all_of(digits.begin(), digits.end(), [hex](QChar c) {
            return hex ? isHexDigit(c) : c.isDigit();
        });
    if (!endsInNumber) {
        return false;
    }
    in_addr address{};
    return inet_aton(name.toLatin1().constData(), &address) == 0;
}

}  // namespace

IncomingURLQueue& IncomingURLQueue::_singleton() {
    static auto* instance = new IncomingURLQueue;  // lives as long as the process
    return *instance;
}

std::optional<QUrl> parseLink(const QString& text) {
    QUrl url(escapeLonePercents(text), QUrl::TolerantMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

bool isAcceptableLink(const QString& text) {
    const std::optional<QUrl> url = parseLink(text);
    if (!url) {
        return false;
    }
    // An authority is introduced by "//" right after the scheme; it may be empty (file:///x).
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0 || !QStringView(text).mid(colon + 1).startsWith(u"//")) {
        return false;
    }
    const QString scheme = url->scheme().toLower();
    if (scheme == u"file") {
        return !isBrokenAddress(url->host());
    }
    if (scheme != u"http" && scheme != u"https") {
        return false;
    }
    const QString host = url->host();
    return !host.isEmpty() && !isBrokenAddress(host);
}

bool LinkIntake::queueUrl(const QString& text, const QString& sender,
                          const std::optional<QString>& opener) {
    const std::optional<QString> link = intakeText(text);
    if (!link) {
        consoleLine(QStringLiteral("Discarding ") + escapeControlCharacters(text));
        return false;
    }
    const std::int64_t id =
        intake_store::add(m_store.database(), *link, Clock::now(), sender, opener);
    m_incoming.queue.publish(id);
    return true;
}

}  // namespace fw
