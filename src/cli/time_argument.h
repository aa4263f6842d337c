#pragma once

#include "core/clock.h"

#include <QString>

#include <optional>

namespace fw::cli {

// A local time written "YYYY-MM-DD HH:MM"; nothing when the text is not one.
std::optional<Micros> readLocalTime(const QString& text);
// A length of time such as "30m", "2h", "1d", "1w" or "1h30m" (at least one minute); nothing
// when the text is not one.
std::optional<Micros> readDuration(const QString& text);
// When "since TEXT" begins: a local time, a local day "YYYY-MM-DD" (its midnight), or a length
// of time before `now`. Nothing when the text is none of these.
std::optional<Micros> readSince(const QString& text, Micros now);

}  // namespace fw::cli
