/*
 * Builds the panel that stands in for an empty list and paints its tinted background. Both
 * constructors end up with the same layout; the one that takes theme names starts without a symbol
 * and keeps the names until showEvent() looks them up and passes the result to setIcon(). The
 * static functions supply fixed texts and name lists, and centredIn() places a finished panel in a
 * holder.
 */
#include "ui/widgets/empty_state_message.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace fw {

EmptyStateMessage::EmptyStateMessage(const QString& message, const QIcon& icon, QWidget* parent)
    : QFrame(parent) {
    setAccessibleName(message);

    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    // setIcon() uses m_icon at once, so the label has to exist by now.
    setIcon(icon);

    m_message = new QLabel(message, this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    QFont large = m_message->font();
    large.setPointSizeF(large.pointSizeF() * 1.25);
    m_message->setFont(large);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 24, 32, 24);
    column->addWidget(m_icon);
    column->addWidget(m_message);
}

EmptyStateMessage::EmptyStateMessage(const QString& message, QStringList themeIconNames,
                                     QWidget* parent)
    : EmptyStateMessage(message, QIcon(), parent) {
    m_themeIconNames = std::move(themeIconNames);
}

void EmptyStateMessage::setIcon(const QIcon& icon) {
    if (!icon.isNull()) {
        m_icon->setPixmap(icon.pixmap(kIconSize, kIconSize));
    }
    // A layout gives a hidden label no room, so without a symbol the message stands alone.
    m_icon->setVisible(!icon.isNull());
}

void EmptyStateMessage::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // Taking the names out of the member makes the lookup happen once: a later show event loops
    // over an empty list. When the theme has none of the names, the symbol stays hidden.
    for (const QString& name : std::exchange(m_themeIconNames, {})) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull()) {
            setIcon(icon);
            break;
        }
    }
}

QString EmptyStateMessage::message() const {
    return m_message->text();
}

EmptyStateMessage* EmptyStateMessage::noUrlsWaiting(QWidget* parent) {
    return new EmptyStateMessage(
        QStringLiteral("No URLs waiting"),
        QStringList{QStringLiteral("content-loading-symbolic"), QStringLiteral("hourglass")},
        parent);
}

EmptyStateMessage* EmptyStateMessage::noHistory(QWidget* parent) {
    return new EmptyStateMessage(
        QStringLiteral("No history"),
        QStringList{QStringLiteral("document-open-recent-symbolic"), QStringLiteral("history")},
        parent);
}

EmptyStateMessage* EmptyStateMessage::nothingSnoozed(QWidget* parent) {
    return new EmptyStateMessage(
        QStringLiteral("Nothing Snoozed"),
        QStringList{QStringLiteral("alarm-symbolic"), QStringLiteral("alarm-off")}, parent);
}

EmptyStateMessage* EmptyStateMessage::noRulesDefined(QWidget* parent) {
    return new EmptyStateMessage(
        QStringLiteral("No rules defined"),
        QStringList{QStringLiteral("view-list-symbolic"), QStringLiteral("view-list-details")},
        parent);
}

void EmptyStateMessage::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before QFrame::paintEvent() runs, as a widget may have
        // one active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Mid);
        fill.setAlphaF(0.2f);
        QColor outline = palette().color(QPalette::Dark);
        outline.setAlphaF(0.3f);
        painter.setPen(QPen(outline, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }
    QFrame::paintEvent(event);
}

QWidget* EmptyStateMessage::centredIn(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* centre = new QVBoxLayout(holder);
    // Spare height is split 1 to 2: of 90 spare pixels, 30 go above the panel and 60 below.
    centre->addStretch(1);
    setParent(holder);
    centre->addWidget(this, 0, Qt::AlignHCenter);
    centre->addStretch(2);
    return holder;
}

}  // namespace fw
