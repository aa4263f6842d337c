/*
 * Keeps one message at a time in a bar that starts out hidden. showMessage stores the message,
 * fills the label and the action button, recolours the bar and starts or stops the timer. The
 * timer, the close button and the action button all end in dismiss, which hides the bar and emits
 * dismissed. The two free functions turn an error text or an operation's outcome into a Message
 * and cope with having no bar.
 */
#include "ui/widgets/message_bar.h"

#include "core/console.h"
#include "models/operation_outcome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <exception>

namespace fw {

namespace {
const QColor kErrorBackground(0x8b, 0x00, 0x00);  // dark red
const QColor kNoticeBackground(0x32, 0x32, 0x32);
}  // namespace

MessageBar::MessageBar(QWidget* parent) : QFrame(parent) {
    setAutoFillBackground(true);
    setAccessibleName(QStringLiteral("Message"));

    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_action = new QPushButton(this);
    m_action->setFlat(true);
    m_action->hide();
    connect(m_action, &QPushButton::clicked, this, &MessageBar::onActionClicked);

    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    connect(m_close, &QToolButton::clicked, this, &MessageBar::dismiss);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 6, 6);
    row->addWidget(m_text, 1);
    row->addWidget(m_action);
    row->addWidget(m_close);

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MessageBar::dismiss);
    hide();
}

QString MessageBar::text() const {
    return m_text->text();
}

void MessageBar::showMessage(Message message) {
    m_message = std::move(message);
    m_text->setText(m_message.text);
    m_action->setText(m_message.actionLabel);
    m_action->setAccessibleName(m_message.actionLabel);
    m_action->setVisible(!m_message.actionLabel.isEmpty());

    // The button roles are coloured along with the window roles because the action and close
    // buttons take their palette from the bar.
    QPalette colours = palette();
    const QColor background = m_message.error ? kErrorBackground : kNoticeBackground;
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button}) {
        colours.setColor(role, background);
    }
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText}) {
        colours.setColor(role, Qt::white);
    }
    setPalette(colours);

    if (m_message.timeout) {
        m_timer.start(*m_message.timeout);
    } else {
        // The timer is shared by all messages, so a countdown left from the one before would hide
        // this one early.
        m_timer.stop();
    }
    show();
}

void MessageBar::dismiss() {
    m_timer.stop();
    // A second call finds the bar hidden and emits nothing, so one shown message gives at most one
    // signal.
    if (!isHidden()) {
        hide();
        emit dismissed();
    }
}

void MessageBar::onActionClicked() {
    // The action may show the next message itself ("Try again" failing again), so the bar is
    // closed before it runs.
    const std::function<void()> action = m_message.action;
    // The copy taken above keeps the function alive while it runs, even if it calls showMessage
    // and so replaces m_message.
    dismiss();
    if (!action) {
        return;
    }
    try {
        action();
    } catch (const std::exception& error) {
        consoleError(error);
    }
}

void showErrorOn(MessageBar* bar, const QString& text) {
    if (!bar) {
        consoleLine(text);
        return;
    }
    MessageBar::Message message;
    message.text = text;
    message.error = true;
    bar->showMessage(std::move(message));
}

// Without a bar the outcome is dropped, unlike in showErrorOn, which falls back on the console.
// Outcomes of every kind but failed leave after 4000 ms.
void showOutcomeOn(MessageBar* bar, const OperationOutcome& outcome) {
    if (outcome.message.isEmpty() || !bar) {
        return;
    }
    MessageBar::Message message;
    message.text = outcome.message;
    message.error = outcome.kind == OperationOutcome::Kind::failed;
    if (!message.error) {
        message.timeout = MessageBar::kShortTimeout;
    }
    bar->showMessage(std::move(message));
}

}  // namespace fw
