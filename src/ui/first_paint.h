#pragma once

#include <chrono>
#include <functional>

class QWidget;

namespace fw {

// Runs `work` once, on the event loop's turn after `window` first paints (its children have
// painted and the window is flushed by then), or after `latest` if it has not painted by then
// (a window kept covered, or never shown): the place for start-up work the user does not wait
// for. Nothing runs once `window` is gone.
void runAfterFirstPaint(QWidget* window, std::function<void()> work,
                        std::chrono::milliseconds latest);

}  // namespace fw
