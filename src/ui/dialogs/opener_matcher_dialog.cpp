/*
 * Shows one opener condition in three widgets and reads it back from them. The constructor fills
 * the operation, the case flag and the values from the given condition or a preset one, and
 * matcher() assembles a fresh condition from the widgets at each call. problem() judges that same
 * assembled condition, so what is checked is what ask() hands over once the dialog is accepted.
 */
#include "ui/dialogs/opener_matcher_dialog.h"

#include "rules/rule_form_fit.h"
#include "ui/dialogs/dialog_seam.h"
#include "ui/dialogs/matcher_fields.h"
#include "ui/widgets/value_list_editor.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace fw {

namespace {

const QString kOperation = QStringLiteral("Type of match");
const QString kValues = QStringLiteral("Program that opened the link (matches any of):");

// A new condition names one program, which is what most rules on openers test.
RuleOpenerMatcher newMatcher() {
    RuleOpenerMatcher matcher;
    matcher.op = RuleUrlMatchOperation::equals;
    matcher.caseInsensitive = true;
    return matcher;
}

}  // namespace

OpenerMatcherDialog::OpenerMatcherDialog(const std::optional<RuleOpenerMatcher>& given,
                                         QWidget* parent)
    : CheckedDialog(
          given ? QStringLiteral("Edit opener matcher") : QStringLiteral("New Opener Matcher"),
          parent) {
    // Copied before the widgets exist; later edits live in the widgets alone, so the caller's
    // condition stays as it was.
    const RuleOpenerMatcher start = given.value_or(newMatcher());
    setMinimumWidth(420);
    m_operation = enumBox(kOperation, start.op, this);
    m_caseInsensitive = new QCheckBox(QStringLiteral("Case Insensitive"), this);
    m_caseInsensitive->setAccessibleName(m_caseInsensitive->text());
    m_caseInsensitive->setChecked(start.caseInsensitive);
    m_values = new ValueListEditor(kValues, start.values, this);

    QVBoxLayout* column = contents();
    column->addWidget(caption(kOperation, m_operation, this));
    column->addWidget(m_operation);
    column->addWidget(m_caseInsensitive);
    column->addWidget(caption(kValues, m_values->field(), this));
    column->addWidget(m_values);
    m_values->field()->setFocus();
}

RuleOpenerMatcher OpenerMatcherDialog::matcher() const {
    RuleOpenerMatcher result;
    // enumBox() stores each enum value as item data, so the choice is read from there and not from
    // the shown text.
    result.op = fromIndex<RuleUrlMatchOperation>(m_operation->currentData().toInt());
    result.caseInsensitive = m_caseInsensitive->isChecked();
    result.values = m_values->values();
    return result;
}

QString OpenerMatcherDialog::problem() const {
    const RuleOpenerMatcher result = matcher();
    // An empty list is caught first, so the later checks have at least one value to look at.
    if (result.values.isEmpty()) {
        return QStringLiteral("Add at least one value to match.");
    }
    // Values have to be writable as quoted strings in the rule language before the condition as a
    // whole is judged.
    if (QString problem = dslValuesProblem(result.values, DslValueKind::quoted);
        !problem.isEmpty()) {
        return problem;
    }
    return openerMatcherProblem(result);
}

void OpenerMatcherDialog::ask(QWidget* parent, const std::optional<RuleOpenerMatcher>& matcher,
                              std::function<void(std::optional<RuleOpenerMatcher>)> done) {
    auto* dialog = new OpenerMatcherDialog(matcher, parent);
    openDialog(dialog, [dialog, done = std::move(done)](int result) {
        if (done) {
            // The result is read from the dialog's widgets, so the dialog must still exist when
            // this runs.
            done(result == QDialog::Accepted ? std::optional(dialog->matcher()) : std::nullopt);
        }
    });
}

}  // namespace fw
