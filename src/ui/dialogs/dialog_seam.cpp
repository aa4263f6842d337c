/*
 * Runs dialogs asynchronously: openDialog() hooks the finish signal, shows the dialog and then
 * uses up the answer, if one was left by answerNextDialog(). Both the result handler and the
 * answer go through guarded(), which logs exceptions rather than letting them reach Qt.
 */
#include "ui/dialogs/dialog_seam.h"

#include "ui/log.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <exception>
#include <utility>

namespace fw {

namespace {

// One slot shared by the whole process; a second answer set before a dialog opens replaces the
// first.
std::function<void(QDialog&)>& nextAnswer() {
    static std::function<void(QDialog&)> answer;
    return answer;
}

// Runs `step`, keeping any exception inside: these run from Qt signals and timers.
template <typename Step>
void guarded(const char* what, Step&& step) {
    try {
        std::forward<Step>(step)();
    } catch (const std::exception& error) {
        qCWarning(lcUi) << what << "failed:" << error.what();
    } catch (...) {
        qCWarning(lcUi) << what << "failed with an unknown error";
    }
}

}  // namespace

void openDialog(QDialog* dialog, std::function<void(int result)> onFinished) {
    QObject::connect(
        dialog, &QDialog::finished, dialog,
        [dialog, onFinished = std::move(onFinished), called = false](int result) mutable {
            // Finishing again, for example when the handler itself closes the dialog, must not
            // report a second result.
            if (called) {
                return;
            }
            called = true;
            // Deletion waits for the event loop, so the handler can still read the dialog's
            // fields, and it is scheduled even if the handler throws.
            dialog->deleteLater();
            if (onFinished) {
                guarded("Dialog result handler", [&]() { onFinished(result); });
            }
        });
    dialog->open();
    // Emptying the slot first keeps a dialog opened from within the answer from getting the same
    // one.
    if (std::function<void(QDialog&)> answer = std::exchange(nextAnswer(), {})) {
        // With the dialog as context, the timer's call is dropped if the dialog is destroyed
        // first.
        QTimer::singleShot(0, dialog, [dialog, answer = std::move(answer)]() {
            guarded("Dialog answer", [&]() { answer(*dialog); });
        });
    }
}

void answerNextDialog(std::function<void(QDialog&)> answer) {
    nextAnswer() = std::move(answer);
}

QPushButton* addCloseButton(QDialog& dialog, QBoxLayout& column) {
    auto* close = new QPushButton(QStringLiteral("Close"), &dialog);
    close->setAccessibleName(QStringLiteral("Close"));
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close);
    column.addLayout(row);
    return close;
}

}  // namespace fw
