/*
 * Defines the logging category that the browsers code writes its warnings to.
 */
#include "browsers/log.h"

namespace fw {

Q_LOGGING_CATEGORY(lcBrowsers, "forkwise.browsers")

}  // namespace fw
