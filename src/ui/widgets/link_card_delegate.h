#pragma once

#include <QHash>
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

    // The tooltip of a row: its whole link and, when cleaning changed it, the link as received;
    // escaped so that a tooltip never reads them as markup.
    static QString toolTipText(const QString& url, const QString& receivedUrl = QString());
    static QString toolTipText(const QModelIndex& index);

    static constexpr int kMargin = 8;
    static constexpr int kIconSide = 64;
    // The least height of a row: its icon and margins, however short its text.
    static constexpr int kMinimumRowHeight = kIconSide + 2 * kMargin;
    // How many rows can show at once on `height` pixels: a list's first screen.
    static constexpr int rowsToFill(int height) { return height / kMinimumRowHeight + 1; }
    // The social card's picture in a row; decoded at most CardPictures::kMaxSide on a side.
    static constexpr int kPictureSide = 64;

    CardPictures& pictures() const { return *m_pictures; }

    // The pending list's row controls beside each card: the browser button and "Snooze".
    void setRowControls(bool shown) { m_rowControls = shown; }
    bool rowControls() const { return m_rowControls; }
    static constexpr int kControlsWidth = 112;
    static constexpr int kControlPictureSide = 48;
    static int browserButtonHeight(const QFontMetrics& metrics);
    static int snoozeButtonHeight(const QFontMetrics& metrics);

    // What a row's browser button shows: the selected profile's picture, or else the selected
    // browser's icon, above the profile's name; "Select" alone while no installed browser is
    // selected. `accessibleName` reads as the button does (the browser's name for an icon alone).
    struct BrowserChoice {
        QPixmap picture;
        QString text;
        QString accessibleName;
    };
    BrowserChoice browserChoice(const QModelIndex& index) const;
    // The text of the browser button, cut to fit the button.
    static QString browserButtonText(const QFontMetrics& metrics, const QString& text);

private:
    void drawControls(QPainter& painter, const QStyleOptionViewItem& option, const QRect& area,
                      const QModelIndex& index) const;
    QPixmap browserIcon(const QString& icon) const;

    void drawPicture(QPainter& painter, const QRect& area, const QString& imageUrl,
                     const QPalette& palette) const;

    QPixmap m_pageIcon;
    CardPictures* m_pictures;
    bool m_rowControls = false;
    // Browser icons by their icon field, drawn at kControlPictureSide.
    mutable QHash<QString, QPixmap> m_browserIcons;
};

}  // namespace fw
