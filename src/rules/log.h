#pragma once

#include <QLoggingCategory>

namespace fw {

// Diagnostics of the rules module ("forkwise.rules"): what was skipped or refused on the way, for
// whoever reads the console. QT_LOGGING_RULES turns them off or on.
Q_DECLARE_LOGGING_CATEGORY(lcRules)

}  // namespace fw
