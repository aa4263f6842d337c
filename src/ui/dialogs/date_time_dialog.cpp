#include "ui/dialogs/date_time_dialog.h"

#include "ui/alert_label.h"
#include "ui/dialogs/dialog_seam.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace fw {

DateTimeDialog::DateTimeDialog(const QString& title, Micros start, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);

    m_edit = new QDateTimeEdit(this);
    // The field holds a wall-clock reading, kept in UTC where every reading exists: in local
    // time the field itself would move a reading the clocks skip to some other time unasked.
    // picked() turns the reading into an instant and finds the skipped ones.
    m_edit->setTimeSpec(Qt::UTC);
    m_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    m_edit->setCalendarPopup(true);
    m_edit->setAccessibleName(title);
    const QDateTime local = toLocalDateTime(start);
    setPicked(local.date(), QTime(local.time().hour(), local.time().minute()));

    m_problem = new AlertLabel(QString(), this);
    m_problem->setWordWrap(true);
    m_problem->hide();
    // A new reading makes the last refusal stale.
    connect(m_edit, &QDateTimeEdit::dateTimeChanged, m_problem, &QWidget::hide);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAccessibleName(cancel->text());
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setAccessibleName(ok->text());
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok);

    auto* column = new QVBoxLayout(this);
    column->addWidget(m_edit);
    column->addWidget(m_problem);
    column->addLayout(buttons);
    m_edit->setFocus();
}

std::optional<Micros> DateTimeDialog::picked() const {
    const QDate date = m_edit->date();
    const QTime time = m_edit->time();
    const QDateTime local(date, time, Qt::LocalTime);
    // A skipped reading is invalid, or moved past the gap, depending on the Qt version.
    if (!local.isValid() || local.date() != date || local.time() != time) {
        return std::nullopt;
    }
    return fromDateTime(local);
}

void DateTimeDialog::setPicked(QDate date, QTime time) {
    m_edit->setDateTime(QDateTime(date, time, Qt::UTC));
}

void DateTimeDialog::accept() {
    const std::optional<Micros> time = picked();
    QString problem;
    if (!time) {
        problem = QStringLiteral("%1 does not exist here: the clocks skip it when they go forward")
                      .arg(m_edit->text());
    } else if (*time <= Clock::now()) {
        // Against the clock now, not when the dialog opened.
        problem = QStringLiteral("Pick a time later than now");
    }
    if (!problem.isEmpty()) {
        m_problem->setText(problem);
        m_problem->show();
        return;
    }
    QDialog::accept();
}

void DateTimeDialog::ask(QWidget* parent, const QString& title, Micros start,
                         std::function<void(std::optional<Micros>)> done) {
    auto* dialog = new DateTimeDialog(title, start, parent);
    openDialog(dialog, [dialog, done = std::move(done)](int result) {
        if (done) {
            done(result == QDialog::Accepted ? dialog->picked() : std::nullopt);
        }
    });
}

}  // namespace fw
