/*
 * Works out what a link's row answers for each model role, from the link record, its newest
 * opening and the list of installed browsers. linkCardData is the entry point: its switch either
 * hands back a stored field or calls one of the text builders, and linkCardDescription joins the
 * results of those same builders into one block. Nothing is cached or shared between calls, so
 * each answer is built afresh from the arguments. The snooze text also reads the clock, so it can
 * change while the record stays the same.
 */
#include "models/link_card_texts.h"

#include "browsers/open_url_in_browser.h"
#include "core/clock.h"
#include "core/time_text.h"
#include "intents/image_cache.h"
#include "models/link_list_roles.h"

namespace fw {

namespace {

// An absent time gives an empty string, so the caller's label stands with nothing after it.
QString timeOrEmpty(const std::optional<Micros>& micros) {
    return micros ? dateTimeText(*micros) : QString();
}

// Keeps absent and empty apart: an absent value becomes an invalid QVariant, while a present but
// empty string stays a valid one.
QVariant optionalValue(const std::optional<QString>& value) {
    return value ? QVariant(*value) : QVariant();
}

QVariant optionalValue(const std::optional<Micros>& value) {
    // The cast fixes the type held in the QVariant as qint64, whatever integer type Micros is, so
    // readers can rely on one type.
    return value ? QVariant::fromValue(static_cast<qint64>(*value)) : QVariant();
}

// The icon, profile name or profile picture of the installed selected browser, by role.
QVariant selectedBrowserPart(const URLIntent& intent,
                             const std::optional<std::vector<Browser>>& browsers, int role) {
    // No list at all means the browsers are not known yet. An empty list passes this check and
    // goes through the lookup.
    if (!browsers) {
        return {};
    }
    const SelectedBrowser selected = loadSelectedBrowser(intent, *browsers);
    if (!selected.browser) {
        return {};
    }
    switch (role) {
        case LinkSelectedBrowserIconRole:
            return optionalValue(selected.browser->icon);
        case LinkSelectedProfileNameRole:
            // The browser can be found without its profile, so the profile is tested separately
            // for both profile roles.
            return selected.profile ? QVariant(selected.profile->name) : QVariant();
        case LinkSelectedProfileAvatarRole:
            return selected.profile ? optionalValue(selected.profile->avatarUrl) : QVariant();
        default:
            return {};
    }
}

}  // namespace

QString linkAddedText(const URLIntent& intent) {
    return QStringLiteral("Added date: ") + dateTimeText(intent.created);
}

QString linkOpenerText(const URLIntent& intent) {
    // An absent and an empty opener are treated alike, so the "From: " label never appears alone.
    // LinkOpenerRole, in contrast, passes an empty opener on as it is.
    if (!intent.opener || intent.opener->isEmpty()) {
        return {};
    }
    return QStringLiteral("From: ") + *intent.opener;
}

QString linkStatusText(const URLIntent& intent, const LinkCardOpening& opening) {
    switch (intent.status) {
        case URLIntentStatus::pending:
            return {};
        case URLIntentStatus::dismissed:
            return QStringLiteral("Dismissed on: ") + timeOrEmpty(intent.lastDismissed);
        case URLIntentStatus::scheduled: {
            // The time left is worked out at the moment of the call: a snooze end of 1000 with the
            // clock at 400 leaves 600. Without a snooze end it is 0, and an end already past gives
            // a negative value, which is passed on unchanged.
            const Micros left = intent.snoozedUntil ? *intent.snoozedUntil - Clock::now() : 0;
            return QStringLiteral("Snoozed until: ") + timeOrEmpty(intent.snoozedUntil) +
                   QStringLiteral(" (in ") + shortDurationText(left) + u')';
        }
        case URLIntentStatus::seen: {
            QString text = QStringLiteral("Opened on: ") + timeOrEmpty(intent.lastOpened) +
                           QStringLiteral(" using ");
            const QString browser = opening.browserName.value_or(QString());
            // The profile is looked at only once a browser name is known, and it goes first:
            // browser "B" with profile "Work" reads "using Work B". Absent and empty names count
            // as the same.
            if (!browser.isEmpty()) {
                const QString profile = opening.browserProfileName.value_or(QString());
                if (!profile.isEmpty()) {
                    text += profile + u' ';
                }
                text += browser;
            }
            return text;
        }
    }
    // Reached only if the status holds none of the values handled above. With no default case in
    // the switch, a compiler can warn when a new status is left out.
    return {};
}

QString linkSelectedBrowserText(const URLIntent& intent,
                                const std::optional<std::vector<Browser>>& browsers) {
    if (!browsers) {
        return {};
    }
    const SelectedBrowser selected = loadSelectedBrowser(intent, *browsers);
    if (!selected.browser) {
        return {};
    }
    QString text = QStringLiteral("Selected browser: ") + selected.browser->name;
    if (selected.profile) {
        text += QStringLiteral("; Profile ") + selected.profile->name;
    }
    return text;
}

QString linkCardDescription(const URLIntent& intent, const LinkCardOpening& opening,
                            const std::optional<std::vector<Browser>>& browsers) {
    // The date line is always there; the others follow in a fixed order and leave no gap when they
    // have nothing to say. A pending link with opener "Mail", labels "a" and "b", no title or
    // description and no browser list gives three lines: the date, "From: Mail" and "a, b".
    QStringList lines{linkAddedText(intent)};
    if (const QString from = linkOpenerText(intent); !from.isEmpty()) {
        lines.append(from);
    }
    if (intent.labels && !intent.labels->isEmpty()) {
        lines.append(intent.labels->join(QStringLiteral(", ")));
    }
    if (const QString status = linkStatusText(intent, opening); !status.isEmpty()) {
        lines.append(status);
    }
    if (const QString browser = linkSelectedBrowserText(intent, browsers); !browser.isEmpty()) {
        lines.append(browser);
    }
    // Title and description are tested for presence only, so one that is present but empty still
    // adds a blank line.
    if (intent.title) {
        lines.append(*intent.title);
    }
    if (intent.description) {
        lines.append(*intent.description);
    }
    return lines.join(u'\n');
}

}  // namespace fw

namespace fw {

QVariant linkCardData(const URLIntent& intent, const LinkCardOpening& opening,
                      const std::optional<std::vector<Browser>>& browsers, int role) {
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case LinkUrlRole:
            return intent.url;
        case Qt::AccessibleDescriptionRole:
            return linkCardDescription(intent, opening, browsers);
        case LinkIdRole:
            return QVariant::fromValue(static_cast<qint64>(intent.id));
        case LinkTitleRole:
            return optionalValue(intent.title);
        case LinkDescriptionRole:
            return optionalValue(intent.description);
        case LinkImageRole:
            return optionalValue(intent.image);
        case LinkImagePathRole:
            // The path is derived from the image value alone, and fileFor is not called for a link
            // without an image.
            return intent.image ? QVariant(ImageCache::fileFor(*intent.image)) : QVariant();
        case LinkStatusRole:
            // Readers get the status as a plain number, so reordering the enumerators changes what
            // they see.
            return static_cast<int>(intent.status);
        case LinkLabelsRole:
            // Unlike the other optional fields, absent labels answer with an empty list rather
            // than an invalid QVariant, so readers always get a list.
            return intent.labels.value_or(QStringList());
        case LinkNotesRole:
            return optionalValue(intent.notes);
        case LinkCreatedRole:
            return QVariant::fromValue(static_cast<qint64>(intent.created));
        case LinkLastOpenedRole:
            return optionalValue(intent.lastOpened);
        case LinkLastDismissedRole:
            return optionalValue(intent.lastDismissed);
        case LinkSnoozedUntilRole:
            return optionalValue(intent.snoozedUntil);
        case LinkSelectBrowserNameRole:
            return optionalValue(intent.selectBrowserName);
        case LinkSelectBrowserProfileNameRole:
            return optionalValue(intent.selectBrowserProfileName);
        case LinkOpenedBrowserNameRole:
            return optionalValue(opening.browserName);
        case LinkOpenedBrowserProfileNameRole:
            return optionalValue(opening.browserProfileName);
        case LinkAddedTextRole:
            return linkAddedText(intent);
        case LinkReceivedUrlRole:
            return optionalValue(intent.receivedUrl);
        case LinkOpenerRole:
            return optionalValue(intent.opener);
        case LinkOpenerTextRole:
            return linkOpenerText(intent);
        case LinkStatusTextRole:
            return linkStatusText(intent, opening);
        case LinkSelectedBrowserTextRole:
            return linkSelectedBrowserText(intent, browsers);
        case LinkSelectedBrowserIconRole:
        case LinkSelectedProfileNameRole:
        case LinkSelectedProfileAvatarRole:
            // The role is passed along because one lookup serves all three; each request repeats
            // that lookup.
            return selectedBrowserPart(intent, browsers, role);
        default:
            // An invalid QVariant is how Qt models say they have no data for a role.
            return {};
    }
}

}  // namespace fw
