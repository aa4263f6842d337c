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

// Qt's raster engine paints a tall fill or a long run of lines in pieces on the global thread
// pool, which starts a new thread for a piece whenever none is free. A window's first paint
// would start as many threads as the machine has processors (its scroll bars alone do), each on
// the painting thread's time. This holds the pool to two threads until `window` first paints,
// after `latest`, or once it is gone, whichever comes first; the pool then has its size again.
// Holds of several windows overlap: the size comes back with the last one.
void holdPaintThreadsUntilFirstPaint(QWidget* window, std::chrono::milliseconds latest);

}  // namespace fw
