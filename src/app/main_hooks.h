#pragma once

#include "app/forkwise_app.h"
#include "app/services.h"

namespace fw {

// The hooks the main instance plugs into its frame: quitting, the rule conversion, the shared
// first browser list, the shell's browser hooks and the link pages over `services`. One place,
// so that whatever builds the main window (the program, the screenshot maker) builds the same
// one.
AppHooks mainInstanceHooks(const Services& services);

}  // namespace fw
