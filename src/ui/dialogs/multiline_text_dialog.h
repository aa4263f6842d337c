#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QPushButton;

namespace fw {

// A longer text to read or edit: rule text to paste, rules to export, links to test with. It
// stores nothing; the text goes back to the caller as typed, untrimmed.
class MultilineTextDialog : public QDialog {
    Q_OBJECT
public:
    struct Options {
        QString title = {};
        QString hintText = {};
        QString initialText = {};
        QString actionLabel = {};  // the confirming button; not shown when read-only
        bool editable = true;
    };

    explicit MultilineTextDialog(Options options, QWidget* parent = nullptr);

    // Opens the dialog; `done` gets the field's text from the action button, nothing from
    // "Cancel", "Close" or any other way of closing it.
    static void ask(QWidget* parent, Options options,
                    std::function<void(std::optional<QString>)> done);

    // The text as it stands; exactly the initial text while nobody changed it.
    QString text() const;

    QPlainTextEdit* field() const { return m_field; }
    // "Cancel" when editable, else "Close".
    QPushButton* dismissButton() const { return m_dismiss; }
    // The button labelled with the action label; null when read-only.
    QPushButton* actionButton() const { return m_action; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_initialText;
    QString m_initialShown;  // the initial text as the field holds it
    QPlainTextEdit* m_field = nullptr;
    QPushButton* m_dismiss = nullptr;
    QPushButton* m_action = nullptr;
};

}  // namespace fw
