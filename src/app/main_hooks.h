#pragma once

#include "app/forkwise_app.h"

namespace fw {

class StoreHandle;

// The hooks the main instance plugs into its frame: quitting, the rule conversion, the shared
// first browser list and the shell's browser hooks over `store`. One place, so that whatever
// builds the main window (the program, the screenshot maker) builds the same one.
AppHooks mainInstanceHooks(StoreHandle& store);

}  // namespace fw
