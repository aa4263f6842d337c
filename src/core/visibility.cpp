#include "core/visibility.h"

namespace fw {

ValueNotifier<bool>& visibility() {
    static auto* instance = new ValueNotifier<bool>(false);  // lives as long as the process
    return *instance;
}

}  // namespace fw
