/*
 * Edits a single cron expression in a line field and hands the text back through a callback. ask()
 * opens the dialog without blocking; the inherited accept() calls problem(), which runs the
 * current text through cronProblem(), so only text that passes reaches the callback.
 */
#include "ui/dialogs/cron_matcher_dialog.h"

#include "rules/rule_form_fit.h"
#include "ui/dialogs/dialog_seam.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace fw {

CronMatcherDialog::CronMatcherDialog(const std::optional<QString>& expression, QWidget* parent)
    : CheckedDialog(QStringLiteral("Cron"), parent) {
    setMinimumWidth(360);
    // No expression and an empty one both start with an empty field.
    m_field = new QLineEdit(expression.value_or(QString()), this);
    m_field->setAccessibleName(QStringLiteral("Cron"));
    m_field->setPlaceholderText(QStringLiteral("*/15 9-17 * * mon-fri"));
    contents()->addWidget(m_field);
    m_field->setFocus();
}

QString CronMatcherDialog::expression() const {
    return m_field->text();
}

QString CronMatcherDialog::problem() const {
    return cronProblem(expression());
}

void CronMatcherDialog::ask(QWidget* parent, const std::optional<QString>& expression,
                            std::function<void(std::optional<QString>)> done) {
    auto* dialog = new CronMatcherDialog(expression, parent);
    openDialog(dialog, [dialog, done = std::move(done)](int result) {
        if (done) {
            // The dialog is still alive here because openDialog only schedules its deletion.
            done(result == QDialog::Accepted ? std::optional(dialog->expression()) : std::nullopt);
        }
    });
}

}  // namespace fw
