#include "ui/dialogs/multiline_text_dialog.h"

#include "ui/dialogs/dialog_seam.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace fw {

namespace {

QPushButton* addButton(QHBoxLayout* row, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    row->addWidget(button);
    return button;
}

}  // namespace

MultilineTextDialog::MultilineTextDialog(Options options, QWidget* parent)
    : QDialog(parent), m_initialText(std::move(options.initialText)) {
    setWindowTitle(options.title);
    setMinimumSize(420, 280);

    m_field = new QPlainTextEdit(this);
    m_field->setPlainText(m_initialText);
    m_initialShown = m_field->toPlainText();
    m_field->setPlaceholderText(options.hintText);
    m_field->setAccessibleName(options.hintText);
    // Tab moves on to the buttons; the field is for prose and links, not indented code.
    m_field->setTabChangesFocus(true);
    m_field->setReadOnly(!options.editable);
    if (!options.editable) {
        // Exported rule text is there to be selected and copied, also without a mouse.
        m_field->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    // The filled background of the field.
    QPalette filled = m_field->palette();
    filled.setColor(QPalette::Base, filled.color(QPalette::AlternateBase));
    m_field->setPalette(filled);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_dismiss = addButton(
        buttons, options.editable ? QStringLiteral("Cancel") : QStringLiteral("Close"), this);
    connect(m_dismiss, &QPushButton::clicked, this, &QDialog::reject);
    if (options.editable) {
        m_action = addButton(buttons, options.actionLabel, this);
        m_action->setDefault(true);
        connect(m_action, &QPushButton::clicked, this, &QDialog::accept);
        // Enter makes a new line in the field; Ctrl+Enter confirms.
        m_field->installEventFilter(this);
    } else {
        m_dismiss->setDefault(true);
    }

    auto* column = new QVBoxLayout(this);
    column->addWidget(m_field, 1);
    column->addLayout(buttons);
}

QString MultilineTextDialog::text() const {
    // The field's document turns "\r\n" into "\n" and no-break spaces into blanks; a text that
    // still reads as it came goes back exactly as it came, so saving unchanged notes stores them
    // unchanged.
    QString shown = m_field->toPlainText();
    return shown == m_initialShown ? m_initialText : shown;
}

bool MultilineTextDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers().testFlag(Qt::ControlModifier)) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MultilineTextDialog::ask(QWidget* parent, Options options,
                              std::function<void(std::optional<QString>)> done) {
    auto* dialog = new MultilineTextDialog(std::move(options), parent);
    openDialog(dialog, [dialog, done = std::move(done)](int result) {
        if (done) {
            done(result == QDialog::Accepted ? std::optional<QString>(dialog->text())
                                             : std::nullopt);
        }
    });
}

}  // namespace fw
