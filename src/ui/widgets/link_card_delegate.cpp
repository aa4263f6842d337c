#include "ui/widgets/link_card_delegate.h"

#include "models/link_list_roles.h"
#include "ui/assets.h"
#include "ui/widgets/card_pictures.h"
#include "ui/widgets/image_painter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QToolTip>

namespace fw {

namespace {

constexpr int kChipPadding = 6;
constexpr int kChipSpacing = 4;
// Limits the text of a chip, not the chip: with 6 pixels of padding on each side, the widest chip
// is 172 pixels.
constexpr int kChipMaxWidth = 160;
constexpr auto kNoteSymbol = u"\u270E";  // a pencil: the link has notes
constexpr auto kMenuSymbol = u"\u22EE";  // the row menu's button

// The lines of text a row shows below its link, in order.
struct CardLines {
    QString added;
    QString from;
    QStringList labels;
    bool hasNotes = false;
    QString status;
    QString selectedBrowser;
    QString title;
    QString description;

    explicit CardLines(const QModelIndex& index)
        : added(index.data(LinkAddedTextRole).toString()),
          from(index.data(LinkOpenerTextRole).toString()),
          labels(index.data(LinkLabelsRole).toStringList()),
          hasNotes(!index.data(LinkNotesRole).toString().isEmpty()),
          status(index.data(LinkStatusTextRole).toString()),
          selectedBrowser(index.data(LinkSelectedBrowserTextRole).toString()),
          title(index.data(LinkTitleRole).toString()),
          description(index.data(LinkDescriptionRole).toString()) {}

    bool hasChipRow() const { return hasNotes || !labels.isEmpty(); }

    // The link line, the added line and each present line after them, down to the social card.
    int headerCount() const {
        // Each term here matches one step of `top` in paint(). A link with an opener and labels
        // but no status or selected browser counts 2 + 1 + 1 = 4 lines. A new line in paint()
        // needs its term here.
        return 2 + (from.isEmpty() ? 0 : 1) + (hasChipRow() ? 1 : 0) + (status.isEmpty() ? 0 : 1) +
               (selectedBrowser.isEmpty() ? 0 : 1);
    }
    // The social card: a picture beside the title, an empty line and the description. Only a
    // link with a title has one.
    bool hasCard() const { return !title.isEmpty(); }
    int cardHeight(int step) const {
        if (!hasCard()) {
            return 0;
        }
        // With a description there are three lines: the title, an empty one and the description.
        // At a step of 20 they ask for 60 pixels, and the picture decides the height if it is
        // taller. The margin added below is the gap paint() leaves above the card.
        const int lines = description.isEmpty() ? 1 : 3;
        return std::max(LinkCardDelegate::kPictureSide, lines * step) + LinkCardDelegate::kMargin;
    }
};

// Outlines and rules: the text colour, faded, so that they show on light and dark themes alike.
QColor faintLine(const QPalette& palette) {
    QColor line = palette.color(QPalette::Text);
    line.setAlphaF(0.3F);
    return line;
}

// Draws `text` on one line from `left` at line `top`, elided to `width`; line breaks in it
// (a description often has some) read as spaces.
void drawLine(QPainter& painter, const QFontMetrics& metrics, int left, int top, int width,
              const QString& text, Qt::TextElideMode elide = Qt::ElideRight) {
    const QString shown = metrics.elidedText(text.simplified(), elide, width);
    painter.drawText(QRect(left, top, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shown);
}

// The note symbol and one rounded chip per label, as many as fit; "…" when some do not.
void drawChips(QPainter& painter, const QFontMetrics& metrics, const QPalette& palette, int left,
               int top, int width, const CardLines& lines, bool selected) {
    // One past the last usable pixel, so a chip that ends exactly here still fits.
    const int right = left + width;
    int x = left;
    const int height = metrics.height();
    if (lines.hasNotes) {
        const QString note = QString::fromUtf16(kNoteSymbol);
        painter.drawText(QRect(x, top, metrics.horizontalAdvance(note), height),
                         Qt::AlignLeft | Qt::AlignVCenter, note);
        x += metrics.horizontalAdvance(note) + kChipSpacing;
    }
    const QString more = QStringLiteral("…");
    for (qsizetype i = 0; i < lines.labels.size(); ++i) {
        const QString text = metrics.elidedText(lines.labels[i], Qt::ElideRight, kChipMaxWidth);
        const int chipWidth = metrics.horizontalAdvance(text) + 2 * kChipPadding;
        const bool last = i + 1 == lines.labels.size();
        // A chip that is not the last must leave room for the gap and the "…" that may have to
        // follow it. With a "…" 10 pixels wide, a chip of 50 needs 64 pixels, but only 50 when it
        // is the last.
        const int needed = chipWidth + (last ? 0 : kChipSpacing + metrics.horizontalAdvance(more));
        if (x + needed > right) {
            painter.drawText(QRect(x, top, right - x, height), Qt::AlignLeft | Qt::AlignVCenter,
                             more);
            return;
        }
        const QRectF chip(x, top, chipWidth, height);
        QPainterPath outline;
        // The half-pixel inset keeps the one-pixel outline inside the chip, and a radius of half
        // the height makes the ends round.
        outline.addRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), height / 2.0, height / 2.0);
        // Saved so that the faint pen and the brush do not reach the label's text, which is drawn
        // in the caller's pen after the restore.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(faintLine(palette));
        // On a selected row the chip is an outline, so that its text keeps the row's contrast.
        painter.setBrush(selected ? QBrush(Qt::NoBrush) : palette.color(QPalette::AlternateBase));
        painter.drawPath(outline);
        painter.restore();
        painter.drawText(chip, Qt::AlignCenter, text);
        x += chipWidth + kChipSpacing;
    }
}

}  // namespace

LinkCardDelegate::LinkCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent),
      m_pageIcon(questionPixmap(kIconSide, qApp->devicePixelRatio())),
      m_pictures(new CardPictures(this)) {
    // A picture that arrives is painted on the next repaint of the list showing it.
    connect(m_pictures, &CardPictures::ready, this, [this]() {
        if (auto* view = qobject_cast<QAbstractItemView*>(this->parent())) {
            view->viewport()->update();
        }
    });
}

QString LinkCardDelegate::toolTipText(const QString& url, const QString& receivedUrl) {
    // The paragraph makes the tooltip rich text for certain, so the escapes always read back as
    // the characters of the link.
    QString text = QStringLiteral("<p>") + url.toHtmlEscaped() + QStringLiteral("</p>");
    // The second paragraph appears only when the received address differs from the current one, so
    // an unchanged link is not listed twice.
    if (!receivedUrl.isEmpty() && receivedUrl != url) {
        text += QStringLiteral("<p>As received: ") + receivedUrl.toHtmlEscaped() +
                QStringLiteral("</p>");
    }
    return text;
}

QString LinkCardDelegate::toolTipText(const QModelIndex& index) {
    return toolTipText(index.data(LinkUrlRole).toString(),
                       index.data(LinkReceivedUrlRole).toString());
}

// Room for the picture, one line of text and 12 pixels of padding. The picture is counted even
// when the button shows text alone, so the row's height does not depend on the choice.
int LinkCardDelegate::browserButtonHeight(const QFontMetrics& metrics) {
    return kControlPictureSide + metrics.height() + 12;
}

// Also the side of the square that holds the menu symbol beside the button. A font 16 pixels high
// gives 28.
int LinkCardDelegate::snoozeButtonHeight(const QFontMetrics& metrics) {
    return metrics.height() + 12;
}

QString LinkCardDelegate::browserButtonText(const QFontMetrics& metrics, const QString& text) {
    return metrics.elidedText(text.simplified(), Qt::ElideRight, kControlsWidth - 12);
}

QPixmap LinkCardDelegate::browserIcon(const QString& icon) const {
    // Painting asks for the same icons again and again, so each name is resolved once and its
    // pixmap reused. A name that finds nothing is stored as well, with the question mark as its
    // pixmap.
    auto found = m_browserIcons.constFind(icon);
    if (found == m_browserIcons.constEnd()) {
        found = m_browserIcons.insert(icon, browserIconPixmap(icon, kControlPictureSide));
    }
    return *found;
}

LinkCardDelegate::BrowserChoice LinkCardDelegate::browserChoice(const QModelIndex& index) const {
    const QString icon = index.data(LinkSelectedBrowserIconRole).toString();
    const QVariant profile = index.data(LinkSelectedProfileNameRole);
    const QString avatar = index.data(LinkSelectedProfileAvatarRole).toString();
    const QString browserName = index.data(LinkSelectBrowserNameRole).toString();
    BrowserChoice choice;
    // The avatar goes first, then the browser's icon, then the plain text "Select". A profile
    // "Work" with an avatar shows that picture over "Work"; a browser with an icon but no profile
    // shows the icon with no text.
    if (!avatar.isEmpty()) {
        // Null until the picture has arrived. The repaint that follows the ready signal comes
        // through here again and then gets the avatar.
        const QImage picture = m_pictures->picture(avatar);
        // While the picture is on its way, the browser's icon stands in.
        choice.picture =
            picture.isNull()
                ? browserIcon(icon)
                : QPixmap::fromImage(picture.scaled(kControlPictureSide, kControlPictureSide,
                                                    Qt::KeepAspectRatio, Qt::SmoothTransformation));
        choice.text = profile.toString();
    } else if (!icon.isEmpty()) {
        choice.picture = browserIcon(icon);
        choice.text = profile.toString();
    } else {
        choice.text = QStringLiteral("Select");
    }
    // A button that shows just an icon still needs a name for assistive tools, so the browser's
    // name is used.
    choice.accessibleName = choice.text.isEmpty() ? browserName : choice.text;
    return choice;
}

QSize LinkCardDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QFontMetrics metrics(option.font);
    const CardLines lines(index);
    const int step = metrics.lineSpacing();
    const int textHeight = lines.headerCount() * step + lines.cardHeight(step);
    // The tallest column decides: page icon, texts or stacked buttons. Four header lines at a step
    // of 20 with no social card make the texts 80 pixels high.
    int height = std::max(kIconSide, textHeight);
    if (m_rowControls) {
        height =
            std::max(height, browserButtonHeight(metrics) + kMargin + snoozeButtonHeight(metrics));
    }
    // The two margins are the ones paint() takes off the top and bottom of the row.
    return {option.rect.width(), height + 2 * kMargin};
}

void LinkCardDelegate::drawControls(QPainter& painter, const QStyleOptionViewItem& option,
                                    const QRect& area, const QModelIndex& index) const {
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QFontMetrics metrics(option.font);
    const BrowserChoice choice = browserChoice(index);

    // Drawn as the card's real buttons draw themselves, so that nothing moves when the card
    // widget takes the row's place.
    QStyleOptionToolButton browser;
    // initFrom() fills in the rectangle, state and palette of the whole view, so the values for
    // this row must be set after it.
    browser.initFrom(widget);
    browser.rect = QRect(area.topLeft(), QSize(kControlsWidth, browserButtonHeight(metrics)));
    // Replacing the state drops the view's own focus and hover flags, which would otherwise show
    // on the button of each row.
    browser.state = QStyle::State_Enabled | QStyle::State_Raised;
    browser.subControls = QStyle::SC_ToolButton;
    browser.toolButtonStyle =
        choice.picture.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextUnderIcon;
    browser.icon = QIcon(choice.picture);
    browser.iconSize = QSize(kControlPictureSide, kControlPictureSide);
    browser.text = browserButtonText(metrics, choice.text);
    browser.font = option.font;
    browser.palette = option.palette;
    style->drawComplexControl(QStyle::CC_ToolButton, &browser, &painter, widget);

    // "Snooze", and beside it the row menu's symbol where the card has its menu button.
    const int side = snoozeButtonHeight(metrics);
    QStyleOptionButton snooze;
    snooze.initFrom(widget);
    // QRect::bottom() is the last row inside, hence the + 1: a button at 10 with height 50 has its
    // bottom at 59, and the gap starts at 60. The width leaves the menu symbol's square and 4
    // pixels between: with a side of 28, the button is 32 narrower than the column.
    snooze.rect =
        QRect(area.left(), browser.rect.bottom() + 1 + kMargin, kControlsWidth - side - 4, side);
    snooze.state = QStyle::State_Enabled | QStyle::State_Raised;
    snooze.text = QStringLiteral("Snooze");
    snooze.palette = option.palette;
    style->drawControl(QStyle::CE_PushButton, &snooze, &painter, widget);
    painter.save();
    // The symbol has no button face behind it; it stands directly on the row's panel and must
    // contrast with the selection colour.
    painter.setPen(option.palette.color(option.state.testFlag(QStyle::State_Selected)
                                            ? QPalette::HighlightedText
                                            : QPalette::ButtonText));
    painter.drawText(QRect(area.left() + kControlsWidth - side, snooze.rect.top(), side, side),
                     Qt::AlignCenter, QString::fromUtf16(kMenuSymbol));
    painter.restore();
}

void LinkCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    panel.text.clear();
    panel.icon = {};
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);
    // A rule under each card keeps neighbouring cards apart. Filled as a one-pixel rectangle:
    // a line is drawn a pixel at a time, and Qt hands a row of so many pieces to its thread
    // pool, which costs more than the rule.
    painter->fillRect(QRect(option.rect.left() + kMargin, option.rect.bottom(),
                            option.rect.width() - 2 * kMargin, 1),
                      faintLine(option.palette));
    // A row with its card widget standing over it shows that widget's text, not this.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(widget);
        view && view->indexWidget(index)) {
        return;
    }

    painter->save();
    const QRect area = option.rect.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (!m_pageIcon.isNull()) {
        painter->drawPixmap(area.left(), area.top(), m_pageIcon);
    }
    const int left = area.left() + kIconSide + kMargin;
    // The controls take the right of the row; the texts end before them.
    const int right = m_rowControls ? area.right() - kControlsWidth - kMargin : area.right();
    if (m_rowControls) {
        drawControls(*painter, option,
                     QRect(right + kMargin + 1, area.top(), kControlsWidth, area.height()), index);
    }
    const int width = std::max(0, right - left + 1);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette& palette = option.palette;
    const QColor textColor = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);

    const CardLines lines(index);
    QFont font = option.font;
    const QFontMetrics metrics(font);
    const int step = metrics.lineSpacing();
    int top = area.top();

    // The link, underlined in the link colour, elided in the middle so both its site and its
    // end stay visible.
    QFont linkFont = font;
    linkFont.setUnderline(true);
    painter->setFont(linkFont);
    painter->setPen(selected ? textColor : palette.color(QPalette::Link));
    drawLine(*painter, QFontMetrics(linkFont), left, top, width, index.data(LinkUrlRole).toString(),
             Qt::ElideMiddle);
    top += step;

    painter->setFont(font);
    painter->setPen(textColor);
    drawLine(*painter, metrics, left, top, width, lines.added);
    top += step;
    if (!lines.from.isEmpty()) {
        drawLine(*painter, metrics, left, top, width, lines.from);
        top += step;
    }
    if (lines.hasChipRow()) {
        drawChips(*painter, metrics, palette, left, top, width, lines, selected);
        painter->setPen(textColor);
        top += step;
    }
    for (const QString& line : {lines.status, lines.selectedBrowser}) {
        if (!line.isEmpty()) {
            drawLine(*painter, metrics, left, top, width, line);
            top += step;
        }
    }
    if (lines.hasCard()) {
        top += kMargin;
        const QRect pictureArea(left, top, kPictureSide, kPictureSide);
        drawPicture(*painter, pictureArea, index.data(LinkImageRole).toString(), palette);
        const int textLeft = left + kPictureSide + kMargin;
        const int textWidth = std::max(0, right - textLeft + 1);
        QFont titleFont = font;
        titleFont.setWeight(QFont::Black);
        painter->setFont(titleFont);
        drawLine(*painter, QFontMetrics(titleFont), textLeft, top, textWidth, lines.title);
        painter->setFont(font);
        if (!lines.description.isEmpty()) {
            drawLine(*painter, metrics, textLeft, top + 2 * step, textWidth, lines.description);
        }
    }
    painter->restore();
}

void LinkCardDelegate::drawPicture(QPainter& painter, const QRect& area, const QString& imageUrl,
                                   const QPalette& palette) const {
    const QImage picture = imageUrl.isEmpty() ? QImage() : m_pictures->picture(imageUrl);
    if (!picture.isNull()) {
        // Fits the picture into the square without distorting it, enlarging small ones too. A
        // picture of 200 x 100 in a square of 50 becomes 50 x 25 and starts 12 pixels down.
        const QSize shown = picture.size().scaled(area.size(), Qt::KeepAspectRatio);
        const QRect target(area.topLeft() + QPoint((area.width() - shown.width()) / 2,
                                                   (area.height() - shown.height()) / 2),
                           shown);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture);
        painter.restore();
        return;
    }
    // No picture (yet): the no-photo symbol, a framed square.
    painter.save();
    painter.setPen(faintLine(palette));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size, so
    // the rectangle is made one smaller to stay inside the area.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    painter.drawLine(area.topLeft(), area.bottomRight());
    painter.restore();
}

bool LinkCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Tooltips for rows with an address are answered here; other help events, and rows without
    // one, go to the base class.
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        const QString url = index.data(LinkUrlRole).toString();
        if (!url.isEmpty()) {
            QToolTip::showText(event->globalPos(), toolTipText(index), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace fw
