#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

namespace fw {

class CardPictures;

// Paints one link of a link list (the roles of LinkListModel) as a card: the page icon, the
// link, the added date, the labels, the status line and the preview title and description.
// Rows are painted, not built from widgets, so a list of any length costs one screenful.
// Every text is drawn as plain text.
class LinkCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LinkCardDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The tooltip of a row: its whole link, escaped so that a tooltip never reads it as markup.
    static QString toolTipText(const QString& url);

    static constexpr int kMargin = 8;
    static constexpr int kIconSide = 64;
    // The social card's picture in a row; decoded at most CardPictures::kMaxSide on a side.
    static constexpr int kPictureSide = 64;

    CardPictures& pictures() const { return *m_pictures; }

private:
    void drawPicture(QPainter& painter, const QRect& area, const QString& imageUrl,
                     const QPalette& palette) const;

    QPixmap m_pageIcon;
    CardPictures* m_pictures;
};

}  // namespace fw
