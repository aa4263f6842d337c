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
// The same without a latest time: `work` waits for the first paint however long it takes, and
// never runs for a widget that is never painted.
void runAfterFirstPaint(QWidget* widget, std::function<void()> work);

}  // namespace fw
