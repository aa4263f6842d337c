/*
 * Lays out a titled dialog around a column that subclasses fill through contents(), and gates
 * every successful close behind accept(). The "Save" button and Ctrl+Enter both end there, where
 * the virtual problem() is asked afresh on each attempt. A non-empty answer is shown above the
 * buttons and the dialog stays open.
 */
#include "ui/dialogs/checked_dialog.h"

#include "ui/alert_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace fw {

CheckedDialog::CheckedDialog(const QString& title, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    m_problem = new AlertLabel(QString(), this);
    m_problem->setWordWrap(true);
    m_problem->hide();
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAccessibleName(m_cancel->text());
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setAccessibleName(m_save->text());
    m_save->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // accept() is virtual, so this connection still runs the override below and its check.
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);

    m_contents = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    auto* column = new QVBoxLayout(this);
    column->addLayout(m_contents, 1);
    column->addWidget(m_problem);
    column->addLayout(buttons);
}

void CheckedDialog::accept() {
    const QString why = problem();
    if (!why.isEmpty()) {
        m_problem->setText(why);
        m_problem->show();
        return;
    }
    m_problem->hide();
    QDialog::accept();
}

void CheckedDialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // QDialog clicks the default button for a plain Enter but not with Ctrl held, so that
    // combination is handled here.
    if (enter && event->modifiers().testFlag(Qt::ControlModifier)) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace fw
