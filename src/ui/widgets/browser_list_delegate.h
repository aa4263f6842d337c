#pragma once

#include "ui/widgets/browser_list.h"

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace fw {

class CardPictures;

// Paints the rows of the browser list: a browser with its icon (48 on a 64 square, or a
// question mark), its name, "Default for: …" and "Profiles: …" with a half-filled star when
// it has favourite profiles; a profile with its picture (64: from the web through the image
// cache, a local file directly, else a person symbol) and its name; the "All other profiles"
// heading. Each row's controls are painted as buttons at its right, where the row widget puts
// the real ones.
class BrowserListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using ActionsOf = std::function<std::vector<BrowserRowAction>(const QModelIndex& index)>;

    static constexpr int kMargin = 8;
    static constexpr int kSpacing = 6;
    static constexpr int kPictureArea = 64;
    static constexpr int kIconSide = 48;

    BrowserListDelegate(ActionsOf actionsOf, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where a row's controls stand, right to left from the row's right edge, vertically
    // centred; the row widget lays out its buttons by the same measure.
    static QSize buttonSize(const QWidget* widget, const QString& text);
    static std::vector<QRect> buttonRects(const QWidget* widget, const QRect& row,
                                          const std::vector<BrowserRowAction>& actions);

    CardPictures& pictures() const { return *m_pictures; }

private:
    QPixmap browserIcon(const QVariant& icon) const;
    void drawAvatar(QPainter& painter, const QRect& area, const QVariant& avatarUrl,
                    const QPalette& palette) const;

    ActionsOf m_actionsOf;
    CardPictures* m_pictures;
    mutable QHash<QString, QPixmap> m_icons;
    mutable QHash<QString, QImage> m_localPictures;
};

// A person outline in `colour`, side x side.
QPixmap personSymbol(int side, const QColor& colour);
// A five-pointed star inside `area`, its left half filled.
void drawHalfFilledStar(QPainter& painter, const QRectF& area, const QColor& colour);

}  // namespace fw
