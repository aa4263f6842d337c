/*
 * Draws rules as cards and answers tooltips over them. paint() and helpEvent() both take a card's
 * parts from geometry(), given the row's rectangle and the view's font metrics, so what is pointed
 * at matches what is drawn. sizeHint() reserves the height beforehand from the same fonts, spacing
 * and line count, so a change to the layout has to be made in both places. Name, text and disabled
 * state are read from the index's roles at every call.
 */
#include "ui/widgets/rule_card_delegate.h"

#include "models/rule_list_model.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace fw {

namespace {

// Shared by geometry() and sizeHint(), so that a row is never lower than its buttons: a font 16
// pixels high gives 28.
int buttonHeight(const QFontMetrics& metrics) {
    return metrics.height() + 12;
}

QColor faint(const QPalette& palette) {
    QColor line = palette.color(QPalette::Text);
    line.setAlphaF(0.2F);
    return line;
}

// Six dots in two columns: the usual sign of something that can be dragged.
void drawGrip(QPainter& painter, const QRect& area, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const QPoint centre = area.center();
    for (int column = -1; column <= 1; column += 2) {
        for (int row = -1; row <= 1; ++row) {
            painter.drawEllipse(QPointF(centre.x() + column * 3.0, centre.y() + row * 6.0), 1.8,
                                1.8);
        }
    }
    painter.restore();
}

void drawButton(QPainter& painter, const QStyleOptionViewItem& option, const QRect& rect,
                const QString& text) {
    const QWidget* widget = option.widget;
    // The view's own style comes first, so that a painted button matches a real one laid over it;
    // the application's style serves when the option names no widget.
    QStyle* style = widget ? widget->style() : QApplication::style();
    QStyleOptionButton button;
    button.rect = rect;
    button.text = text;
    button.palette = option.palette;
    button.fontMetrics = option.fontMetrics;
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    style->drawControl(QStyle::CE_PushButton, &button, &painter, widget);
}

}  // namespace

RuleCardDelegate::RuleCardDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QFont RuleCardDelegate::titleFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 1.15);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont RuleCardDelegate::textFont(const QFont& base) {
    QFont font = base;
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    return font;
}

// Works inwards from the right edge: the menu button, then "Edit", and the content gets what is
// left between them and the handle. For a row of 400 by 100 pixels at 0,0 the card spans x 6 to
// 393 and y 3 to 96. With a font 18 pixels high the menu button is 30 square at x 356 to 385, and
// an "Edit" 56 wide takes 294 to 349. The handle ends at 37, so the content runs from 44 to 287.
RuleCardDelegate::Geometry RuleCardDelegate::geometry(const QRect& row,
                                                      const QFontMetrics& metrics) {
    Geometry parts;
    parts.card = row.adjusted(kMargin, kMargin / 2, -kMargin, -kMargin / 2);
    const QRect inner = parts.card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    parts.handle =
        QRect(parts.card.left(), parts.card.top(), kHandleWidth + kPadding, parts.card.height());
    const int height = buttonHeight(metrics);
    const int menuWidth = height;
    const int editWidth = metrics.horizontalAdvance(editText()) + 28;
    // QRect::right() is left + width - 1, hence the 1 added here and those in the content's
    // corners; without them the gaps would be a pixel off.
    parts.menu = QRect(inner.right() - menuWidth + 1, inner.top(), menuWidth, height);
    parts.edit = QRect(parts.menu.left() - kSpacing - editWidth, inner.top(), editWidth, height);
    parts.content = QRect(QPoint(parts.handle.right() + 1 + kSpacing, inner.top()),
                          QPoint(parts.edit.left() - kSpacing - 1, inner.bottom()));
    return parts;
}

QRect RuleCardDelegate::textArea(const Geometry& parts, const QFont& base, bool hasTitle) {
    QRect area = parts.content;
    if (hasTitle) {
        area.setTop(area.top() + QFontMetrics(titleFont(base)).height() + kSpacing);
    }
    return area;
}

void RuleCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const Geometry parts = geometry(option.rect, option.fontMetrics);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool disabled = index.data(RuleDisabledRole).toBool();
    const QPalette& palette = option.palette;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // Half a pixel inwards puts the one-pixel outline on pixel centres, which keeps it sharp under
    // antialiasing.
    outline.addRoundedRect(QRectF(parts.card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter->setPen(option.state.testFlag(QStyle::State_HasFocus)
                        ? palette.color(QPalette::Highlight)
                        : faint(palette));
    painter->setBrush(selected ? palette.color(QPalette::Highlight)
                               : palette.color(QPalette::Base));
    painter->drawPath(outline);
    painter->restore();

    // Selection wins over the disabled look, because the text then lies on the highlight colour
    // and has to contrast with it.
    const QColor text = selected   ? palette.color(QPalette::HighlightedText)
                        : disabled ? palette.color(QPalette::Disabled, QPalette::Text)
                                   : palette.color(QPalette::Text);
    drawGrip(*painter, parts.handle, selected ? text : palette.color(QPalette::PlaceholderText));

    painter->save();
    painter->setClipRect(parts.content);
    painter->setPen(text);
    const QString name = index.data(RuleNameRole).toString();
    if (!name.isEmpty()) {
        const QFont font = titleFont(option.font);
        const QFontMetrics metrics(font);
        painter->setFont(font);
        painter->drawText(QRect(parts.content.left(), parts.content.top(), parts.content.width(),
                                metrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          metrics.elidedText(name, Qt::ElideRight, parts.content.width()));
    }
    int top = textArea(parts, option.font, !name.isEmpty()).top();
    const QFont font = textFont(option.font);
    const QFontMetrics metrics(font);
    painter->setFont(font);
    // An empty text still gives one empty line and a trailing newline one more, just as sizeHint()
    // counts them. Lines are elided, not wrapped, so the count holds at any width.
    for (const QString& line : index.data(RuleTextRole).toString().split(u'\n')) {
        painter->drawText(QRect(parts.content.left(), top, parts.content.width(), metrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          metrics.elidedText(line, Qt::ElideRight, parts.content.width()));
        top += metrics.lineSpacing();
    }
    painter->restore();

    drawButton(*painter, option, parts.edit, editText());
    drawButton(*painter, option, parts.menu, menuText());
}

QSize RuleCardDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    int height = 0;
    if (!index.data(RuleNameRole).toString().isEmpty()) {
        height += QFontMetrics(titleFont(option.font)).height() + kSpacing;
    }
    const QFontMetrics metrics(textFont(option.font));
    const auto lines = static_cast<int>(index.data(RuleTextRole).toString().count(u'\n')) + 1;
    height += lines * metrics.lineSpacing();
    height = std::max(height, buttonHeight(option.fontMetrics));
    // geometry() takes the same 22 pixels off again: half a margin and one padding at the top and
    // at the bottom. A title 21 high and three lines of 17 make 21 + 6 + 51 = 78, so the row is
    // 100 high.
    return {option.rect.width(), height + 2 * kPadding + kMargin};
}

bool RuleCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const Geometry parts = geometry(option.rect, option.fontMetrics);
    QString tip;
    if (parts.handle.contains(event->pos())) {
        tip = QStringLiteral("Drag to reorder");
    } else if (parts.content.contains(event->pos())) {
        // Long lines are cut in the card; the tooltip holds the whole text, never as markup.
        tip = index.data(RuleTextRole).toString().toHtmlEscaped();
        // The tags are added after the escaping, so they alone act as markup; they keep the text's
        // line breaks.
        tip = QStringLiteral("<pre>") + tip + QStringLiteral("</pre>");
    }
    // Over the buttons and the gaps there is no tip, and one left from another part of the card is
    // hidden.
    if (tip.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPos(), tip, view);
    }
    return true;
}

}  // namespace fw
