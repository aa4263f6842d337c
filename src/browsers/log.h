#pragma once

#include <QLoggingCategory>

namespace fw {

// Diagnostics of the browsers module ("forkwise.browsers"): what was skipped or refused on the way,
// for whoever reads the console. QT_LOGGING_RULES turns them off or on.
Q_DECLARE_LOGGING_CATEGORY(lcBrowsers)

}  // namespace fw
