/*
 * Maps statuses and actions to code words and back, turns integer positions into enum values, and
 * changes the state of one link in memory. Nothing here reaches the database: a change made by
 * dismiss, snoozeTime or the label methods is kept once the intent store puts the intent. The enum
 * order ties the parts together, since the code tables and the stored numbers both follow it.
 */
#include "intents/url_intent.h"

#include "intents/link_intake.h"

#include <array>

namespace fw {

namespace {
// Entries stand in enum order, because code() indexes by enum value and fromCode casts the index
// back. The asserts below compare lengths only, so the order has to be kept by hand.
constexpr std::array kStatusCodes = {"pending", "seen", "dismissed", "scheduled"};
constexpr std::array kActionCodes = {"opened", "dismissed", "scheduled", "restored"};
static_assert(kStatusCodes.size() == kURLIntentStatusCount);
static_assert(kActionCodes.size() == kURLIntentActionsCount);

template <typename Enum, std::size_t N>
std::optional<Enum> fromCode(const std::array<const char*, N>& codes, const QString& code) {
    for (std::size_t i = 0; i < N; ++i) {
        if (code.compare(QLatin1String(codes[i]), Qt::CaseInsensitive) == 0) {
            return static_cast<Enum>(i);
        }
    }
    return std::nullopt;
}
}  // namespace

QString code(URLIntentStatus status) {
    return QLatin1String(kStatusCodes[static_cast<std::size_t>(status)]);
}

QString code(URLIntentActions action) {
    return QLatin1String(kActionCodes[static_cast<std::size_t>(action)]);
}

std::optional<URLIntentStatus> urlIntentStatusFromCode(const QString& code) {
    return fromCode<URLIntentStatus>(kStatusCodes, code);
}

std::optional<URLIntentActions> urlIntentActionFromCode(const QString& code) {
    return fromCode<URLIntentActions>(kActionCodes, code);
}

URLIntentStatus urlIntentStatusFromIndex(std::int64_t index) {
    // Compared while still 64 bits wide: the enum has one byte, so a cast without the check would
    // turn 257 into 1, seen.
    return index >= 0 && index < kURLIntentStatusCount ? static_cast<URLIntentStatus>(index)
                                                       : URLIntentStatus::pending;
}

URLIntentActions urlIntentActionFromIndex(std::int64_t index) {
    return index >= 0 && index < kURLIntentActionsCount ? static_cast<URLIntentActions>(index)
                                                        : URLIntentActions::opened;
}

URLIntent::URLIntent(QString url) : url(std::move(url)), created(Clock::now()) {}

void URLIntent::dismiss() {
    status = URLIntentStatus::dismissed;
    lastDismissed = Clock::now();
}

void URLIntent::markSeen() {
    lastOpened = Clock::now();
    // A dismissed intent stays dismissed when it is opened; only lastOpened moves. A scheduled one
    // becomes seen but keeps its snoozedUntil.
    if (status == URLIntentStatus::pending || status == URLIntentStatus::scheduled) {
        status = URLIntentStatus::seen;
    }
}

void URLIntent::snoozeTime(std::optional<Micros> time) {
    status = time ? URLIntentStatus::scheduled : URLIntentStatus::pending;
    snoozedUntil = time;
}

void URLIntent::addLabel(const QStringList& newLabels) {
    if (!labels) {
        labels = QStringList();
    }
    labels->append(newLabels);
    labels->removeDuplicates();  // keeps the first occurrence of each text
}

void URLIntent::removeLabel(const QStringList& toRemove) {
    if (!labels) {
        return;
    }
    for (const QString& label : toRemove) {
        labels->removeOne(label);
    }
}

URLIntent URLIntent::clone() const {
    // The id stays kNotStoredId, so putting the copy would insert a new record. A field added to
    // URLIntent needs a line here too, or the copy loses it.
    URLIntent copy(url);
    copy.created = created;
    copy.lastOpened = lastOpened;
    copy.status = status;
    copy.selectBrowserName = selectBrowserName;
    copy.selectBrowserProfileName = selectBrowserProfileName;
    copy.title = title;
    copy.image = image;
    copy.description = description;
    copy.notes = notes;
    copy.labels = labels;
    copy.lastDismissed = lastDismissed;
    copy.snoozedUntil = snoozedUntil;
    copy.opener = opener;
    copy.receivedUrl = receivedUrl;
    return copy;
}

std::optional<QUrl> URLIntent::urlAsUrl() const {
    // Read as intake accepted it, so that conditions see every link that was let in.
    return parseLink(url);
}

}  // namespace fw
