/*
 * Shows one model row as a painted card by handing both measuring and painting to a
 * LinkCardDelegate. A data change refreshes the accessible texts and the tooltip first, then the
 * geometry, then the pixels; a card picture that becomes ready asks just for a repaint.
 */
#include "ui/widgets/link_card_view.h"

#include "models/link_list_roles.h"
#include "ui/widgets/card_pictures.h"
#include "ui/widgets/link_card_delegate.h"

#include <QAbstractItemModel>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace fw {

namespace {
// A yellow wash that leaves the text readable on light and dark themes.
const QColor kHighlight(255, 214, 0, 56);
}  // namespace

LinkCardView::LinkCardView(QAbstractItemModel* model, bool highlight, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_delegate(new LinkCardDelegate(this)),
      m_highlight(highlight) {
    // The view becomes the QObject parent, so it deletes the model; the caller must not delete it
    // as well.
    m_model->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    connect(&m_delegate->pictures(), &CardPictures::ready, this, [this]() { update(); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this]() {
        updateTexts();
        updateGeometry();
        update();
    });
    updateTexts();
}

void LinkCardView::updateTexts() {
    const QModelIndex index = m_model->index(0, 0);
    setAccessibleName(index.data(LinkUrlRole).toString());
    setAccessibleDescription(index.data(Qt::AccessibleDescriptionRole).toString());
    setToolTip(LinkCardDelegate::toolTipText(index));
}

QSize LinkCardView::sizeHint() const {
    QStyleOptionViewItem option;
    option.initFrom(this);
    // Measures for at least 200 pixels, so a view still 120 wide is measured at 200 and one 640
    // wide at 640.
    option.rect = QRect(0, 0, std::max(width(), 200), 0);
    return m_delegate->sizeHint(option, m_model->index(0, 0));
}

QSize LinkCardView::minimumSizeHint() const {
    return {LinkCardDelegate::kIconSide + 2 * LinkCardDelegate::kMargin, sizeHint().height()};
}

void LinkCardView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // The tint has to be filled before the delegate paints, or it would lie over the text.
    if (m_highlight) {
        painter.fillRect(rect(), kHighlight);
    }
    QStyleOptionViewItem option;
    option.initFrom(this);
    option.rect = rect();
    option.widget = this;
    option.state &= ~QStyle::State_Selected;
    m_delegate->paint(&painter, option, m_model->index(0, 0));
}

}  // namespace fw
