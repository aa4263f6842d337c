#pragma once

#include <QStyledItemDelegate>

namespace fw {

// Paints one rule of the rule list (the roles of RuleListModel) as a card: a drag handle, the
// rule's title and its text in a monospace font, and the row's "Edit" and menu buttons. The
// page lays its one set of real buttons, and a label that lets the text be selected, over the
// painted ones of the row in use, so a list of any length is painted, not built from widgets.
class RuleCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RuleCardDelegate(QObject* parent = nullptr);

    // Where the parts of a card lie within a row's rectangle.
    struct Geometry {
        QRect card;
        QRect handle;
        QRect content;
        QRect edit;
        QRect menu;
    };
    static Geometry geometry(const QRect& row, const QFontMetrics& metrics);
    // Where a card's rule text lies: the content below the title, when there is one. `base` is
    // the view's font.
    static QRect textArea(const Geometry& parts, const QFont& base, bool hasTitle);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The labels of the painted buttons, which the real buttons copy.
    static QString editText() { return QStringLiteral("Edit"); }
    static QString menuText() { return QStringLiteral("\u22EE"); }
    static QString menuToolTip() { return QStringLiteral("Rule actions"); }

    static QFont titleFont(const QFont& base);
    static QFont textFont(const QFont& base);

    static constexpr int kMargin = 6;
    static constexpr int kPadding = 8;
    static constexpr int kHandleWidth = 24;
    static constexpr int kSpacing = 6;
};

}  // namespace fw
