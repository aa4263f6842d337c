#pragma once

#include "core/value_notifier.h"

namespace fw {

// True while the main window is visible. Kept by the window's show and hide operations; read
// where a choice depends on it (the first button of a notification).
ValueNotifier<bool>& visibility();

}  // namespace fw
