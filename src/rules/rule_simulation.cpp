/*
 * Turns the outcome of a simulated rule run into a text card by comparing the intent before the
 * run with the one after it. Single-value fields go through changeLine, which picks a valueText
 * overload by type and adds nothing when both sides are equal. Labels are compared by membership
 * in both directions, so a mere change of order gives no line. The engine's result flags then add
 * their own lines. The card depends only on the struct passed in, which is left unchanged.
 */
#include "rules/rule_simulation.h"

#include "core/time_text.h"

#include <QStringList>

namespace fw {

namespace {

// An absent value prints as the word null, so a title set for the first time reads "Title was null
// is now News".
QString valueText(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("null");
}

QString valueText(const std::optional<Micros>& value) {
    return value ? dateTimeText(*value) : QStringLiteral("null");
}

QString valueText(URLIntentStatus status) {
    return QStringLiteral("URLIntentStatus.") + code(status);
}

// The valueText overloads for optionals must stay declared above this template: argument-dependent
// lookup on std::optional<QString> does not search this namespace.
template <typename Value>
void changeLine(QStringList& lines, const char* prefix, const Value& before, const Value& after) {
    if (before != after) {
        lines << QLatin1String(prefix) + valueText(before) + QStringLiteral(" is now ") +
                     valueText(after);
    }
}

// Labels of `from` missing in `other`, in `from`'s order.
QStringList missingLabels(const std::optional<QStringList>& from,
                          const std::optional<QStringList>& other) {
    // An absent list counts as an empty one. With no labels before and (work, later) after, the
    // call for added labels returns both and the call for removed labels returns none. The
    // comparison is case-sensitive, so "Work" becoming "work" is one label added and one removed.
    QStringList missing;
    if (!from) {
        return missing;
    }
    for (const QString& label : *from) {
        if (!other || !other->contains(label)) {
            missing << label;
        }
    }
    return missing;
}

// "(work, later)"; past kMaxLabelsShown labels the rest is counted, not listed, so that a rule
// adding thousands of labels still gives a card one can read.
QString labelListText(const QStringList& labels) {
    // Exactly 50 labels are still listed in full; 53 give the first 50 and then "and 3 more". The
    // size test also guarantees that first() below is never asked for more labels than there are.
    if (labels.size() <= kMaxLabelsShown) {
        return u'(' + labels.join(QStringLiteral(", ")) + u')';
    }
    return u'(' + labels.first(kMaxLabelsShown).join(QStringLiteral(", ")) +
           QStringLiteral(", \u2026 and %1 more)").arg(labels.size() - kMaxLabelsShown);
}

}  // namespace

QString simulationCardText(const RuleSimulationResult& result) {
    const URLIntent& initial = result.initialIntent;
    const URLIntent& simulated = result.simulatedIntent;
    const RuleResultsForUrlIntent& r = result.results;
    QStringList lines;
    lines << QStringLiteral("With URL:") << initial.url << QStringLiteral("Changes & Actions: ");
    // "clean link" and the cleaning before the rules change the link itself.
    changeLine(lines, "URL was ", std::optional(initial.url), std::optional(simulated.url));
    changeLine(lines, "Last Opened Datetime was ", initial.lastOpened, simulated.lastOpened);
    changeLine(lines, "Status was ", initial.status, simulated.status);
    changeLine(lines, "Browser Name was ", initial.selectBrowserName, simulated.selectBrowserName);
    changeLine(lines, "Browser Profile Name was ", initial.selectBrowserProfileName,
               simulated.selectBrowserProfileName);
    changeLine(lines, "Title was ", initial.title, simulated.title);
    changeLine(lines, "Image was ", initial.image, simulated.image);
    changeLine(lines, "Description was ", initial.description, simulated.description);
    changeLine(lines, "Notes was ", initial.notes, simulated.notes);
    // Added labels are those of the simulated intent missing in the initial one; the removed ones
    // further down come from the same helper with its arguments swapped.
    if (const QStringList added = missingLabels(simulated.labels, initial.labels);
        !added.isEmpty()) {
        lines << QStringLiteral("New Labels: ") + labelListText(added);
    }
    if (const QStringList removed = missingLabels(initial.labels, simulated.labels);
        !removed.isEmpty()) {
        lines << QStringLiteral("Removed Labels: ") + labelListText(removed);
    }
    changeLine(lines, "Last Dismissed was ", initial.lastDismissed, simulated.lastDismissed);
    changeLine(lines, "Snoozed Until was ", initial.snoozedUntil, simulated.snoozedUntil);
    // Saving is reported either way, whereas the flags below add a line only when they are set.
    lines << (r.saveChanges
                  ? QStringLiteral("Save changes")
                  : QStringLiteral("Don't save changes (No changes, or rule to prevent saving)"));
    if (r.ignoreAdd) {
        lines << QStringLiteral("Ignore add, won't be added to db or saved");
    }
    if (r.getSocialMediaCard) {
        lines << QStringLiteral("Get the social media card");
    }
    if (r.showWindow) {
        lines << QStringLiteral("Show Forkwise Window");
    }
    if (r.showWindowAndTakeFocus) {
        lines << QStringLiteral("Show Forkwise Window and make it take focus");
    }
    if (r.showNotificationMessage) {
        lines << QStringLiteral("Shows a notification message");
    }
    // The names are read from the simulated intent, because the run may itself have selected the
    // browser or profile.
    if (r.immediatelyOpen) {
        lines << QStringLiteral(
                     "If a browser is selected; Opens it immediately (skips pending.) Selected "
                     "Browser: ") +
                     simulated.selectBrowserName.value_or(QStringLiteral("None")) +
                     QStringLiteral(" & Profile: ") +
                     simulated.selectBrowserProfileName.value_or(QStringLiteral("None"));
    }
    if (r.promptOpen) {
        lines << QStringLiteral("Prompt before opening");
    }
    if (r.expandShortLink) {
        lines << QStringLiteral(
            "A new short link is followed to where it leads, and the rules run "
            "on that");
    }
    if (r.openInApp) {
        lines << QStringLiteral("If the app takes the link; Opens it in the app ") + *r.openInApp;
    }
    return lines.join(u'\n');
}

}  // namespace fw
