#pragma once

namespace fw {

// Closes the windows and ends the process with exit code 0, without waiting for anything.
[[noreturn]] void exitApp();

}  // namespace fw
