/*
 * Collects a block of pasted links through the multiline text dialog and hands it on as separate
 * lines, leaving the sorting out of invalid ones to whoever receives them.
 */
#include "ui/dialogs/add_url_dialog.h"

#include "ui/dialogs/dialog_seam.h"

#include <QRegularExpression>

#include <utility>

namespace fw {

AddURLDialog::AddURLDialog(QWidget* parent)
    : MultilineTextDialog(
          {.title = QStringLiteral("Add URL(s)"),
           .hintText = QStringLiteral(
               "One URL per line - invalid URLs are left out and counted as ignored"),
           .initialText = QString(),
           .actionLabel = QStringLiteral("Add"),
           .editable = true},
          parent) {}

QStringList AddURLDialog::lines() const {
    // Text "a\r\n\r\nb" gives "a", "" and "b"; an empty field still gives one empty string, not an
    // empty list.
    static const QRegularExpression lineEnd(QStringLiteral("\\r?\\n"));
    return text().split(lineEnd);
}

void AddURLDialog::ask(QWidget* parent, std::function<void(std::optional<QStringList>)> done) {
    auto* dialog = new AddURLDialog(parent);
    // The lines are read inside the callback because the dialog deletes itself after finishing.
    openDialog(dialog, [dialog, done = std::move(done)](int result) {
        if (done) {
            done(result == QDialog::Accepted ? std::optional<QStringList>(dialog->lines())
                                             : std::nullopt);
        }
    });
}

}  // namespace fw
