/*
 * Builds two small widgets for pages, a wrapping plain-text label and a sunken horizontal line,
 * each owned by the parent passed in.
 */
#include "ui/widgets/page_text.h"

#include <QFrame>
#include <QLabel>

namespace fw {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace fw
