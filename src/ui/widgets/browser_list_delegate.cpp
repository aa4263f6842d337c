/*
 * Painting and measuring work from the same model roles and the same button sizes, so the height
 * reported for a row fits what is later drawn in it. For each row the style draws the background,
 * the row's actions are laid out from the right edge, and icon and text take what is left. Browser
 * icons and local pictures are cached in the delegate because painting asks for them again and
 * again; web pictures come from a CardPictures, whose signal repaints the view once one is
 * decoded.
 */
#include "ui/widgets/browser_list_delegate.h"

#include "models/browser_list_model.h"
#include "ui/widgets/card_pictures.h"
#include "ui/widgets/image_painter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QUrl>

#include <cmath>
#include <numbers>

namespace fw {

namespace {

// Added on both sides of a button's text, but only once to its height, so 5 pixels above and 5
// below.
constexpr int kButtonPadding = 10;
// Between the "Profiles: " line and its half-filled star.
constexpr int kStarGap = 6;

// The application's style stands in when an option carries no widget.
QStyle* styleOf(const QWidget* widget) {
    return widget ? widget->style() : QApplication::style();
}

// Walks ten corners 36 degrees apart, alternating the outer and inner radius. It starts at minus
// 90 degrees, which is straight up since y grows downwards. In a 16 x 16 area the tips lie 8 from
// the centre and the notches 3.6.
QPainterPath starPath(const QRectF& area) {
    QPainterPath star;
    const QPointF centre = area.center();
    const double outer = std::min(area.width(), area.height()) / 2.0;
    const double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? outer : inner;
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const QPointF point(centre.x() + radius * std::cos(angle),
                            centre.y() + radius * std::sin(angle));
        if (i == 0) {
            star.moveTo(point);
        } else {
            star.lineTo(point);
        }
    }
    star.closeSubpath();
    return star;
}

// Line breaks and runs of spaces are collapsed first, so a name holding a newline still takes one
// line. The metrics must belong to the font set on the painter, or the text is cut at the wrong
// place.
void drawText(QPainter& painter, const QFontMetrics& metrics, int left, int top, int width,
              const QString& text) {
    painter.drawText(QRect(left, top, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text.simplified(), Qt::ElideRight, width));
}

}  // namespace

// All coordinates are fractions of the side, so the figure scales whole. The shoulder curve peaks
// at about 0.6 of the side, clear of the head, which ends at 0.46.
QPixmap personSymbol(int side, const QColor& colour) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, std::max(1.0, side / 24.0)));
    painter.setBrush(Qt::NoBrush);
    const double s = side;
    painter.drawEllipse(QRectF(s * 0.32, s * 0.1, s * 0.36, s * 0.36));
    QPainterPath shoulders;
    shoulders.moveTo(s * 0.12, s * 0.92);
    shoulders.cubicTo(s * 0.12, s * 0.5, s * 0.88, s * 0.5, s * 0.88, s * 0.92);
    shoulders.closeSubpath();
    painter.drawPath(shoulders);
    return pixmap;
}

// The outline is drawn before the clip is set, so it goes all the way round; only the fill is cut
// at the middle. Saving and restoring keeps the clip and pen from leaking into the rest of the
// row.
void drawHalfFilledStar(QPainter& painter, const QRectF& area, const QColor& colour) {
    const QPainterPath star = starPath(area);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(star);
    painter.setClipRect(QRectF(area.left(), area.top(), area.width() / 2.0, area.height()));
    painter.fillPath(star, colour);
    painter.restore();
}

// The parent should be the item view: it is looked up when a picture becomes ready, and with
// another parent nothing is repainted. The whole viewport is updated because the signal names an
// address, not the rows showing it.
BrowserListDelegate::BrowserListDelegate(ActionsOf actionsOf, QObject* parent)
    : QStyledItemDelegate(parent),
      m_actionsOf(std::move(actionsOf)),
      m_pictures(new CardPictures(this)) {
    connect(m_pictures, &CardPictures::ready, this, [this]() {
        if (auto* view = qobject_cast<QAbstractItemView*>(this->parent())) {
            view->viewport()->update();
        }
    });
}

QSize BrowserListDelegate::buttonSize(const QWidget* widget, const QString& text) {
    const QFontMetrics metrics(widget ? widget->font() : QApplication::font());
    return {metrics.horizontalAdvance(text) + 2 * kButtonPadding,
            metrics.height() + kButtonPadding};
}

// Fills the rectangles from the last action to the first but keeps them in action order, so the
// front one is the leftmost. QRect::right() is the last pixel inside, hence the + 1: in a row
// spanning 0 to 399, a 60 wide last button covers 332 to 391 and the next one ends at 325, leaving
// 6 pixels between.
std::vector<QRect> BrowserListDelegate::buttonRects(const QWidget* widget, const QRect& row,
                                                    const std::vector<BrowserRowAction>& actions) {
    std::vector<QRect> rects(actions.size());
    int right = row.right() - kMargin;
    for (std::size_t i = actions.size(); i-- > 0;) {
        const QSize size = buttonSize(widget, actions[i].text);
        rects[i] = QRect(
            QPoint(right - size.width() + 1, row.top() + (row.height() - size.height()) / 2), size);
        right -= size.width() + kSpacing;
    }
    return rects;
}

// Each distinct icon is rendered once and kept as long as the delegate lives; the cache is mutable
// because painting is const.
QPixmap BrowserListDelegate::browserIcon(const QVariant& icon) const {
    const QString key = icon.isValid() ? icon.toString() : QString();
    if (auto found = m_icons.constFind(key); found != m_icons.constEnd()) {
        return *found;
    }
    QPixmap pixmap =
        browserIconPixmap(icon.isValid() ? std::optional(key) : std::nullopt, kIconSide);
    m_icons.insert(key, pixmap);
    return pixmap;
}

// Ends in one of four drawings: the person symbol without an address, the picture, the error
// symbol, or a progress arc. The arc can only appear for web addresses, as local files are decoded
// on the spot.
void BrowserListDelegate::drawAvatar(QPainter& painter, const QRect& area,
                                     const QVariant& avatarUrl, const QPalette& palette) const {
    const QColor ink = palette.color(QPalette::Text);
    if (!avatarUrl.isValid() || avatarUrl.toString().isEmpty()) {
        painter.drawPixmap(area.topLeft(), personSymbol(area.width(), ink));
        return;
    }
    const QString address = avatarUrl.toString();
    const QUrl url(address);
    QImage picture;
    bool failed = false;
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        picture = m_pictures->picture(address);
        failed = picture.isNull() && m_pictures->unavailable(address);
    } else {
        const QString file = url.isLocalFile() ? url.toLocalFile() : address;
        // The first paint decodes the file in the calling thread, already reduced to the picture
        // area. A null result is stored too, so an unreadable file is not opened again at every
        // repaint.
        auto found = m_localPictures.find(file);
        if (found == m_localPictures.end()) {
            found = m_localPictures.insert(file, CardPictures::decode(file, kPictureArea));
        }
        picture = *found;
        failed = picture.isNull();
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!picture.isNull()) {
        // Fits the picture inside the area without distorting it and centres it: 256 x 128 in a 64
        // square becomes 64 x 32, 16 pixels down.
        const QSize shown = picture.size().scaled(area.size(), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(area.topLeft() + QPoint((area.width() - shown.width()) / 2,
                                                        (area.height() - shown.height()) / 2),
                                shown),
                          picture);
    } else if (failed) {
        // The error symbol: a struck-through circle.
        QColor error(0xb0, 0x00, 0x20);
        painter.setPen(QPen(error, 2));
        const QRect circle = area.adjusted(16, 16, -16, -16);
        painter.drawEllipse(circle);
        // The corners of the bounding square lie outside the circle; moving in 5 pixels puts the
        // ends of the stroke about on its edge.
        painter.drawLine(circle.topLeft() + QPoint(5, 5), circle.bottomRight() - QPoint(5, 5));
    } else {
        // On its way: a progress circle.
        painter.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, and a negative span runs clockwise: three
        // quarters of a circle, from the top round to the left.
        painter.drawArc(area.adjusted(20, 20, -20, -20), 90 * 16, -270 * 16);
    }
    painter.restore();
}

QSize BrowserListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const QFontMetrics metrics(option.font);
    const auto kind = static_cast<BrowserRowKind>(index.data(BrowserRowKindRole).toInt());
    int height = 0;
    switch (kind) {
        case BrowserRowKind::browser: {
            // Counts the same optional lines that paint() adds below the name. Three lines with a
            // spacing of 24 need 72 and outgrow the 64 pixel picture area; with a spacing of 16
            // the picture area decides.
            int lines = 1;
            for (int role : {int(BrowserDefaultForTextRole), int(BrowserProfilesTextRole)}) {
                lines += index.data(role).toString().isEmpty() ? 0 : 1;
            }
            height = std::max(kPictureArea, lines * metrics.lineSpacing());
            break;
        }
        case BrowserRowKind::profile:
            height = kPictureArea;
            break;
        case BrowserRowKind::otherProfiles:
            height = metrics.lineSpacing();
            break;
    }
    const QWidget* widget = option.widget;
    // A button's height depends on the font alone, so any text serves to measure it. This keeps
    // the low heading row tall enough for its controls.
    height = std::max(height, buttonSize(widget, QStringLiteral("X")).height());
    return {option.rect.width(), height + 2 * kMargin};
}

void BrowserListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    // With text and icon emptied, the style paints just the panel with its selection and hover
    // look; the contents are drawn below.
    panel.text.clear();
    panel.icon = {};
    const QWidget* widget = option.widget;
    QStyle* style = styleOf(widget);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);

    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette& palette = option.palette;
    const QColor ink = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QRect area = option.rect.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const QFontMetrics metrics(option.font);
    const auto kind = static_cast<BrowserRowKind>(index.data(BrowserRowKindRole).toInt());

    // The controls, unless the row widget stands over the row with the real ones.
    const std::vector<BrowserRowAction> actions = m_actionsOf(index);
    // Needed even when the buttons are not painted, since the text must still end before the real
    // ones.
    const std::vector<QRect> buttons = buttonRects(widget, option.rect, actions);
    const auto* view = qobject_cast<const QAbstractItemView*>(widget);
    if (!view || !view->indexWidget(index)) {
        for (std::size_t i = 0; i < actions.size(); ++i) {
            QStyleOptionToolButton button;
            button.initFrom(widget);
            button.rect = buttons[i];
            button.text = actions[i].text;
            button.toolButtonStyle = Qt::ToolButtonTextOnly;
            button.subControls = QStyle::SC_ToolButton;
            button.state = QStyle::State_Enabled | QStyle::State_Raised;
            if (actions[i].checked) {
                button.state |= QStyle::State_On;
            }
            style->drawComplexControl(QStyle::CC_ToolButton, &button, painter, widget);
        }
    }
    // The front rectangle is the leftmost button, so text stops one gap before it.
    const int textRight = buttons.empty() ? area.right() : buttons.front().left() - kSpacing;

    painter->save();
    painter->setPen(ink);
    QFont font = option.font;
    switch (kind) {
        case BrowserRowKind::browser: {
            const QRect iconArea(area.topLeft(), QSize(kPictureArea, kPictureArea));
            const QPixmap icon = browserIcon(index.data(BrowserIconRole));
            const QSize drawn = icon.deviceIndependentSize().toSize();
            painter->drawPixmap(iconArea.left() + (kPictureArea - drawn.width()) / 2,
                                iconArea.top() + (kPictureArea - drawn.height()) / 2, icon);
            const int left = iconArea.right() + 1 + kMargin;
            const int width = std::max(0, textRight - left);
            QStringList lines{index.data(Qt::DisplayRole).toString()};
            for (int role : {int(BrowserDefaultForTextRole), int(BrowserProfilesTextRole)}) {
                const QString line = index.data(role).toString();
                if (!line.isEmpty()) {
                    lines.push_back(line);
                }
            }
            // Centres the block of lines against the icon; a block taller than the icon starts at
            // the top instead of above the row.
            int top = area.top() +
                      std::max(0, (kPictureArea - int(lines.size()) * metrics.lineSpacing()) / 2);
            QFont bold = font;
            bold.setBold(true);
            painter->setFont(bold);
            drawText(*painter, QFontMetrics(bold), left, top, width, lines.front());
            painter->setFont(font);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                top += metrics.lineSpacing();
                // The profiles text is added last, so it is the last line if present at all. The
                // second test keeps the star off a "Default for" line that happens to be last.
                const bool profilesLine = i + 1 == lines.size() &&
                                          !index.data(BrowserProfilesTextRole).toString().isEmpty();
                const bool star =
                    profilesLine && index.data(BrowserHasFavouriteProfilesRole).toBool();
                const int starSide = metrics.height();
                drawText(*painter, metrics, left, top, star ? width - starSide - kStarGap : width,
                         lines[i]);
                if (star) {
                    // Measures the text as drawText() shows it, so the star follows a short line
                    // directly and a cut one at the end. With a width of 200 and a star of 16, the
                    // text gets at most 178: a 100 wide text puts the star at 106, a 300 wide one
                    // at 184.
                    const int textWidth = std::min(metrics.horizontalAdvance(lines[i].simplified()),
                                                   width - starSide - kStarGap);
                    drawHalfFilledStar(*painter,
                                       QRectF(left + textWidth + kStarGap, top, starSide, starSide),
                                       ink);
                }
            }
            break;
        }
        case BrowserRowKind::profile: {
            const QRect pictureArea(area.topLeft(), QSize(kPictureArea, kPictureArea));
            drawAvatar(*painter, pictureArea, index.data(BrowserAvatarUrlRole), palette);
            const int left = pictureArea.right() + 1 + kMargin;
            drawText(*painter, metrics, left, area.top() + (kPictureArea - metrics.height()) / 2,
                     std::max(0, textRight - left), index.data(Qt::DisplayRole).toString());
            break;
        }
        case BrowserRowKind::otherProfiles: {
            QFont heading = font;
            heading.setItalic(true);
            painter->setFont(heading);
            // The heading has no picture, so its text starts at the row's left margin.
            drawText(*painter, QFontMetrics(heading), area.left(),
                     area.top() + (area.height() - metrics.height()) / 2,
                     std::max(0, textRight - area.left()), index.data(Qt::DisplayRole).toString());
            break;
        }
    }
    painter->restore();
}

}  // namespace fw
