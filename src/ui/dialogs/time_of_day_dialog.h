#pragma once

#include "rules/rule.h"
#include "ui/dialogs/checked_dialog.h"

#include <functional>
#include <optional>

class QTimeEdit;

namespace fw {

// Asks for a range of the day, from a start to an end time (the end may be earlier: the range
// then runs over midnight). A new range starts as 09:00 to 05:00. A time the picker cannot show
// (rule text allows 24:00) is shown clamped to the day and kept as it was unless it is changed.
class TimeOfDayDialog : public CheckedDialog {
    Q_OBJECT
public:
    explicit TimeOfDayDialog(const std::optional<RuleTimeOfDayMatcher>& matcher,
                             QWidget* parent = nullptr);

    static void ask(QWidget* parent, const std::optional<RuleTimeOfDayMatcher>& matcher,
                    std::function<void(std::optional<RuleTimeOfDayMatcher>)> done);

    RuleTimeOfDayMatcher matcher() const;

    QTimeEdit* startEdit() const { return m_start; }
    QTimeEdit* endEdit() const { return m_end; }

private:
    // A time of the given range and whether the user changed it.
    struct Picked {
        Timestamp given;
        bool changed = false;
    };
    QTimeEdit* makeEdit(const QString& name, Picked& picked);
    static Timestamp chosen(const QTimeEdit& edit, const Picked& picked);

    Picked m_startPicked;
    Picked m_endPicked;
    QTimeEdit* m_start = nullptr;
    QTimeEdit* m_end = nullptr;
};

}  // namespace fw
