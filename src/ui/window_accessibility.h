#pragma once

namespace fw {

// Lets assistive technology see top-level windows built on a plain QWidget for what they
// are: a dialog (window type Qt::Dialog) or a window, instead of an anonymous pane ("filler").
// Installed once per process; later calls do nothing.
void exposeWindowsToAssistiveTechnology();

}  // namespace fw
