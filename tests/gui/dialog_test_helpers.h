#pragma once

#include "support/test_env.h"
#include "ui/dialogs/dialog_seam.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace fw::test {

// The texts of a dialog's push buttons, in layout order (left to right).
inline QStringList buttonTexts(const QWidget& root) {
    QList<QPushButton*> buttons = root.findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(), [](const QPushButton* a, const QPushButton* b) {
        const QPoint pa = a->mapTo(a->window(), QPoint());
        const QPoint pb = b->mapTo(b->window(), QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    QStringList texts;
    for (const QPushButton* button : buttons) {
        if (button->isVisibleTo(&root)) {
            texts << button->text();
        }
    }
    return texts;
}

inline QPushButton* button(const QWidget& root, const QString& text) {
    for (QPushButton* b : root.findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

// Clicks the button labelled `text`; false when there is none.
inline bool click(const QWidget& root, const QString& text) {
    QPushButton* b = button(root, text);
    if (!b) {
        return false;
    }
    b->click();
    return true;
}

// One dialog opened through the seam: whether it finished, with what, and the dialog while it
// lives.
template <typename Result>
struct DialogRun {
    bool finished = false;
    Result result{};
    QPointer<QDialog> dialog;
};

// Answers the next dialog with `answer`, calls `open` with the result handler, and runs the event
// loop until the result arrives (at most ten seconds).
template <typename Result, typename Open>
DialogRun<Result> runDialog(std::function<void(QDialog&)> answer, Open open) {
    auto run = std::make_shared<DialogRun<Result>>();
    answerNextDialog([run, answer = std::move(answer)](QDialog& dialog) {
        run->dialog = &dialog;
        answer(dialog);
    });
    open([run](Result result) {
        run->finished = true;
        run->result = std::move(result);
    });
    processEventsUntil([&]() { return run->finished; });
    return *run;
}

}  // namespace fw::test
