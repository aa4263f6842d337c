#pragma once

#include <optional>

namespace fw {

// True when the program was started to show only the "Open Link" window (the marker first).
bool isPromptWindowStart(int argc, char** argv);

// The whole life of such a start: no single-instance lock, no forwarding, no tray, no store.
// Arguments that are not a prompt start give one console line and exit code 2. Nothing when
// they name no link: the start goes on as an ordinary start without links.
std::optional<int> runPromptWindow(int argc, char** argv);

}  // namespace fw
