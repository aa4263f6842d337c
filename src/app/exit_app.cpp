/*
 * Ends the process without running destructors or exit handlers.
 */
#include "app/exit_app.h"

#include <QApplication>

#include <cstdlib>

namespace fw {

void exitApp() {
    QApplication::closeAllWindows();
    // `_Exit` may drop output still buffered.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace fw
