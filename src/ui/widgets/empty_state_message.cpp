#include "ui/widgets/empty_state_message.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace fw {

EmptyStateMessage::EmptyStateMessage(const QString& message, const QIcon& icon, QWidget* parent)
    : QFrame(parent) {
    setAccessibleName(message);

    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    if (!icon.isNull()) {
        m_icon->setPixmap(icon.pixmap(kIconSize, kIconSize));
    }
    m_icon->setVisible(!icon.isNull());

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

QString EmptyStateMessage::message() const {
    return m_message->text();
}

namespace {
QIcon themeIcon(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        QIcon icon = QIcon::fromTheme(QLatin1String(name));
        if (!icon.isNull()) {
            return icon;
        }
    }
    return {};
}
}  // namespace

EmptyStateMessage* EmptyStateMessage::noUrlsWaiting(QWidget* parent) {
    return new EmptyStateMessage(QStringLiteral("No URLs waiting"),
                                 themeIcon({"content-loading-symbolic", "hourglass"}), parent);
}

EmptyStateMessage* EmptyStateMessage::noHistory(QWidget* parent) {
    return new EmptyStateMessage(QStringLiteral("No history"),
                                 themeIcon({"document-open-recent-symbolic", "history"}), parent);
}

EmptyStateMessage* EmptyStateMessage::nothingSnoozed(QWidget* parent) {
    return new EmptyStateMessage(QStringLiteral("Nothing Snoozed"),
                                 themeIcon({"alarm-symbolic", "alarm-off"}), parent);
}

EmptyStateMessage* EmptyStateMessage::noRulesDefined(QWidget* parent) {
    return new EmptyStateMessage(QStringLiteral("No rules defined"),
                                 themeIcon({"view-list-symbolic", "view-list-details"}), parent);
}

void EmptyStateMessage::paintEvent(QPaintEvent* event) {
    {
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
    centre->addStretch(1);
    setParent(holder);
    centre->addWidget(this, 0, Qt::AlignHCenter);
    centre->addStretch(2);
    return holder;
}

}  // namespace fw
