/*
 * A text that behaves as a link: it paints itself in the link colour, underlined, and can wrap. A
 * left click, the Return, Enter and Space keys and the accessible press action all end in
 * activate(). The size hints and the painting share textFlags(), so the measured room matches the
 * drawn text. Changes of palette and font come back through changeEvent(), which renews the colour
 * or the layout.
 */
#include "ui/link_label.h"

#include "ui/focus_ring.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStylePainter>

#include <algorithm>

namespace fw {

namespace {

class AccessibleLink : public QAccessibleWidget {
public:
    explicit AccessibleLink(LinkLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text kind) const override {
        // An accessible name set on the widget wins; without one, a screen reader gets the visible
        // text.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return label()->text();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State own = QAccessibleWidget::state();
        own.linked = true;
        return own;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == pressAction()) {
            label()->activate();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    LinkLabel* label() const { return static_cast<LinkLabel*>(widget()); }
};

// Qt asks the installed factories by class name, going up through the base classes. Returning
// nullptr leaves other objects to the other factories.
QAccessibleInterface* linkFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("fw::LinkLabel")) {
        if (auto* label = qobject_cast<LinkLabel*>(object)) {
            return new AccessibleLink(label);
        }
    }
    return nullptr;
}

}  // namespace

LinkLabel::LinkLabel(QWidget* parent) : QWidget(parent) {
    // A static initialiser runs once, so the factory is installed with the first label and not
    // again for each one.
    static const bool factoryInstalled = (QAccessible::installFactory(&linkFactory), true);
    Q_UNUSED(factoryInstalled);
    setCursor(Qt::PointingHandCursor);
    // In the link colour wherever it stands: inside a list, a label would take the list's text
    // colour.
    setForegroundRole(QPalette::Link);
    setFocusPolicy(Qt::StrongFocus);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    updateLook();
}

void LinkLabel::setText(const QString& text) {
    // The same text again causes no new layout, no repaint and no name change for screen readers.
    if (text == m_text) {
        return;
    }
    m_text = text;
    updateGeometry();
    update();
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void LinkLabel::setWordWrap(bool wrap) {
    m_wordWrap = wrap;
    QSizePolicy policy = sizePolicy();
    // Layouts ask heightForWidth() only when the size policy says that the height depends on the
    // width.
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

int LinkLabel::textFlags() const {
    return Qt::AlignLeft | Qt::AlignVCenter | (m_wordWrap ? Qt::TextWordWrap : 0);
}

// The room for the text alone, without margins. A negative width means no limit and gives the size
// of one line, which is also the answer when wrapping is off.
QSize LinkLabel::textSize(int width) const {
    const QFontMetrics metrics = fontMetrics();
    if (!m_wordWrap || width < 0) {
        return {metrics.horizontalAdvance(m_text), metrics.height()};
    }
    // A width of 0 is measured as 1. An empty text still gets the height of one line.
    return metrics
        .boundingRect(QRect(0, 0, std::max(width, 1), QWIDGETSIZE_MAX), textFlags(), m_text)
        .size()
        .expandedTo({0, metrics.height()});
}

QSize LinkLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return textSize(-1).grownBy(margins);
}

QSize LinkLabel::minimumSizeHint() const {
    if (!m_wordWrap) {
        return sizeHint();
    }
    // As narrow as its longest word.
    const QMargins margins = contentsMargins();
    // At a width of one pixel the text breaks after every word, so the box becomes as wide as the
    // longest word. The height is then measured again at that width, where short words may share a
    // line.
    const int narrowest = textSize(1).width();
    return QSize(narrowest, textSize(narrowest).height()).grownBy(margins);
}

int LinkLabel::heightForWidth(int width) const {
    if (!m_wordWrap) {
        return QWidget::heightForWidth(width);
    }
    const QMargins margins = contentsMargins();
    // Margins come off the width before measuring and go back onto the height: at width 100 with
    // margins of 4 all round, the text is wrapped at 92 and 8 is added to its height.
    return textSize(width - margins.left() - margins.right()).height() + margins.top() +
           margins.bottom();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Acts on release, and only inside the label, so a press can be called off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        activate();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        activate();
        return;
    }
    // Other keys go to the base class, which ignores them and so lets the parent widget have them.
    QWidget::keyPressEvent(event);
}

void LinkLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        updateLook();
    } else if (event->type() == QEvent::FontChange) {
        // The size hints come from the font's metrics, so a new font needs a new layout.
        updateGeometry();
    }
}

void LinkLabel::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.drawItemText(contentsRect(), textFlags(), palette(), isEnabled(), m_text,
                         foregroundRole());
    drawFocusRing(painter, *this);
}

void LinkLabel::updateLook() {
    // The text is drawn in the palette's link colour, which differs between light and dark.
    QPalette own = palette();
    const QColor link = own.color(QPalette::Link);
    // setPalette() sends another PaletteChange, which leads back here through changeEvent(). The
    // comparison ends that round trip: the second time the colours are equal and nothing is set.
    if (own.color(QPalette::WindowText) != link) {
        own.setColor(QPalette::WindowText, link);
        setPalette(own);
    }
}

}  // namespace fw
