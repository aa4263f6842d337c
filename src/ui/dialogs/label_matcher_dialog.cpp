/*
 * Edits one label matcher, an operation plus a list of labels. The widgets hold the working state:
 * the constructor fills them from the given matcher or a default, problem() judges the labels when
 * "Save" is pressed, and matcher() builds a fresh value from them, so the caller's matcher is
 * never changed.
 */
#include "ui/dialogs/label_matcher_dialog.h"

#include "rules/rule_form_fit.h"
#include "ui/dialogs/dialog_seam.h"
#include "ui/widgets/value_list_editor.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace fw {

LabelMatcherDialog::LabelMatcherDialog(const std::optional<RuleLabelMatcher>& given,
                                       QWidget* parent)
    : CheckedDialog(given ? QStringLiteral("Edit matcher") : QStringLiteral("New Matcher"),
                    parent) {
    RuleLabelMatcher start;
    start.op = RuleLabelMatchOperation::hasAnyOf;
    if (given) {
        start = *given;
    }
    setMinimumWidth(360);
    m_operation = new QComboBox(this);
    m_operation->setAccessibleName(QStringLiteral("Type of match"));
    for (RuleLabelMatchOperation op : allValues<RuleLabelMatchOperation>()) {
        m_operation->addItem(code(op), static_cast<int>(op));
    }
    // Uses the enum value as a row number, which holds only while allValues() lists the operations
    // in value order from 0. matcher() reads the row's stored data instead, so it does not depend
    // on that order.
    m_operation->setCurrentIndex(static_cast<int>(start.op));
    m_labels = new ValueListEditor(QStringLiteral("Labels"), start.labels, this);
    contents()->addWidget(m_operation);
    contents()->addWidget(m_labels);
    m_labels->field()->setFocus();
}

RuleLabelMatcher LabelMatcherDialog::matcher() const {
    RuleLabelMatcher result;
    result.op = fromIndex<RuleLabelMatchOperation>(m_operation->currentData().toInt());
    result.labels = m_labels->values();
    return result;
}

QString LabelMatcherDialog::problem() const {
    const QStringList labels = m_labels->values();
    // The empty list is answered first, so dslValuesProblem() always gets at least one label.
    return labels.isEmpty() ? QStringLiteral("Add at least one label.")
                            : dslValuesProblem(labels, DslValueKind::listedLabel);
}

void LabelMatcherDialog::ask(QWidget* parent, const std::optional<RuleLabelMatcher>& matcher,
                             std::function<void(std::optional<RuleLabelMatcher>)> done) {
    auto* dialog = new LabelMatcherDialog(matcher, parent);
    openDialog(dialog, [dialog, done = std::move(done)](int result) {
        if (done) {
            // Cancelling gives nothing, even if the widgets were changed.
            done(result == QDialog::Accepted ? std::optional(dialog->matcher()) : std::nullopt);
        }
    });
}

}  // namespace fw
