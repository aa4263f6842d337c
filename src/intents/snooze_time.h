#pragma once

#include "core/clock.h"

#include <QString>

#include <optional>
#include <vector>

namespace fw {

class Database;
class URLIntent;

// A named moment to snooze a link to.
struct SnoozeTime {
    QString label;
    Micros time = 0;
    bool operator==(const SnoozeTime&) const = default;
};

// The 14 named times, computed from the clock's present in the local time zone.
std::vector<SnoozeTime> snoozeTimes();
std::optional<SnoozeTime> snoozeTimeByLabel(const QString& label);

// Snoozes the intent to `time` (none: back to pending) and records a scheduled entry with the
// chosen option, in one transaction.
void snoozeUrl(Database& db, URLIntent& intent, std::optional<Micros> time, const QString& label);

}  // namespace fw
