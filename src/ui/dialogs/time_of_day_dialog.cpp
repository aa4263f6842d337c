#include "ui/dialogs/time_of_day_dialog.h"

#include "ui/dialogs/dialog_seam.h"

#include <QFormLayout>
#include <QTimeEdit>

namespace fw {

namespace {

// Stored times come from rule text, which allows readings such as 24:75; the editor shows them
// clamped to the day.
QTime shown(const Timestamp& time) {
    return QTime(static_cast<int>(std::clamp<std::int64_t>(time.hour, 0, 23)),
                 static_cast<int>(std::clamp<std::int64_t>(time.minute, 0, 59)));
}

Timestamp stamp(QTime time) {
    return Timestamp{time.hour(), time.minute()};
}

}  // namespace

TimeOfDayDialog::TimeOfDayDialog(const std::optional<RuleTimeOfDayMatcher>& given, QWidget* parent)
    : CheckedDialog(QStringLiteral("Time of Day"), parent) {
    // Five in the morning, not in the afternoon: the range a new condition starts with.
    RuleTimeOfDayMatcher start{{9, 0}, {5, 0}};
    if (given) {
        start = *given;
    }
    const auto makeEdit = [this](const QString& name, const Timestamp& time) {
        auto* edit = new QTimeEdit(shown(time), this);
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        edit->setAccessibleName(name);
        return edit;
    };
    m_start = makeEdit(QStringLiteral("Start"), start.startTime);
    m_end = makeEdit(QStringLiteral("End"), start.endTime);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Start"), m_start);
    form->addRow(QStringLiteral("End"), m_end);
    contents()->addLayout(form);
    m_start->setFocus();
}

RuleTimeOfDayMatcher TimeOfDayDialog::matcher() const {
    return RuleTimeOfDayMatcher{stamp(m_start->time()), stamp(m_end->time())};
}

void TimeOfDayDialog::ask(QWidget* parent, const std::optional<RuleTimeOfDayMatcher>& matcher,
                          std::function<void(std::optional<RuleTimeOfDayMatcher>)> done) {
    auto* dialog = new TimeOfDayDialog(matcher, parent);
    openDialog(dialog, [dialog, done = std::move(done)](int result) {
        if (done) {
            done(result == QDialog::Accepted ? std::optional(dialog->matcher()) : std::nullopt);
        }
    });
}

}  // namespace fw
