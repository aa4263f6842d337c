#pragma once

#include "ui/dialogs/multiline_text_dialog.h"

namespace fw {

// The notes of a rule or of a link: "Cancel" or "Save".
class NotesDialog : public MultilineTextDialog {
    Q_OBJECT
public:
    // `notes` is the text at opening ("" when there are none).
    explicit NotesDialog(const QString& notes, QWidget* parent = nullptr);

    // `done` gets the field's text on "Save" (also when unchanged or emptied), nothing otherwise.
    static void ask(QWidget* parent, const QString& notes,
                    std::function<void(std::optional<QString>)> done);
};

}  // namespace fw
