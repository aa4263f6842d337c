#pragma once

#include "core/value_notifier.h"

namespace fw {

// True while the main window is visible. Kept by the main window's visibility operations; read
// by whoever decides how loudly to tell the user about something (notifications).
ValueNotifier<bool>& visibility();

}  // namespace fw
