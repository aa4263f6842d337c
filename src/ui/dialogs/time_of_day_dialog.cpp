/*
 * Edits the start and end of a range of the day in two time fields. Each end keeps the time it was
 * given beside a changed flag: an untouched field hands back the given time, even one it could
 * show only clamped, and a changed field hands back what it shows. The callback given to ask()
 * receives the resulting range, or nullopt unless the dialog was accepted.
 */
#include "ui/dialogs/time_of_day_dialog.h"

#include "ui/dialogs/dialog_seam.h"

#include <QFormLayout>
#include <QLabel>
#include <QTimeEdit>

namespace fw {

namespace {

// Stored times come from rule text, which allows readings such as 24:75; the editor shows them
// clamped to the day.
QTime shown(const Timestamp& time) {
    // Hour and minute are clamped separately: 24:75 shows as 23:59, but 24:00 shows as 23:00.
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
    const RuleTimeOfDayMatcher start = given.value_or(RuleTimeOfDayMatcher{{9, 0}, {5, 0}});
    // makeEdit() takes its first value from these, so they are filled before the fields are built.
    m_startPicked.given = start.startTime;
    m_endPicked.given = start.endTime;
    m_start = makeEdit(QStringLiteral("Start"), m_startPicked);
    m_end = makeEdit(QStringLiteral("End"), m_endPicked);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Start"), m_start);
    form->addRow(QStringLiteral("End"), m_end);
    contents()->addLayout(form);
    QStringList kept;
    const auto noteIfClamped = [&kept](const char* which, const Timestamp& time) {
        // A time that does not survive the trip through the picker was clamped: 24:00 comes back
        // as 23:00 and goes into the note, 09:00 comes back equal and does not.
        if (stamp(shown(time)) != time) {
            kept << QStringLiteral("the %1 %2").arg(QLatin1String(which), time.toText());
        }
    };
    noteIfClamped("start", start.startTime);
    noteIfClamped("end", start.endTime);
    if (!kept.isEmpty()) {
        auto* note = new QLabel(
            QStringLiteral("The rule says %1, which the picker cannot show; it is kept unless "
                           "you change it.")
                .arg(kept.join(QLatin1String(" and "))),
            this);
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        contents()->addWidget(note);
    }
    m_start->setFocus();
}

QTimeEdit* TimeOfDayDialog::makeEdit(const QString& name, Picked& picked) {
    auto* edit = new QTimeEdit(shown(picked.given), this);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setAccessibleName(name);
    // Connected after the first value is in place, so showing a clamped time does not count as a
    // change. The flag stays set: 24:00, shown as 23:00, moved to 22:00 and back, is then stored
    // as 23:00. The lambda holds a reference, so `picked` must live as long as the dialog.
    connect(edit, &QTimeEdit::timeChanged, this, [&picked]() { picked.changed = true; });
    return edit;
}

Timestamp TimeOfDayDialog::chosen(const QTimeEdit& edit, const Picked& picked) {
    return picked.changed ? stamp(edit.time()) : picked.given;
}

RuleTimeOfDayMatcher TimeOfDayDialog::matcher() const {
    return RuleTimeOfDayMatcher{chosen(*m_start, m_startPicked), chosen(*m_end, m_endPicked)};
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
