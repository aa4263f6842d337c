#pragma once

#include <functional>

class QDialog;
class QBoxLayout;
class QPushButton;

namespace fw {

// Opens `dialog` window-modal without blocking the event loop and calls `onFinished` once with
// its result code when it closes; the dialog then deletes itself. An exception thrown by
// `onFinished` is caught and logged, so it never leaves the dialog's signal. When the dialog is
// destroyed before it finishes (its parent went away), `onFinished` is not called.
void openDialog(QDialog* dialog, std::function<void(int result)> onFinished);

// For tests: the next dialog opened through openDialog is handed to `answer` on a later turn of
// the event loop, once it is shown, so the test can fill its fields and click its buttons the
// way a person would.
void answerNextDialog(std::function<void(QDialog&)> answer);

// Ends `column` with the button row of a dialog that only shows something: "Close", the default
// button, at the row's end; it rejects the dialog.
QPushButton* addCloseButton(QDialog& dialog, QBoxLayout& column);

}  // namespace fw
