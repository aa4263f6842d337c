#include "ui/log.h"

namespace fw {

Q_LOGGING_CATEGORY(lcUi, "forkwise.ui")

}  // namespace fw
