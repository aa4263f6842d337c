/*
 * Builds a word-wrapped plain-text heading in bold at 1.5 times the label's own point size, so 10
 * pt becomes 15 pt.
 */
#include "ui/widgets/heading_label.h"

#include "ui/accessible_label.h"

namespace fw {

HeadingLabel::HeadingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    installAccessibleLabelRole<HeadingLabel, QAccessible::Heading>();
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QFont large = font();
    large.setPointSizeF(large.pointSizeF() * 1.5);
    large.setBold(true);
    setFont(large);
}

}  // namespace fw
