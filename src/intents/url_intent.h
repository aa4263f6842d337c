#pragma once

#include "core/clock.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <limits>
#include <optional>

namespace fw {

// Id of a record that was never stored.
inline constexpr std::int64_t kNotStoredId = std::numeric_limits<std::int64_t>::min();

enum class URLIntentStatus : std::uint8_t { pending, seen, dismissed, scheduled };
inline constexpr int kURLIntentStatusCount = 4;

enum class URLIntentActions : std::uint8_t { opened, dismissed, scheduled, restored };
inline constexpr int kURLIntentActionsCount = 4;

QString code(URLIntentStatus status);
QString code(URLIntentActions action);
// By code, ignoring letter case.
std::optional<URLIntentStatus> urlIntentStatusFromCode(const QString& code);
std::optional<URLIntentActions> urlIntentActionFromCode(const QString& code);
// Stored positions; a position that names no member reads as the first member.
URLIntentStatus urlIntentStatusFromIndex(std::int64_t index);
URLIntentActions urlIntentActionFromIndex(std::int64_t index);

// One history entry of an intent.
struct URLIntentAction {
    std::int64_t id = kNotStoredId;
    Micros created = Clock::now();
    std::int64_t url = kNotStoredId;  // the intent the entry belongs to
    std::optional<QString> browserName;
    std::optional<QString> browserProfileName;
    std::optional<URLIntentActions> action;
    std::optional<Micros> snoozedUntil;
    std::optional<QString> snoozeOption;
};

// One link that reached the program, with everything learned or decided about it.
class URLIntent {
public:
    explicit URLIntent(QString url = {});

    void dismiss();
    void markSeen();
    void snoozeTime(std::optional<Micros> time);
    void addLabel(const QStringList& newLabels);
    void removeLabel(const QStringList& toRemove);
    // A fresh, never-stored copy without history, for simulations.
    URLIntent clone() const;
    // The url read as a link (parseLink); nothing when it does not read as one.
    std::optional<QUrl> urlAsUrl() const;
    bool isStored() const { return id != kNotStoredId; }

    std::int64_t id = kNotStoredId;
    QString url;
    Micros created = 0;
    std::optional<Micros> lastOpened;
    URLIntentStatus status = URLIntentStatus::pending;
    std::optional<QString> selectBrowserName;
    std::optional<QString> selectBrowserProfileName;
    std::optional<QString> title;
    std::optional<QString> image;
    std::optional<QString> description;
    std::optional<QString> notes;
    std::optional<QStringList> labels;
    std::optional<Micros> lastDismissed;
    std::optional<Micros> snoozedUntil;
    // The program that handed the link over, as the launcher found it.
    std::optional<QString> opener;
    // The link as it arrived, kept when cleaning changed `url`.
    std::optional<QString> receivedUrl;

    bool operator==(const URLIntent&) const = default;
};

}  // namespace fw
