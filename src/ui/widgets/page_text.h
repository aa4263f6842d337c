#pragma once

class QFrame;
class QLabel;
class QString;
class QWidget;

namespace fw {

// A wrapping label that shows `text` as it is: texts on the pages may come from the user or
// from outside, and are never read as markup.
QLabel* plainLabel(const QString& text, QWidget* parent);

// A thin line between the rows of a page.
QFrame* divider(QWidget* parent);

}  // namespace fw
