#pragma once

#include <thread>

namespace fw {

// Reads the font configuration and its caches on a thread of its own. The first text layout
// otherwise waits several milliseconds for it; started before the application object, it runs
// beside the connection to the display and is ready by the time a window lays out its text.
// Fontconfig guards its own start, so Qt asking for it early only waits. The thread runs at
// the lowest priority, so that it takes only time the start leaves over. Joined when the
// returned thread goes out of scope.
std::jthread warmUpFonts();

}  // namespace fw
