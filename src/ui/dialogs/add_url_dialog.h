#pragma once

#include "ui/dialogs/multiline_text_dialog.h"

#include <QStringList>

namespace fw {

// Links typed or pasted by hand, one per line: "Cancel" or "Add".
class AddURLDialog : public MultilineTextDialog {
    Q_OBJECT
public:
    explicit AddURLDialog(QWidget* parent = nullptr);

    // The field's text split into lines (at "\n" or "\r\n"), untrimmed, blank lines included.
    QStringList lines() const;

    // `done` gets the lines on "Add" (Ctrl+Enter in the field), nothing otherwise.
    static void ask(QWidget* parent, std::function<void(std::optional<QStringList>)> done);
};

}  // namespace fw
