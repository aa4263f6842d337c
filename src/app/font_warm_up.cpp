#include "app/font_warm_up.h"

#include <fontconfig/fontconfig.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fw {

std::jthread warmUpFonts() {
    return std::jthread([] {
        // At the lowest priority: the main thread and the display server, which answer each
        // other while the application object connects, go first on a busy core. Lowering a
        // thread's own priority needs no privilege; where it fails, the thread runs as before.
        [[maybe_unused]] const int lowered =
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
        FcInit();
    });
}

}  // namespace fw
