/*
 * Builds or edits one URL condition from two drop-downs, a check box, an argument name and a list
 * of values. The controls are the only state: matcher() reads them afresh each time, and the
 * checks in problem(), the visibility of the name row and the result given to ask()'s callback all
 * go through it. The argument name counts only while the component is a query argument's value.
 */
#include "ui/dialogs/url_matcher_dialog.h"

#include "rules/rule_form_fit.h"
#include "ui/dialogs/dialog_seam.h"
#include "ui/dialogs/matcher_fields.h"
#include "ui/widgets/value_list_editor.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace fw {

namespace {

// A new condition looks at the domain, which is what most rules test.
RuleUrlMatcher newMatcher() {
    RuleUrlMatcher matcher;
    matcher.component = URLComponent::domain;
    matcher.op = RuleUrlMatchOperation::equals;
    matcher.caseInsensitive = true;
    return matcher;
}

}  // namespace

UrlMatcherDialog::UrlMatcherDialog(const std::optional<RuleUrlMatcher>& given, QWidget* parent)
    : CheckedDialog(given ? QStringLiteral("Edit matcher") : QStringLiteral("New Matcher"),
                    parent) {
    // Without a given matcher the controls start from newMatcher(): domain, equals, case ignored
    // and no values, so a value has to be added before problem() is satisfied.
    const RuleUrlMatcher start = given.value_or(newMatcher());
    setMinimumWidth(420);
    m_component = enumBox(QStringLiteral("Component of URL"), start.component, this);
    m_operation = enumBox(QStringLiteral("Type of match"), start.op, this);
    m_caseInsensitive = new QCheckBox(QStringLiteral("Case Insensitive"), this);
    m_caseInsensitive->setAccessibleName(m_caseInsensitive->text());
    m_caseInsensitive->setChecked(start.caseInsensitive);
    // A matcher without a name shows an empty field; matcher() decides from the component, not
    // from this text, whether a name is stored.
    m_argName = new QLineEdit(start.argName.value_or(QString()), this);
    m_argName->setAccessibleName(QStringLiteral("Query arg name::"));
    m_argNameLabel = caption(QStringLiteral("Query arg name::"), m_argName, this);
    m_values =
        new ValueListEditor(QStringLiteral("Value to match (matches any of):"), start.values, this);

    QVBoxLayout* column = contents();
    column->addWidget(caption(QStringLiteral("Component of URL"), m_component, this));
    column->addWidget(m_component);
    column->addWidget(caption(QStringLiteral("Type of match"), m_operation, this));
    column->addWidget(m_operation);
    column->addWidget(m_caseInsensitive);
    column->addWidget(m_argNameLabel);
    column->addWidget(m_argName);
    column->addWidget(
        caption(QStringLiteral("Value to match (matches any of):"), m_values->field(), this));
    column->addWidget(m_values);

    // Connected once the controls exist, because updateArgNameRow() calls matcher(), which reads
    // them all. The direct call that follows sets the row for the starting component, for which no
    // change signal arrives.
    connect(m_component, &QComboBox::currentIndexChanged, this,
            &UrlMatcherDialog::updateArgNameRow);
    updateArgNameRow();
    m_values->field()->setFocus();
}

// Hiding the row leaves its text in the field, so switching to another component and back brings
// the typed name back.
void UrlMatcherDialog::updateArgNameRow() {
    const bool query = matcher().component == URLComponent::queryArgValue;
    m_argNameLabel->setVisible(query);
    m_argName->setVisible(query);
}

RuleUrlMatcher UrlMatcherDialog::matcher() const {
    RuleUrlMatcher result;
    // The boxes carry the enum's index as item data, so the result depends neither on the captions
    // nor on the order of the rows.
    result.component = fromIndex<URLComponent>(m_component->currentData().toInt());
    result.op = fromIndex<RuleUrlMatchOperation>(m_operation->currentData().toInt());
    result.caseInsensitive = m_caseInsensitive->isChecked();
    // Only a query argument's value has a name; elsewhere a name left in the hidden field
    // would be stored but mean nothing.
    if (result.component == URLComponent::queryArgValue) {
        result.argName = m_argName->text();
    }
    result.values = m_values->values();
    return result;
}

// Returns the first problem found, or an empty text when the matcher can be stored. The simple
// checks for missing input come first, so the later ones work on a matcher that has at least one
// value.
QString UrlMatcherDialog::problem() const {
    const RuleUrlMatcher result = matcher();
    // The name can be dereferenced here because matcher() sets it, if only to an empty text,
    // whenever the component is queryArgValue. Trimming is for this test only: a name of blanks is
    // refused, but " id" is stored with its blank.
    if (result.component == URLComponent::queryArgValue && result.argName->trimmed().isEmpty()) {
        return QStringLiteral("Enter the name of the query argument.");
    }
    if (result.values.isEmpty()) {
        return QStringLiteral("Add at least one value to match.");
    }
    // The argument name is checked as quoted text together with the values: values "a" and "b"
    // with the name "id" are checked as three texts. For other components the name is unset and
    // only the values are checked.
    QStringList written = result.values;
    if (result.argName) {
        written << *result.argName;
    }
    if (QString problem = dslValuesProblem(written, DslValueKind::quoted); !problem.isEmpty()) {
        return problem;
    }
    return urlMatcherProblem(result);
}

void UrlMatcherDialog::ask(QWidget* parent, const std::optional<RuleUrlMatcher>& matcher,
                           std::function<void(std::optional<RuleUrlMatcher>)> done) {
    auto* dialog = new UrlMatcherDialog(matcher, parent);
    openDialog(dialog, [dialog, done = std::move(done)](int result) {
        // An empty callback is allowed. Anything but acceptance gives nullopt, so the caller can
        // tell a cancelled dialog from an edited condition.
        if (done) {
            done(result == QDialog::Accepted ? std::optional(dialog->matcher()) : std::nullopt);
        }
    });
}

}  // namespace fw
