#include "settings/visibility.h"

namespace fw {

ValueNotifier<bool>& visibility() {
    static auto* notifier = new ValueNotifier<bool>(false);  // kept until the process ends
    return *notifier;
}

}  // namespace fw
