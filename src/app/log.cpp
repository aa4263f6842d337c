#include "app/log.h"

namespace fw {

Q_LOGGING_CATEGORY(lcApp, "forkwise.app")

}  // namespace fw
