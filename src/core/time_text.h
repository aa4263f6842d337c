#pragma once

#include "core/clock.h"

#include <QString>

namespace fw {

// The date-time text shown to the user: local wall-clock time as "yyyy-MM-dd HH:mm:ss.zzz",
// three more digits when the microseconds are not zero. Stored times are UTC; what is shown is
// always converted to local time first, so it carries no "Z".
QString dateTimeText(Micros micros);

// A duration as whole weeks, days, hours and minutes, e.g. "1d, 2h, 5min" or "-3min"; seconds
// are dropped, so a duration below one minute reads "0min" (or "-0min" when negative).
QString shortDurationText(Micros duration);

}  // namespace fw
