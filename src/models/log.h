#pragma once

#include <QLoggingCategory>

namespace fw {

// Diagnostics of the models module ("forkwise.models"): operations on links that failed, for
// whoever reads the console. QT_LOGGING_RULES turns them off or on.
Q_DECLARE_LOGGING_CATEGORY(lcModels)

}  // namespace fw
