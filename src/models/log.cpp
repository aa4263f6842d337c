#include "models/log.h"

namespace fw {

Q_LOGGING_CATEGORY(lcModels, "forkwise.models")

}  // namespace fw
