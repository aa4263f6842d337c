#include "app/font_warm_up.h"

#include <fontconfig/fontconfig.h>

namespace fw {

std::jthread warmUpFonts() {
    return std::jthread([] { FcInit(); });
}

}  // namespace fw
