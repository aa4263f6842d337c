/*
 * Reads and writes forkwise: addresses and sorts received texts for the intake. intakeText() lets
 * an ask address through whole, and linkToAsk() parses that same text again later to get its link,
 * so both rely on parseForkwiseAddress() giving the same answer.
 */
#include "intents/forkwise_address.h"

#include "intents/link_intake.h"

#include <QUrl>

namespace fw {

namespace {

const QString kPrefix = QLatin1String(kForkwiseScheme) + u':';
const QString kUrlField = QStringLiteral("url=");

}  // namespace

bool hasForkwiseScheme(const QString& text) {
    return text.startsWith(kPrefix, Qt::CaseInsensitive);
}

std::optional<ForkwiseAddress> parseForkwiseAddress(const QString& text) {
    if (!hasForkwiseScheme(text)) {
        return std::nullopt;
    }
    const QStringView rest = QStringView(text).mid(kPrefix.size());
    const qsizetype question = rest.indexOf(u'?');
    if (question < 0) {
        return std::nullopt;
    }
    ForkwiseAddress address;
    // Unlike the scheme, the action must be in lower case: "FORKWISE:open" is accepted,
    // "forkwise:Open" is not.
    const QStringView action = rest.left(question);
    if (action == u"open") {
        address.action = ForkwiseAddress::Action::open;
    } else if (action == u"ask") {
        address.action = ForkwiseAddress::Action::ask;
    } else {
        return std::nullopt;
    }
    // One field, "url", and no fragment: an encoded link has neither "&" nor "#" of its own.
    const QStringView query = rest.mid(question + 1);
    // Checked before decoding, so that only raw separators are refused: "%26b%3D2" inside the link
    // passes and becomes "&b=2".
    if (!query.startsWith(kUrlField) || query.contains(u'&') || query.contains(u'#')) {
        return std::nullopt;
    }
    // Decoded exactly once, the reverse of forkwiseAddress(): a "%20" of the link's own travels as
    // "%2520" and comes back as "%20".
    address.link = QUrl::fromPercentEncoding(query.mid(kUrlField.size()).toUtf8());
    if (!isAcceptableLink(address.link)) {
        return std::nullopt;
    }
    return address;
}

QString forkwiseAddress(ForkwiseAddress::Action action, const QString& link) {
    const QString name =
        action == ForkwiseAddress::Action::ask ? QStringLiteral("ask") : QStringLiteral("open");
    return kPrefix + name + u'?' + kUrlField + QString::fromLatin1(QUrl::toPercentEncoding(link));
}

std::optional<QString> intakeText(const QString& text) {
    if (!hasForkwiseScheme(text)) {
        return isAcceptableLink(text) ? std::optional<QString>(text) : std::nullopt;
    }
    const std::optional<ForkwiseAddress> address = parseForkwiseAddress(text);
    if (!address) {
        return std::nullopt;
    }
    // Returning only the link here would lose the wish to be asked, and the link would look like
    // any other.
    return address->action == ForkwiseAddress::Action::ask ? text : address->link;
}

std::optional<QString> linkToAsk(const QString& intakeText) {
    const std::optional<ForkwiseAddress> address = parseForkwiseAddress(intakeText);
    if (!address || address->action != ForkwiseAddress::Action::ask) {
        return std::nullopt;
    }
    return address->link;
}

}  // namespace fw
