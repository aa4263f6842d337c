#pragma once

#include <QWidget>

class QAbstractItemModel;

namespace fw {

class LinkCardDelegate;

// One link's card on its own, painted as the link lists paint their rows, without controls;
// when highlighted it is tinted yellow. It shows the first row of `model` (the roles of
// link_list_roles.h), which it takes over.
class LinkCardView : public QWidget {
    Q_OBJECT
public:
    LinkCardView(QAbstractItemModel* model, bool highlight, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTexts();

    QAbstractItemModel* m_model;
    LinkCardDelegate* m_delegate;
    bool m_highlight;
};

}  // namespace fw
