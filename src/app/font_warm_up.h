#pragma once

#include <thread>

namespace fw {

// Reads the font configuration and its caches on a thread of its own. The first text layout
// otherwise waits several milliseconds for it; started before the application object, it runs
// beside the connection to the display and is ready by the time a window lays out its text.
// Fontconfig does not make a second caller wait: should Qt ask before the thread is done (a
// busy machine, a debugger), it reads the configuration itself and the thread's copy is
// dropped, so the start is no slower than without the thread. The thread is not joined before
// the first text for that reason: it runs at the lowest priority, so that it takes only time
// the start leaves over, and waiting for it on a busy machine could take far longer than
// reading the configuration again. Joined when the returned thread goes out of scope.
std::jthread warmUpFonts();

}  // namespace fw
