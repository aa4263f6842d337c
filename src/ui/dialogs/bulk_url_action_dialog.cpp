/*
 * Asks how many links to open or dismiss, with optional limits on age and label, and turns the
 * answers into a request. The action button runs validate(), which reads the fields, shows any
 * error in place of the hint below its field, and yields a request only when everything fits. The
 * dialog closes as accepted only with such a request stored in m_request, and ask() then hands it
 * to the caller. The age fields count only while their checkbox is ticked.
 */
#include "ui/dialogs/bulk_url_action_dialog.h"

#include "ui/dialogs/dialog_seam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <climits>
#include <utility>

namespace fw {

namespace {

// The longest span the amount may name, in days: a hundred years reaches back past any link.
constexpr std::int64_t kMaxDays = 36'500;

// Shared by two cases in wholeNumber(): text that is not all digits, and a zero.
const QString kGreaterThanZero = QStringLiteral("Enter a number greater than zero.");

// The order must match BulkDurationUnit, because validate() casts the combo box's index to that
// type.
const QStringList kUnitNames = {QStringLiteral("minutes"), QStringLiteral("hours"),
                                QStringLiteral("days")};

// A whole number typed into a digits-only field, or why it is not one the dialog can take.
struct Number {
    // Either this is set and the error is empty, or it is unset and the error says why.
    std::optional<std::int64_t> value;
    QString error;
};

// `text` as a whole number from 1 to `max`; `tooLarge` is the error beyond that.
Number wholeNumber(const QString& text, std::int64_t max, const QString& tooLarge) {
    // Tested before the conversion because toULongLong() alone would also take some text that is
    // not pure digits, such as a leading plus sign. Empty text fails here as well.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(text).hasMatch()) {
        return {std::nullopt, kGreaterThanZero};
    }
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    // With a limit of 2147483647, "2147483648" converts but is over the limit, and twenty nines do
    // not convert at all; both get the same message.
    if (!ok || value > static_cast<qulonglong>(max)) {  // not ok: more digits than 64 bits hold
        return {std::nullopt, tooLarge};
    }
    // Reached by "0" and "000", which are digits but name no amount.
    if (value < 1) {
        return {std::nullopt, kGreaterThanZero};
    }
    return {static_cast<std::int64_t>(value), QString()};
}

QLabel* hintLabel(const QString& text, QWidget* parent) {
    auto* hint = new QLabel(text, parent);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    if (QFont small = hint->font(); small.pointSizeF() > 0) {  // not a pixel-sized font
        small.setPointSizeF(small.pointSizeF() * 0.9);
        hint->setFont(small);
    }
    return hint;
}

// Shows `error` below `field` in place of its hint, or the hint again when `error` is empty;
// the field's accessible description says the same.
void showHint(QLineEdit& field, QLabel& hint, const QString& text, const QString& error) {
    hint.setText(error.isEmpty() ? text : error);
    // Starts from the parent's palette and not the hint's own, which may still hold the red of an
    // earlier error. Without an error this puts the normal colour back.
    QPalette palette = hint.parentWidget()->palette();
    if (!error.isEmpty()) {
        // A red that reads on the light and on the dark look.
        const bool dark = palette.color(QPalette::Window).lightness() < 128;
        palette.setColor(QPalette::WindowText,
                         dark ? QColor(0xff, 0x8a, 0x80) : QColor(0xb0, 0x00, 0x20));
    }
    hint.setPalette(palette);
    field.setAccessibleDescription(hint.text());
}

// Ties a caption to its input twice: as buddy for keyboard focus, and as the accessible name a
// screen reader speaks.
QLabel* fieldLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return label;
}

QLineEdit* digitsField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    // The pattern also accepts an empty field, which the count needs for "no limit". Zero can be
    // typed too and is turned away later by wholeNumber().
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    return field;
}

// Used both when the fields are built and when an error is cleared, so the wording returns
// unchanged.
const QString kCountHint = QStringLiteral("Leave blank to include all matching URLs.");
const QString kAmountHint = QStringLiteral("Positive number");

}  // namespace

BulkUrlActionDialog::BulkUrlActionDialog(BulkUrlActionKind kind, QWidget* parent)
    : QDialog(parent), m_kind(kind) {
    // The kind answers two separate questions, what to do and from which end to start. Opening
    // from the newest end gives the title "Open LATEST URLs" and a button reading "Open".
    const QString verb = opensLinks(kind) ? QStringLiteral("Open") : QStringLiteral("Dismiss");
    const QString direction =
        takesNewestFirst(kind) ? QStringLiteral("latest") : QStringLiteral("oldest");
    setWindowTitle(QStringLiteral("%1 %2 URLs").arg(verb, direction.toUpper()));
    setMinimumWidth(420);

    auto* intro = new QLabel(QStringLiteral("Configure how many URLs to %1 and any optional "
                                            "filters to narrow the selection.")
                                 .arg(verb.toLower()),
                             this);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);

    m_count = digitsField(this);
    QLabel* countLabel =
        fieldLabel(QStringLiteral("Number to %1 (optional)").arg(verb.toLower()), m_count, this);
    m_countHint = hintLabel(kCountHint, this);
    m_count->setAccessibleDescription(kCountHint);

    m_recent = new QCheckBox(QStringLiteral("Limit to items added recently"), this);
    m_recent->setAccessibleName(m_recent->text());
    const QString recentSubtitle =
        QStringLiteral("Enable to restrict by how recently a URL was added.");
    m_recent->setAccessibleDescription(recentSubtitle);
    QLabel* recentHint = hintLabel(recentSubtitle, this);

    m_amount = digitsField(this);
    // With the first unit preselected, ticking the checkbox and changing nothing else means the
    // last 15 minutes.
    m_amount->setText(QStringLiteral("15"));
    QLabel* amountLabel = fieldLabel(QStringLiteral("Amount"), m_amount, this);
    m_amountHint = hintLabel(kAmountHint, this);
    m_amount->setAccessibleDescription(kAmountHint);
    m_unit = new QComboBox(this);
    m_unit->addItems(kUnitNames);
    QLabel* unitLabel = fieldLabel(QStringLiteral("Unit"), m_unit, this);

    m_label = new QLineEdit(this);
    QLabel* labelLabel =
        fieldLabel(QStringLiteral("Only include URLs with label (optional)"), m_label, this);

    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAccessibleName(m_cancel->text());
    m_cancel->setAutoDefault(false);
    m_action = new QPushButton(verb, this);
    m_action->setAccessibleName(verb);
    // Enter in any field runs the action; Escape cancels (QDialog's own key).
    m_action->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_action, &QPushButton::clicked, this, &BulkUrlActionDialog::onActionClicked);
    connect(m_recent, &QCheckBox::toggled, this, &BulkUrlActionDialog::onRecentToggled);
    // The checkbox starts out unticked, so no toggled signal comes to disable the amount and unit;
    // the first state is set by hand.
    onRecentToggled(false);

    auto* recentGrid = new QGridLayout;
    recentGrid->addWidget(amountLabel, 0, 0);
    recentGrid->addWidget(unitLabel, 0, 1);
    recentGrid->addWidget(m_amount, 1, 0);
    recentGrid->addWidget(m_unit, 1, 1);
    recentGrid->addWidget(m_amountHint, 2, 0, 1, 2);
    recentGrid->setColumnStretch(0, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_action);

    auto* column = new QVBoxLayout(this);
    column->addWidget(intro);
    column->addSpacing(8);
    column->addWidget(countLabel);
    column->addWidget(m_count);
    column->addWidget(m_countHint);
    column->addSpacing(8);
    column->addWidget(m_recent);
    column->addWidget(recentHint);
    column->addLayout(recentGrid);
    column->addSpacing(8);
    column->addWidget(labelLabel);
    column->addWidget(m_label);
    column->addStretch();
    column->addLayout(buttons);

    m_count->setFocus();
}

void BulkUrlActionDialog::onRecentToggled(bool on) {
    m_amount->setEnabled(on);
    m_unit->setEnabled(on);
    if (!on) {
        // What the amount says no longer counts, so neither does what was wrong with it.
        showHint(*m_amount, *m_amountHint, kAmountHint, QString());
    }
}

// Checks every field before giving up, so a wrong count and a wrong amount are both marked after
// one click. Each showHint() call also clears the error of an earlier attempt once the field is
// right.
std::optional<BulkUrlActionRequest> BulkUrlActionDialog::validate() {
    BulkUrlActionRequest request;
    request.kind = m_kind;
    bool valid = true;

    const QString count = m_count->text().trimmed();
    QString countError;
    // A blank count is valid and leaves request.count as it was constructed.
    if (!count.isEmpty()) {
        const Number number = wholeNumber(
            count, INT_MAX, QStringLiteral("Enter a number no larger than %1.").arg(INT_MAX));
        countError = number.error;
        if (number.value) {
            // The cast cannot lose digits, because INT_MAX was the limit passed to wholeNumber().
            request.count = static_cast<int>(*number.value);
        }
    }
    showHint(*m_count, *m_countHint, kCountHint, countError);
    valid = valid && countError.isEmpty();

    // While the box is unticked the amount is not looked at, so leftover text there cannot block
    // the action, and no duration is set.
    if (m_recent->isChecked()) {
        const auto unit = static_cast<BulkDurationUnit>(m_unit->currentIndex());
        const QString amount = m_amount->text().trimmed();
        QString amountError;
        if (amount.isEmpty()) {
            amountError = QStringLiteral("Enter a value.");
        } else {
            // The same hundred years in whichever unit is chosen.
            const std::int64_t max =
                bulkDuration(kMaxDays, BulkDurationUnit::days) / bulkDuration(1, unit);
            // The limit depends on the unit: 36500 for days, 36500 × 24 = 876000 for hours and
            // 52560000 for minutes. Checking it before bulkDuration() is called on the number
            // keeps the resulting span within a hundred years.
            const Number number = wholeNumber(amount, max,
                                              QStringLiteral("Enter at most %1 %2 (100 years).")
                                                  .arg(max)
                                                  .arg(kUnitNames.value(m_unit->currentIndex())));
            amountError = number.error;
            if (number.value) {
                request.duration = bulkDuration(*number.value, unit);
            }
        }
        showHint(*m_amount, *m_amountHint, kAmountHint, amountError);
        valid = valid && amountError.isEmpty();
    }

    // A label of nothing but spaces counts as no filter.
    if (const QString label = m_label->text().trimmed(); !label.isEmpty()) {
        request.label = label;
    }
    if (!valid) {
        return std::nullopt;
    }
    return request;
}

void BulkUrlActionDialog::onActionClicked() {
    // Overwritten at each click, so a failed attempt leaves no earlier request behind and the
    // dialog stays open for correction.
    m_request = validate();
    if (m_request) {
        accept();
    }
}

void BulkUrlActionDialog::ask(QWidget* parent, BulkUrlActionKind kind,
                              std::function<void(std::optional<BulkUrlActionRequest>)> done) {
    auto* dialog = new BulkUrlActionDialog(kind, parent);
    openDialog(dialog, [dialog, done = std::move(done)](int result) {
        if (done) {
            // The request is read only after acceptance; closing the dialog in another way reports
            // nothing.
            done(result == QDialog::Accepted ? dialog->request() : std::nullopt);
        }
    });
}

}  // namespace fw
