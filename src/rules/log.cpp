#include "rules/log.h"

namespace fw {

Q_LOGGING_CATEGORY(lcRules, "forkwise.rules")

}  // namespace fw
