#pragma once

#include <array>

namespace fw {

// The name the desktop knows the program by: its desktop entry is "forkwise.desktop", and a
// dock or task bar finds the entry (its name and icon) from the windows' app id (Wayland) and
// WM_CLASS (X11). Every window of every process of ours carries it.
inline constexpr auto kDesktopName = "forkwise";

// The argument list Qt is given: the program name and the X11 instance name ("-name", read and
// removed by the X11 platform), so that both halves of WM_CLASS read "forkwise" rather than the
// executable's name. Links are never among them: a link must not be read as one of Qt's own
// options.
struct QtArguments {
    explicit QtArguments(char* program);
    int argc = 3;
    std::array<char*, 4> argv{};
};

// Names the application after the desktop entry; call right after the application object is
// made.
void applyDesktopIdentity();

}  // namespace fw
