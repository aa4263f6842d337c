#pragma once

#include "core/clock.h"

#include <QDialog>

#include <functional>
#include <optional>

class QDateTimeEdit;
class QPushButton;

namespace fw {

class AlertLabel;

// Asks for a local date and time to the minute that is still to come: "OK" is refused, with a
// message in the dialog, for a time that is not later than the clock at that moment (the
// dialog may have stood open for a while) and for a wall-clock time that does not exist in
// the local time zone (skipped when the clocks are put forward).
class DateTimeDialog : public QDialog {
    Q_OBJECT
public:
    // Opens showing the local wall-clock time of `start`, to the minute.
    DateTimeDialog(const QString& title, Micros start, QWidget* parent = nullptr);

    QDateTimeEdit* editor() const { return m_edit; }
    // Why the last "OK" was refused; hidden while there is nothing to say.
    AlertLabel* problem() const { return m_problem; }
    // The shown wall-clock time as an instant; none when the local time zone skips it.
    std::optional<Micros> picked() const;
    // Shows a local wall-clock reading, also one the clocks skip.
    void setPicked(QDate date, QTime time);

    void accept() override;

    // `done` gets the confirmed time, or nothing when the dialog is cancelled.
    static void ask(QWidget* parent, const QString& title, Micros start,
                    std::function<void(std::optional<Micros>)> done);

private:
    QDateTimeEdit* m_edit = nullptr;
    AlertLabel* m_problem = nullptr;
};

}  // namespace fw
