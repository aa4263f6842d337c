/*
 * Opens the multi-line text dialog with the wording for notes; ask() makes a NotesDialog itself,
 * because the inherited one would make the plain base dialog, and hands over text(), so notes
 * nobody touched come back exactly as given.
 */
#include "ui/dialogs/notes_dialog.h"

#include "ui/dialogs/dialog_seam.h"

#include <utility>

namespace fw {

NotesDialog::NotesDialog(const QString& notes, QWidget* parent)
    : MultilineTextDialog({.title = QStringLiteral("Notes"),
                           .hintText = QStringLiteral("Add your notes here"),
                           .initialText = notes,
                           .actionLabel = QStringLiteral("Save"),
                           .editable = true},
                          parent) {}

void NotesDialog::ask(QWidget* parent, const QString& notes,
                      std::function<void(std::optional<QString>)> done) {
    auto* dialog = new NotesDialog(notes, parent);
    openDialog(dialog, [dialog, done = std::move(done)](int result) {
        // Calling an empty std::function would throw.
        if (done) {
            done(result == QDialog::Accepted ? std::optional<QString>(dialog->text())
                                             : std::nullopt);
        }
    });
}

}  // namespace fw
