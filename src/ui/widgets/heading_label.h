#pragma once

#include <QLabel>

namespace fw {

// The title of a section of a page, in a large bold font, shown as plain text and exposed to
// assistive technology as a heading, so that a screen reader can list and jump between the
// sections.
class HeadingLabel : public QLabel {
    Q_OBJECT
public:
    explicit HeadingLabel(const QString& text, QWidget* parent = nullptr);
};

}  // namespace fw
