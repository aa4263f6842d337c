#include "models/link_card_texts.h"

#include "browsers/open_url_in_browser.h"
#include "core/clock.h"
#include "core/time_text.h"

namespace fw {

namespace {

QString timeOrEmpty(const std::optional<Micros>& micros) {
    return micros ? dateTimeText(*micros) : QString();
}

}  // namespace

QString linkAddedText(const URLIntent& intent) {
    return QStringLiteral("Added date: ") + dateTimeText(intent.created);
}

QString linkStatusText(const URLIntent& intent, const LinkCardOpening& opening) {
    switch (intent.status) {
        case URLIntentStatus::pending:
            return {};
        case URLIntentStatus::dismissed:
            return QStringLiteral("Dismissed on: ") + timeOrEmpty(intent.lastDismissed);
        case URLIntentStatus::scheduled: {
            const Micros left = intent.snoozedUntil ? *intent.snoozedUntil - Clock::now() : 0;
            return QStringLiteral("Snoozed until: ") + timeOrEmpty(intent.snoozedUntil) +
                   QStringLiteral(" (in ") + shortDurationText(left) + u')';
        }
        case URLIntentStatus::seen: {
            QString text = QStringLiteral("Opened on: ") + timeOrEmpty(intent.lastOpened) +
                           QStringLiteral(" using ");
            const QString browser = opening.browserName.value_or(QString());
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
    QStringList lines{linkAddedText(intent)};
    if (intent.labels && !intent.labels->isEmpty()) {
        lines.append(intent.labels->join(QStringLiteral(", ")));
    }
    if (const QString status = linkStatusText(intent, opening); !status.isEmpty()) {
        lines.append(status);
    }
    if (const QString browser = linkSelectedBrowserText(intent, browsers); !browser.isEmpty()) {
        lines.append(browser);
    }
    if (intent.title) {
        lines.append(*intent.title);
    }
    if (intent.description) {
        lines.append(*intent.description);
    }
    return lines.join(u'\n');
}

}  // namespace fw
