#pragma once

#include <QLoggingCategory>

namespace fw {

// Diagnostics of the app module ("forkwise.app"): what was skipped or refused on the way, for
// whoever reads the console. QT_LOGGING_RULES turns them off or on.
Q_DECLARE_LOGGING_CATEGORY(lcApp)

}  // namespace fw
