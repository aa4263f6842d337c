/*
 * Shows a framed title with an optional subtitle and icon that works like one big button: a left
 * click, Enter or Space emits activated(), and the Remove button, if asked for, emits
 * removeClicked(). The row does not remove itself; whoever listens must act. The two focus
 * handlers swap the frame, so what one sets the other must put back.
 */
#include "ui/widgets/condition_row.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace fw {

ConditionRow::ConditionRow(const QString& title, const QString& subtitle, const QIcon& icon,
                           bool removable, QWidget* parent)
    : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setLineWidth(1);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);

    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setTextFormat(Qt::PlainText);
    QFont small = m_subtitle->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_subtitle->setFont(small);
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    // Hidden when empty, so the title stands alone without a blank line under it.
    m_subtitle->setVisible(!subtitle.isEmpty());

    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 4, 4);
    if (!icon.isNull()) {
        auto* picture = new QLabel(this);
        picture->setPixmap(icon.pixmap(20, 20));
        row->addWidget(picture);
    }
    row->addLayout(texts, 1);
    if (removable) {
        m_remove = new QPushButton(QStringLiteral("Remove"), this);
        m_remove->setAccessibleName(m_remove->text());
        // In a dialog an auto-default button could take Enter for itself and ask for the removal.
        m_remove->setAutoDefault(false);
        connect(m_remove, &QPushButton::clicked, this, &ConditionRow::removeClicked);
        row->addWidget(m_remove);
    }
}

QString ConditionRow::title() const {
    return m_title->text();
}

QString ConditionRow::subtitle() const {
    return m_subtitle->text();
}

void ConditionRow::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the row cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit activated();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void ConditionRow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Enter on the number pad carries KeypadModifier, so that one is let through;
            // Ctrl+Enter goes on to the base class.
            if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
                emit activated();
                return;
            }
            break;
        default:
            break;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace fw

namespace fw {

void ConditionRow::focusInEvent(QFocusEvent* event) {
    // The frame says where the keyboard is: a plain box in the highlight colour.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(2);
    QPalette framed = palette();
    // A plain frame is drawn in the WindowText colour, so that is the one to replace.
    framed.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
    setPalette(framed);
    QFrame::focusInEvent(event);
}

void ConditionRow::focusOutEvent(QFocusEvent* event) {
    setFrameStyle(QFrame::StyledPanel);
    setLineWidth(1);
    // An empty palette drops the override, and the row takes its colours from its surroundings
    // again.
    setPalette(QPalette());
    QFrame::focusOutEvent(event);
}

}  // namespace fw
