#include "ui/widgets/label_chip.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace fw {

namespace {

constexpr int kPaddingX = 8;
constexpr int kPaddingY = 2;

}  // namespace

LabelChip::LabelChip(const QString& label, QWidget* parent) : QWidget(parent), m_label(label) {
    setAccessibleName(label);
    // Rich text is never guessed from a label: the tooltip is escaped and marked as markup, so
    // "<b>" reads as "<b>". pre-wrap keeps blanks a label may start or end with.
    setToolTip(QStringLiteral("<p style=\"white-space:pre-wrap\">") + label.toHtmlEscaped() +
               QStringLiteral("</p>"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QString LabelChip::shownText() const {
    const int room = std::min(width(), kMaximumWidth) - 2 * kPaddingX;
    return fontMetrics().elidedText(m_label, Qt::ElideRight, std::max(room, 0));
}

QSize LabelChip::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    // Rounded up, so that a label that fits is never elided by a fraction of a pixel.
    const int textWidth =
        static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_label))) + 1;
    return {std::min(textWidth + 2 * kPaddingX, kMaximumWidth), metrics.height() + 2 * kPaddingY};
}

QSize LabelChip::minimumSizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {2 * kPaddingX + metrics.horizontalAdvance(QChar(0x2026)),
            metrics.height() + 2 * kPaddingY};
}

void LabelChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(palette().color(QPalette::AlternateBase));
    painter.drawRoundedRect(box, radius, radius);
    painter.setPen(palette().color(QPalette::Text));
    // drawText with a plain QString never interprets markup.
    painter.drawText(rect().adjusted(kPaddingX, 0, -kPaddingX, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     shownText());
}

}  // namespace fw
